#pragma once
// Time: the clocks a frame reads. The scene's frame loop is the only writer.
//  - deltaTime(): the time step of the hook in progress: the fixed step inside FixedUpdate and
//    physics events, the scaled frame time everywhere else.
//  - time(): scaled game time since start; inside fixed steps the fixed-step clock.
//  - realtimeSinceStartup(): the real clock (in a headless run, the run's own clock).
#include <cstdint>

namespace engine {

class Time {
public:
    static float deltaTime() { return static_cast<float>(s.inFixed ? s.fixedDelta : s.delta); }
    static float unscaledDeltaTime() { return static_cast<float>(s.unscaledDelta); }
    static float fixedDeltaTime() { return static_cast<float>(s.fixedDelta); }
    static void SetFixedDeltaTime(float v) { s.fixedDelta = v > 0 ? v : s.fixedDelta; }
    static float timeScale() { return s.timeScale; }
    static void SetTimeScale(float v) { s.timeScale = v < 0 ? 0 : v; }
    // Held: no game time passes at all, whatever the time scale says (something covers the
    // whole application, as a full-screen ad does on a phone). Real and unscaled time go on.
    static bool held() { return s.held; }
    static void SetHeld(bool v) { s.held = v; }
    static float time() { return static_cast<float>(s.inFixed ? s.fixedTime : s.time); }
    static double timeAsDouble() { return s.inFixed ? s.fixedTime : s.time; }
    static float unscaledTime() { return static_cast<float>(s.unscaledTime); }
    static float fixedTime() { return static_cast<float>(s.fixedTime); }
    static float realtimeSinceStartup() { return static_cast<float>(s.realtime); }
    static double realtimeAsDouble() { return s.realtime; }
    static int frameCount() { return s.frameCount; }
    static bool inFixedTimeStep() { return s.inFixed; }
    // Largest frame step fed to the simulation (seconds, before scaling).
    static float maximumDeltaTime() { return static_cast<float>(s.maxDelta); }
    static void SetMaximumDeltaTime(float v) { s.maxDelta = v; }

    // Back to the start-up state (tests, scene runner start).
    static void Reset();

    struct State {
        double delta = 0, unscaledDelta = 0, fixedDelta = 0.02, time = 0, unscaledTime = 0;
        double fixedTime = 0, realtime = 0, maxDelta = 1.0 / 3.0, accumulator = 0;
        float timeScale = 1;
        int frameCount = 0;
        bool inFixed = false;
        bool held = false;
    };
    static State s;  // written by the frame loop only
};

}  // namespace engine
