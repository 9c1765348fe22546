// CharacterMotor: inverse kinematics after the animator has posed the rig. On a ledge the
// hands reach for the grip points; on a rope the hands hold the rope, the hips are drawn to
// it and the head and upper body lean away from it. Each correction fades in and out with
// its smoothed intensity.
#include <algorithm>
#include <cmath>

#include "engine/animation/humanoid.h"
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

// Closest points of the segments [p0, p1] and [q0, q1] into onP and onQ; returns their distance.
float ClosestPoints(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1, Vector3& onP, Vector3& onQ) {
    const Vector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    float s = 0, t = 0;
    if (a <= 1e-12f) {
        t = e > 1e-12f ? math::Clamp01(f / e) : 0.0f;
    } else {
        const float c = glm::dot(d1, r);
        if (e <= 1e-12f) {
            s = math::Clamp01(-c / a);
        } else {
            const float b = glm::dot(d1, d2), denom = a * e - b * b;
            s = denom > 1e-12f ? math::Clamp01((b * f - c * e) / denom) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = math::Clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = math::Clamp01((b - c) / a);
            }
        }
    }
    onP = p0 + d1 * s;
    onQ = q0 + d2 * t;
    return glm::length(onP - onQ);
}

// The drawn rope strand's half thickness and a little air between it and the body.
constexpr float kStrandClearance = 0.06f;
// Strands of one rope looked at (the rope prefab has six).
constexpr int kMaxStrands = 32;
}  // namespace

void CharacterMotor::reachWithArm(::IK& ik, const IKChain& chain, Transform& hand, const Vector3& target, float weight) {
    ik.Target = &hand;
    ik.Bones = chain.Bones;  // keeps its capacity after the first frame
    ik.UpdateMove(target, 0, weight, chain.Iterations);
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
        if (leftHand) reachWithArm(_leftArmIK, IK.LeftArmChain, *leftHand, edge.LeftPoint(), _armIKIntensity);
        if (rightHand) reachWithArm(_rightArmIK, IK.RightArmChain, *rightHand, edge.RightPoint(), _armIKIntensity);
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

    // 8. On a rope the hands hold it one above the other, at the head's grip point. The grip
    // is on the rope itself: an anchor past the rope would leave the hands short of it, and
    // the shortfall (step 10) would draw the hips, and the body with them, onto the rope.
    if (onRope) {
        const Vector3 A = G;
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
        if (leftHand) reachWithArm(_leftArmIK, IK.LeftArmChain, *leftHand, leftWorld, _armIKIntensity);
        if (rightHand) reachWithArm(_rightArmIK, IK.RightArmChain, *rightHand, rightWorld, _armIKIntensity);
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

    // 12. The hips are placed by a point at the pelvis' centre, and while climbing that point
    // comes within 0.05 of the rope, inside the drawn body; a swinging rope's lower strands
    // cross the hanging body too. The drawn body steps back from them, hands kept on the rope.
    // Off the rope that step fades out with the other corrections instead of snapping back.
    if (onRope && hips) {
        keepBodyOffRope(*held, *hips, leftHand, rightHand);
    } else if (hips && _ropeBodyShift != Vector3(0)) {
        _ropeBodyShift = math::MoveToward(_ropeBodyShift, Vector3(0), c);
        hips->SetPosition(hips->position() + _ropeBodyShift);
    } else if (!hips) {
        _ropeBodyShift = Vector3(0);
    }
}

void CharacterMotor::keepBodyOffRope(Rope& held, Transform& hips, Transform* leftHand, Transform* rightHand) {
    using B = engine::HumanBodyBones;
    struct Piece {
        Vector3 a, b;
        float radius;
    };
    // The torso and head as the rig draws them: each bone's segment with its thickness, at
    // the rig's scale (from where the spine sits on the hips, as the bone renderer reads it).
    float scale = 1;
    if (const Transform* spine = _animator->GetBoneTransform(B::Spine)) {
        const float rest = glm::length(engine::HumanBoneInfo(B::Spine).offset), now = glm::length(spine->localPosition());
        if (rest > 0 && now > 0) scale = now / rest;
    }
    Piece body[5];
    int pieces = 0;
    for (B bone : {B::Hips, B::Spine, B::Chest, B::Neck, B::Head}) {
        const Transform* t = _animator->GetBoneTransform(bone);
        if (!t) continue;
        const engine::HumanBoneDesc& d = engine::HumanBoneInfo(bone);
        body[pieces++] = {t->position(), t->TransformPoint(d.tip * scale), 0.5f * d.thickness * scale};
    }
    // Every strand of the held rope counts, not only those the collider touches: the drawn
    // body hangs off the collider while the hips are drawn toward the rope.
    struct Strand {
        Vector3 bottom, top;
    };
    Strand strands[kMaxStrands];
    int strandCount = 0;
    Rope* root = held.Root();
    const Transform* first = root ? root->transform().parent() : nullptr;
    auto collect = [&](auto& self, const Transform& t) -> void {
        if (strandCount == kMaxStrands) return;
        if (const Rope* r = t.gameObject().GetComponent<Rope>(); r && t.gameObject().activeInHierarchy())
            strands[strandCount++] = {r->Bottom(), r->Top()};
        for (const Transform* c : t.children()) self(self, *c);
    };
    collect(collect, first ? *first : held.transform());
    // The worst overlap of the body moved by `shift` with any strand: its clearance (negative
    // inside) and the direction that leads out of it.
    struct Overlap {
        float clearance;
        Vector3 out;
    };
    auto worst = [&](const Vector3& shift) {
        Overlap w{1e9f, Vector3(0)};
        for (int j = 0; j < strandCount; ++j)
            for (int i = 0; i < pieces; ++i) {
                Vector3 onBody, onStrand;
                const float c = ClosestPoints(body[i].a + shift, body[i].b + shift, strands[j].bottom, strands[j].top, onBody, onStrand) -
                                body[i].radius - kStrandClearance;
                if (c < w.clearance) w = {c, onBody - onStrand};
            }
        return w;
    };
    // Out of each overlap in turn, in the plane the side view shows (the character's right
    // axis is the view's depth); straight back from the rope when a strand runs through a
    // bone's line. A handful of steps settles it; a body already clear does not move.
    const Vector3 back = -Forward();
    const Vector3 depth = transform().right();
    Vector3 shift(0);
    Overlap w = worst(shift);
    for (int k = 0; k < 8 && w.clearance < 0; ++k) {
        Vector3 out = w.out - depth * glm::dot(w.out, depth);
        out = glm::length(out) > 0.01f ? glm::normalize(out) : back;
        shift += out * (0.005f - w.clearance);
        w = worst(shift);
    }
    // Between two strands (a swinging rope bends round the body) those steps go back and
    // forth: then the shortest move in the view's plane that clears them all, or failing
    // that the clearest one.
    if (w.clearance < 0) {
        const Vector3 up = glm::cross(back, depth);
        Vector3 best = shift;
        float bestClearance = w.clearance;
        for (int ring = 1; ring <= 10 && bestClearance < 0; ++ring)
            for (int i = 0; i < 12; ++i) {
                const float a = static_cast<float>(i) * (2 * math::kPi / 12);
                const Vector3 candidate = (back * std::cos(a) + up * std::sin(a)) * (0.06f * static_cast<float>(ring));
                const float c = worst(candidate).clearance;
                if (c > bestClearance) {
                    bestClearance = c;
                    best = candidate;
                    if (c >= 0) break;
                }
            }
        shift = best;
    }
    if (glm::length(shift) > 0.6f) shift = glm::normalize(shift) * 0.6f;
    _ropeBodyShift = shift * _hipIKIntensity;
    if (_ropeBodyShift == Vector3(0)) return;
    shift = _ropeBodyShift;
    const Vector3 left = PositionOf(leftHand), right = PositionOf(rightHand);
    hips.SetPosition(hips.position() + shift);
    // The arms reach back to where the hands were.
    if (leftHand) reachWithArm(_leftArmIK, IK.LeftArmChain, *leftHand, left, 1);
    if (rightHand) reachWithArm(_rightArmIK, IK.RightArmChain, *rightHand, right, 1);
}
