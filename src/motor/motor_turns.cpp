// CharacterMotor: turns of the walking path, the body's yaw and the path line.
#include <cmath>

#include "src/motor/motor.h"
#include "src/motor/util.h"

using engine::Vector3;
namespace math = engine::math;

namespace {
constexpr float kSettledDegrees = 1e-4f;
constexpr float kSettledDistance = 1e-5f;
}  // namespace

void CharacterMotor::InputTurn(engine::Ref<::Turn> turn, float angle) {
    ::Turn* t = turn.get();
    if (!t) return;
    if (!_turns.empty() && _turns.back().Turn.get() == t &&
        std::fabs(math::DeltaAngle(angle, _turns.back().PreviousAngle)) < 0.01f) {
        // Walking back through the turn taken last: restore its line exactly.
        Angle = _previousAngle = _nextAngle = _turns.back().PreviousAngle;
        _turns.pop_back();
        return;
    }
    if (std::fabs(math::DeltaAngle(Angle, angle)) < 0.01f) return;  // already on that line
    _turns.push_back(TurnDesc{turn, t->transform().position(), Angle});
    Angle = _previousAngle = _nextAngle = angle;
}

bool CharacterMotor::IsLastTurn(const ::Turn* turn) const {
    return !_turns.empty() && _turns.back().Turn.get() == turn;
}

void CharacterMotor::applyTurn(float dt) {
    if (_isFalling) return;
    const float a = bodyYaw();
    float d = math::DeltaAngle(a, WalkAngle());
    // A large turn always goes the same way round, through the yaw that faces the camera.
    if (std::fabs(d) > 160) {
        const bool right = Direction == CharacterDirection::Right;
        if ((right && d > 0) || (!right && d < 0)) d = -d;
    }
    const float step = d * math::Clamp01(Walk.TurnSpeed * dt * _speedUp);
    // Turns finer than this are invisible; skipping them leaves a settled body's pose (and its
    // physics body) untouched.
    if (std::fabs(step) < kSettledDegrees) return;
    transform().SetRotation(math::YawRotation(a + step));
}

void CharacterMotor::applyPath() {
    const Vector3 anchor = _turns.empty() ? _originalPosition : _turns.back().Position;
    const Vector3 p = transform().position();
    const Vector3 c = Util::FindClosestToLine(anchor, anchor + math::YawDirection(Angle), p);
    // Rounding leaves a body a few millionths off its line after each step; moving it back by
    // such amounts changes nothing visible but would move its physics body every step.
    if (std::fabs(c.x - p.x) + std::fabs(c.z - p.z) < kSettledDistance) return;
    transform().SetPosition(Vector3(c.x, p.y, c.z));
}
