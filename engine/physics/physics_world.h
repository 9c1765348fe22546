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
    // The object's colliders take their new layer at the next step.
    void OnLayerChanged(GameObject& obj, int oldLayer) override;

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

    // --- drawing between steps --------------------------------------------------------------
    // Physics steps at its fixed rate and frames come at another, so a body drawn where it is
    // simulated would stand still in some frames and jump in others. A dynamic body is drawn
    // between its poses before and after its last step, by how far the frame has run into the
    // next step (Time's accumulator over the step length); one moved since its last step (a
    // teleport, a scripted placement) is drawn where it is. Components keep reading the
    // simulated transforms; only drawing, and the camera that frames it, ask for these.
    //
    // The rigid move from where the nearest body at or above `t` is simulated to where it is
    // drawn; the identity when there is none or it is not drawn apart. Everything at or below
    // that body is drawn at DrawCorrection(t) × t.localToWorldMatrix().
    Matrix4 DrawCorrection(const Transform& t) const;
    // The same for any scene: the identity when it has no physics world.
    static Matrix4 DrawCorrection(const Scene& scene, const Transform& t);
    // Where `t`'s origin is drawn.
    static Vector3 DrawnPosition(const Scene& scene, const Transform& t);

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
