#pragma once
// MoveTowardsUI: flies a scene object in a straight line across the screen toward an
// interface element (a picked-up item flying to its counter) or another object's screen
// point, at Speed screen widths per second easing toward a target speed, and going in depth
// toward Z. On arrival it sends "OnFinishMove" (with the destination) to its own object's
// components once per flight; with StopOnArrival the destination is then forgotten,
// otherwise the object stays pinned to it.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"

class MoveTowardsUI : public engine::Component {
public:
    float Speed = 1;  // screen widths per second, now
    engine::Ref<engine::GameObject> Target;
    bool StopOnArrival = true;
    bool MoveInZ = true;
    float Z = 0;  // depth (distance from the camera) approached while flying

    void SetTargetSpeed(float value) { _targetSpeed = value; }

    void Update() override;

private:
    REFLECTED_FRIEND;
    float _targetSpeed = 0;
    bool _isMoving = false;
    engine::Vector3 _previousScreenPosition{0};  // pixels, and depth
    bool _reportedNoCamera = false;
};
