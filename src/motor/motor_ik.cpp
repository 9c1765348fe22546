// CharacterMotor: inverse kinematics after the animator has posed the rig. On a ledge the
// hands reach for the grip points; on a rope the hands hold the rope, the hips are drawn to
// it and the head and upper body lean away from it. Each correction fades in and out with
// its smoothed intensity.
#include <cmath>

#include "engine/core/time.h"
#include "src/motor/motor.h"

using engine::Transform;
using engine::Vector3;
namespace math = engine::math;

namespace {
Vector3 DirectionTo(const Vector3& a, const Vector3& b) {
    const Vector3 d = b - a;
    const float l = glm::length(d);
    return l > 0.00001f ? d / l : Vector3(0);
}
Vector3 PositionOf(const Transform* t) { return t ? t->position() : Vector3(0); }
}  // namespace

void CharacterMotor::reachWithArm(::IK& ik, const IKChain& chain, Transform& hand, const Vector3& target) {
    ik.Target = &hand;
    ik.Bones = chain.Bones;  // keeps its capacity after the first frame
    ik.UpdateMove(target, 0, _armIKIntensity, chain.Iterations);
}

void CharacterMotor::updateIK(float dt) {
    const float s = Direction == CharacterDirection::Left ? 1.0f : -1.0f;
    Rope* held = _handGrabbedRope.Object.get();
    const bool onRope = held != nullptr;
    const Vector3 F = onRope ? held->Forward() : Vector3(0);
    const Vector3 U = onRope ? held->Up() : Vector3(0);
    Transform* leftHand = IK.LeftHand.get();
    Transform* rightHand = IK.RightHand.get();
    Transform* head = IK.Head.get();
    Transform* hips = onRope || _hipIKIntensity > 0.01f ? _animator->GetBoneTransform(engine::HumanBodyBones::Hips) : nullptr;

    // 1. What each correction fades toward.
    float armTarget = 0, headTarget = 0, hipTarget = 0;
    if (onRope) {
        const float swing = std::fabs(math::Clamp(_ropeAngle / 30.0f, -1, 1));
        const float climb = std::fabs(_ropeClimb);
        armTarget = headTarget = 1 - climb * climb * climb * climb * (1 - swing);
        hipTarget = 1;
    } else {
        _relativeHeadPosition = Vector3(0);
    }
    const bool onEdge = IsHangingOnEdge();
    if (onEdge && !_isEdgeClimbing) armTarget = 1;

    // 2. On a ledge the hands grip its two points. Offsets left over from a rope would pull
    // them off the lip in the arm pass below, so a ledge hang has none.
    if (onEdge) {
        Edge& edge = *_edge;
        if (leftHand) reachWithArm(_leftArmIK, IK.LeftArmChain, *leftHand, edge.LeftPoint());
        if (rightHand) reachWithArm(_rightArmIK, IK.RightArmChain, *rightHand, edge.RightPoint());
        _relativeLeftHandPosition = Vector3(0);
        _relativeRightHandPosition = Vector3(0);
    }

    // 3. The head's grip point on the rope.
    const Vector3 G = onRope ? held->transform().position() + U * _relativeHeadHeight : Vector3(0);

    // 4. Where the hips should be, as an offset from the hips bone.
    Vector3 H(0);
    float m = _ropeHipOffset;
    Rope* hipRope = _nearestHipRope.get();
    if (onRope) {
        m = std::fabs(_ropeClimb) > 0.5f ? 0.05f : 0.25f;
        Vector3 hipPoint;
        if (hipRope)
            hipPoint = hipRope->transform().position() + hipRope->Up() * _relativeHipHeight +
                       hipRope->Forward() * (s * _ropeHipOffset);
        else
            hipPoint = G + (hipPosition() - handPosition()) - U * 0.2f + F * (s * _ropeHipOffset);
        H = hipPoint - PositionOf(hips);
    }

    // 5. The hips move toward their offset, faster the farther they are.
    if (_hipIKIntensity > 0.01f && hips) {
        const float f = math::Clamp01(_hipIKIntensity * 4 * (glm::length(_relativeHipPosition) + engine::Time::deltaTime()));
        hips->SetPosition(math::MoveToward(hips->position(), hips->position() + _relativeHipPosition, f));
    }

    // 6. Where the head should be: away from the rope, at its distance from the hips.
    Vector3 E(0);
    if (onRope && hipRope && head && hips) {
        const Vector3 headPoint = G + F * (s * 0.4f);
        const Vector3 desired = hips->position() + DirectionTo(hips->position(), headPoint) * glm::length(head->position() - hips->position()) +
                                hipRope->Up() * (0.2f * height());
        E = desired - head->position();
    }

    // 7. The upper body bends the head toward its offset.
    if (_headIKIntensity > 0.01f && head) {
        _headIK.Target = head;
        _headIK.Bones = IK.UpperBodyChain.Bones;
        _headIK.UpdateMove(head->position() + _relativeHeadPosition, 0, _headIKIntensity, IK.UpperBodyChain.Iterations);
    }

    // 8. On a rope the hands hold it one above the other, on the near side.
    if (onRope) {
        const Vector3 A = G - F * (s * 0.15f);
        const Vector3 N = glm::cross(U, F);
        const Vector3 leftTarget = A - U * 0.1f + N * 0.03f;
        const Vector3 rightTarget = A + U * 0.1f - N * 0.03f;
        _relativeLeftHandPosition = leftHand ? leftTarget - leftHand->position() : Vector3(0);
        _relativeRightHandPosition = rightHand ? rightTarget - rightHand->position() : Vector3(0);
    }

    // 9. The arms reach for the hands' targets. Only a reach or a rope reads them, so a
    // character without either leaves its rig's world poses uncomputed.
    const bool reach = _armIKIntensity > 0.01f;
    const bool handsUsed = reach || onRope;
    const Vector3 leftWorld = leftHand && handsUsed ? leftHand->position() + _relativeLeftHandPosition : Vector3(0);
    const Vector3 rightWorld = rightHand && handsUsed ? rightHand->position() + _relativeRightHandPosition : Vector3(0);
    if (reach) {
        if (leftHand) reachWithArm(_leftArmIK, IK.LeftArmChain, *leftHand, leftWorld);
        if (rightHand) reachWithArm(_rightArmIK, IK.RightArmChain, *rightHand, rightWorld);
    }

    // 10. Hanging still on a rope: hands that fall short draw the hips toward the rope, and
    // the head keeps clear of the grip on the body's side.
    if (onRope && std::fabs(_ropeClimb) <= 0.5f && (leftHand || rightHand)) {
        const Vector3 D = F * s;
        Transform* hand = leftHand ? leftHand : rightHand;
        const Vector3 handTarget = leftHand ? leftWorld : rightWorld;
        m -= _armIKIntensity * glm::dot(hand->position() - handTarget, D);
        if (head) {
            const float e = glm::dot(head->position() - handTarget, D);
            if (e < 0.6f) E += D * (0.6f - e);
        }
    }

    // 11. Smoothing.
    _ropeHipOffset = m;
    const float c = math::Clamp01(10 * dt);
    _armIKIntensity = math::MoveToward(_armIKIntensity, armTarget, c);
    _headIKIntensity = math::MoveToward(_headIKIntensity, headTarget, c);
    _hipIKIntensity = math::MoveToward(_hipIKIntensity, hipTarget, c);
    const float f = math::Clamp01(4 * dt);
    _relativeHipPosition = math::MoveToward(_relativeHipPosition, H, f);
    _relativeHeadPosition = math::MoveToward(_relativeHeadPosition, E, f);
}
