#pragma once
// Joints tie the Rigidbody on their object to `connectedBody`, or to the world when it is
// empty. `anchor` is in this object's local space; `connectedAnchor` in the connected body's
// local space (world space without one). With `autoConfigureConnectedAnchor` the connected
// anchor is taken, when the joint is first built, from where the anchor is at that moment,
// so the bodies keep their current relative pose. The joint is built once both bodies are
// in the world; its fields are read when it is (re)built.
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class Rigidbody;
class PhysicsWorld;
namespace physics_detail {
struct JointProxy;
struct WorldImpl;
}

class Joint : public Component {
public:
    ~Joint() override;

    Ref<Rigidbody> connectedBody;
    Vector3 anchor{0};
    Vector3 connectedAnchor{0};
    bool autoConfigureConnectedAnchor = true;
    bool enableCollision = false;  // whether the two bodies still collide with each other

    enum class Kind { Point, Hinge, Fixed };
    virtual Kind kind() const = 0;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::WorldImpl;
    bool _anchorConfigured = false;
    physics_detail::JointProxy* _proxy = nullptr;
};

// Keeps the two anchors together; the bodies turn freely about them (a ball joint).
class PointJoint final : public Joint {
public:
    Kind kind() const override { return Kind::Point; }
};

// Keeps the anchors together and lets the bodies turn only about `axis` (local to this object),
// optionally between `minAngle` and `maxAngle` degrees from the pose at build time.
class HingeJoint final : public Joint {
public:
    Vector3 axis{1, 0, 0};
    bool useLimits = false;
    float minAngle = -45.0f;
    float maxAngle = 45.0f;
    Kind kind() const override { return Kind::Hinge; }
};

// Holds the two bodies in the relative pose they have when the joint is built.
class FixedJoint final : public Joint {
public:
    Kind kind() const override { return Kind::Fixed; }
};

}  // namespace engine
