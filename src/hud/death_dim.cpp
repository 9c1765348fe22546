#include "src/hud/death_dim.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"

void DeathDim::Awake() {
    if (engine::CanvasGroup* g = Cover.get()) {
        g->SetAlpha(0);
        g->blocksRaycasts = false;
    }
}

void DeathDim::Die() {
    // "Die" may come more than once (a death volume after a fatal blow): one dimming.
    if (_dimming || !Cover.get()) return;
    _dimming = true;
    StartCoroutine(dim());
}

engine::Coroutine DeathDim::dim() {
    co_await engine::WaitForSeconds{Delay};
    const float target = std::clamp(Alpha, 0.0f, 1.0f);
    while (engine::CanvasGroup* g = Cover.get()) {
        float step = Duration > 0 ? target * engine::Time::deltaTime() / Duration : target;
        g->SetAlpha(std::min(target, g->alpha + step));
        if (g->alpha >= target) break;
        co_await engine::NextFrame{};
    }
}

REFLECT_COMPONENT(DeathDim) {
    t.Field("Cover", &DeathDim::Cover);
    t.Field("Delay", &DeathDim::Delay);
    t.Field("Duration", &DeathDim::Duration);
    t.Field("Alpha", &DeathDim::Alpha);
    t.State("_dimming", &DeathDim::_dimming);
    t.Message("Die", &DeathDim::Die);
}
