#pragma once
// Fire-and-forget effects: a copy of a designer-made template object, placed in the world on its
// own (no parent), switched on, and switched off again a little later. Templates are usually
// inactive children of the character or weapon that uses them, so they never play themselves.
// Copies are recycled: a copy whose time is up is switched off and kept for the template's next
// effect, so a level full of stepping, landing and fighting characters makes no new objects
// (and allocates nothing) once each template has as many copies as it ever plays at once.
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace effects {

// Seconds a spawned effect lives.
inline constexpr float kEffectLifetime = 3;

// A live copy of `effect` at `position` (its rotation is the template's own), switched off
// `lifetime` seconds of game time later (kept until Release when `lifetime` is negative); null,
// and nothing done, without a template.
engine::GameObject* Spawn(const engine::Ref<engine::GameObject>& effect, const engine::Vector3& position,
                          float lifetime = kEffectLifetime);
// Makes a template's copies now (what its first Spawn would do), so that its first effect
// allocates nothing; users call it when they start. Nothing without a template.
void Prepare(const engine::Ref<engine::GameObject>& effect);
// True while a template's copies are being prepared (switched on once and off again, silently,
// so that their first real use sets nothing up).
bool Preparing();
// Switches off a copy made by Spawn `delay` seconds of game time from now.
void Release(engine::GameObject& copy, float delay);

// A uniformly chosen index in [0, count) from the effects' own generator (the same sequence
// every run, so scripted runs repeat exactly). `count` must be positive.
int RandomIndex(int count);
// Restarts that sequence (tests).
void ResetRandom();

}  // namespace effects
