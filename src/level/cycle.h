#pragma once
// Cycle: shuttles its object between home and home + Shift with eased motion and pauses,
// steered by a wanted state (Target) that level scripts set. The object is moved by
// differences of the eased travel, so its home is wherever it stood at Travel 0 and other
// movers may move it too. A cycler starts out forward: with Target Home it makes one trip out
// and back and rests at home; with Out it rests out; with Loop it keeps going.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/math/math.h"

enum class CycleTarget : int32_t { Loop = 0, Home = 1, Out = 2 };

class Cycle : public engine::Component {
public:
    enum class Step : int32_t { forward = 0, outPause = 1, back = 2, homePause = 3 };

    engine::Vector3 Shift{1, 0, 0};     // world offset from home to out
    engine::Vector3 Rotation{0, 0, 0};  // stored for level data, not used
    CycleTarget Target = CycleTarget::Home;
    float ForwardDuration = 1;    // seconds from home to out
    float BackwardDuration = 1;   // seconds from out to home
    float HomePauseDuration = 0;  // least rest at home
    float OutPauseDuration = 0;   // least rest out
    float Travel = 0;             // 0 home .. 1 out

    static float Smooth(float t) { return t * t * (3 - 2 * t); }

    void Update() override;

private:
    REFLECTED_FRIEND;
    // Advances the phases by one frame of `dt` seconds; false when the phases cannot use the
    // time up (no positive duration while looping).
    bool advance(float dt);

    Step _step = Step::forward;
    float _pause = 0;  // progress through the current pause, 0..1
    bool changeRotation = false;
    Step toBeNext = Step::forward;
    float TargetRotation = 180;
};
