#pragma once
// Rope: one swinging segment of a rope. The segment's grab object carries this component and
// a capsule trigger along the segment; the grab object's parent carries the segment's rigid
// body. Segments are linked through the hierarchy: the segment above is found from the grab
// object's parent upward (findRope), the topmost one is the rope's Root. Characters touching
// the capsule grab the rope, hang, swing, climb and jump off it.
#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

class Rope : public engine::Component {
public:
    // The segment's axis (up the rope) and a direction across it, by the capsule's axis.
    engine::Vector3 Up() const;
    engine::Vector3 Forward() const;
    // The ends of the segment: the grab object's position ± Up × half the height of the
    // capsule's world bounds.
    engine::Vector3 Top() const;
    engine::Vector3 Bottom() const;
    // Velocity of the segment's body (on the grab object's parent); zero without one.
    engine::Vector3 Velocity() const;
    // Adds to the segment body's velocity.
    void ApplyVelocity(const engine::Vector3& v);
    // One unit up plus the displacement from this segment up the chain to the highest segment
    // reached without going down.
    engine::Vector3 OffsetToParent() const;
    // The segment hangs nearly straight (and so does the one its parent carries, if any).
    bool IsCalm() const;
    // Damps the horizontal swing of this segment's body and of every body above it.
    void Calm();
    // The topmost segment of the rope.
    Rope* Root();

    // The segment of the object `t` belongs to: the Rope on t's parent, or else on the first
    // child of t's parent that carries one; null when t or its parent is missing.
    static Rope* findRope(const engine::Transform* t);

    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    REFLECTED_FRIEND;
    engine::Rigidbody* body() const;
    static void calm(const engine::Transform* t);

    engine::Ref<engine::CapsuleCollider> _capsule;
};
