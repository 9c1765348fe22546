#pragma once
// SandboxMover: moves its object back and forth about where it started, along `Offset`, once
// every `Period` seconds, in the fixed step (so a kinematic body on it carries what it
// touches smoothly). A stand-in for the level's own moving objects in the sandbox.
#include "engine/core/component.h"
#include "engine/math/math.h"

class SandboxMover : public engine::Component {
public:
    engine::Vector3 Offset{0, 1, 0};  // farthest displacement from the start
    float Period = 4;                 // seconds for one full back-and-forth

    void Awake() override;
    void FixedUpdate() override;

private:
    REFLECTED_FRIEND;
    engine::Vector3 _start{0};
    float _time = 0;
};
