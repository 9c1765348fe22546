/*
 * Adds up frame time from each enabling and deactivates the object once the sum reaches the delay.
 */
#include "src/level/delayed_disable.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"

void DelayedDisable::OnEnable() {
    Delay = std::max(Delay, 0.0f);
    _timer = 0;
}

void DelayedDisable::Update() {
    Delay = std::max(Delay, 0.0f);  // also when set after the component was enabled
    _timer += engine::Time::deltaTime();
    // A sum of 0 already meets a Delay of 0, so the first Update ends it even when the frame time
    // is zero.
    if (_timer >= Delay) gameObject().SetActive(false);
}

REFLECT_COMPONENT(DelayedDisable) {
    t.Doc("Switches its object off Delay seconds of game time after it was switched on; switching it on again restarts the count.");
    t.Field("Delay", &DelayedDisable::Delay, "seconds; 0 switches off in the next frame step; never negative");
    t.State("_timer", &DelayedDisable::_timer);
}
