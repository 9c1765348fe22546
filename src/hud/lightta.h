#pragma once
// lightta: makes a group of interface elements blink. From before its first frame it steps
// the group's opacity up by 0.2 every `timmer` seconds until it reaches `dimmer`, then down
// by 0.2 to about 0.2, rests 2 seconds and starts again (game time).
#include "engine/core/component.h"
#include "engine/core/coroutine.h"
#include "engine/ui/canvas.h"

class lightta : public engine::Component {
public:
    engine::Ref<engine::CanvasGroup> canvasGroup1;  // found on the same object
    float dimmer = 1;    // opacity risen to
    float timmer = 0.1f; // seconds between steps

    void Start() override;

private:
    REFLECTED_FRIEND;
    engine::Coroutine lightonofff();
};
