// CharacterMotor: attacks and combos, the hit reaction, knock-down, standing up, death and the
// hit notice. The motor animates nothing itself: it sets the controller's combat triggers and
// follows its states by name ("Get Hit" and the single attack on layer 1, the combo steps on
// layer 0), so the timing of every swing lives in the clips and the weapon's Attack records.
#include <cmath>

#include "src/motor/motor.h"

#include "src/combat/attack.h"
#include "src/combat/weapon.h"

namespace {
constexpr int kComboLayer = 0;
constexpr int kUpperLayer = 1;
constexpr std::string_view kGetHit = "Get Hit";

// Whether `info` plays `attack`'s state, or its alternate when it has one.
bool Plays(const engine::AnimatorStateInfo& info, const Attack& attack) {
    return info.IsName(attack.AnimationState) ||
           (!attack.AlternateAnimationState.empty() && info.IsName(attack.AlternateAnimationState));
}
}  // namespace

// --- operations -----------------------------------------------------------------------------

void CharacterMotor::KnockOut(bool isTemporary) {
    if (IsInvincible()) return;
    const bool temporary = isTemporary && IsAlive;
    if (!temporary) _isStandingUp = false;
    _isTemporaryFall = temporary;
    if (!_isFalling) {
        _isFalling = true;
        _hasBeganFalling = false;
    }
}

void CharacterMotor::StandUp() {
    if (IsAlive) _wantsToStandUp = true;
}

void CharacterMotor::Die() {
    IsAlive = false;
    // An invincible character falls once its invincibility has run out (the layer step).
    if (IsInvincible()) return;
    _isStandingUp = false;
    _isTemporaryFall = false;
    if (!_isFalling) {
        _isFalling = true;
        _hasBeganFalling = false;
    }
}

void CharacterMotor::OnHit(const Hit& /*hit*/) {
    // Damage is the health component's business; a reaction in progress is not restarted.
    if (!_isGettingHit) _wasJustHit = true;
}

// --- hit reaction ---------------------------------------------------------------------------

void CharacterMotor::updateGettingHit() {
    // A character that shrugs hits off while attacking forgets them (a running single attack
    // does not protect).
    if (!HittingInterruptsAttacks && (_wantsToAttack || _isDoingCombo)) {
        _wasJustHit = false;
        _isGettingHit = false;
        return;
    }
    if (!_wasJustHit && !_isGettingHit) return;
    const engine::Animator& animator = *_animator;
    const engine::AnimatorStateInfo current = animator.GetCurrentAnimatorStateInfo(kUpperLayer);
    if (current.IsName(kGetHit) || animator.GetNextAnimatorStateInfo(kUpperLayer).IsName(kGetHit)) {
        _wasJustHit = false;
        _isGettingHit = true;
        // Presses during the first 70 % of the reaction are lost; later ones wait for its end.
        if (current.IsName(kGetHit) && current.normalizedTime < 0.7f) _wantsToAttack = false;
        return;
    }
    if (_wasJustHit) {
        _wantsToAttack = false;  // the reaction has not been shown yet
        return;
    }
    _isGettingHit = false;
}

// --- attacks and combos ---------------------------------------------------------------------

void CharacterMotor::updateWeapons() {
    ::Weapon* weapon = Weapon.get();
    if (_isFalling || !IsAlive) {
        // A character that is down does not go on swinging: the attack ends, and with it the
        // weapon's use (its trail fades).
        _wantsToAttack = false;
        if (weapon) stopAttacking(*weapon);
        return;
    }
    const bool hanging = IsHangingOnEdge() || IsHangingOnRope();
    // The attack ends before the weapon is hidden: a hidden weapon's effects hear nothing, so
    // ending it later would leave its trail drawn.
    if (hanging && weapon) stopAttacking(*weapon);
    showEquipment(!hanging);

    if (!weapon) return;
    if (!_isDoingCombo) {
        _comboIndex = 0;
        if (!_wantsToAttack && !_isDoingNonComboAttack) {
            _hasStartedCurrentAttack = false;
            weapon->FinishAttack();
            return;
        }
    }
    if (_isDoingCombo) {
        updateCombo(*weapon);
        return;
    }
    if (_isDoingNonComboAttack) {
        updateSingleAttack(*weapon);
        return;
    }

    // A press kept during the hit reaction acts once the reaction is over: the upper layer
    // shows no attack before "Get Hit" has left it.
    if (_isGettingHit || _wasJustHit) return;

    // Idle with a request: the combo when standing still on the ground, the single attack
    // otherwise.
    engine::Animator& animator = *_animator;
    if (canDoCombo(*weapon)) {
        // Triggers of an earlier combo that its animation never consumed would skip steps.
        animator.ResetTrigger("ContinueCombo");
        animator.ResetTrigger("LateComboStart");
        animator.SetTrigger("StartCombo");
        _hasReachedComboAnimation = false;
        _isDoingCombo = true;
        _comboIndex = 0;
    } else {
        animator.SetTrigger("Attack");
        _isDoingNonComboAttack = true;
    }
    _wantsToAttack = false;
    _hasStartedCurrentAttack = false;
    _wantsToBreakCombo = false;
    weapon->InitiateAttack();
}

bool CharacterMotor::canDoCombo(const ::Weapon& weapon) const {
    return std::fabs(_movementInput) < 0.5f && _isGrounded && !weapon.Combo.empty();
}

void CharacterMotor::showEquipment(bool shown) {
    if (::Weapon* weapon = Weapon.get()) weapon->gameObject().SetActive(shown);
    if (engine::GameObject* shield = Shield.get()) shield->SetActive(shown);
    if (!shown) _wantsToAttack = false;
}

void CharacterMotor::stopAttacking(::Weapon& weapon) {
    if (_isDoingNonComboAttack) _animator->ResetTrigger("Attack");
    _isDoingNonComboAttack = false;
    if (_isDoingCombo || weapon.IsInUse()) endCombo(weapon);
}

void CharacterMotor::endCombo(::Weapon& weapon) {
    // A step trigger the controller never consumed would start a step without a swing later.
    _animator->ResetTrigger("ContinueCombo");
    _animator->ResetTrigger("LateComboStart");
    _comboIndex = 0;
    _isDoingCombo = false;
    _wantsToAttack = false;
    _hasStartedCurrentAttack = false;
    _wantsToBreakCombo = false;
    weapon.FinishAttack();
}

void CharacterMotor::updateCombo(::Weapon& weapon) {
    _isDoingNonComboAttack = false;
    const int32_t steps = static_cast<int32_t>(weapon.Combo.size());
    if (_comboIndex < 0 || _comboIndex >= steps) {
        // The weapon's combo was shortened under a running combo: nothing left to play.
        endCombo(weapon);
        return;
    }
    const Attack& step = weapon.Combo[static_cast<size_t>(_comboIndex)];
    engine::Animator& animator = *_animator;
    const engine::AnimatorStateInfo current = animator.GetCurrentAnimatorStateInfo(kComboLayer);
    const engine::AnimatorStateInfo next = animator.GetNextAnimatorStateInfo(kComboLayer);
    const bool currentMatches = Plays(current, step);
    const bool nextMatches = !currentMatches && Plays(next, step);

    if (currentMatches || nextMatches) {
        weapon.InputDuration(currentMatches ? current.length : next.length);
        _hasReachedComboAnimation = true;
        if (_wantsToBreakCombo) return;  // no further swing; the request stays
        if (currentMatches && !_hasStartedCurrentAttack && current.normalizedTime > step.Start) {
            weapon.AttackBy(this, step, Forward());
            _hasStartedCurrentAttack = true;
        }
        if (!_wantsToAttack) return;
        // A press counts once this step's swing has begun and a further step exists; a press
        // during the wind-up or during the last step is lost. So is one while the step already
        // blends out: the controller takes no new transition during a blend, so the next step
        // would never play and the trigger would stay armed for a later combo.
        if (_hasStartedCurrentAttack && _comboIndex + 1 < steps && !next.IsValid()) {
            _hasStartedCurrentAttack = false;
            ++_comboIndex;
            animator.SetTrigger("ContinueCombo");
        }
        _wantsToAttack = false;
        return;
    }

    // The controller has not entered the step yet: wait (the request stays).
    if (!_hasReachedComboAnimation) return;
    // Still blending out of the step before: wait for the next one to show.
    if (_comboIndex > 0) {
        const Attack& previous = weapon.Combo[static_cast<size_t>(_comboIndex - 1)];
        if (Plays(current, previous) || Plays(next, previous)) return;
    }
    endCombo(weapon);
}

void CharacterMotor::updateSingleAttack(::Weapon& weapon) {
    const Attack& attack = weapon.Attack;
    engine::Animator& animator = *_animator;
    const engine::AnimatorStateInfo current = animator.GetCurrentAnimatorStateInfo(kUpperLayer);
    const engine::AnimatorStateInfo next = animator.GetNextAnimatorStateInfo(kUpperLayer);
    const bool currentMatches = current.IsName(attack.AnimationState);
    if (currentMatches || next.IsName(attack.AnimationState)) {
        if (currentMatches) {
            weapon.InputDuration(current.length);
            if (!_hasStartedCurrentAttack && current.normalizedTime > attack.Start) {
                weapon.AttackBy(this, attack, Forward());
                _hasStartedCurrentAttack = true;
            }
        } else {
            weapon.InputDuration(next.length);
        }
        // Before the swing a press is dropped; after it, it waits for the attack's end.
        if (!_hasStartedCurrentAttack) _wantsToAttack = false;
        return;
    }

    // The attack animation is over (or the controller never showed it: a trigger it did not
    // take must not play a swingless attack later).
    animator.ResetTrigger("Attack");
    _isDoingNonComboAttack = false;
    _hasStartedCurrentAttack = false;
    // A press during the swing, standing still on the ground, goes on as the combo's second
    // step. A one-step combo has no second step: the attack finishes and the press starts the
    // combo afresh in the next late step.
    if (canDoCombo(weapon) && _wantsToAttack && weapon.Combo.size() > 1) {
        animator.SetTrigger("LateComboStart");
        _hasReachedComboAnimation = false;
        _isDoingCombo = true;
        _comboIndex = 1;
        _wantsToAttack = false;
        return;
    }
    weapon.FinishAttack();
}
