/*
 * Update blends each frame's time into a running average, and OnGUI formats that average and draws
 * it, so one slow frame moves the label only a little.
 */
#include "src/hud/fps_display.h"

#include <cmath>
#include <cstdio>

#include "engine/core/camera.h"
#include "engine/core/time.h"
#include "engine/ui/gui.h"

// A tenth of the difference is taken over per frame: from 0, steady frames of 16 ms give 1.6, then
// 3.04, and approach 16.
void FPSDisplay::Update() { deltaTime += (engine::Time::deltaTime() - deltaTime) * 0.1f; }

void FPSDisplay::Format(float seconds, char* out, int size) {
    // Halves of the frame rate round away from zero.
    const double fps = std::round(1.0 / static_cast<double>(seconds));
    // Text too long for `size` is cut and still terminated. 0.02 seconds gives "20.0 ms (50 fps)".
    std::snprintf(out, static_cast<size_t>(size), "%.1f ms (%.0f fps)", static_cast<double>(seconds) * 1000.0, fps);
}

void FPSDisplay::OnGUI() {
    const int w = engine::Screen::width(), h = engine::Screen::height();
    char text[64];
    Format(deltaTime, text, sizeof text);
    engine::GUIStyle style;
    // Whole-number division: a height of 1080 gives a font size of 32.
    style.fontSize = h * 3 / 100;
    style.alignment = engine::TextAnchor::UpperRight;
    style.color = engine::Color(0.9f, 0.9f, 0.9f, 1);
    style.shadow = engine::Color(0.05f, 0.07f, 0.12f, 0.85f);  // readable over a pale sky
    engine::GUI::Label(engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h * 2 / 100)), text, style);
}

REFLECT_COMPONENT(FPSDisplay) { t.Doc("Shows the frame rate as an immediate-mode label."); t.Field("deltaTime", &FPSDisplay::deltaTime, "smoothed frame time, seconds"); }
