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
    t.Field("canvasGroup1", &lightta::canvasGroup1);
    t.Field("dimmer", &lightta::dimmer);
    t.Field("timmer", &lightta::timmer);
}
