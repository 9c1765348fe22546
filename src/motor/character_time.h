#pragma once
// CharacterTime: lets its character keep moving at real-time speed while the game's time
// scale is below 1 (a hit pause). The motor reads DeltaTime at the start of its late step.
// The real-time branch is not built yet: DeltaTime is the frame's game time.
#include "engine/core/component.h"

class CharacterTime : public engine::Component {
public:
    // The time step the character is to use this frame.
    float DeltaTime() const;

private:
    REFLECTED_FRIEND;
    float _lastTime = 0;
    float _dt = 0;
};
