#pragma once
// HitPauseManager: freezes the whole game for a moment of real time after a hit lands. Every
// late step of every motor (and of the camera) calls Update, which holds the global time
// scale at 0 during a pause and at 1 otherwise; calling it several times a frame is harmless.
class HitPauseManager {
public:
    HitPauseManager() = delete;

    // A pause of `duration` seconds beginning `delay` seconds of real time from now; replaces
    // any pause not yet over.
    static void Pause(float duration, float delay);
    static void Update();
    // Forgets any pause (tests).
    static void Reset();

    static inline float _start = 0;     // real time at which the pause begins
    static inline float _duration = 0;  // length of the pause
};
