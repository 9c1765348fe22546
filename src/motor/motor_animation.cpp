// CharacterMotor: the animator's parameters, the foot phase with its step messages, and the
// playback speed.
#include <cmath>

#include "src/motor/motor.h"

using engine::Vector3;
namespace math = engine::math;

namespace {
using math::Positive;

// The controller's parameters, resolved once per controller rather than by name every frame.
const engine::AnimatorParameterId kClimb("Climb");
const engine::AnimatorParameterId kComboBreak("ComboBreak");
const engine::AnimatorParameterId kIsEdgeClimbing("IsEdgeClimbing");
const engine::AnimatorParameterId kIsEdgeJumping("IsEdgeJumping");
const engine::AnimatorParameterId kIsGrounded("IsGrounded");
const engine::AnimatorParameterId kIsHangingOnEdge("IsHangingOnEdge");
const engine::AnimatorParameterId kIsHangingOnRope("IsHangingOnRope");
const engine::AnimatorParameterId kIsJumping("IsJumping");
const engine::AnimatorParameterId kIsOnWall("IsOnWall");
const engine::AnimatorParameterId kIsPushing("IsPushing");
const engine::AnimatorParameterId kIsRopeClimbing("IsRopeClimbing");
const engine::AnimatorParameterId kIsSliding("IsSliding");
const engine::AnimatorParameterId kJumpLeg("JumpLeg");
const engine::AnimatorParameterId kKeepFalling("KeepFalling");
const engine::AnimatorParameterId kKnockOut("KnockOut");
const engine::AnimatorParameterId kSecondJump("SecondJump");
const engine::AnimatorParameterId kSwing("Swing");
const engine::AnimatorParameterId kTurn("Turn");
const engine::AnimatorParameterId kWalk("Walk");
const engine::AnimatorParameterId kWasJustHit("WasJustHit");
}  // namespace

// Runs in the late step after the combat and ledge updates, so it publishes states they have
// already settled. Apart from the foot phase, it only reads the motor's state.
void CharacterMotor::updateAnimator(float dt) {
    engine::Animator& animator = *_animator;
    const bool right = Direction == CharacterDirection::Right;

    // Foot phase: the leading leg flips as the walk cycle passes 0.2 and 0.7; each flip while
    // walking on foot is a step.
    if (_isGrounded) {
        const float time = animator.GetCurrentAnimatorStateInfo(0).normalizedTime;
        // normalizedTime counts whole loops as well, so only the fraction is kept: 3.75 becomes
        // 0.75.
        const float t = math::Clamp01(time - std::floor(time));
        float leg = (t >= 0.7f || t < 0.2f) ? _movementInput : -_movementInput;
        // Facing left, the input is normally negative; negating it makes the sign depend on the
        // phase alone. At phase 0.1, input -1 facing left and input 1 facing right both give 1.
        if (!right) leg = -leg;
        if (Positive(_jumpLegTimer)) _jumpLegTimer -= dt;
        else animator.SetFloat(kJumpLeg, leg);
        if (leg != _currentFoot) {
            const Vector3 v = _body->velocity;
            if (std::hypot(v.x, v.z) > 1 && !_isSliding && _isOnWalkableSurface && !Positive(_footDelay)) {
                const engine::HumanBodyBones foot =
                    leg < 0 ? engine::HumanBodyBones::LeftFoot : engine::HumanBodyBones::RightFoot;
                const engine::Transform* bone = animator.GetBoneTransform(foot);
                gameObject().SendMessage("OnStep", bone ? bone->position() : transform().position());
                _footDelay = 0.2f;
            }
            // Recorded even when no step was sent, so a flip suppressed by the delay or by sliding
            // is not reported late.
            _currentFoot = leg;
        }
    } else {
        _jumpLegTimer = 0.5f;  // "JumpLeg" stays frozen for half a second after landing
    }

    const float yaw = bodyYaw();
    animator.SetFloat(kWalk, std::fabs(_movement) * directionStrength(yaw), 0.05f, dt);
    animator.SetBool(kIsJumping, _isJumping);
    animator.SetBool(kIsGrounded, _isGrounded);
    animator.SetBool(kIsPushing, _isPushing);
    bool hangingNearTop = false;
    // This test must come first: it is true only with a ledge set, which makes the dereference of
    // _edge below valid.
    if (IsHangingOnEdge()) {
        const float h = height();
        // Compares the feet with the hang height that applyEdgeHold keeps. With Top 5, EdgeHeight
        // 0 and height 2 that is 3, so the pose shows only for feet between 2 and 4.
        hangingNearTop =
            std::fabs(_edge->Top() + Climbing.EdgeHeight - h - transform().position().y) < 0.5f * h;
    }
    animator.SetBool(kIsHangingOnEdge, hangingNearTop);
    animator.SetBool(kIsHangingOnRope, IsHangingOnRope());
    animator.SetBool(kIsEdgeJumping, _isEdgeJumping);
    animator.SetBool(kKnockOut, _isFalling && !_hasBeganFalling);
    // A dead character is kept down even if _isStandingUp is set.
    animator.SetBool(kKeepFalling, !IsAlive || (_isFalling && !_isStandingUp));
    // Stays set across frames until updateGettingHit sees the "Get Hit" state or drops the hit.
    animator.SetBool(kWasJustHit, _wasJustHit);
    animator.SetBool(kIsSliding, _isSliding);
    animator.SetBool(kIsEdgeClimbing, _isEdgeClimbing);
    animator.SetBool(kIsOnWall, IsOnWall());
    // The threshold is lower than the 0.5 in IsRopeClimbing(), so a climb of 0.3 is animated
    // although that method returns false.
    animator.SetBool(kIsRopeClimbing, IsHangingOnRope() && std::fabs(_ropeClimb) > 0.1f);
    animator.SetFloat(kClimb, _ropeClimb);
    // The signed angle still to turn, as a fraction of a half turn: 90 degrees gives a magnitude
    // of 0.5.
    animator.SetFloat(kTurn, math::DeltaAngle(yaw, WalkAngle()) / 180.0f);
    animator.SetBool(kComboBreak, _wantsToBreakCombo);
    animator.SetBool(kSecondJump, _isSecondJumping);
    // A swing of 15 degrees gives 0.5, and beyond 30 it saturates. Off the rope the parameter
    // keeps its last value.
    if (IsHangingOnRope()) animator.SetFloat(kSwing, math::Clamp(_ropeAngle / 30.0f, -1, 1));

    animator.speed = _speedUp;
}
