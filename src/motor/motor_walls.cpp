// CharacterMotor: short horizontal probes for obstacles ahead on the ground, walls in the air
// and pushable objects right ahead.
#include <cmath>

#include "src/motor/motor.h"

using engine::RaycastHit;
using engine::Vector3;
namespace math = engine::math;

namespace {
using math::Positive;
// World up, used both to raise the ray origins and as the reference for surface angles.
const Vector3 kUp(0, 1, 0);
}  // namespace

// Casts one horizontal ray and returns the object of the first hit, in castProbe's order, that
// passes the filters and is steep enough. `normal` is written on either outcome, zero when nothing
// is found. `height` scales the height of the capsule's centre: centre 1 and height 0.3 put the
// ray 0.3 above the character's position.
engine::GameObject* CharacterMotor::findObstacle(float directionAngle, float height, float threshold,
                                                 Vector3& normal) {
    const engine::CapsuleCollider& capsule = *_capsule;
    const Vector3 r = math::YawDirection(directionAngle);
    const Vector3 origin = transform().position() + kUp * (capsule.center->y * height);
    const uint32_t collidesWith = probeCollisionMask();
    const int n = castProbe(origin, r, capsule.radius + threshold, _raycastHits);
    for (int i = 0; i < n; ++i) {
        const RaycastHit& hit = _raycastHits[static_cast<size_t>(i)];
        if (skipProbeHit(hit, collidesWith)) continue;
        engine::GameObject& obj = hit.collider->gameObject();
        if (obj.layer() == kStandingLayer) continue;  // standing characters are never walls
        // Rounding can push the dot product just past 1, where acos gives NaN, hence the clamp.
        // The factor turns radians into degrees.
        const float angle = std::acos(math::Clamp(glm::dot(kUp, hit.normal), -1.0f, 1.0f)) * 57.29578f;
        if (angle > Wall.MinAngle) {
            // The probe's reverse, not the surface normal: a wall always pushes straight back
            // along the path.
            normal = -r;
            return &obj;
        }
    }
    normal = Vector3(0);
    return nullptr;
}

// After a call at most one of _obstacle and _wall is set: the ground branch clears the wall, the
// air branch clears the obstacle.
void CharacterMotor::updateWallAndObstacle() {
    _isWallSliding = false;
    Vector3 normal;
    if (_isGrounded) {
        engine::GameObject* obstacle = findObstacle(WalkAngle(), 0.3f, Walk.ObstacleThreshold, normal);
        // The second ray, near the height of the capsule's centre, catches what the low one passes
        // under.
        if (!obstacle) obstacle = findObstacle(WalkAngle(), 0.9f, Walk.ObstacleThreshold, normal);
        _obstacle = obstacle;
        _wall = nullptr;
        return;
    }

    bool behind = false;
    _wall = findObstacle(WalkAngle(), 0.5f, Wall.Threshold, _wallNormal);
    // The look behind is made only at less than half input; a character steering harder than that
    // meets only the wall ahead.
    if (!_wall.get() && std::fabs(_movementInput) < 0.5f) {
        _wall = findObstacle(WalkAngle() - 180, 0.5f, Wall.Threshold, _wallNormal);
        behind = _wall.get() != nullptr;
    }
    // A new wall ends a wall jump's push, except during its first 0.1 seconds.
    if (_wall.get() && Positive(_wallJumpTimer) && _wallJumpTimer < Wall.JumpTime - 0.1f) {
        // With JumpTime 0.5 this needs a timer under 0.4, so the wall just jumped from, still in
        // reach, cannot cancel the jump at once.
        _wallJumpTimer = 0;
        if (behind && !_edge.get()) flipDirection();
    }
    _obstacle = nullptr;
    // Falling at 1 unit per second or slower is not yet a slide, so the top of a jump beside a
    // wall does not count.
    if (!IsHangingOnEdge() && _wall.get() && _body->velocity.y < -1) _isWallSliding = true;
}

void CharacterMotor::updatePush() {
    _isPushing = false;
    const engine::CapsuleCollider& capsule = *_capsule;
    const Vector3 origin = transform().position() + kUp * (capsule.center->y * height() * 0.5f);
    const uint32_t collidesWith = probeCollisionMask();
    const int n = castProbe(origin, math::YawDirection(WalkAngle()), Walk.PushThreshold + capsule.radius,
                            _raycastHits);
    for (int i = 0; i < n; ++i) {
        const RaycastHit& hit = _raycastHits[static_cast<size_t>(i)];
        // Hits without the tag are passed over rather than ending the search, so a pushable behind
        // another collider still counts if the ray reaches it.
        if (skipProbeHit(hit, collidesWith)) continue;
        if (hit.collider->gameObject().CompareTag("Pushable")) {
            _isPushing = true;
            return;
        }
    }
}
