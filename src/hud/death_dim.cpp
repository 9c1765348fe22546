/*
 * Makes the cover transparent at the start, then lets the first "Die" start one coroutine that
 * waits and raises the opacity frame by frame. _dimming is not lowered again here, so a component
 * dims once.
 */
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
        // With Alpha 0.8, Duration 2 and a frame of 0.05 s the step is 0.8 * 0.05 / 2 = 0.02,
        // about 40 frames in all. A Duration of 0 or less covers the whole way in one step and
        // avoids the division.
        float step = Duration > 0 ? target * engine::Time::deltaTime() / Duration : target;
        g->SetAlpha(std::min(target, g->alpha + step));
        if (g->alpha >= target) break;
        co_await engine::NextFrame{};
    }
}

REFLECT_COMPONENT(DeathDim) {
    t.Doc("On the player: after \"Die\", waits Delay, then darkens the play screen with a cover that stays until the scene reloads.");
    t.Field("Cover", &DeathDim::Cover, "the dark cover's group (it catches no pointers)");
    t.Field("Delay", &DeathDim::Delay, "seconds of game time from the death to the start of the dimming");
    t.Field("Duration", &DeathDim::Duration, "seconds the cover takes to reach Alpha");
    t.Field("Alpha", &DeathDim::Alpha, "the cover's final opacity, 0 to 1");
    t.State("_dimming", &DeathDim::_dimming);
    t.Message("Die", &DeathDim::Die);
}
