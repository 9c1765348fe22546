/*
 * Answers where a rope segment lies and how it moves, and passes swing impulses and damping to the
 * physics bodies. The component sits on a trigger object while the rigid body sits on that
 * object's parent, so velocity calls go one level up the hierarchy. Walks along the rope use
 * findRope to get from one segment to the next above it. Trigger contacts hand the segment to the
 * character's motor, which is told again when the contact ends.
 */
#include "src/motor/rope.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "src/motor/motor.h"

using engine::Vector3;

void Rope::Awake() { _capsule = GetComponent<engine::CapsuleCollider>(); }

namespace {
// Without a capsule the segment is taken to run along its local y axis.
int AxisOf(const engine::CapsuleCollider* c) { return c ? c->direction : 1; }
}  // namespace

Vector3 Rope::Up() const {
    switch (AxisOf(_capsule.get())) {
        case 0: return transform().right();
        case 2: return transform().forward();
        default: return transform().up();
    }
}

Vector3 Rope::Forward() const {
    // A segment along z takes the right axis, like one along y: across the rope.
    return AxisOf(_capsule.get()) == 0 ? -transform().up() : transform().right();
}

// The half length comes from the vertical extent of the capsule's world bounds; without a capsule
// both ends fall on the object's position.
Vector3 Rope::Top() const {
    const float half = _capsule.get() ? _capsule->bounds().extents.y : 0.0f;
    return transform().position() + Up() * half;
}

Vector3 Rope::Bottom() const {
    const float half = _capsule.get() ? _capsule->bounds().extents.y : 0.0f;
    return transform().position() - Up() * half;
}

engine::Rigidbody* Rope::body() const {
    const engine::Transform* parent = transform().parent();
    return parent ? parent->GetComponent<engine::Rigidbody>() : nullptr;
}

Vector3 Rope::Velocity() const {
    const engine::Rigidbody* rb = body();
    return rb ? rb->velocity : Vector3(0);
}

void Rope::ApplyVelocity(const Vector3& v) {
    if (engine::Rigidbody* rb = body()) {
        rb->velocity += v;
        // A sleeping body is not simulated, so it is woken for the added velocity to take effect.
        rb->WakeUp();
    }
}

Rope* Rope::findRope(const engine::Transform* t) {
    if (!t || !t->parent()) return nullptr;
    const engine::Transform* parent = t->parent();
    if (Rope* r = parent->GetComponent<Rope>()) return r;
    // The parent may carry the rope's body while a sibling of `t` carries the Rope, so the
    // children are searched too; the first match in child order wins.
    for (const engine::Transform* c : parent->children())
        if (Rope* r = c->GetComponent<Rope>()) return r;
    return nullptr;
}

Rope* Rope::Root() {
    Rope* r = findRope(&transform());
    // An object that findRope cannot place in a segment is its own root.
    if (!r) return this;
    while (Rope* up = findRope(r->transform().parent())) r = up;
    return r;
}

Vector3 Rope::OffsetToParent() const {
    Vector3 v(0, 1, 0);
    const Rope* c = findRope(&transform());
    const engine::Transform* t = &transform();
    while (c) {
        const Rope* p = findRope(t->parent());
        // A next segment lower than the current one ends the walk; one at equal height does not.
        if (!p || p->transform().position().y < c->transform().position().y) break;
        // The steps add up to the whole climb: from a segment at height 0 through ones at 1 and 2
        // straight above, the result is (0, 3, 0), counting the initial unit.
        v += p->transform().position() - c->transform().position();
        t = &p->transform();
        c = p;
    }
    return v;
}

bool Rope::IsCalm() const {
    if (const engine::Transform* parent = transform().parent())
        if (const Rope* r = parent->GetComponent<Rope>(); r && r != this && !r->IsCalm()) return false;
    // A dot product of 0.95 allows a tilt of about 18° from vertical.
    return glm::dot(Up(), Vector3(0, 1, 0)) > 0.95f;
}

void Rope::Calm() { calm(&transform()); }

void Rope::calm(const engine::Transform* t) {
    // The share of sideways velocity kept per call: 0.6 at a 0.02 s step, and 0 from 0.05 s on,
    // where the clamp stops it from turning negative and reversing the swing.
    const float keep = 1 - engine::math::Clamp01(20 * engine::Time::deltaTime());
    for (; t && t->parent(); t = t->parent()) {
        engine::Rigidbody* rb = t->parent()->GetComponent<engine::Rigidbody>();
        // The first parent without a rigid body ends the damping, even if bodies follow higher up.
        if (!rb) break;
        rb->velocity.x *= keep;
        rb->velocity.z *= keep;
    }
}

void Rope::OnTriggerEnter(engine::Collider& other) {
    if (CharacterMotor* motor = other.GetComponent<CharacterMotor>()) motor->Grab(this);
}

void Rope::OnTriggerExit(engine::Collider& other) {
    if (CharacterMotor* motor = other.GetComponent<CharacterMotor>()) motor->Release(this);
}

REFLECT_COMPONENT(Rope) { t.Doc("One segment of a rope: a capsule trigger a character grabs, swings on and climbs; segments link through the hierarchy (prefabs/rope.json)."); t.State("_capsule", &Rope::_capsule); }
