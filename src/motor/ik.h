#pragma once
// The motor's inverse kinematics: IK turns the joints of one limb so that its end effector (a
// hand, or the head) reaches toward a point. It solves on a shadow copy of the bone chain
// made of IKTransform nodes, from the pose the animation produced this frame, then blends the
// corrections into the real bones. The motor creates three (both arms and the head) and keeps
// them for its whole life; each holds a pool of 16 nodes made once.
#include <array>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/math/math.h"
#include "src/motor/motor_settings.h"

// A node of the shadow chain: the corrected pose of one real bone.
class IKTransform {
public:
    engine::Quaternion Change = engine::math::Identity();  // corrective rotation found so far
    engine::Ref<engine::Transform> Link;                   // the real bone shadowed
    IKTransform* Parent = nullptr;                          // toward the top of the chain
    IKTransform* Child = nullptr;                           // toward the end effector
    engine::Vector3 Position{0};                            // world position, corrected
    engine::Quaternion Rotation = engine::math::Identity(); // world rotation, corrected

    // Starts shadowing bone b with no correction and no neighbours.
    void Reset(engine::Transform* b);
    // Recomputes this node's corrected pose and that of every node below it.
    void Calc();

private:
    REFLECTED_FRIEND;
    engine::Quaternion _storedTotalChange = engine::math::Identity();  // this and all above
};

class IK {
public:
    static constexpr size_t kPoolSize = 16;

    IK() = default;
    // The pool's nodes link to each other; a copy would point into the original.
    IK(const IK&) = delete;
    IK& operator=(const IK&) = delete;

    engine::Ref<engine::Transform> Target;  // the end effector
    std::vector<IKBone> Bones;              // the chain, top first

    // Solves toward `target` when `delay` seconds of real time have passed since the last
    // solve, then applies the corrections with `weight` (0 leaves the animated pose).
    void UpdateMove(const engine::Vector3& target, float delay, float weight, int32_t iterations);
    // A solve of `iterations` passes, from the top of the chain toward the end effector.
    void CalcMove(const engine::Vector3& target, int32_t iterations);
    // Blends the bones' world rotations toward the corrected ones.
    void AssignTransforms(float weight);

private:
    REFLECTED_FRIEND;
    // Builds the shadow chain from Target up to the first bone; false when there is nothing to
    // solve or the chain does not fit the pool (reported once).
    bool prepareTransforms();
    // Matches a node to the bone it shadows, searching below `remaining` (top-first lists).
    void findBone(IKTransform& node, int& remaining);
    void solveMoveBone(const engine::Vector3& target, IKBone& bone, float multiplier);

    IKTransform* _target = nullptr;  // always &_transforms[0] once prepared
    std::array<IKTransform, kPoolSize> _transforms;
    float _updateTime = 0;           // real time of the last solve
    bool _reportedTooLong = false;
};
