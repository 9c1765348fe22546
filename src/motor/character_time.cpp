/*
 * Passes the engine's frame delta straight through as the character's time step.
 */
#include "src/motor/character_time.h"

#include "engine/core/time.h"

float CharacterTime::DeltaTime() const { return engine::Time::deltaTime(); }

REFLECT_COMPONENT(CharacterTime) {
    t.State("_lastTime", &CharacterTime::_lastTime);
    t.State("_dt", &CharacterTime::_dt);
}
