/*
 * Runs one swing at a time as a countdown that decides when touching the trigger volume counts as
 * a hit. AttackBy loads the swing and its timer, Update runs the timer down at the rate set by
 * InputDuration, and the trigger callbacks pass what they touch to damageCheck, which reports a
 * strike by messages. Being in use is tracked apart from the timer, so several swings can fall
 * within one use.
 */
#include "src/combat/weapon.h"

#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "src/motor/motor.h"

namespace math = engine::math;

// All slots exist from the start, since damageCheck writes by index and never grows the list.
Weapon::Weapon() : _hitList(kHitListSize) {
    // The running swing starts as a zero record: no window until AttackBy.
    _attack.AnimationState.clear();
    _attack.Start = 0;
    _attack.Duration = 0;
    _attack.Damage = 0;
    _attack.IgnoreBehind = false;
    _attack.HitPause = 0;
    _attack.HitPauseDelay = 0;
}

// `length` must be above 0. A 0.5 s animation gives a scale of 2, so the timer falls by 1 in half
// a second.
void Weapon::InputDuration(float length) { _timeScale = 1.0f / length; }

void Weapon::AttackBy(CharacterMotor* performer, const ::Attack& attack, const engine::Vector3& forward) {
    _damagePerformer = performer;
    _attack = attack;
    _forward = forward;
    // Resetting the count is enough to forget the last swing's targets; the slots keep their old
    // references, which are not read.
    _hitCount = 0;
    _attackTimer = attack.Duration;
    if (::Attack* message = _attackMessage.Get<::Attack>()) *message = attack;
    else _attackMessage = attack;
    gameObject().SendMessage("OnAttack", _attackMessage);
    if (math::Positive(attack.Dash) && performer) performer->PerformDash(attack.Dash, attack.IsStrongDash);
}

void Weapon::InitiateAttack() {
    if (_wasAttackInitiated) return;
    // Set before the message, so a handler that calls InitiateAttack again returns at once.
    _wasAttackInitiated = true;
    gameObject().SendMessage("OnInitiateAttack");
}

void Weapon::FinishAttack() {
    if (!_wasAttackInitiated) return;
    _attackTimer = 0;
    _wasAttackInitiated = false;
    gameObject().SendMessage("OnFinishAttack");
}

bool Weapon::CanHit() const {
    // With Duration 0.8 and HitDelay 0.2 the window opens once the timer is below 0.6. For a 0.5 s
    // animation that is 0.1 s into the swing, and it closes at 0.4 s.
    return math::Positive(_attackTimer) && _attackTimer < _attack.Duration - _attack.HitDelay;
}

void Weapon::Update() {
    if (_attackTimer > 0) _attackTimer -= engine::Time::deltaTime() * _timeScale;
}

// Both callbacks are needed: a character already inside the volume when the window opens sends no
// new enter, only stays.
void Weapon::OnTriggerEnter(engine::Collider& other) { damageCheck(&other.gameObject()); }
void Weapon::OnTriggerStay(engine::Collider& other) { damageCheck(&other.gameObject()); }

void Weapon::damageCheck(engine::GameObject* target) {
    if (!CanHit() || !target) return;
    for (int i = 0; i < _hitCount; ++i)
        if (_hitList[static_cast<size_t>(i)].get() == target) return;
    // Only the character's own object counts, not colliders on its children.
    CharacterMotor* struck = target->GetComponent<CharacterMotor>();
    CharacterMotor* performer = _damagePerformer.get();
    if (!struck || struck == performer) return;

    const engine::Vector3 struckAt = struck->transform().position();
    // Without a performer the offset is zero, so the test for being behind lets the target pass.
    const engine::Vector3 performerAt = performer ? performer->transform().position() : struckAt;
    const engine::Vector3 d = struckAt - performerAt;
    // Behind the attacker (height ignored): not struck. Exactly beside passes.
    if (d.x * _forward.x + d.z * _forward.z < 0) return;

    if (_hitCount < kHitListSize) _hitList[static_cast<size_t>(_hitCount++)] = target;
    // The weapon's own position serves as the place of the hit, not a computed contact point.
    const engine::Vector3 at = transform().position();
    const Hit hit(at, Hit::NormalBetween(struckAt, at), _attack.Damage,
                  performer ? &performer->gameObject() : nullptr, _attack.HitPause, _attack.HitPauseDelay);
    target->SendMessage("OnHit", hit);
    gameObject().SendMessage("OnHitTarget", hit);
    if (performer) performer->gameObject().SendMessage("OnHitTarget", hit);
    _attackTimer = 0;  // the first hit closes the window
}

REFLECT_COMPONENT(Weapon) {
    t.Doc("On a character's weapon object (with a trigger box): swings when the motor attacks and strikes the first other character in front that the box touches.");
    t.Field("Combo", &Weapon::Combo, "the standing combo's steps, in order");
    t.Field("Attack", &Weapon::Attack, "the single swing used on the run, in the air, or when no combo can be done");
    t.State("_wasAttackInitiated", &Weapon::_wasAttackInitiated);
    t.State("_attackTimer", &Weapon::_attackTimer);
    t.State("_timeScale", &Weapon::_timeScale);
    t.State("_damagePerformer", &Weapon::_damagePerformer);
    // Meaningful only together with _hitCount: slots from that index on may hold targets of
    // earlier swings.
    t.State("_hitList", &Weapon::_hitList);
    t.State("_hitCount", &Weapon::_hitCount);
    t.State("_attack", &Weapon::_attack);
    t.State("_forward", &Weapon::_forward);
    t.Method("FinishAttack", &Weapon::FinishAttack);
    t.Method("InitiateAttack", &Weapon::InitiateAttack);
}
