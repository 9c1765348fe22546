#pragma once
// FPSDisplay: the smoothed frame time and frame rate as a small label in the top right corner
// of the screen ("16.7 ms (60 fps)").
#include "engine/core/component.h"

class FPSDisplay : public engine::Component {
public:
    float deltaTime = 0;  // smoothed frame time, seconds

    void Update() override;
    void OnGUI() override;

    // The label's text for a frame time of `seconds`, written into `out` (size > 0).
    static void Format(float seconds, char* out, int size);

private:
    REFLECTED_FRIEND;
};
