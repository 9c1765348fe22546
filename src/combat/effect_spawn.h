#pragma once
// Fire-and-forget effects: a copy of a designer-made template object, placed in the world on its
// own (no parent), switched on, and destroyed a little later. Templates are usually inactive
// children of the character or weapon that uses them, so they never play themselves.
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace effects {

// Seconds a spawned effect lives.
inline constexpr float kEffectLifetime = 3;

// A live copy of `effect` at `position` (its rotation is the template's own), destroyed
// `lifetime` seconds of game time later (kept when `lifetime` is negative); null, and nothing
// done, without a template.
engine::GameObject* Spawn(const engine::Ref<engine::GameObject>& effect, const engine::Vector3& position,
                          float lifetime = kEffectLifetime);

// A uniformly chosen index in [0, count) from the effects' own generator (the same sequence
// every run, so scripted runs repeat exactly). `count` must be positive.
int RandomIndex(int count);
// Restarts that sequence (tests).
void ResetRandom();

}  // namespace effects
