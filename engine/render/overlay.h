#pragma once
// Overlay: drawing on top of the 3D scene with Dear ImGui. The renderer opens one ImGui frame
// per rendered frame, after the frame step (so after OnGUI), and calls the registered
// callbacks in increasing `order` inside it; a callback draws with ImGui draw lists
// (ImGui::GetBackgroundDrawList(), or windows of its own). ImGui's coordinates are pixels
// from the top left of the screen, y down, over Screen::width() × Screen::height().
//
// The same frame runs with the null device (nothing is drawn, the draw lists are still
// built), in headless screenshots and in the window, where the debug inspector is drawn
// after every callback.
#include <functional>
#include <vector>

struct ImFont;

namespace engine {

class Scene;

class Overlay {
public:
    using Callback = std::function<void(Scene&)>;

    // Registers a callback; returns a handle for Remove. Callbacks added during a frame run
    // from the next frame on; removing one during a frame takes effect at once.
    static int Add(Callback callback, int order = 0);
    static void Remove(int handle);
    static int count();

    // Whether an overlay frame is open (inside a callback).
    static bool frameOpen();
    // The interface font (DejaVu Sans) loaded at the smallest size that is at least
    // `pixelSize`, or the largest loaded size; draw it at any size with
    // ImDrawList::AddText(font, pixelSize, ...). Valid inside an overlay frame only; null
    // outside one.
    static ImFont* Font(float pixelSize);
    // The pixel sizes the font is loaded at.
    static const std::vector<float>& fontSizes();

    // The renderer's side: runs the callbacks for `scene` in the open ImGui frame.
    static void RunCallbacks(Scene& scene);
};

}  // namespace engine
