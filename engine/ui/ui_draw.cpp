/*
 * Turns a scene's interface into a flat list of draw commands in painting order. BuildUIDrawList
 * empties the list, lets each collected graphic append its own commands, then appends the event
 * system's labels. The Add methods fill in the fields their kind uses and leave the rest at their
 * defaults.
 */
#include "engine/ui/ui_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/ui/event_system.h"
#include "engine/ui/gui.h"

namespace engine {

void UIDrawList::AddRect(const Rect& r, const Color& c, const std::string* texture) {
    UIDrawCommand& cmd = commands.emplace_back();
    cmd.kind = UIDrawCommand::Kind::Rect;
    cmd.rect = r;
    cmd.color = c;
    cmd.texture = texture;
}

void UIDrawList::AddShape(const Rect& r, ImageShape shape, float cornerRadius, const Color& c, float outline,
                          const Color& outlineColor) {
    UIDrawCommand& cmd = commands.emplace_back();
    // A shape is a Rect command as well, told from a plain one by its shape, corner radius and
    // outline.
    cmd.kind = UIDrawCommand::Kind::Rect;
    cmd.rect = r;
    cmd.color = c;
    cmd.shape = shape;
    cmd.cornerRadius = cornerRadius;
    cmd.outline = outline;
    cmd.outlineColor = outlineColor;
}

void UIDrawList::AddIcon(const Rect& r, IconGlyph glyph, float thickness, const Color& c) {
    UIDrawCommand& cmd = commands.emplace_back();
    cmd.kind = UIDrawCommand::Kind::Icon;
    cmd.rect = r;
    cmd.color = c;
    cmd.glyph = glyph;
    cmd.thickness = thickness;
}

void UIDrawList::AddText(const Rect& r, const std::string& text, float fontSize, TextAnchor alignment, const Color& c) {
    UIDrawCommand& cmd = commands.emplace_back();
    cmd.kind = UIDrawCommand::Kind::Text;
    cmd.rect = r;
    cmd.color = c;
    // Keeps only the address, so a temporary string must not be passed here.
    cmd.text = &text;
    cmd.fontSize = fontSize;
    cmd.alignment = alignment;
}

void BuildUIDrawList(Scene& scene, UIDrawList& out) {
    out.Clear();
    EventSystem* es = scene.FindModule<EventSystem>();
    if (!es) return;
    for (const UIElement& e : es->CollectElements()) e.graphic->Populate(out, e);
    // Labels measure y from the top of the screen.
    float h = static_cast<float>(Screen::height());
    const std::vector<GUILabel>& labels = es->labels();
    for (size_t i = 0; i < es->labelCount(); ++i) {
        const GUILabel& l = labels[i];
        if (l.text.empty() || l.style.fontSize <= 0) continue;
        // Flips y to the bottom edge: on a 1080 pixel high screen, a label at y 100 and 40 high
        // lands at 940.
        Rect r(l.rect.x, h - l.rect.y - l.rect.height, l.rect.width, l.rect.height);
        if (l.style.shadow.a > 0) {
            // Whole pixels, at least 1: size 24 gives 2, size 4 gives 1.
            const float d = std::max(1.0f, std::round(l.style.fontSize * 0.1f));
            Rect s(r.x + d, r.y - d, r.width, r.height);
            out.AddText(s, l.text, static_cast<float>(l.style.fontSize), l.style.alignment, l.style.shadow);
        }
        // Added after the shadow so that the text is painted over it.
        out.AddText(r, l.text, static_cast<float>(l.style.fontSize), l.style.alignment, l.style.color);
    }
}

}  // namespace engine
