// Collider, Rigidbody and Joint components: registration with the scene's PhysicsWorld and
// their reflection.
#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_internal.h"

namespace engine {

namespace {
// May find no physics world, for instance while a scene is torn down, so callers test the result
// for null. The OnEnable methods use GetModule instead.
PhysicsWorld* FindWorld(const Component& c) { return c.scene().FindModule<PhysicsWorld>(); }
}  // namespace

// --- Collider --------------------------------------------------------------------------------

Collider::~Collider() {
    // Deleted without OnDisable/OnDestroy (a discarded load, a scene's teardown): drop the
    // Bullet side and any pair that still names this collider, silently.
    if (_proxy) _proxy->impl->RemoveCollider(*this, true);
    else if (_serial)
        if (PhysicsWorld* w = FindWorld(*this)) w->impl().FlushPairsOf(_serial, false);
}

void Collider::OnEnable() { scene().GetModule<PhysicsWorld>().AddCollider(*this); }

// Passes false because the component lives on and may be enabled again; the destructor passes
// true. A collider without a proxy has nothing to remove.
void Collider::OnDisable() {
    if (_proxy) _proxy->impl->RemoveCollider(*this, false);
}

void Collider::OnDestroy() {
    // Pairs this collider was in end now, while it still exists for the other side's handlers.
    if (!_serial) return;
    // Exit events are dispatched only if the scene is not unloading; during an unload the pairs
    // are dropped without calling handlers.
    if (PhysicsWorld* w = FindWorld(*this)) w->impl().FlushPairsOf(_serial, !scene().unloading());
}

// Computed afresh from the transform and the collider's fields, so it needs no proxy and reflects
// changes the Bullet side has not picked up yet.
Bounds Collider::bounds() const { return physics_detail::ComputeWorldShape(*this).bounds(); }

// Walks from this object up to the root and returns the first active and enabled body. A disabled
// Rigidbody is passed over, so one on a parent can take its place. The search runs on each call
// and nothing is cached.
Rigidbody* Collider::attachedRigidbody() const {
    for (const Transform* t = &transform(); t; t = t->parent())
        for (const auto& c : t->gameObject().components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

// --- Rigidbody -------------------------------------------------------------------------------

Rigidbody::~Rigidbody() {
    // The body proxy holds a plain pointer to this component, so it must go before the component
    // does, even when OnDisable never ran.
    if (_proxy) _proxy->impl->RemoveBody(*this);
}

void Rigidbody::OnEnable() { scene().GetModule<PhysicsWorld>().AddBody(*this); }

void Rigidbody::OnDisable() {
    if (_proxy) _proxy->impl->RemoveBody(*this);
}

// Reduces the four modes to two running sums, so several calls before a step add up. With mass 2
// and a force of 10 along an axis, Force adds 10 to the pending force and Acceleration adds 20,
// while Impulse adds 5 to the pending velocity change and VelocityChange adds 10. Nothing is
// handed to Bullet here.
void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    // The lower limit keeps the division for Impulse finite when the mass is zero or negative.
    float m = std::max(mass, 1e-7f);
    switch (mode) {
        case ForceMode::Force: _pendingForce += force; break;
        case ForceMode::Acceleration: _pendingForce += force * m; break;
        case ForceMode::Impulse: _pendingVelocityChange += force / m; break;
        case ForceMode::VelocityChange: _pendingVelocityChange += force; break;
    }
    _wakeRequested = true;
}

// Only records the request, as Sleep does; Bullet's activation state is untouched by this call, so
// IsSleeping does not change at once.
void Rigidbody::WakeUp() { _wakeRequested = true; }

void Rigidbody::Sleep() { _sleepRequested = true; }

// Reads Bullet's own activation state. A body that is unregistered, not built yet or kinematic
// reports false.
bool Rigidbody::IsSleeping() const {
    return _proxy && _proxy->body && !_proxy->kinematic && _proxy->body->getActivationState() == ISLAND_SLEEPING;
}

// --- Joint -----------------------------------------------------------------------------------

Joint::~Joint() {
    // As with the body, the proxy points back at this joint and must not outlive it.
    if (_proxy) _proxy->impl->RemoveJoint(*this);
}

// Registers the joint only; its constraint has to wait until the bodies it ties are in the world.
void Joint::OnEnable() { scene().GetModule<PhysicsWorld>().AddJoint(*this); }

void Joint::OnDisable() {
    if (_proxy) _proxy->impl->RemoveJoint(*this);
}

}  // namespace engine

// --- reflection ------------------------------------------------------------------------------

REFLECT_COMPONENT(engine::Collider) {
    t.Field("isTrigger", &engine::Collider::isTrigger);
    t.Field("friction", &engine::Collider::friction);
    t.Field("bounciness", &engine::Collider::bounciness);
}

// Names Collider as its base, so only the box's own fields are listed here; the other shapes
// follow the same pattern.
REFLECT_COMPONENT_BASE(engine::BoxCollider, engine::Collider) {
    t.Field("center", &engine::BoxCollider::center);
    t.Field("size", &engine::BoxCollider::size);
}

REFLECT_COMPONENT_BASE(engine::WedgeCollider, engine::Collider) {
    t.Field("center", &engine::WedgeCollider::center);
    t.Field("size", &engine::WedgeCollider::size);
}

REFLECT_COMPONENT_BASE(engine::SphereCollider, engine::Collider) {
    t.Field("center", &engine::SphereCollider::center);
    t.Field("radius", &engine::SphereCollider::radius);
}

REFLECT_COMPONENT_BASE(engine::CapsuleCollider, engine::Collider) {
    t.Field("center", &engine::CapsuleCollider::center);
    t.Field("radius", &engine::CapsuleCollider::radius);
    t.Field("height", &engine::CapsuleCollider::height);
    t.Field("direction", &engine::CapsuleCollider::direction);
}

REFLECT_ENUM(engine::ForceMode) {
    t.Member("Force", engine::ForceMode::Force);
    t.Member("Acceleration", engine::ForceMode::Acceleration);
    t.Member("Impulse", engine::ForceMode::Impulse);
    t.Member("VelocityChange", engine::ForceMode::VelocityChange);
}

// The pending sums and the wake and sleep requests are not registered; reflection reaches them
// only through the three methods.
REFLECT_COMPONENT(engine::Rigidbody) {
    using engine::Rigidbody;
    t.Field("mass", &Rigidbody::mass);
    t.Field("drag", &Rigidbody::drag);
    t.Field("angularDrag", &Rigidbody::angularDrag);
    t.Field("velocity", &Rigidbody::velocity);
    t.Field("angularVelocity", &Rigidbody::angularVelocity);
    t.Field("isKinematic", &Rigidbody::isKinematic);
    t.Field("detectCollisions", &Rigidbody::detectCollisions);
    t.Field("useGravity", &Rigidbody::useGravity);
    t.Field("freezeRotation", &Rigidbody::freezeRotation);
    t.Method("AddForce", &Rigidbody::AddForce);
    t.Method("WakeUp", &Rigidbody::WakeUp);
    t.Method("Sleep", &Rigidbody::Sleep);
}

// The flag that records whether the connected anchor was configured stays private and is not
// registered.
REFLECT_COMPONENT(engine::Joint) {
    using engine::Joint;
    t.Field("connectedBody", &Joint::connectedBody);
    t.Field("anchor", &Joint::anchor);
    t.Field("connectedAnchor", &Joint::connectedAnchor);
    t.Field("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor);
    t.Field("enableCollision", &Joint::enableCollision);
}

// Empty because a point joint adds no fields to those of Joint; the registration still makes the
// type known.
REFLECT_COMPONENT_BASE(engine::PointJoint, engine::Joint) {}

REFLECT_COMPONENT_BASE(engine::HingeJoint, engine::Joint) {
    t.Field("axis", &engine::HingeJoint::axis);
    t.Field("useLimits", &engine::HingeJoint::useLimits);
    // Both limits are in degrees and matter only while useLimits is set.
    t.Field("minAngle", &engine::HingeJoint::minAngle);
    t.Field("maxAngle", &engine::HingeJoint::maxAngle);
}

REFLECT_COMPONENT_BASE(engine::FixedJoint, engine::Joint) {}
