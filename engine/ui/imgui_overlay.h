#pragma once
// Draws the interface with ImGui: call inside an ImGui frame (between ImGui::NewFrame and
// ImGui::Render) after the 3D scene. The canvases and labels go to the background draw list,
// under any ImGui window (the inspector). Screen pixels map to ImGui's display size.
#include <functional>
#include <string>

struct ImDrawList;

namespace engine {

class Scene;
class UIDrawList;

void DrawUIOverlay(Scene& scene);
// Draws an already built list into `drawList` (the background list when null).
void DrawUIList(const UIDrawList& list, ImDrawList* drawList = nullptr);

// Gives the overlay textures for Image paths (an ImTextureID, null when unknown). Without a
// resolver, or for an unknown path, an Image is drawn as its colour.
using UITextureResolver = std::function<void*(const std::string& path)>;
void SetUITextureResolver(UITextureResolver resolver);

}  // namespace engine
