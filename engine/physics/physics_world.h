#pragma once
// PhysicsWorld: the scene module that mirrors the scene's colliders, bodies and joints in a
// Bullet world. Reach it with scene.GetModule<PhysicsWorld>(). Each fixed step it
//   1. pushes what changed since the last step (moved transforms, layers, designer fields,
//      velocities and forces set by code),
//   2. runs one world step of Time::fixedDeltaTime with no substeps,
//   3. writes the poses and velocities of dynamic bodies back,
//   4. gathers trigger and collision contacts into arrays, diffs them against the previous
//      step and then calls OnTriggerEnter/Stay/Exit and OnCollisionEnter/Stay/Exit.
// Queries push moved transforms first, so they see the scene as it is at the call.
#include <cstdint>
#include <memory>
#include <span>

#include "engine/core/scene.h"
#include "engine/physics/physics.h"

namespace engine {

namespace physics_detail {
struct WorldImpl;
}

class PhysicsWorld final : public SceneModule {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;

    void OnFixedStep() override;
    // A scene load starts from the default settings; the file's "physics" section follows.
    void OnSceneCleared() override;

    // --- settings ---------------------------------------------------------------------------
    Vector3 gravity() const;
    void SetGravity(const Vector3& g);
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    // Layers that `layer` collides with, one bit per layer.
    uint32_t LayerCollisionMask(int layer) const;
    // Back to gravity (0, -9.81, 0) and a matrix where every layer collides with every layer.
    void ResetSettings();

    // --- queries (see Physics) --------------------------------------------------------------
    int Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, std::span<RaycastHit> hits,
                uint32_t layerMask = Physics::DefaultRaycastLayers,
                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    int OverlapSphere(const Vector3& center, float radius, std::span<Collider*> colliders,
                      uint32_t layerMask = Physics::DefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Pushes moved transforms to the world now (queries and steps do it themselves).
    void SyncTransforms();

    physics_detail::WorldImpl& impl() { return *_impl; }

private:
    friend class Collider;
    friend class Rigidbody;
    friend class Joint;
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c, bool destroyed);
    void AddBody(Rigidbody& rb);
    void RemoveBody(Rigidbody& rb);
    void AddJoint(Joint& j);
    void RemoveJoint(Joint& j);

    std::unique_ptr<physics_detail::WorldImpl> _impl;
};

}  // namespace engine
