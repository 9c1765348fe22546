/*
 * Turns laid-out graphics into draw-list commands, scaling canvas-unit sizes by the element's
 * scale and adding nothing when the result would be invisible.
 */
#include "engine/ui/graphic.h"

#include "engine/ui/ui_draw.h"

namespace engine {

void Image::Populate(UIDrawList& out, const UIElement& e) const {
    Color c = DrawColor(e.group.alpha);
    if (shape == ImageShape::Rectangle && outline <= 0) {
        if (c.a <= 0) return;
        out.AddRect(e.rect, c, texture.empty() ? nullptr : &texture);
        return;
    }
    const Color& t = tint();
    Color o{outlineColor.r * t.r, outlineColor.g * t.g, outlineColor.b * t.b, outlineColor.a * t.a * e.group.alpha};
    // An invisible outline gets width zero, so the return below fires only when fill and outline
    // both vanish; a transparent fill can still carry an outline.
    const float width = outline > 0 && o.a > 0 ? outline * e.scale : 0;
    if (c.a <= 0 && width <= 0) return;
    out.AddShape(e.rect, shape, std::max(cornerRadius, 0.0f) * e.scale, c, width, o);
}

void Icon::Populate(UIDrawList& out, const UIElement& e) const {
    Color c = DrawColor(e.group.alpha);
    if (c.a <= 0) return;
    // At thickness 0.12, a 50 by 80 element gets a stroke of 6.
    out.AddIcon(e.rect, glyph, std::max(thickness, 0.01f) * std::min(e.rect.width, e.rect.height), c);
}

void Text::Populate(UIDrawList& out, const UIElement& e) const {
    Color c = DrawColor(e.group.alpha);
    if (c.a <= 0 || text.empty() || fontSize <= 0) return;
    out.AddText(e.rect, text, static_cast<float>(fontSize) * e.scale, alignment, c);
}

}  // namespace engine
