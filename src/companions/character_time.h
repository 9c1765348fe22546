#pragma once
// CharacterTime: lets its character keep moving and animating at real-time speed while the
// game's time scale is below 1 (a hit pause). In its frame step, before the motor's late step,
// it measures the real time since the previous frame step; with the time scale below 1 it runs
// the missing share of that time itself (one extra motor fixed step, an animator advance and the
// body's motion), and it publishes the step the motor's late step is to use as DeltaTime.
#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/physics/physics.h"

class CharacterMotor;

class CharacterTime : public engine::Component {
public:
    // The time step the character is to use this frame.
    float DeltaTime() const { return _dt; }

    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    REFLECTED_FRIEND;
    float _lastTime = 0;  // real time of the previous frame step
    float _dt = 0;
    engine::Ref<engine::Animator> _animator;
    engine::Ref<engine::Rigidbody> _body;
    engine::Ref<CharacterMotor> _motor;
};
