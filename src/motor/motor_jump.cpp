// CharacterMotor: jumps (ground, second, wall, ledge and rope), the dash and the speed-up.
#include <cmath>

#include "src/motor/motor.h"

using engine::Vector3;
namespace math = engine::math;

namespace {
using math::Positive;
}  // namespace

// A jump request is consumed only when the jump happens: each early return leaves _wantsToJump
// set. The branches run in the order wall, ledge, rope, second jump, so a jump from the first
// three does not spend _canDoSecondJump.
void CharacterMotor::applyJump() {
    engine::Rigidbody& body = *_body;
    if (_isGrounded || body.velocity.y < 0) _isEdgeJumping = false;

    if (!_wantsToJump || _isFalling) return;
    const bool onWall = IsOnWall();
    const bool onEdge = IsHangingOnEdge();
    const bool onRope = IsHangingOnRope();
    if (!(_isGrounded || _canDoSecondJump || onEdge || onRope || onWall)) return;
    if (Positive(_jumpTimer)) return;  // no jump in the 0.25 s after the last one

    _isDashing = false;
    _postDashGravityTimer = 0;
    if (_isDoingCombo) _wantsToBreakCombo = true;
    _jumpTimer = 0.25f;

    Vector3 v = body.velocity;
    // Vertical speed is replaced rather than added to, so a fast fall does not weaken the jump.
    v.y = _isGrounded ? Air.GroundJumpStrength : Air.AirJumpStrength;
    if (onWall) {
        // Pushed straight back along the path, turning away from the wall.
        _wallJumpTimer = Wall.JumpTime;
        v += _wallNormal * Wall.JumpStrength;
        if (glm::dot(transform().forward(), _wallNormal) < 0) flipDirection();
    } else if (onEdge) {
        // Tested before the next line clears the flag, so a jump out of a ledge climb does not
        // count as an edge jump.
        if (!_isEdgeClimbing) _isEdgeJumping = true;
        _isEdgeClimbing = false;
    } else if (onRope) {
        Rope* segment = _handGrabbedRope.Object.get();
        Vector3 carried = segment->Velocity();
        float speed = glm::length(carried);
        // Caps the rope's speed but keeps its direction: at speed 8 with a limit of 4, carried is
        // halved.
        if (speed > Climbing.RopeJumpStrength) carried *= Climbing.RopeJumpStrength / speed;
        v += carried;
        // The root is remembered before the grip is dropped; updateRope refuses a new grab on that
        // root while _freeRopeTimer is above zero.
        _freeTimedRope = segment->Root();
        _handGrabbedRope = RopeBit{};
    } else if (!_isGrounded && _canDoSecondJump) {
        _canDoSecondJump = false;
        _isSecondJumping = true;
        _secondJumpTimer = 0.4f;
    }
    body.velocity = v;

    if (_edge.get()) releaseEdgeForJump();
    _wantsToJump = false;
    _isJumping = true;
}

void CharacterMotor::releaseEdgeForJump() {
    _edge.reset();
    _wasHangingOnEdge = false;
    _isEdgeClimbing = false;
}

// --- dash -----------------------------------------------------------------------------------

void CharacterMotor::PerformDash(float distance, bool causesToFall) {
    // applyDash divides by _dashDistance, so a rejected distance must not reach it; a dash already
    // running carries on unchanged.
    if (!Positive(distance)) return;
    _isDashing = true;
    _doesDashCausesToFall = causesToFall;
    _dashDelta = 0;
    _coveredDashDistance = 0;
    _dashDistance = distance;
    _dashHits.clear();
}

void CharacterMotor::applyDash(float dt) {
    engine::Rigidbody& body = *_body;
    // Eased progress: a smooth start and stop. The body follows one step behind the curve.
    const float p = _dashDelta;
    // With distance 4, p = 0.25 gives 0.625 and p = 0.5 gives 2. Velocity is the difference from
    // the previous value over dt.
    const float eased = _dashDistance * p * p * (3 - 2 * p);
    if (dt > 0) body.velocity = Forward() * ((eased - _coveredDashDistance) / dt);
    _coveredDashDistance = eased;
    _dashDelta += Dash.Speed * dt / _dashDistance;

    if (_doesDashCausesToFall) {
        const float radius = glm::length(transform().TransformVector(Vector3(0, 0, _capsule->radius.get()))) + 0.5f;
        const int n = engine::Physics::OverlapSphere(scene(), transform().position(), radius,
                                                     std::span<engine::Collider*>(_colliders),
                                                     engine::Physics::AllLayers);
        const Vector3 push = Forward() * Dash.Push.x + Vector3(0, Dash.Push.y, 0);
        for (int i = 0; i < n; ++i) {
            engine::GameObject& other = _colliders[static_cast<size_t>(i)]->gameObject();
            if (&other == &gameObject() || other.layer() != gameObject().layer()) continue;
            bool seen = false;
            // The sphere can find the same object on many steps, so _dashHits limits it to one
            // push and knockout per dash. An invincible character is recorded too, and is not
            // tried again until PerformDash clears the list.
            for (const auto& h : _dashHits) seen = seen || h.get() == &other;
            if (seen) continue;
            if (engine::Rigidbody* rb = other.GetComponent<engine::Rigidbody>()) rb->AddForce(push);
            if (CharacterMotor* motor = other.GetComponent<CharacterMotor>())
                if (!motor->IsInvincible()) motor->KnockOut(true);
            _dashHits.emplace_back(&other);
        }
    }

    // Rewritten on every dash step, so the full time remains when the dash ends; applyJump zeroes
    // it.
    _postDashGravityTimer = Dash.NoGravityTime;
    if (_dashDelta >= 1) _isDashing = false;
}

// --- speed-up -------------------------------------------------------------------------------

void CharacterMotor::SpeedUp(float scale, float duration) {
    // A second call replaces the running scale and duration; they do not stack.
    _speedUp = scale;
    _speedTimer = duration;
}
