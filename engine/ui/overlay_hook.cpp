// Draws the interface in the renderer's overlay frame, after the 3D scene.
#include "engine/render/overlay.h"
#include "engine/ui/imgui_overlay.h"

namespace {
const int g_uiOverlay = engine::Overlay::Add([](engine::Scene& scene) { engine::DrawUIOverlay(scene); }, 0);
}  // namespace
