// CharacterMotor: the animator's parameters, the foot phase with its step messages, and the
// playback speed.
#include <cmath>

#include "src/motor/motor.h"

using engine::Vector3;
namespace math = engine::math;

namespace {
bool Positive(float v) { return v > math::Epsilon; }
}  // namespace

void CharacterMotor::updateAnimator(float dt) {
    engine::Animator& animator = *_animator;
    const bool right = Direction == CharacterDirection::Right;

    // Foot phase: the leading leg flips as the walk cycle passes 0.2 and 0.7; each flip while
    // walking on foot is a step.
    if (_isGrounded) {
        const float time = animator.GetCurrentAnimatorStateInfo(0).normalizedTime;
        const float t = math::Clamp01(time - std::floor(time));
        float leg = (t >= 0.7f || t < 0.2f) ? _movementInput : -_movementInput;
        if (!right) leg = -leg;
        if (Positive(_jumpLegTimer)) _jumpLegTimer -= dt;
        else animator.SetFloat("JumpLeg", leg);
        if (leg != _currentFoot) {
            const Vector3 v = _body->velocity;
            if (std::hypot(v.x, v.z) > 1 && !_isSliding && _isOnWalkableSurface && !Positive(_footDelay)) {
                const engine::HumanBodyBones foot =
                    leg < 0 ? engine::HumanBodyBones::LeftFoot : engine::HumanBodyBones::RightFoot;
                const engine::Transform* bone = animator.GetBoneTransform(foot);
                gameObject().SendMessage("OnStep", bone ? bone->position() : transform().position());
                _footDelay = 0.2f;
            }
            _currentFoot = leg;
        }
    } else {
        _jumpLegTimer = 0.5f;  // "JumpLeg" stays frozen for half a second after landing
    }

    const float yaw = bodyYaw();
    animator.SetFloat("Walk", std::fabs(_movement) * directionStrength(yaw), 0.05f, dt);
    animator.SetBool("IsJumping", _isJumping);
    animator.SetBool("IsGrounded", _isGrounded);
    animator.SetBool("IsPushing", _isPushing);
    bool hangingNearTop = false;
    if (IsHangingOnEdge()) {
        const float h = height();
        hangingNearTop =
            std::fabs(_edge->Top() + Climbing.EdgeHeight - h - transform().position().y) < 0.5f * h;
    }
    animator.SetBool("IsHangingOnEdge", hangingNearTop);
    animator.SetBool("IsHangingOnRope", IsHangingOnRope());
    animator.SetBool("IsEdgeJumping", _isEdgeJumping);
    animator.SetBool("KnockOut", _isFalling && !_hasBeganFalling);
    animator.SetBool("KeepFalling", !IsAlive || (_isFalling && !_isStandingUp));
    animator.SetBool("WasJustHit", _wasJustHit);
    animator.SetBool("IsSliding", _isSliding);
    animator.SetBool("IsEdgeClimbing", _isEdgeClimbing);
    animator.SetBool("IsOnWall", IsOnWall());
    animator.SetBool("IsRopeClimbing", IsHangingOnRope() && std::fabs(_ropeClimb) > 0.1f);
    animator.SetFloat("Climb", _ropeClimb);
    animator.SetFloat("Turn", math::DeltaAngle(yaw, WalkAngle()) / 180.0f);
    animator.SetBool("ComboBreak", _wantsToBreakCombo);
    animator.SetBool("SecondJump", _isSecondJumping);
    if (IsHangingOnRope()) animator.SetFloat("Swing", math::Clamp(_ropeAngle / 30.0f, -1, 1));

    animator.speed = _speedUp;
}
