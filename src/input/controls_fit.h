#pragma once
// ControlsFit: keeps a corner group of on-screen controls out of the part of the screen where
// the camera keeps the character. It sits on a group anchored and pivoted at a bottom corner
// of the screen and scales the group toward that corner (RectTransform::scale) just enough
// that no control reaches into the camera's free window: each control either stays beside
// the window or below the line the character's feet stand on. On wide screens the group
// keeps its size; on narrow or small ones (4:3, a square, 480 pixels on the short side) it
// shrinks, never below `MinScale`. Inactive controls count too, so the group does not jump
// when one of them appears.
#include "engine/core/component.h"
#include "engine/core/game_object.h"

class PlatformerCamera;

class ControlsFit : public engine::Component {
public:
    engine::Ref<PlatformerCamera> Camera;
    float Margin = 0.02f;   // screen fraction kept clear beside and below the camera's window
    float MinScale = 0.5f;  // the smallest the group is drawn

    void Start() override;
    void LateUpdate() override;

    // The scale the group needs on the current screen.
    float FitScale() const;

private:
    REFLECTED_FRIEND;
};
