/*
 * Swings an object along a sine about its starting local position, advancing a clock in the fixed
 * step; Awake must run first, since it records the start and ensures a usable period.
 */
#include "src/sandbox/sandbox_mover.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

void SandboxMover::Awake() {
    _start = transform().localPosition();
    // Written as a negation so that NaN is replaced as well as zero and negative values; Period is
    // a divisor below.
    if (!(Period > 0)) {
        engine::Log::Warning("SandboxMover on '", gameObject().path(), "': Period ", Period, " is not positive; using 4");
        Period = 4;
    }
}

void SandboxMover::FixedUpdate() {
    _time += engine::Time::deltaTime();
    if (_time >= Period) _time -= Period;
    // With Period 4 the object is at +Offset after 1 second, back at the start after 2 and at
    // −Offset after 3.
    const float phase = std::sin(2 * engine::math::kPi * _time / Period);
    transform().SetLocalPosition(_start + Offset * phase);
}

REFLECT_COMPONENT(SandboxMover) {
    t.Doc("Moves its object back and forth about where it started in the fixed step (a kinematic body on it carries what stands on it).");
    t.Field("Offset", &SandboxMover::Offset, "farthest displacement from the start, units");
    t.Field("Period", &SandboxMover::Period, "seconds of one full back and forth");
    t.State("_start", &SandboxMover::_start);
    t.State("_time", &SandboxMover::_time);
}
