// CharacterMotor: the ground probe, walking, gravity, the slide report and the knock-down
// progression; also the ray probe helpers shared with the wall probes.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_world.h"
#include "src/motor/motor.h"

using engine::RaycastHit;
using engine::Vector3;
namespace math = engine::math;

namespace {
using math::Positive;
const Vector3 kUp(0, 1, 0);

// Degrees between world up and a surface normal; nearly flat surfaces (within about 8.1°)
// count as exactly flat.
float GroundAngle(const Vector3& normal) {
    float d = glm::dot(kUp, normal);
    if (d > 0.99f) return 0;
    return std::acos(math::Clamp(d, -1.0f, 1.0f)) * 57.29578f;
}
bool IsSlideAngle(float angle, const SlopeSettings& s) {
    return angle > s.MinSlopeAngle && angle < s.MaxSlopeAngle;
}
}  // namespace

// --- probes ---------------------------------------------------------------------------------

uint32_t CharacterMotor::probeCollisionMask() const {
    return scene().GetModule<engine::PhysicsWorld>().LayerCollisionMask(gameObject().layer());
}

bool CharacterMotor::skipProbeHit(const RaycastHit& hit, uint32_t collidesWith) const {
    const engine::Collider* c = hit.collider;
    if (!c || c->isTrigger) return true;
    const engine::GameObject& obj = c->gameObject();
    if (&obj == &gameObject()) return true;
    return (collidesWith & (1u << static_cast<uint32_t>(obj.layer()))) == 0;
}

int CharacterMotor::castProbe(const Vector3& origin, const Vector3& direction, float length,
                              std::vector<RaycastHit>& hits) {
    return engine::Physics::Raycast(scene(), origin, direction, length, std::span<RaycastHit>(hits),
                                    engine::Physics::DefaultRaycastLayers,
                                    engine::QueryTriggerInteraction::Ignore);
}

// --- ground ---------------------------------------------------------------------------------

void CharacterMotor::updateGround() {
    const bool wasGrounded = _isGrounded;
    _isOnSlope = false;
    _isSliding = false;
    _isOnWalkableSurface = false;
    _isGrounded = false;

    const Vector3 position = transform().position();
    const Vector3 origin = position + kUp * 0.1f;
    const float length = Air.GroundThreshold + 0.1f;
    // A capsule resting on a slope of angle a touches it with the side of its rounded bottom,
    // so its feet stand radius × (1 / cos a − 1) above the surface below them: on a steep slide
    // slope more than the threshold. The probes reach that much further for the steepest slide
    // slope, and a hit counts when it lies within the threshold plus that rounding at its own
    // angle (flat ground is found exactly as far as the threshold says).
    const float radius = _capsule->bounds().extents.x;
    const float steepest = std::min(Slope.MaxSlopeAngle, 85.0f);
    auto rounding = [&](float degrees) {
        const float a = math::Clamp(degrees, 0.0f, steepest) * math::Deg2Rad;
        return radius * (1 / std::cos(a) - 1);
    };
    const uint32_t collidesWith = probeCollisionMask();
    const int n = castProbe(origin, -kUp, length + rounding(steepest), _raycastHits);
    for (int i = 0; i < n; ++i) {
        const RaycastHit& hit = _raycastHits[static_cast<size_t>(i)];
        if (skipProbeHit(hit, collidesWith)) continue;
        // The rounding allowance is for slopes; anything else is found within the threshold.
        const bool character = hit.collider->gameObject().layer() == kStandingLayer;
        if (hit.distance > length + (character ? 0.0f : rounding(GroundAngle(hit.normal)))) continue;
        if (character) {
            // Another living character is not ground: walk off it toward the facing side.
            _movementInput = Direction == CharacterDirection::Right ? 1.0f : -1.0f;
            continue;
        }
        if (!_isGrounded || hit.point.y > _groundPoint.y) {
            _groundPoint = hit.point;
            _groundNormal = hit.normal;
        }
        const float angle = GroundAngle(hit.normal);
        if (angle < Slope.MaxWalkAngle) _isOnWalkableSurface = true;
        const Vector3 forward = transform().forward();
        if (IsSlideAngle(angle, Slope) && Positive(glm::dot(forward, hit.normal))) {
            // Facing down a slide slope: slide when the ground just ahead is slide-steep too.
            // That ground lies another 0.1 × tan(angle) lower, so the probe ahead reaches that
            // much further too.
            const float aheadLength =
                length + rounding(angle) + 0.1f * std::max(std::tan(math::Clamp(angle, 0.0f, steepest) * math::Deg2Rad), 0.0f);
            const int m = castProbe(origin + forward * 0.1f, -kUp, aheadLength, _secondaryRaycastHits);
            for (int j = 0; j < m; ++j) {
                const RaycastHit& ahead = _secondaryRaycastHits[static_cast<size_t>(j)];
                if (skipProbeHit(ahead, collidesWith)) continue;
                if (ahead.collider->gameObject().layer() == kStandingLayer) continue;
                if (IsSlideAngle(GroundAngle(ahead.normal), Slope)) {
                    _isOnSlope = true;
                    _isSliding = true;
                    break;
                }
            }
        }
        if (!wasGrounded && !Positive(_landDelay)) {
            gameObject().SendMessage("OnLand", -_body->velocity.y);
            _landDelay = 0.2f;
        }
        _isGrounded = true;
    }
    if (_isGrounded) _canDoSecondJump = true;
}

// --- knock-down progression -----------------------------------------------------------------

void CharacterMotor::updateFall() {
    if (!_isFalling) {
        _isStandingUp = false;
        _isTemporaryFall = false;
        _hasBeganFalling = false;
        return;
    }
    if (_isTemporaryFall && IsAlive) _wantsToStandUp = true;
    const engine::Animator* animator = _animator.get();
    const engine::AnimatorStateInfo current = animator->GetCurrentAnimatorStateInfo(0);
    const engine::AnimatorStateInfo next = animator->GetNextAnimatorStateInfo(0);
    auto shows = [&](std::string_view state) { return current.IsName(state) || next.IsName(state); };
    if (shows("Knock Out")) {
        _hasBeganFalling = true;
        return;
    }
    if (!_hasBeganFalling) return;
    // From the end of the knock-out animation until the fall ends the character is invincible.
    if (!Positive(_invincibilityTimer)) _invincibilityTimer = 1;
    if (_wantsToStandUp && _isGrounded) {
        _isStandingUp = true;
        _wantsToStandUp = false;
        if (shows("Standing")) _isFalling = false;
        return;
    }
    if (shows("Standing")) _hasBeganFalling = false;
}

// --- slide report ---------------------------------------------------------------------------

void CharacterMotor::updateSlide() {
    if (!_isSliding && !_isWallSliding) return;
    Vector3 at = transform().position();
    if (_isWallSliding) at += kUp * 0.5f;
    gameObject().SendMessage("OnSlide", at);
}

// --- walking --------------------------------------------------------------------------------

void CharacterMotor::applyMovement(float dt) {
    if (_isDashing) {
        applyDash(dt);
        return;
    }
    if (IsHangingOnEdge()) {
        applyEdgeClimbStart();
        return;
    }
    if (IsHangingOnRope()) {
        applyRopePush(dt);
        return;
    }

    engine::Rigidbody& body = *_body;
    // The velocity in the path frame: z along the path, y vertical; the sideways part is dropped.
    const Vector3 local = math::YawRotation(-Angle) * body.velocity;
    float z = local.z;
    const float vertical = local.y;

    const float speed = _isGrounded ? Walk.Speed : Air.Speed;
    const float acceleration = _isGrounded ? Walk.Acceleration : Air.Acceleration;
    const float decceleration = _isGrounded ? Walk.Decceleration : Air.Decceleration;
    const float target = speed * _speedUp;
    const float m = _movement;
    const bool right = Direction == CharacterDirection::Right;

    bool canMove = !_isGrounded || _isOnWalkableSurface;
    if (_isSliding && ((!right && m < -0.5f) || (right && m > 0.5f))) canMove = true;

    if (!_isGrounded && Positive(_wallJumpTimer)) {
        // No air steering during a wall jump's push.
    } else if (_isFalling) {
        z = math::MoveToward(z, 0.0f, math::Clamp01(decceleration * dt));
    } else if (canMove && Positive(std::fabs(m))) {
        z = math::MoveToward(z, target * m * directionStrength(), math::Clamp01(acceleration * dt));
    } else if (_isOnSlope) {
        // Without usable input the facing follows the slide.
        if (!canMove || std::fabs(m) < 0.2f) {
            if (z > 0.3f) Direction = CharacterDirection::Right;
            else if (z < -0.3f) Direction = CharacterDirection::Left;
        }
        if (canMove) z = math::MoveToward(z, target * m * directionStrength(), math::Clamp01(acceleration * dt));
        else z = 0;
    } else if (_isGrounded && _noMovementTimer > 0.1f) {
        // A quick stop once the input has been released for a tenth of a second.
        z = math::MoveToward(z, 0.0f, math::Clamp01(30 * dt));
    } else {
        z = math::MoveToward(z, 0.0f, math::Clamp01(decceleration * dt));
    }
    body.velocity = math::YawRotation(Angle) * Vector3(0, vertical, z);
}

// --- gravity --------------------------------------------------------------------------------

void CharacterMotor::applyGravity(float dt) {
    engine::Rigidbody& body = *_body;
    if (!IsAlive) {
        body.velocity.y -= Air.Gravity * dt;
        holdFeetOnGround(dt);
        return;
    }
    float g = Air.Gravity;
    if (IsOnWall() && body.velocity.y < 0) g = Wall.Gravity;  // a character on a wall slides slowly
    if (IsHangingOnEdge()) {
        applyEdgeHold(dt);
        return;
    }
    if (IsHangingOnRope()) return;
    if (_isGrounded) {
        // Standing still on non-sliding ground: no creeping down.
        if (_noMovementTimer >= 0.1f && !_isOnSlope && _groundTimer >= 0.2f) {
            // Nor creeping up: a push the solver gave the body (a rising lift's deck) would
            // otherwise be kept for good, gravity being off. A jump keeps its speed.
            if (_jumpTimer < 0.1f && body.velocity.y > 0) body.velocity.y = 0;
            return;
        }
        // Pressed onto the ground it runs over, except just after a jump.
        if (_jumpTimer < 0.1f) g *= _isDashing ? 10.0f : 2.0f;
    } else if (!_isDashing && Positive(_postDashGravityTimer)) {
        return;  // a moment in the air after a dash
    }
    body.velocity.y -= g * dt;
    holdFeetOnGround(dt);
}

// The solver meets a contact only once the capsule is inside the ground: a landing at 10
// units per second covers 0.2 units in one step and would leave the feet that deep, with the
// ground probe (which starts 0.1 above the feet) inside the ground and blind to it, while the
// solver pushes the body out over many steps. So while the probe finds ground, a step may
// bring the feet down onto the plane of that ground, never through it. Only the downward speed
// is limited; walking down a slope follows the plane.
void CharacterMotor::holdFeetOnGround(float dt) {
    engine::Rigidbody& body = *_body;
    if (!_isGrounded || !(body.velocity.y < 0) || !(dt > 0)) return;
    const Vector3 p = transform().position();
    const Vector3 next = p + body.velocity * dt;
    float ground = _groundPoint.y;
    const Vector3 n = _groundNormal;
    if (n.y > 0.1f) ground -= (n.x * (next.x - _groundPoint.x) + n.z * (next.z - _groundPoint.z)) / n.y;
    const float lowest = std::min(0.0f, (ground - p.y) / dt);
    if (body.velocity.y < lowest) body.velocity.y = lowest;
}
