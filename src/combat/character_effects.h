#pragma once
// CharacterEffects: the dust, steps and sparks of one character. It answers the messages its
// motor and the weapons that strike it send to the character's object: a landing spawns the big
// or the small landing effect, a footstep its step effect at the foot, a hit its hit effect
// where the blow landed, and sliding keeps one looping slide effect following the character,
// let go about two frames after the motor stops reporting the slide.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"
#include "src/combat/attack.h"

class CharacterEffects : public engine::Component {
public:
    engine::Ref<engine::GameObject> BigLand;    // hard landing
    engine::Ref<engine::GameObject> SmallLand;  // soft landing
    engine::Ref<engine::GameObject> Step;       // footstep
    engine::Ref<engine::GameObject> Slide;      // looping, while sliding
    engine::Ref<engine::GameObject> Hit;        // where a hit lands on this character
    float BigLandThreshold = 10;                // landing speed from which a landing is hard

    // Seconds a released slide effect lives on (its last particles and sound fade out).
    static constexpr float kSlideAfterlife = 4;

    void OnLand(float speed);
    void OnStep(engine::Vector3 position);
    void OnSlide(engine::Vector3 position);
    void OnHit(const ::Hit& hit);

    // The templates' copies are made before the first frame, so no effect allocates in play.
    void Start() override;
    void Update() override;
    // A character switched off or destroyed mid-slide lets its slide effect go at once, so the
    // effect's loop does not outlive it.
    void OnDisable() override;

private:
    REFLECTED_FRIEND;
    void releaseSlide();
    engine::Ref<engine::GameObject> _slide;  // the live slide effect
    int32_t _slideCounter = 0;               // frames left before the slide effect is let go
};
