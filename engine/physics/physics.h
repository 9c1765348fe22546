#pragma once
// Game-facing physics: query records, collision records and the `Physics` statics that work
// on the active scene's world (or on a given scene's).
#include <cstdint>
#include <limits>
#include <span>

#include "engine/math/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"

namespace engine {

class Scene;
class GameObject;
class Transform;

// Whether a query reports trigger colliders. UseGlobal follows Physics::queriesHitTriggers.
enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

struct RaycastHit {
    Vector3 point{0};
    Vector3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;  // valid until the collider is destroyed

    Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
    Transform* transform() const;
};

struct ContactPoint {
    Vector3 point{0};
    Vector3 normal{0};      // points from the other collider toward this one
    float separation = 0;   // negative while the shapes overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What OnCollisionEnter/Stay/Exit receive, seen from the receiving side. The record and its
// contacts are valid only during the call.
struct Collision {
    Collider* collider = nullptr;      // the other collider
    Rigidbody* rigidbody = nullptr;    // the other collider's body; null for static scenery
    GameObject* gameObject = nullptr;  // the other body's object, or the other collider's
    Transform* transform = nullptr;    // that object's transform
    Vector3 relativeVelocity{0};       // the other's velocity minus this one's, before the step
    Vector3 impulse{0};                // total contact impulse the step applied to this side
    std::span<const ContactPoint> contacts;  // empty on exit

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts[static_cast<size_t>(i)]; }
};

class Physics {
public:
    static constexpr uint32_t IgnoreRaycastLayer = 1u << 2;
    static constexpr uint32_t DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr uint32_t AllLayers = ~0u;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    // What QueryTriggerInteraction::UseGlobal means (true: triggers are hit). Process-wide.
    static bool queriesHitTriggers;

    // Every collider the ray crosses within maxDistance (infinity allowed), up to hits.size(),
    // in no particular order. A ray starting inside a collider does not hit that collider.
    // Returns the number of hits written.
    static int Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                       std::span<RaycastHit> hits, uint32_t layerMask = DefaultRaycastLayers,
                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static int Raycast(Scene& scene, const Vector3& origin, const Vector3& direction, float maxDistance,
                       std::span<RaycastHit> hits, uint32_t layerMask = DefaultRaycastLayers,
                       QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Every collider touching or inside the sphere, up to colliders.size(); returns the count.
    static int OverlapSphere(const Vector3& center, float radius, std::span<Collider*> colliders,
                             uint32_t layerMask = DefaultRaycastLayers,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static int OverlapSphere(Scene& scene, const Vector3& center, float radius, std::span<Collider*> colliders,
                             uint32_t layerMask = DefaultRaycastLayers,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // The symmetric layer collision matrix of the active scene's world.
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);

    static Vector3 gravity();
    static void SetGravity(const Vector3& g);
};

}  // namespace engine
