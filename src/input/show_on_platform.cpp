/*
 * On waking, reads the flag of the running platform and deactivates the object if it is false;
 * nothing here activates it.
 */
#include "src/input/show_on_platform.h"

#include "engine/core/game_object.h"
#include "engine/platform/application.h"

void ShowOnPlatform::Awake() {
    const bool shown = engine::Application::isMobilePlatform() ? Mobile : Desktop;
    if (!shown) gameObject().SetActive(false);
}

REFLECT_COMPONENT(ShowOnPlatform) {
    t.Field("Desktop", &ShowOnPlatform::Desktop);
    t.Field("Mobile", &ShowOnPlatform::Mobile);
}
