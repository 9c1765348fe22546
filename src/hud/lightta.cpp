/*
 * Blinks a canvas group from one endless coroutine, started only if the group exists.
 */
#include "src/hud/lightta.h"

#include "engine/core/game_object.h"

void lightta::Start() {
    canvasGroup1 = GetComponent<engine::CanvasGroup>();
    if (canvasGroup1.get()) StartCoroutine(lightonofff());
}

engine::Coroutine lightta::lightonofff() {
    while (true) {
        // The test comes before the step, so the peak can pass `dimmer`: from 0.2 with a limit of
        // 0.5 it goes 0.4, then 0.6.
        while (canvasGroup1.get() && canvasGroup1.get()->alpha < dimmer) {
            canvasGroup1.get()->alpha += 0.2f;
            co_await engine::WaitForSeconds{timmer};
        }
        while (canvasGroup1.get() && canvasGroup1.get()->alpha > 0.2f) {
            canvasGroup1.get()->alpha -= 0.2f;
            co_await engine::WaitForSeconds{timmer};
        }
        // Also keeps the endless loop suspending when the group is gone and both inner loops are
        // skipped.
        co_await engine::WaitForSeconds{2};
    }
}

REFLECT_COMPONENT(lightta) {
    t.Field("canvasGroup1", &lightta::canvasGroup1);
    t.Field("dimmer", &lightta::dimmer);
    t.Field("timmer", &lightta::timmer);
}
