#include "src/companions/character_time.h"

#include "engine/core/time.h"
#include "src/motor/motor.h"

void CharacterTime::Awake() {
    _animator = GetComponent<engine::Animator>();
    _body = GetComponent<engine::Rigidbody>();
    _motor = GetComponent<CharacterMotor>();
}

// Measuring from now rather than from the start of the program: a character created or
// re-enabled during a hit pause would otherwise make up for all the time before it.
void CharacterTime::OnEnable() { _lastTime = engine::Time::realtimeSinceStartup(); }

void CharacterTime::Update() {
    const float now = engine::Time::realtimeSinceStartup();
    const float elapsed = now - _lastTime;
    _lastTime = now;
    const float scale = engine::Time::timeScale();
    if (scale < 1) {
        // The engine ran only `scale` of the real time; this character runs the rest.
        _dt = elapsed * (1 - scale);
        // A switched-off character (asleep, or without the parts it needs) stays where it is.
        CharacterMotor* motor = _motor.get();
        engine::Animator* animator = _animator.get();
        engine::Rigidbody* body = _body.get();
        if (!motor || !motor->isActiveAndEnabled() || !animator || !body) return;
        motor->PerformPixedUpdate(_dt);
        if (animator->isActiveAndEnabled()) animator->Advance(_dt);
        // No physics step runs to hold a standing body up, so the motion drops its downward part
        // while the motor stands on the ground; otherwise the body would sink into the floor.
        engine::Vector3 step = body->velocity * _dt;
        if (motor->IsGrounded() && step.y < 0) step.y = 0;
        engine::Transform& t = transform();
        t.SetPosition(t.position() + step);
    } else {
        _dt = engine::Time::deltaTime();
    }
}

REFLECT_COMPONENT(CharacterTime) {
    t.Doc("Keeps its character moving in real time while the time scale is below 1 (a hit pause).");
    t.State("_lastTime", &CharacterTime::_lastTime);
    t.State("_dt", &CharacterTime::_dt);
    t.State("_animator", &CharacterTime::_animator);
    t.State("_body", &CharacterTime::_body);
    t.State("_motor", &CharacterTime::_motor);
}
