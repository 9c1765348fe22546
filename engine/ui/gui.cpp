/*
 * Records labels in the active scene's EventSystem and reads back the last completed pass; without
 * an active scene, recording does nothing and reading gives an empty span.
 */
#include "engine/ui/gui.h"

#include "engine/core/scene.h"
#include "engine/ui/event_system.h"

namespace engine {

void GUI::Label(const Rect& rect, std::string_view text, const GUIStyle& style) {
    Scene* scene = Scene::active();
    if (!scene) return;
    GUILabel& l = scene->GetModule<EventSystem>().AddLabel();
    l.rect = rect;
    l.text.assign(text.data(), text.size());  // keeps the entry's capacity from earlier frames
    l.style = style;
}

std::span<const GUILabel> GUI::labels() {
    Scene* scene = Scene::active();
    EventSystem* es = scene ? scene->FindModule<EventSystem>() : nullptr;
    if (!es) return {};
    // Bounded by the pass's own count, since stored entries are reused between frames.
    return {es->labels().data(), es->labelCount()};
}

}  // namespace engine
