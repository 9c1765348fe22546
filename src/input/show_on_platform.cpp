/*
 * On waking, the flag for the running platform is chosen, and the object is switched off if that
 * flag is false.
 */
#include "src/input/show_on_platform.h"

#include "engine/core/game_object.h"
#include "engine/platform/application.h"

void ShowOnPlatform::Awake() {
    const bool shown = engine::Application::isMobilePlatform() ? Mobile : Desktop;
    // A true flag changes nothing, so an object that is already inactive is not switched on.
    if (!shown) gameObject().SetActive(false);
}

REFLECT_COMPONENT(ShowOnPlatform) {
    t.Doc("Keeps its object only on the platforms it is meant for (decided once, on waking).");
    t.Field("Desktop", &ShowOnPlatform::Desktop, "shown on a desktop (keyboard and mouse)");
    t.Field("Mobile", &ShowOnPlatform::Mobile, "shown on a mobile platform (touch)");
}
