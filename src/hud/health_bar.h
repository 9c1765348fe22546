#pragma once
// HealthBar: shows one character's health as the filled fraction of a bar, with its name.
// The fill's right anchor is set to the fraction; the bar's parts (fill, background, name)
// are switched off at 0 health (HideWhenDead) or without a character (HideWhenNone). The
// component belongs on an object above those parts, which it switches on and off.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

class HealthBar : public engine::Component {
public:
    engine::Ref<engine::GameObject> Target;  // the character shown
    float Value = 1;                         // fraction shown, 0..1
    bool HideWhenDead = true;
    bool HideWhenNone = false;
    engine::Ref<engine::RectTransform> BackgroundRect;
    engine::Ref<engine::RectTransform> FillRect;
    engine::Ref<engine::Text> Name;

    void LateUpdate() override;

private:
    REFLECTED_FRIEND;
};
