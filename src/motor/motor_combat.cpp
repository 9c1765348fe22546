// CharacterMotor: knock-down, standing up, death, invincibility and the hit notice. The
// attack and hit-reaction steps are not built yet.
#include "src/motor/motor.h"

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
    if (!_isGettingHit) _wasJustHit = true;
}

// The hit reaction: not built yet.
void CharacterMotor::updateGettingHit() {}

// Attacks and combos: not built yet.
void CharacterMotor::updateWeapons() {}
