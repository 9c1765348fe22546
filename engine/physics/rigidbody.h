#pragma once
// Rigidbody: makes its object (and the colliders on it and below it) a simulated body. The
// physics step reads the designer fields and `velocity` before each step and writes the pose
// and `velocity` back after it; a kinematic body follows its transform instead and pushes
// dynamic bodies out of its way.
#include "engine/core/component.h"
#include "engine/math/math.h"

namespace engine {

class PhysicsWorld;
namespace physics_detail {
struct BodyProxy;
struct WorldImpl;
}

enum class ForceMode {
    Force = 0,           // mass × distance / time², applied over the next step
    Acceleration = 1,    // distance / time², applied over the next step whatever the mass
    Impulse = 2,         // mass × distance / time, an instant change of momentum
    VelocityChange = 3,  // distance / time, an instant change of velocity whatever the mass
};

class Rigidbody final : public Component {
public:
    ~Rigidbody() override;

    float mass = 1.0f;
    float drag = 0.0f;          // linear damping: v ← v / (1 + drag × dt) each step
    float angularDrag = 0.05f;  // the same for the angular velocity
    // Written by the step; a value set between two steps is the one the next step starts
    // from (and wakes the body).
    Vector3 velocity{0};
    Vector3 angularVelocity{0};  // radians per second, world axes
    bool isKinematic = false;
    bool detectCollisions = true;
    bool useGravity = true;
    bool freezeRotation = false;

    // Forces and impulses gather until the next step; each call wakes the body.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void WakeUp();
    void Sleep();
    bool IsSleeping() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend struct physics_detail::WorldImpl;
    Vector3 _pendingForce{0};           // newtons, over the next step
    Vector3 _pendingVelocityChange{0};  // added to the velocity at the start of the next step
    bool _wakeRequested = false;
    bool _sleepRequested = false;
    physics_detail::BodyProxy* _proxy = nullptr;
};

}  // namespace engine
