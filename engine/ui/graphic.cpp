#include "engine/ui/graphic.h"

#include "engine/ui/ui_draw.h"

namespace engine {

void Image::Populate(UIDrawList& out, const UIElement& e) const {
    Color c = DrawColor(e.group.alpha);
    if (c.a <= 0) return;
    out.AddRect(e.rect, c, texture.empty() ? nullptr : &texture);
}

void Text::Populate(UIDrawList& out, const UIElement& e) const {
    Color c = DrawColor(e.group.alpha);
    if (c.a <= 0 || text.empty() || fontSize <= 0) return;
    out.AddText(e.rect, text, static_cast<float>(fontSize) * e.scale, alignment, c);
}

}  // namespace engine
