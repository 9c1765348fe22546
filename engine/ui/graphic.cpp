/*
 * Turns each graphic's settings into draw-list commands, converting canvas units to pixels with
 * the element's scale and fading by its group alpha. Graphics that would be invisible add nothing.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <cmath>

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
    const float width = outline > 0 && o.a > 0 ? outline * e.scale : 0;
    // A transparent fill alone isn't enough to skip the shape, since its outline may still show.
    if (c.a <= 0 && width <= 0) return;
    out.AddShape(e.rect, shape, std::max(cornerRadius, 0.0f) * e.scale, c, width, o);
}

void Icon::Populate(UIDrawList& out, const UIElement& e) const {
    Color c = DrawColor(e.group.alpha);
    if (c.a <= 0) return;
    out.AddIcon(e.rect, glyph, std::max(thickness, 0.01f) * std::min(e.rect.width, e.rect.height), c);
}

void Text::Populate(UIDrawList& out, const UIElement& e) const {
    Color c = DrawColor(e.group.alpha);
    if (c.a <= 0 || text.empty() || fontSize <= 0) return;
    const float size = static_cast<float>(fontSize) * e.scale;
    if (shadow.a > 0) {
        // At least one whole pixel: size 28 gives 2.8, rounded to 3, while size 4 gives 1. Since y
        // points up, the shadow moves down by subtracting d.
        const float d = std::max(1.0f, std::round(size * 0.1f));
        const Color s{shadow.r, shadow.g, shadow.b, shadow.a * e.group.alpha};
        out.AddText(Rect(e.rect.x + d, e.rect.y - d, e.rect.width, e.rect.height), text, size, alignment, s);
    }
    out.AddText(e.rect, text, size, alignment, c);
}

}  // namespace engine
