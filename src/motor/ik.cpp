/*
 * Bends a limb toward a point by aiming its bones one after another, the method known as cyclic
 * coordinate descent. UpdateMove drives it: once the delay has passed, CalcMove rebuilds the
 * shadow chain from the current pose and refines the Change of each matched node, then
 * AssignTransforms puts those changes on the real bones. Between solves the last changes are
 * applied again to the newly animated pose, so UpdateMove belongs after the animation of the
 * frame.
 */
#include "src/motor/ik.h"

#include <cmath>

#include "engine/animation/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

using engine::Quaternion;
using engine::Vector3;

namespace {

// Direction from a to b; zero when they (nearly) coincide.
Vector3 DirectionTo(const Vector3& a, const Vector3& b) {
    const Vector3 d = b - a;
    const float l = glm::length(d);
    return l > 0.00001f ? d / l : Vector3(0);
}

// The shortest-arc rotation taking unit direction a to unit direction c (identity when either
// is zero).
Quaternion FromTo(const Vector3& a, const Vector3& c) {
    if (a == Vector3(0) || c == Vector3(0)) return engine::math::Identity();
    const float d = glm::dot(a, c);
    // Near opposite directions 1 + d and the cross product both approach zero, so the general
    // formula below would normalize almost nothing.
    if (d < -0.999999f) {
        // Opposite: half a turn about any axis across a.
        Vector3 axis = glm::cross(Vector3(1, 0, 0), a);
        // When a lies along x the first cross product vanishes; y then gives a usable axis.
        if (glm::length(axis) < 1e-4f) axis = glm::cross(Vector3(0, 1, 0), a);
        return glm::angleAxis(engine::math::kPi, glm::normalize(axis));
    }
    const Vector3 axis = glm::cross(a, c);
    // Normalizing (1 + cos, cross) yields the half-angle quaternion without trigonometry: at 90
    // degrees (1, axis) becomes w = 0.707, which is cos 45.
    return glm::normalize(Quaternion(1 + d, axis.x, axis.y, axis.z));
}

// The character a bone belongs to, for messages: the nearest ancestor with an Animator.
const engine::GameObject* CharacterOf(const engine::Transform& bone) {
    for (const engine::Transform* t = &bone; t; t = t->parent())
        if (t->GetComponent<engine::Animator>()) return &t->gameObject();
    return &bone.gameObject();
}

}  // namespace

// --- IKTransform ------------------------------------------------------------------------------

void IKTransform::Reset(engine::Transform* b) {
    Change = engine::math::Identity();
    Link = b;
    Parent = Child = nullptr;
}

void IKTransform::Calc() {
    // Walks from the top down because a node builds on its parent's finished position, rotation
    // and total change.
    for (IKTransform* n = this; n; n = n->Child) {
        const engine::Transform* bone = n->Link.get();
        if (!bone) continue;
        if (n->Parent) {
            n->_storedTotalChange = n->Parent->_storedTotalChange * n->Change;
            n->Position = n->Parent->Position + n->Parent->Rotation * bone->localPosition();
        } else {
            n->_storedTotalChange = n->Change;
            n->Position = bone->position();
        }
        n->Rotation = n->_storedTotalChange * bone->rotation();
    }
}

// --- IK ---------------------------------------------------------------------------------------

bool IK::prepareTransforms() {
    engine::Transform* target = Target.get();
    if (Bones.empty() || !target) return false;
    for (IKBone& b : Bones) b.Link = nullptr;
    _target = &_transforms[0];
    _target->Reset(target);
    int remaining = static_cast<int>(Bones.size());
    findBone(*_target, remaining);
    IKTransform* below = _target;
    size_t used = 1;
    // Climbs until the first listed bone is matched or the root is passed. Bones between listed
    // ones get nodes too, since Calc needs their offsets, but their Change stays identity.
    for (engine::Transform* t = target->parent(); t && remaining > 0; t = t->parent()) {
        if (used == kPoolSize) {
            // The chain does not fit: leave the limb as animated rather than solve part of it.
            if (!_reportedTooLong)
                engine::Log::Error("IK of '", CharacterOf(*target)->path(), "': the chain from '", target->gameObject().name(),
                                   "' up to its first bone spans more than ", kPoolSize,
                                   " bones; that limb is left as animated");
            _reportedTooLong = true;
            for (IKBone& b : Bones) b.Link = nullptr;
            return false;
        }
        IKTransform& node = _transforms[used++];
        node.Reset(t);
        findBone(node, remaining);
        node.Child = below;
        below->Parent = &node;
        below = &node;
    }
    below->Calc();
    return true;
}

void IK::findBone(IKTransform& node, int& remaining) {
    // Searches from the lowest unmatched bone up. With three bones, matching index 2 leaves 0 and
    // 1 to search; a bone skipped over keeps a null Link and is not turned.
    for (int i = remaining - 1; i >= 0; --i) {
        IKBone& b = Bones[static_cast<size_t>(i)];
        if (b.Transform.get() && b.Transform == node.Link) {
            b.Link = &node;
            remaining = i;
            return;
        }
    }
}

void IK::solveMoveBone(const Vector3& target, IKBone& bone, float multiplier) {
    IKTransform* j = bone.Link;
    if (!j) return;
    const Vector3 a = DirectionTo(j->Position, _target->Position);
    const Vector3 c = DirectionTo(j->Position, target);
    const Quaternion q = FromTo(a, c);
    // The new turn is added on top of the correction found so far. Calc then moves the nodes
    // below, so the next bone aims from the updated end effector.
    j->Change = engine::math::Nlerp(j->Change, q * j->Change, engine::math::Clamp01(bone.Weight * multiplier));
    j->Calc();
}

void IK::CalcMove(const Vector3& target, int32_t iterations) {
    if (!prepareTransforms()) return;
    const size_t n = Bones.size();
    for (int32_t pass = 1; pass <= iterations; ++pass) {
        // Upper bones join in gradually: with three bones the passes use 1/3, 2/3, then 1, and
        // later passes are clamped in solveMoveBone. The last bone gets its full weight from the
        // first pass.
        const float m = static_cast<float>(pass) / static_cast<float>(n);
        for (size_t i = 0; i + 1 < n; ++i) solveMoveBone(target, Bones[i], m);
        solveMoveBone(target, Bones[n - 1], 1);
    }
}

void IK::AssignTransforms(float weight) {
    if (!(weight > 0)) return;  // exactly the animated pose
    // Goes from the bottom up so that each bone is read before its parent's turn carries it along.
    // The parent's change then lands on top of the child's, the same order in which Calc
    // multiplies them.
    for (size_t i = Bones.size(); i-- > 0;) {
        IKBone& b = Bones[i];
        engine::Transform* bone = b.Transform.get();
        if (!bone || !b.Link) continue;
        const Quaternion r = bone->rotation();
        bone->SetRotation(engine::math::Nlerp(r, b.Link->Change * r, weight));
    }
}

void IK::UpdateMove(const Vector3& target, float delay, float weight, int32_t iterations) {
    const float now = engine::Time::realtimeSinceStartup();
    if (now - _updateTime >= delay) {
        CalcMove(target, iterations);
        _updateTime = now;
    }
    AssignTransforms(weight);
}
