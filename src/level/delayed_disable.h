#pragma once
// DelayedDisable: deactivates its object Delay seconds of game time after it was enabled (a
// Delay of 0: in the first frame step after). Activating the object again restarts the count.
#include "engine/core/component.h"

class DelayedDisable : public engine::Component {
public:
    float Delay = 1;  // seconds, never negative

    void OnEnable() override;
    void Update() override;

private:
    REFLECTED_FRIEND;
    float _timer = 0;
};
