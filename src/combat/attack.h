#pragma once
// Attack: the description of one swing of a weapon (designer data). Hit: the record a weapon
// broadcasts with "OnHit" to the struck character and with "OnHitTarget" to itself and the
// attacker.
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/material.h"

// A material or none (`Use` false): what a swing's trail shows instead of its own material.
struct MaterialOverride {
    bool Use = false;
    engine::Material Material;

    const engine::Material* get() const { return Use ? &Material : nullptr; }
};

struct Attack {
    std::string AnimationState = "Attack";  // state that plays the swing
    std::string AlternateAnimationState;    // a second accepted state (combo steps); empty: none
    float Start = 0.35f;                    // normalised time after which the swing begins
    float HitDelay = 0;                     // in animation lengths after the swing began
    float Duration = 0.6f;                  // in animation lengths after the swing began
    float Damage = 50;
    bool IgnoreBehind = true;
    float Dash = 0;                         // forward dash distance at the swing; 0: none
    bool IsStrongDash = false;              // the dash knocks down the characters it meets
    float HitPause = 0.1f;                  // seconds of real time
    float HitPauseDelay = 0.05f;            // seconds of real time
    MaterialOverride TrailMaterialOverride; // the weapon trail's material during this swing; none: its own

    static Attack Default() { return {}; }
};

struct Hit {
    engine::Vector3 Position{0};  // the weapon object's position at the hit
    engine::Vector3 Normal{0};    // from the struck character toward the weapon
    float Damage = 0;
    engine::Ref<engine::GameObject> Attacker;
    float HitPauseDuration = 0;
    float HitPauseDelay = 0;

    Hit() = default;
    Hit(const engine::Vector3& position, const engine::Vector3& normal, float damage,
        engine::Ref<engine::GameObject> attacker, float hitPauseDuration, float hitPauseDelay)
        : Position(position), Normal(normal), Damage(damage), Attacker(attacker),
          HitPauseDuration(hitPauseDuration), HitPauseDelay(hitPauseDelay) {}

    // The unit vector from `struck` toward `weapon`; when the two positions coincide (no
    // usable length) the unnormalised difference is kept, so no division by zero occurs.
    static engine::Vector3 NormalBetween(const engine::Vector3& struck, const engine::Vector3& weapon) {
        const engine::Vector3 d = weapon - struck;
        const float length = glm::length(d);
        return length > engine::math::Epsilon ? d / length : d;
    }
};
