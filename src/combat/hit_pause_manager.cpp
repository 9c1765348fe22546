/*
 * Keeps one pause as a start and a length in real time, which runs on while the time scale is 0,
 * so the pause can end.
 */
#include "src/combat/hit_pause_manager.h"

#include "engine/core/time.h"
#include "engine/math/math.h"

void HitPauseManager::Pause(float duration, float delay) {
    _start = engine::Time::realtimeSinceStartup() + delay;
    _duration = duration;
}

void HitPauseManager::Update() {
    float t = engine::Time::realtimeSinceStartup() - _start;
    // Pause(0.1, 0.05) called at 10 s freezes from 10.05 to 10.15 s.
    bool frozen = t >= 0 && _duration > engine::math::Epsilon && t <= _duration;
    engine::Time::SetTimeScale(frozen ? 0.0f : 1.0f);
}

void HitPauseManager::Reset() {
    _start = 0;
    _duration = 0;
}
