// CharacterMotor: ropes. Grabbing, hanging and climbing are not built yet, so no character
// ever holds a segment.
#include "src/motor/motor.h"

void CharacterMotor::Grab(Rope* /*rope*/) {}
void CharacterMotor::Release(Rope* /*rope*/) {}

// Choosing the held segment and placing the character on the rope.
void CharacterMotor::updateRope(float /*dt*/) {}

// Hanging on a rope: the character's own body stands still and movement input swings the
// lowest held segment along the path.
void CharacterMotor::applyRopePush(float dt) {
    _body->velocity = engine::Vector3(0);
    Rope* segment = _legGrabbedRope.get();
    if (!segment) segment = _nearestHipRope.get();
    if (!segment) segment = _handGrabbedRope.Object.get();
    if (segment) segment->ApplyVelocity(CameraRight() * (_movement * dt * Climbing.SwingSpeed));
}
