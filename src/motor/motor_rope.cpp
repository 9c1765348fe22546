// CharacterMotor: ropes. The touch list kept by Rope volumes, the choice of the held segment,
// the swing angle, climbing along the rope, placing the character at the grip, climbing off
// the end, and the swing push of the fixed step.
#include <algorithm>
#include <cmath>

#include "src/motor/motor.h"
#include "src/motor/util.h"

using engine::Vector3;
namespace math = engine::math;

void CharacterMotor::Grab(Rope* rope) {
    if (!rope) return;
    for (const RopeBit& bit : _collidedRopeBits)
        if (bit.Object.get() == rope) return;
    _collidedRopeBits.push_back(RopeBit{engine::Ref<Rope>(rope), Vector3(0)});
}

void CharacterMotor::Release(Rope* rope) {
    auto it = std::find_if(_collidedRopeBits.begin(), _collidedRopeBits.end(),
                           [rope](const RopeBit& bit) { return bit.Object.get() == rope; });
    if (it != _collidedRopeBits.end()) _collidedRopeBits.erase(it);
}

// The first touched segment, in touch order, that spans the point strictly between its ends.
Rope* CharacterMotor::idealRope(const Vector3& point) const {
    for (const RopeBit& bit : _collidedRopeBits) {
        Rope* r = bit.Object.get();
        if (!r) continue;
        const Vector3 up = r->Up();
        if (glm::dot(up, point - r->Bottom()) > 0 && glm::dot(up, r->Top() - point) > 0) return r;
    }
    return nullptr;
}

// Degrees by which the rope below the grip lies toward the character's forward axis; 0 when
// it hangs straight down.
float CharacterMotor::currentRopeAngle() const {
    const Rope* held = _handGrabbedRope.Object.get();
    if (!held) return 0;
    const Vector3 v = transform().InverseTransformDirection(-held->OffsetToParent());
    const float length = glm::length(v);
    const Vector3 n = length > 0.00001f ? v / length : Vector3(0);
    return std::atan2(n.z, -n.y) * 57.29578f;
}

Vector3 CharacterMotor::ropeUp() const {
    return glm::angleAxis(currentRopeAngle() * math::Deg2Rad, CameraLeft()) * Vector3(0, 1, 0);
}

void CharacterMotor::updateRope(float dt) {
    // Segments destroyed while touched are forgotten.
    std::erase_if(_collidedRopeBits, [](const RopeBit& bit) { return !bit.Object.get(); });

    Rope* hand = idealHandGrabbedRope();
    Rope* hip = idealNearestHipRope();
    Rope* leg = idealLegGrabbedRope();

    // The grip is chosen again when a segment spans the hands and the character is not yet
    // holding one, is climbing, or holds it with the head below the segment's origin.
    bool reevaluated = false;
    if (hand && (_relativeHeadHeight < 0 || IsRopeClimbing() || !IsHangingOnRope())) {
        reevaluated = true;
        Rope* held = _handGrabbedRope.Object.get();
        Rope* root = hand->Root();
        // The rope just left stays locked for a while; climbing along it is not a new grab.
        const bool allowed = _freeRopeTimer <= 0 || root != _freeTimedRope.get() || (held && held->Root() == root);
        if (allowed) {
            const Vector3 grip = held ? held->transform().TransformPoint(_handGrabbedRope.LastLocalPosition) : handPosition();
            _handGrabbedRope = RopeBit{engine::Ref<Rope>(hand), hand->transform().InverseTransformPoint(grip)};
            const Vector3 origin = hand->transform().position();
            const Vector3 c = Util::FindClosestToLine(origin, origin + hand->Up(), headPosition());
            _relativeHeadHeight = glm::dot(hand->Up(), c - origin);
        }
    }

    Rope* held = _handGrabbedRope.Object.get();
    if (!held) {
        _legGrabbedRope.reset();
        _ropeAngle = 0;
        return;
    }

    if (reevaluated) {
        _legGrabbedRope = leg;
        _nearestHipRope = hip;
        if (hip) {
            const Vector3 origin = hip->transform().position();
            const Vector3 c = Util::FindClosestToLine(origin - hip->Up() * 10.0f, origin + hip->Up() * 10.0f, hipPosition());
            _relativeHipHeight = glm::dot(hip->Up(), c - origin);
        }
    } else if (!_legGrabbedRope.get()) {
        _legGrabbedRope = leg;
    }
    _wallJumpTimer = 0;
    _ropeAngle += (currentRopeAngle() - _ropeAngle) * math::Clamp01(10 * dt);

    // Climbing: the climbing animation's vertical root motion moves the grip along the rope.
    const float dy = _animator->DeltaPosition().y;
    if (dy != 0)
        _handGrabbedRope.LastLocalPosition +=
            held->transform().InverseTransformDirection(ropeUp() * (dy * Climbing.RopeClimbSpeed));

    // Placing the character: its hand point goes to the grip, kept at the character's own
    // sideways coordinate and a little behind the rope, gently at first.
    const Vector3 position = transform().position();
    const Vector3 grip = held->transform().TransformPoint(_handGrabbedRope.LastLocalPosition);
    const Vector3 right = transform().right();
    const Vector3 forward = transform().forward();
    const Vector3 g = grip + right * glm::dot(position - grip, right);
    Vector3 target = g + forward * glm::dot(held->transform().position() - g, forward);
    const float behind = std::fabs(_ropeClimb) > 0.5f ? 0.15f : 0.3f;
    target += ropeForward() * (Direction == CharacterDirection::Left ? behind : -behind);
    const Vector3 goal = target + (position - handPosition());
    const float f = math::Clamp01(30 * dt * math::Clamp01(2 * _hangTimer + 0.1f));
    transform().SetPosition(math::MoveToward(position, goal, f));

    // Climbing out of the held segment's volume lets go, and the rope is locked for a while.
    if (std::fabs(_ropeClimb) > 0.5f) {
        bool touching = false;
        for (const RopeBit& bit : _collidedRopeBits) touching = touching || bit.Object.get() == held;
        if (!touching) {
            _freeTimedRope = held->Root();
            _handGrabbedRope = RopeBit{};
        }
    }
}

// Hanging on a rope: the character's own body stands still and movement input swings the
// lowest held segment along the path.
void CharacterMotor::applyRopePush(float dt) {
    _body->velocity = Vector3(0);
    Rope* segment = _legGrabbedRope.get();
    if (!segment) segment = _nearestHipRope.get();
    if (!segment) segment = _handGrabbedRope.Object.get();
    if (segment) segment->ApplyVelocity(ropeForward() * (_movement * dt * Climbing.SwingSpeed));
}
