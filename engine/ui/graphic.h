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

enum class ImageShape {
    Rectangle,
    RoundedRectangle,  // corners rounded by `cornerRadius`
    Circle,            // the ellipse inscribed in the rectangle
};

// A filled shape in the element's rectangle, optionally showing a texture (a path under the
// assets folder), with an optional outline drawn inside its edge.
class Image : public Graphic {
public:
    std::string texture;
    ImageShape shape = ImageShape::Rectangle;
    float cornerRadius = 12;  // canvas units
    float outline = 0;        // outline width in canvas units; 0 draws none
    Color outlineColor = Color::White();  // multiplied by the tint and the groups' alpha, like `color`

    void Populate(UIDrawList& out, const UIElement& e) const override;
};

// Symbols drawn as vector shapes, scaled to the element's rectangle.
enum class IconGlyph {
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight,  // chevrons
    Jump,   // a double chevron over a bar
    Sword,  // a blade with a cross guard
    Hand,   // an open hand
};

class Icon : public Graphic {
public:
    IconGlyph glyph = IconGlyph::ArrowUp;
    float thickness = 0.12f;  // stroke width as a fraction of the smaller side

    void Populate(UIDrawList& out, const UIElement& e) const override;
};

// A string in a TrueType font, wrapped to the element's width and aligned in its rectangle.
class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;  // canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;
    // A copy drawn first, a tenth of the font size down and right, so that light text stays
    // readable over a light background; transparent: none.
    Color shadow{0, 0, 0, 0};

    void Populate(UIDrawList& out, const UIElement& e) const override;
};

}  // namespace engine
