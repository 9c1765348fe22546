#pragma once
// Rope: one swinging segment of a rope, a capsule trigger on a grab object whose parent
// carries the segment's rigid body. The motor grabs, swings and climbs ropes made of them.
// Only the members the motor calls exist so far, and they do nothing yet: grabbing is not
// built, so no character ever holds a segment.
#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"

class Rope : public engine::Component {
public:
    // Velocity of the segment's body.
    engine::Vector3 Velocity() const { return engine::Vector3(0); }
    // Adds to the segment body's velocity.
    void ApplyVelocity(const engine::Vector3& /*v*/) {}
    // One unit up plus the displacement up the chain to the highest segment above.
    engine::Vector3 OffsetToParent() const { return engine::Vector3(0, 1, 0); }
    // Damps the horizontal swing of this segment and the segments above it.
    void Calm() {}
    // The topmost segment of the rope.
    Rope* Root() { return this; }

private:
    REFLECTED_FRIEND;
    engine::Ref<engine::CapsuleCollider> _capsule;
};
