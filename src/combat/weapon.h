#pragma once
// Weapon: the component on a character's weapon object (attached under the character's hand
// bone) that swings and strikes. The character's motor begins each swing (AttackBy) and feeds
// the attack animation's length every frame (InputDuration); the weapon runs its own swing
// timer in scaled game time and, while the swing's hit window is open, strikes the first other
// character in front of the attacker that its trigger volume touches: "OnHit" to the struck
// character, "OnHitTarget" to the weapon object and then to the attacker. The first hit closes
// the window, so a swing strikes at most one character.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"
#include "src/combat/attack.h"

class CharacterMotor;

class Weapon : public engine::Component {
public:
    static constexpr int kHitListSize = 5;

    std::vector<::Attack> Combo;  // the combo's steps, in order
    ::Attack Attack;              // the single swing used when no combo can be done

    Weapon();

    // The length in seconds of the attack animation now playing: the swing timer falls by one
    // per length.
    void InputDuration(float length);
    // Begins a swing by `performer` (required), facing `forward`.
    void AttackBy(CharacterMotor* performer, const ::Attack& attack, const engine::Vector3& forward);
    // Marks the weapon in use ("OnInitiateAttack") unless it already is.
    void InitiateAttack();
    // Ends the use of the weapon and its swing ("OnFinishAttack"); does nothing when idle.
    void FinishAttack();

    bool IsInUse() const { return _wasAttackInitiated; }
    // The hit window is open: the timer lies strictly between 0 and Duration - HitDelay.
    bool CanHit() const;

    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
    void damageCheck(engine::GameObject* target);

    bool _wasAttackInitiated = false;
    float _attackTimer = 0;  // what is left of the swing, in lengths of the attack animation
    float _timeScale = 1;    // 1 / length in seconds of the attack animation playing
    engine::Ref<CharacterMotor> _damagePerformer;
    std::vector<engine::Ref<engine::GameObject>> _hitList;  // always kHitListSize slots
    int32_t _hitCount = 0;
    ::Attack _attack;
    engine::Vector3 _forward{0};
};
