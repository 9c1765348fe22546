#include "src/level/cycle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

using engine::math::Positive;

namespace {
// Progress of a pause after `dt` more seconds; a pause of no length is over at once.
float AdvancePause(float pause, float dt, float duration) {
    return Positive(duration) ? std::min(1.0f, pause + dt / duration) : 1.0f;
}
}  // namespace

void Cycle::Update() {
    // Clamped before old is taken: Smooth(2) is -4, so a value out of range would throw the object
    // far off.
    Travel = engine::math::Clamp01(Travel);
    const float old = Travel;
    if (!advance(engine::Time::deltaTime())) {
        engine::Log::Warning("Cycle on '", gameObject().path(),
                             "': looping with no positive duration; stopped");
        // The shift below still runs, so the position agrees with the Travel reached.
        SetEnabled(false);
    }
    transform().SetPosition(transform().position() + Shift * (Smooth(Travel) - Smooth(old)));
}

bool Cycle::advance(float dt) {
    // Each handled phase either uses up the frame (the tests compare with the whole frame's
    // dt) or finishes and hands on what is left to the next phase. Four phases finished in a
    // row without using any time are a full round that can repeat forever. Rounds that do use
    // time repeat the same motion, so whole rounds beyond the first are skipped: durations too
    // short to see (1e-9 s) cost a few phases a frame, not millions.
    float left = dt;
    float leftAtRoundStart = left;
    int finished = 0;
    const float round = std::max(ForwardDuration, 0.0f) + std::max(OutPauseDuration, 0.0f) +
                        std::max(BackwardDuration, 0.0f) + std::max(HomePauseDuration, 0.0f);
    while (Positive(left)) {
        float need = 0;
        switch (_step) {
            case Step::forward:
                need = (1 - Travel) * ForwardDuration;
                if (need > dt) {
                    Travel += dt / ForwardDuration;
                    return true;
                }
                Travel = 1;
                _step = Step::outPause;
                break;
            case Step::outPause:
                need = (1 - _pause) * OutPauseDuration;
                if (need > dt || Target == CycleTarget::Out) {
                    _pause = AdvancePause(_pause, dt, OutPauseDuration);
                    return true;
                }
                Travel = 1;
                _step = Step::back;
                break;
            case Step::back:
                need = Travel * BackwardDuration;
                if (need > dt) {
                    Travel -= dt / BackwardDuration;
                    return true;
                }
                Travel = 0;
                _step = Step::homePause;
                break;
            case Step::homePause:
                need = (1 - _pause) * HomePauseDuration;
                if (need > dt || Target == CycleTarget::Home) {
                    _pause = AdvancePause(_pause, dt, HomePauseDuration);
                    return true;
                }
                Travel = 0;
                _step = Step::forward;
                break;
        }
        _pause = 0;
        if (Positive(need)) left -= need;
        if (++finished % 4 == 0) {
            if (!(left < leftAtRoundStart)) return false;
            if (Positive(round) && left >= round) left = std::fmod(left, round);
            leftAtRoundStart = left;
            // Rounding can leave a sliver of a round over and over; what is left is less than
            // a round and is dropped.
            if (finished >= 16) return true;
        }
    }
    return true;
}

REFLECT_ENUM(CycleTarget) {
    t.Member("Loop", CycleTarget::Loop);
    t.Member("Home", CycleTarget::Home);
    t.Member("Out", CycleTarget::Out);
}

REFLECT_ENUM(Cycle::Step) {
    t.Member("forward", Cycle::Step::forward);
    t.Member("outPause", Cycle::Step::outPause);
    t.Member("back", Cycle::Step::back);
    t.Member("homePause", Cycle::Step::homePause);
}

REFLECT_COMPONENT(Cycle) {
    t.Doc("Shuttles its object between home and home + Shift with eased motion and pauses, steered by Target; scripts change Target (Cycle, CycleTargetToggle, IsInCycleState tests it).");
    t.Field("Shift", &Cycle::Shift, "world offset from home to out, in units");
    t.Field("Rotation", &Cycle::Rotation, "kept with the level data; not used");
    t.Field("Target", &Cycle::Target, "the wanted state: Loop keeps going; Home still makes one trip out and back at start, then rests at home; Out goes out and rests there");
    t.Field("ForwardDuration", &Cycle::ForwardDuration, "seconds from home to out; a Loop needs a positive duration somewhere or the cycler switches itself off");
    t.Field("BackwardDuration", &Cycle::BackwardDuration, "seconds from out to home");
    t.Field("HomePauseDuration", &Cycle::HomePauseDuration, "least rest at home, seconds");
    t.Field("OutPauseDuration", &Cycle::OutPauseDuration, "least rest out, seconds");
    t.Field("Travel", &Cycle::Travel, "where it starts: 0 home .. 1 out (1 with Target Out keeps it parked out)");
    t.State("_step", &Cycle::_step);
    t.State("_pause", &Cycle::_pause);
    t.Field("changeRotation", &Cycle::changeRotation, "kept with the level data; not used");
    t.Field("toBeNext", &Cycle::toBeNext, "kept with the level data; not used");
    t.Field("TargetRotation", &Cycle::TargetRotation, "kept with the level data; not used");
}
