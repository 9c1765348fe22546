/*
 * Sums frame times from zero after each enabling and deactivates the object once the sum reaches
 * Delay, a negative one being raised to 0.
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
    _timer += engine::Time::deltaTime();
    if (_timer >= Delay) gameObject().SetActive(false);
}

REFLECT_COMPONENT(DelayedDisable) {
    t.Field("Delay", &DelayedDisable::Delay);
    t.State("_timer", &DelayedDisable::_timer);
}
