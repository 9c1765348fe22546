#pragma once
// Trail: a fading ribbon behind a moving object (a blade, a running character). Show and Hide
// set the visibility it fades toward; callers may call them every frame. The ribbon mesh
// itself is not built yet.
#include "engine/core/component.h"

class Trail : public engine::Component {
public:
    float Height = 1;      // ribbon width along the object's up axis
    float MaxTime = 0.2f;  // seconds a sample stays in the ribbon
    float FadeSpeed = 10;  // fade rate per second

    void Show() { _fadeTarget = 1; }
    void Hide() { _fadeTarget = 0; }
    bool IsShown() const { return _fadeTarget > 0.5f; }

private:
    REFLECTED_FRIEND;
    float _fade = 0;
    float _fadeTarget = 0;
};
