#pragma once
// RectTransform: the screen rectangle of an interface element, laid out against the rectangle
// of its parent element (or of its canvas, which covers the screen).
//
// Screen rectangles are pixels from the bottom left of the screen. A RectTransform's values
// are canvas units: pixels times the canvas's scale factor give screen pixels.
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class Canvas;
class GameObject;

// An axis-aligned rectangle: the corner (x, y) and a size. Interface rectangles are pixels from
// the bottom left; immediate-mode labels measure y from the top (see gui.h).
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    static Rect MinMax(Vector2 mn, Vector2 mx) { return {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y}; }

    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 size() const { return {width, height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Edges included; a rectangle of negative size contains nothing.
    bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle an element's children lay out in, and the scale of canvas units to pixels.
struct LayoutSpace {
    Rect rect;
    float scale = 1;
};

// Anchors are fractions of the parent rectangle (0 left or bottom, 1 right or top); the
// anchored position is the offset of the pivot from the anchor point the pivot selects between
// the anchors; the size delta is what the size adds to the anchors' extent.
class RectTransform final : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100, 100};
    Vector2 anchoredPosition{0, 0};
    // Draws the element and everything below it this many times as large, about its pivot
    // (a group of controls shrunk toward its corner on a small screen). Lay-out values stay
    // in canvas units; only their size on the screen changes.
    float scale = 1;

    // Screen rectangle now, in pixels from the bottom left.
    Rect screenRect() const;
    // Moves and sizes the element so that it covers `r` (keeping its anchors and pivot).
    void SetScreenRect(const Rect& r);
    // Screen position of the pivot, in pixels from the bottom left.
    Vector2 position() const;
    // Moves the element so that its pivot lands on `screenPoint`.
    void SetPosition(Vector2 screenPoint);
    // Size in canvas units.
    Vector2 size() const;

    // Where this element sits in its parent's rectangle.
    Rect Place(const LayoutSpace& parent) const;
    // The space this element gives its children: its placed rectangle and the scale of its
    // units, the parent's times `scale`.
    LayoutSpace PlaceSpace(const LayoutSpace& parent) const { return {Place(parent), parent.scale * ElementScale()}; }
    // `scale`, held to a usable value (a zero, negative or non-finite scale draws at 1).
    float ElementScale() const { return scale > 1e-4f && scale < 1e4f ? scale : 1; }
    // The space the object's parent gives it: the parent element's rectangle, the canvas when
    // the parent is a root canvas, or the whole screen when there is neither.
    static LayoutSpace ParentSpaceOf(const GameObject& obj);
    // The space `obj` gives its children (the screen for a root canvas; an object without a
    // RectTransform passes its parent's space on).
    static LayoutSpace SpaceOf(const GameObject& obj);
    // The screen rectangle of any interface object (its parent's space when it has no
    // RectTransform of its own).
    static Rect ScreenRectOf(const GameObject& obj);
};

}  // namespace engine
