#pragma once
// Graphic elements of the interface: Image and Text.
#include <string>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class UIDrawList;
struct UIElement;

// Where text sits in its rectangle.
enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// Something drawn in the element's rectangle. A graphic with `raycastTarget` catches pointers
// that land on its rectangle (whatever its opacity), so elements below it do not get them.
class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;

    // Colour multiplied in by a button or slider showing its state.
    const Color& tint() const { return _tint; }
    void SetTint(const Color& c) { _tint = c; }

    // Appends the draw commands for this graphic as laid out in `e`.
    virtual void Populate(UIDrawList& out, const UIElement& e) const = 0;

protected:
    Color DrawColor(float alpha) const {
        return {color.r * _tint.r, color.g * _tint.g, color.b * _tint.b, color.a * _tint.a * alpha};
    }

private:
    Color _tint = Color::White();
};

// A filled rectangle, optionally showing a texture (a path under the assets folder).
class Image : public Graphic {
public:
    std::string texture;

    void Populate(UIDrawList& out, const UIElement& e) const override;
};

// A string in a TrueType font, wrapped to the element's width and aligned in its rectangle.
class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;  // canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;

    void Populate(UIDrawList& out, const UIElement& e) const override;
};

}  // namespace engine
