// Collider, Rigidbody and Joint components: registration with the scene's PhysicsWorld and
// their reflection.
#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_internal.h"

namespace engine {

namespace {
// FindModule may find no world, so both callers, the destructor and OnDestroy, test the result for
// null. The OnEnable methods use GetModule instead and dereference what it returns at once.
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

// `_proxy` links the collider to its world. The other methods here take a null `_proxy` to mean
// that the collider is not registered.
void Collider::OnEnable() { scene().GetModule<PhysicsWorld>().AddCollider(*this); }

// The collider object lives on after this, hence false where the destructor passes true. `_serial`
// is not cleared here, so OnDestroy can still look up pairs by it.
void Collider::OnDisable() {
    if (_proxy) _proxy->impl->RemoveCollider(*this, false);
}

// Goes by `_serial`, not `_proxy`, because a collider that was disabled first may have no proxy
// left and still be named in pairs. Serials are handed out from 1, so 0 means none was ever given.
void Collider::OnDestroy() {
    // Pairs this collider was in end now, while it still exists for the other side's handlers.
    if (!_serial) return;
    // While the scene unloads, the pairs are flushed with dispatch off, so no exit handlers run
    // then.
    if (PhysicsWorld* w = FindWorld(*this)) w->impl().FlushPairsOf(_serial, !scene().unloading());
}

// A resting collider is not looked at by the steps; a changed field brings it back among the
// active ones, so that the next step reads its fields.
void Collider::OnFieldChanged() {
    // Nothing is lost by returning here: a new proxy starts with `fieldsDirty` set, so
    // registration leads to the fields being read anyway.
    if (!_proxy) return;
    _proxy->impl->Wake(*_proxy);
    // The flat copies used by queries hold each collider's trigger flag. Without this, a query
    // that ignores triggers could still sort the collider by its old `isTrigger`. The call does
    // not depend on which field changed.
    _proxy->impl->broadphase.QueryFlagsChanged();
}

// Computed from the transform and fields at the time of the call, not from the proxy's `placed`
// shape, so it needs no registration and does not wait for a sync.
Bounds Collider::bounds() const { return physics_detail::ComputeWorldShape(*this).bounds(); }

// Walks from this object up to the root and returns the first enabled body. A disabled one is
// passed over: with a disabled Rigidbody on the child and an enabled one on its parent, the
// parent's is returned. Nothing is cached, so each call scans the components of every object it
// passes.
Rigidbody* Collider::attachedRigidbody() const {
    for (const Transform* t = &transform(); t; t = t->parent())
        for (const auto& c : t->gameObject().components())
            if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

// --- Rigidbody -------------------------------------------------------------------------------

Rigidbody::~Rigidbody() {
    // The BodyProxy holds a raw pointer to this object, so a body deleted while still registered
    // must be taken out of the world first.
    if (_proxy) _proxy->impl->RemoveBody(*this);
}

void Rigidbody::OnEnable() { scene().GetModule<PhysicsWorld>().AddBody(*this); }

void Rigidbody::OnDisable() {
    if (_proxy) _proxy->impl->RemoveBody(*this);
}

// Only accumulates; Bullet is not touched here. Force and Acceleration share a sum in force units,
// Impulse and VelocityChange one in velocity units. With mass 2 and a vector of length 10, the
// modes add 10 and 20 to the first sum, 5 and 10 to the second.
void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    // The floor keeps a zero or negative mass from dividing by zero or reversing the vector.
    float m = std::max(mass, 1e-7f);
    switch (mode) {
        case ForceMode::Force: _pendingForce += force; break;
        case ForceMode::Acceleration: _pendingForce += force * m; break;
        case ForceMode::Impulse: _pendingVelocityChange += force / m; break;
        case ForceMode::VelocityChange: _pendingVelocityChange += force; break;
    }
    // Set for every mode, even when the vector is zero.
    _wakeRequested = true;
}

void Rigidbody::WakeUp() { _wakeRequested = true; }

// Only a request, like WakeUp: IsSleeping reads Bullet's own state, so its answer does not change
// through this call alone. Neither method clears the other's flag.
void Rigidbody::Sleep() { _sleepRequested = true; }

bool Rigidbody::IsSleeping() const {
    // False for an unregistered body, one without a Bullet body yet, and any kinematic one. A body
    // that Bullet merely wants to deactivate still counts as awake.
    return _proxy && _proxy->body && !_proxy->kinematic && _proxy->body->getActivationState() == ISLAND_SLEEPING;
}

// --- Joint -----------------------------------------------------------------------------------

Joint::~Joint() {
    // The JointProxy points back at this joint, so it must not outlive it.
    if (_proxy) _proxy->impl->RemoveJoint(*this);
}

void Joint::OnEnable() { scene().GetModule<PhysicsWorld>().AddJoint(*this); }

void Joint::OnDisable() {
    if (_proxy) _proxy->impl->RemoveJoint(*this);
}

}  // namespace engine

// --- reflection ------------------------------------------------------------------------------

REFLECT_COMPONENT(engine::Collider) {
    // The four shapes below name Collider as their base, so the shared fields are registered once,
    // here. Collider has no Doc text of its own, since only the concrete shapes can be created.
    t.Field("isTrigger", &engine::Collider::isTrigger, "true: a trigger volume that reports what enters, stays and leaves and blocks nothing (level scripts, hazards, ledges need it); false: solid");
    t.Field("friction", &engine::Collider::friction, "0 (ice) to 1; two colliders use the smaller value");
    t.Field("bounciness", &engine::Collider::bounciness, "0 (none) to 1; two colliders use the larger value");
}

REFLECT_COMPONENT_BASE(engine::BoxCollider, engine::Collider) {
    t.Doc("A box-shaped collider or trigger volume.");
    t.Field("center", &engine::BoxCollider::center, "the box's centre in the object's space");
    t.Field("size", &engine::BoxCollider::size, "the box's size in the object's space (times its scale)");
}

REFLECT_COMPONENT_BASE(engine::WedgeCollider, engine::Collider) {
    t.Doc("A ramp: the half of a box below the diagonal rising toward +x (the ramp block's collider).");
    // This is the centre of the full box, not of the ramp's volume; the sloping plane passes
    // through it.
    t.Field("center", &engine::WedgeCollider::center, "the box's centre in the object's space");
    // At scale 1, a size of (2, 1, 1) gives a slope of atan(1 ÷ 2), about 26.6 degrees.
    t.Field("size", &engine::WedgeCollider::size, "the box's size in the object's space");
}

REFLECT_COMPONENT_BASE(engine::SphereCollider, engine::Collider) {
    t.Doc("A sphere-shaped collider or trigger volume.");
    t.Field("center", &engine::SphereCollider::center, "the centre in the object's space");
    t.Field("radius", &engine::SphereCollider::radius, "units in the object's space");
}

REFLECT_COMPONENT_BASE(engine::CapsuleCollider, engine::Collider) {
    t.Doc("A capsule-shaped collider or trigger volume (characters, rope segments).");
    t.Field("center", &engine::CapsuleCollider::center, "the centre in the object's space");
    t.Field("radius", &engine::CapsuleCollider::radius, "units in the object's space");
    // The default height 2 with radius 0.5 puts the cap centres 1 unit apart; at height 1 they
    // meet and the shape is a sphere.
    t.Field("height", &engine::CapsuleCollider::height, "tip to tip, units");
    t.Field("direction", &engine::CapsuleCollider::direction, "axis: 0 x, 1 y, 2 z");
}

// A new mode needs an entry here and a case in AddForce, whose switch has no default: without the
// case, a call would only request a wake.
REFLECT_ENUM(engine::ForceMode) {
    t.Member("Force", engine::ForceMode::Force);
    t.Member("Acceleration", engine::ForceMode::Acceleration);
    t.Member("Impulse", engine::ForceMode::Impulse);
    t.Member("VelocityChange", engine::ForceMode::VelocityChange);
}

REFLECT_COMPONENT(engine::Rigidbody) {
    t.Doc("Makes its object (and the colliders below it) move by physics; without one colliders are static scenery.");
    using engine::Rigidbody;
    t.Field("mass", &Rigidbody::mass, "kilograms");
    t.Field("drag", &Rigidbody::drag, "linear damping per second");
    t.Field("angularDrag", &Rigidbody::angularDrag, "angular damping per second");
    t.Field("velocity", &Rigidbody::velocity, "units per second");
    t.Field("angularVelocity", &Rigidbody::angularVelocity, "radians per second");
    t.Field("isKinematic", &Rigidbody::isKinematic, "moved by code and animation only, pushing dynamic bodies");
    t.Field("detectCollisions", &Rigidbody::detectCollisions, "false: collides with nothing");
    t.Field("useGravity", &Rigidbody::useGravity, "falls under the scene's gravity");
    t.Field("freezeRotation", &Rigidbody::freezeRotation, "never turns by physics");
    t.Method("AddForce", &Rigidbody::AddForce);
    t.Method("WakeUp", &Rigidbody::WakeUp);
    t.Method("Sleep", &Rigidbody::Sleep);
}

REFLECT_COMPONENT(engine::Joint) {
    using engine::Joint;
    t.Field("connectedBody", &Joint::connectedBody, "the body joined to (none: the world)");
    t.Field("anchor", &Joint::anchor, "the joint's point in this object's space");
    t.Field("connectedAnchor", &Joint::connectedAnchor, "the point in the connected body's space");
    // For an unrotated, unscaled object at (5, 0, 0) with anchor (0, 1, 0) and no connected body,
    // the computed connectedAnchor is (5, 1, 0) in world space.
    t.Field("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor, "compute connectedAnchor from where the bodies start");
    t.Field("enableCollision", &Joint::enableCollision, "let the joined bodies collide with each other");
}

REFLECT_COMPONENT_BASE(engine::PointJoint, engine::Joint) { t.Doc("Joins two bodies at a point; they turn freely about it."); }

REFLECT_COMPONENT_BASE(engine::HingeJoint, engine::Joint) {
    t.Doc("Joins two bodies at a hinge (rope segments).");
    t.Field("axis", &engine::HingeJoint::axis, "the hinge axis in this object's space");
    t.Field("useLimits", &engine::HingeJoint::useLimits, "keep the angle between minAngle and maxAngle");
    // Both limits count from the pose at build time, not from a world direction: the defaults of
    // -45 and 45 allow a quarter turn centred on that pose.
    t.Field("minAngle", &engine::HingeJoint::minAngle, "degrees");
    t.Field("maxAngle", &engine::HingeJoint::maxAngle, "degrees");
}

REFLECT_COMPONENT_BASE(engine::FixedJoint, engine::Joint) { t.Doc("Joins two bodies rigidly."); }
