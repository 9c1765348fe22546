#pragma once
// Working objects of the motor's inverse kinematics: IK solves one limb on a shadow copy of a
// bone chain made of IKTransform nodes. The motor creates three of them (both arms and the
// head) and keeps them for its whole life; the solver itself comes with ledge and rope hanging.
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
    engine::Vector3 Position{0};
    engine::Quaternion Rotation = engine::math::Identity();

private:
    REFLECTED_FRIEND;
    engine::Quaternion _storedTotalChange = engine::math::Identity();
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

private:
    REFLECTED_FRIEND;
    IKTransform* _target = nullptr;  // always &_transforms[0] once prepared
    std::array<IKTransform, kPoolSize> _transforms;
    float _updateTime = 0;           // real time of the last solve
};
