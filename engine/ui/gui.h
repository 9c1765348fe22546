#pragma once
// Immediate-mode labels, called from OnGUI:
//
//   void OnGUI() override {
//       GUI::Label(Rect(0, 0, Screen::width(), 20), "12.5 ms", GUIStyle{14, TextAnchor::UpperRight});
//   }
//
// GUI rectangles measure y from the TOP of the screen, in pixels. Each GUI pass records the
// labels of the active scene; the overlay draws the last completed pass after the canvases.
// Recording is headless, so tests read the labels back through GUI::labels().
#include <span>
#include <string>
#include <string_view>

#include "engine/math/math.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine {

struct GUIStyle {
    int fontSize = 14;  // pixels
    TextAnchor alignment = TextAnchor::UpperLeft;
    Color color = Color::White();
    // A copy of the text drawn first, offset down and right by a tenth of the font size, so
    // that light text stays readable over a light background; transparent: none.
    Color shadow{0, 0, 0, 0};
};

struct GUILabel {
    Rect rect;  // y from the top
    std::string text;
    GUIStyle style;
};

class GUI {
public:
    static void Label(const Rect& rect, std::string_view text, const GUIStyle& style = {});
    // Labels of the active scene's last completed GUI pass.
    static std::span<const GUILabel> labels();
};

}  // namespace engine
