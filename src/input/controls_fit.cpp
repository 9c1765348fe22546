#include "src/input/controls_fit.h"

#include <algorithm>

#include "engine/core/camera.h"
#include "engine/ui/rect_transform.h"
#include "src/camera/platformer_camera.h"

using namespace engine;

void ControlsFit::Start() { LateUpdate(); }

void ControlsFit::LateUpdate() {
    if (auto* rt = GetComponent<RectTransform>()) rt->scale = FitScale();
}

float ControlsFit::FitScale() const {
    auto* rt = GetComponent<RectTransform>();
    PlatformerCamera* cam = Camera.get();
    if (!rt || !cam) return 1;
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    const bool right = rt->pivot.x > 0.5f;
    // How far the window starts from this group's side, and where the feet line lies.
    const float side = std::max(0.0f, (right ? cam->Borders.Right : cam->Borders.Left) - Margin) * w;
    const float floor = std::max(0.0f, cam->Borders.Bottom - Margin) * h;

    // The controls' rectangles at full size, measured inward from the corner.
    float held = rt->scale;
    rt->scale = 1;
    Rect group = rt->screenRect();
    Vector2 corner{right ? group.xMax() : group.xMin(), group.yMin()};
    float fit = 1;
    for (Transform* child : transform().children()) {
        GameObject& g = child->gameObject();
        if (!g.GetComponent<RectTransform>()) continue;
        Rect r = RectTransform::ScreenRectOf(g);
        float across = right ? corner.x - r.xMin() : r.xMax() - corner.x;
        float up = r.yMax() - corner.y;
        if (across <= 0 || up <= 0) continue;
        // Clear of the window when beside it or below the feet line: the larger of the two
        // scales that achieve one of them.
        fit = std::min(fit, std::max(side / across, floor / up));
    }
    rt->scale = held;
    return std::clamp(fit, std::min(MinScale, 1.0f), 1.0f);
}

REFLECT_COMPONENT(ControlsFit) {
    t.Doc("On a corner group of on-screen controls: shrinks the group toward its corner so no control covers the camera's free window around the character.");
    t.Field("Camera", &ControlsFit::Camera, "the camera whose free window is kept clear");
    t.Field("Margin", &ControlsFit::Margin, "screen fraction kept clear beside and below the window");
    t.Field("MinScale", &ControlsFit::MinScale, "the smallest the group is drawn, a factor of its size");
    t.Method("FitScale", &ControlsFit::FitScale);
}
