/*
 * Closes part of the gap to Target on each update, so the change slows as the scale gets nearer.
 */
#include "src/level/scale.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"

using engine::Vector3;

void Scale::Update() {
    // The clamp stops a long frame from overshooting: Speed 4 with dt 0.5 gives 2, used as 1.
    const float t = std::clamp(Speed * engine::Time::deltaTime(), 0.0f, 1.0f);
    const Vector3 s = transform().localScale();
    transform().SetLocalScale(s + (Target - s) * t);
}

REFLECT_COMPONENT(Scale) {
    t.Doc("Eases its object's local scale toward Target; the Scale command adds it.");
    t.Field("Target", &Scale::Target, "local scale eased toward");
    t.Field("Speed", &Scale::Speed, "fraction of the remaining difference per second");
}
