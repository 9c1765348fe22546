#include "src/hud/lightta.h"

#include "engine/core/game_object.h"

void lightta::Start() {
    if (!canvasGroup1.get()) canvasGroup1 = GetComponent<engine::CanvasGroup>();
    if (canvasGroup1.get()) StartCoroutine(lightonofff());
}

namespace {
// Steps of 0.2 in single precision drift by a few units in the last place; the comparisons
// allow for that, so the opacity falls to 0.2 and not one step further to almost 0.
constexpr float kSlack = 1e-4f;
}  // namespace

engine::Coroutine lightta::lightonofff() {
    while (true) {
        while (canvasGroup1.get() && canvasGroup1.get()->alpha < dimmer - kSlack) {
            canvasGroup1.get()->alpha += 0.2f;
            co_await engine::WaitForSeconds{timmer};
        }
        while (canvasGroup1.get() && canvasGroup1.get()->alpha > 0.2f + kSlack) {
            canvasGroup1.get()->alpha -= 0.2f;
            co_await engine::WaitForSeconds{timmer};
        }
        co_await engine::WaitForSeconds{2};
    }
}

REFLECT_COMPONENT(lightta) {
    t.Doc("Makes a group of interface elements blink: opacity up by 0.2 every timmer seconds to dimmer, down again, a 2 s rest, in game time.");
    t.Field("canvasGroup1", &lightta::canvasGroup1, "the group blinked; when not set, the one on the same object");
    t.Field("dimmer", &lightta::dimmer, "opacity risen to, 0 to 1");
    t.Field("timmer", &lightta::timmer, "seconds between steps");
}
