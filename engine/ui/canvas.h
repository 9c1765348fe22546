#pragma once
// Canvas and CanvasGroup.
#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/ui/rect_transform.h"

namespace engine {

enum class CanvasScaleMode {
    ConstantPixelSize,    // one canvas unit is `scaleFactor` pixels
    ScaleWithScreenSize,  // `referenceResolution` stretched to the screen
};

// How ScaleWithScreenSize fits the reference resolution to the screen.
enum class CanvasScreenMatchMode {
    MatchWidthOrHeight,  // by the width ratio, the height ratio or a blend (`matchWidthOrHeight`)
    Expand,              // by the smaller ratio: the whole reference area fits on the screen, in
                         // either orientation (controls anchored to the corners never overlap)
    Shrink,              // by the larger ratio: the reference area covers the screen
};

// The root of a tree of interface elements, drawn over the 3D view and covering the screen.
// Canvases draw in increasing `sortingOrder` (then in hierarchy order); the elements of one
// canvas in hierarchy order, parents before children, so later ones are on top. A canvas
// inside another canvas is laid out and drawn as an ordinary element of the outer one.
class Canvas final : public Component {
public:
    CanvasScaleMode scaleMode = CanvasScaleMode::ConstantPixelSize;
    float scaleFactor = 1;
    Vector2 referenceResolution{1280, 720};
    // 0 scales by the width ratio, 1 by the height ratio, in between a geometric blend.
    float matchWidthOrHeight = 0;
    CanvasScreenMatchMode screenMatchMode = CanvasScreenMatchMode::MatchWidthOrHeight;
    int sortingOrder = 0;

    // Canvas units to screen pixels at the current screen size (always positive).
    float ScaleNow() const;
    // The whole screen.
    static Rect ScreenRect();
    // Whether no ancestor carries a Canvas.
    bool isRootCanvas() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

// Opacity and pointer behaviour for an element and everything below it. Each group multiplies
// its alpha into those above it, and `interactable` and `blocksRaycasts` hold only where every
// group above holds them, up to a group that ignores its parents.
class CanvasGroup final : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;  // the elements below catch pointer input
    bool ignoreParentGroups = false;

    // Sets alpha clamped to [0, 1], so that fades in fixed steps end on 0 or 1 exactly.
    void SetAlpha(float a) { alpha = math::Clamp01(a); }

    struct State {
        float alpha = 1;
        bool interactable = true;
        bool blocksRaycasts = true;
    };
    // The combined effect of the enabled groups on `obj` and its ancestors.
    static State StateAt(const GameObject& obj);
    // Folds the enabled groups on `obj` into `inherited` (used when walking down a tree).
    static State Apply(const GameObject& obj, State inherited);
};

}  // namespace engine
