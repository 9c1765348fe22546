#pragma once
// ShowOnPlatform: keeps its object only on the platforms it is meant for, such as the keyboard
// help line that a phone has no use for. Decided once, when the object wakes.
#include "engine/core/component.h"

class ShowOnPlatform : public engine::Component {
public:
    bool Desktop = true;  // shown on a desktop (keyboard and mouse)
    bool Mobile = true;   // shown on a mobile platform (touch)

    void Awake() override;

private:
    REFLECTED_FRIEND;
};
