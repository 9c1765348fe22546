/*
 * Compares the distance to the main player with two thresholds and switches the character's parts
 * together through setAwake. No separate flag holds the sleeping state: IsAsleep reads it from the
 * motor, so a motor that something else disables also counts as asleep and is enabled again once
 * the player is near.
 */
#include "src/companions/character_sleep.h"

#include <glm/geometric.hpp>

#include "engine/animation/animator.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "src/ai/ai_controller.h"
#include "src/motor/characters.h"
#include "src/motor/motor.h"

void CharacterSleep::Awake() {
    _motor = GetComponent<CharacterMotor>();
    _body = GetComponent<engine::Rigidbody>();
    _animator = GetComponent<engine::Animator>();
    _capsule = GetComponent<engine::CapsuleCollider>();
    _ai = GetComponent<AIController>();
}

bool CharacterSleep::IsAsleep() const {
    const CharacterMotor* motor = _motor.get();
    return motor && !motor->isActiveAndEnabled();
}

void CharacterSleep::Update() {
    const engine::GameObject* player = Characters::MainPlayer.Object.get();
    const float distance =
        player ? glm::length(transform().position() - player->transform().position()) : 0.0f;

    // The first step tests On instead of Off: with 20 and 60, a character 40 units away starts
    // asleep, while one already active at 40 stays active. Without a player the first step leaves
    // it awake and the next one puts it to sleep.
    if (_isFirst) {
        _isFirst = false;
        if (player && distance > On) fallAsleep();
    } else if (!IsAsleep()) {
        if (!player || distance > Off) fallAsleep();
    }
    if (IsAsleep() && player && distance < On) wake();
}

void CharacterSleep::fallAsleep() { setAwake(false); }
void CharacterSleep::wake() { setAwake(true); }

void CharacterSleep::setAwake(bool awake) {
    if (CharacterMotor* motor = _motor.get()) motor->SetEnabled(awake);
    if (engine::Animator* animator = _animator.get()) animator->SetEnabled(awake);
    if (AIController* ai = _ai.get()) ai->SetEnabled(awake);
    // A dead enemy wakes without its collisions: death took them away for good.
    const CharacterMotor* motor = _motor.get();
    const bool collides = awake && !(motor && !motor->IsAlive && _ai.get());
    if (engine::CapsuleCollider* capsule = _capsule.get()) capsule->SetEnabled(collides);
    if (engine::Rigidbody* body = _body.get()) {
        // Kinematic whenever the capsule is off, since a moving body without its collider would
        // fall through the ground.
        body->isKinematic = !collides;
        body->detectCollisions = awake;
    }
}

REFLECT_COMPONENT(CharacterSleep) {
    t.Doc("Switches an enemy off while the player is far away and on again when the player comes near.");
    t.Field("On", &CharacterSleep::On, "units: a sleeping character wakes when the player is nearer");
    t.Field("Off", &CharacterSleep::Off, "units: an active one sleeps when the player is farther (keep it above On)");
    t.State("_motor", &CharacterSleep::_motor);
    t.State("_body", &CharacterSleep::_body);
    t.State("_animator", &CharacterSleep::_animator);
    t.State("_capsule", &CharacterSleep::_capsule);
    t.State("_ai", &CharacterSleep::_ai);
    t.State("_isFirst", &CharacterSleep::_isFirst);
}
