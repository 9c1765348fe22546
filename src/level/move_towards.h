#pragma once
// MoveTowards: moves its object straight toward another object at a speed that eases toward
// a target speed, and sends "OnFinishMove" (with the destination object) to its own object's
// components once per approach when it arrives. With StopOnArrival it then forgets the
// destination; without, it keeps following it. The MoveTo script command drives it.
#include "engine/core/component.h"
#include "engine/core/game_object.h"

// Movers wait for a camera tagged "MainCamera"; without one they log this once per mover
// (`reported` remembers it) instead of standing still silently.
void ReportNoMainCamera(const engine::Component& mover, bool& reported);

class MoveTowards : public engine::Component {
public:
    float Speed = 1;  // world units per second, now
    engine::Ref<engine::GameObject> Target;
    bool StopOnArrival = true;

    void SetTargetSpeed(float value) { _targetSpeed = value; }

    void Update() override;

private:
    REFLECTED_FRIEND;
    float _targetSpeed = 0;
    bool _isMoving = false;
    bool _reportedNoCamera = false;
};
