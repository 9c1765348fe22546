#pragma once
// The interface as a list of draw commands, built without a GPU: the ImGui overlay turns the
// list into draw-list calls, and tests read it directly.
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Scene;

// A graphic as laid out this frame: its screen rectangle, the canvas scale, and the combined
// state of the groups above it.
struct UIElement {
    Graphic* graphic = nullptr;
    Rect rect;
    float scale = 1;
    CanvasGroup::State group;
};

struct UIDrawCommand {
    enum class Kind { Rect, Text, Icon };
    Kind kind = Kind::Rect;
    Rect rect;  // screen pixels from the bottom left
    Color color;
    // Text: the string, its size in pixels and its alignment in `rect`. The pointers refer to
    // the drawn components' fields and stay valid until the scene next runs.
    const std::string* text = nullptr;
    float fontSize = 0;
    TextAnchor alignment = TextAnchor::UpperLeft;
    // Rect: an optional texture path, the shape, its corner radius and outline in pixels.
    const std::string* texture = nullptr;
    ImageShape shape = ImageShape::Rectangle;
    float cornerRadius = 0;
    float outline = 0;
    Color outlineColor;
    // Icon: the glyph and its stroke width in pixels.
    IconGlyph glyph = IconGlyph::ArrowUp;
    float thickness = 0;
};

class UIDrawList {
public:
    std::vector<UIDrawCommand> commands;

    void Clear() { commands.clear(); }
    void AddRect(const Rect& r, const Color& c, const std::string* texture = nullptr);
    // A rectangle, rounded rectangle or ellipse, filled with `c` (skipped when transparent)
    // and outlined `outline` pixels wide with `outlineColor`.
    void AddShape(const Rect& r, ImageShape shape, float cornerRadius, const Color& c, float outline,
                  const Color& outlineColor);
    void AddIcon(const Rect& r, IconGlyph glyph, float thickness, const Color& c);
    void AddText(const Rect& r, const std::string& text, float fontSize, TextAnchor alignment, const Color& c);
};

// Every visible graphic of the scene's canvases in draw order (later on top), followed by the
// immediate-mode labels of the last GUI pass. Reuses `out`'s storage.
void BuildUIDrawList(Scene& scene, UIDrawList& out);

}  // namespace engine
