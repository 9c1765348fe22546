// PhysicsWorld's public face, the queries and the Physics statics.
#include "engine/physics/physics_world.h"

#include <cassert>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/physics_internal.h"

namespace engine {

using physics_detail::BatchingBroadphase;
using physics_detail::BodyProxy;
using physics_detail::ColliderProxy;
using physics_detail::Entry;
using physics_detail::EntryKind;
using physics_detail::FromBt;
using physics_detail::ToBt;

namespace {
// Holds a scene's physics settings, answers ray and sphere queries, and works out where bodies are
// drawn between fixed steps. The Physics statics pick a scene and forward to its PhysicsWorld,
// which passes the work to WorldImpl, where the state lives. A query first syncs moved transforms,
// then walks the broadphase trees with a LeafVisitor, whose test filters each candidate by layer
// and trigger before the exact shape check. Changes to the layer matrix raise flags in WorldImpl
// rather than touching the bodies directly.
bool ValidLayer(int layer) { return layer >= 0 && layer < 32; }

// UseGlobal reads the static switch at the time of the query; a value other than Collide or
// UseGlobal leaves triggers out.
bool HitTriggers(QueryTriggerInteraction q) {
    return q == QueryTriggerInteraction::Collide ||
           (q == QueryTriggerInteraction::UseGlobal && Physics::queriesHitTriggers);
}

// Hands `Test` each collider a query's walk reaches that the query's layer mask and trigger
// mode let through. The resting tree is walked in place (Process: its colliders are asked for
// their flags); the moving tree through its flat copy (operator(): each leaf's records hold
// the flags as they are).
template <class Test>
struct Candidates final : btDbvt::ICollide {
    Candidates(uint32_t layerMask, bool hitTriggers, Test& t) : mask(layerMask), triggers(hitTriggers), test(t) {}
    uint32_t mask;
    bool triggers;
    Test& test;
    void Process(const btDbvtNode* leaf) override {
        auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
        auto* e = static_cast<Entry*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
        if (!e) return;
        auto check = [&](ColliderProxy& cp) {
            if (((1u << cp.gameObject->layer()) & mask) && (triggers || !cp.collider->isTrigger)) test(cp);
        };
        if (e->kind == EntryKind::Collider) {
            check(*static_cast<ColliderProxy*>(e));
        } else {
            for (ColliderProxy* cp : static_cast<BodyProxy*>(e)->solids) check(*cp);
        }
    }
    void operator()(const BatchingBroadphase::FlatRecord* r) {
        for (;; ++r) {
            if (r->cp && (r->layerBit & mask) && (triggers || !r->trigger)) {
                assert(((1u << r->cp->gameObject->layer()) & mask) && (triggers || !r->cp->collider->isTrigger));
                test(*r->cp);
            }
            if (r->last) break;
        }
    }
};

}  // namespace

bool Physics::queriesHitTriggers = true;

PhysicsWorld::PhysicsWorld(Scene& scene)
    : SceneModule(scene), _impl(std::make_unique<physics_detail::WorldImpl>(*this)) {}

// Defined here because the unique_ptr needs the complete WorldImpl to delete it, and the header
// only declares that type.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::OnFixedStep() { _impl->Step(); }

// The step length belongs to Time, not to this world, so ResetSettings does not cover it and it is
// put back separately, to 50 steps a second.
void PhysicsWorld::OnSceneCleared() {
    ResetSettings();
    Time::SetFixedDeltaTime(0.02f);
}

void PhysicsWorld::OnLayerChanged(GameObject& obj, int) {
    for (const auto& c : obj.components())
        if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->_proxy && col->_proxy->impl == _impl.get()) {
            _impl->Wake(*col->_proxy);
            _impl->broadphase.QueryFlagsChanged();
        }
}

Vector3 PhysicsWorld::gravity() const { return _impl->gravity; }

void PhysicsWorld::SetGravity(const Vector3& g) {
    if (g == _impl->gravity) return;
    _impl->gravity = g;
    // Live bodies take the new gravity at once; those without a Bullet body or marked dirty are
    // passed over here.
    for (auto& bp : _impl->bodies)
        if (bp->body && !bp->dirty) _impl->ApplyBodyFields(*bp);
}

// Keeps the matrix symmetric: bit b of row a and bit a of row b change together. Ignoring layers 8
// and 2 clears bit 2 (0x4) in row 8 and bit 8 (0x100) in row 2. The range check also keeps the
// shifts and row indices valid.
void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (!ValidLayer(a) || !ValidLayer(b)) {
        Log::Error("IgnoreLayerCollision: layers ", a, " and ", b, " must lie in 0-31");
        return;
    }
    uint32_t* m = _impl->matrix;
    // A set bit means the layers collide, hence the negation. One half of the symmetric pair is
    // enough to look at, and an unchanged pair returns without raising the flags.
    bool was = !(m[a] & (1u << b));
    if (was == ignore) return;
    if (ignore) {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    } else {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    }
    _impl->filterAllDirty = true;
    _impl->structureChanged = true;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (!ValidLayer(a) || !ValidLayer(b)) {
        Log::Error("GetIgnoreLayerCollision: layers ", a, " and ", b, " must lie in 0-31");
        return false;
    }
    return !(_impl->matrix[a] & (1u << b));
}

// An invalid layer gives an empty mask without logging, unlike GetIgnoreLayerCollision, which logs
// an error and returns false.
uint32_t PhysicsWorld::LayerCollisionMask(int layer) const { return ValidLayer(layer) ? _impl->matrix[layer] : 0; }

void PhysicsWorld::ResetSettings() {
    SetGravity(Vector3(0, -9.81f, 0));
    bool changed = false;
    for (auto& row : _impl->matrix) {
        // Remembers whether any row differed, so that resetting a matrix already at its defaults
        // raises no flags.
        changed |= row != ~0u;
        row = ~0u;
    }
    if (changed) _impl->filterAllDirty = true, _impl->structureChanged = true;
}

void PhysicsWorld::SyncTransforms() { _impl->Sync(false); }

// --- drawing between steps -----------------------------------------------------------------------

namespace {
Matrix4 RigidMatrix(const Vector3& p, const Quaternion& q) {
    Matrix4 m = glm::mat4_cast(q);
    m[3] = Vector4(p, 1);
    return m;
}

// The object's Rigidbody, compared by type rather than cast: this runs for every drawn object
// and each of its ancestors every frame.
const Rigidbody* BodyOf(const GameObject& g) {
    static const TypeInfo* const type = TypeOf<Rigidbody>();
    // Matching the exact type is enough because Rigidbody is final, which also makes the
    // static_cast valid. A component flagged as destroyed but still in the list is skipped.
    for (const auto& c : g.components())
        if (c->type() == type && !c->_destroyedFlag()) return static_cast<const Rigidbody*>(c.get());
    return nullptr;
}
}  // namespace

Matrix4 PhysicsWorld::DrawCorrection(const Transform& t) const {
    for (const Transform* a = &t; a; a = a->parent()) {
        const Rigidbody* rb = BodyOf(a->gameObject());
        if (!rb) continue;
        // The nearest body decides: a body nested in another moves on its own.
        const BodyProxy* bp = rb->_proxy;
        // Returns rather than climbing on: with no usable draw poses in this world, the nearest
        // body is drawn where it is simulated, whatever its ancestors do.
        if (!bp || bp->impl != _impl.get() || !bp->drawValid) return Matrix4(1);
        // A different stamp means the transform changed after the draw poses were recorded, so
        // blending them would pull the object back towards its old place.
        if (bp->transform->changeStamp() != bp->drawStamp) return Matrix4(1);
        const double step = Time::s.fixedDelta;
        // With a step of 0.02 and 0.005 accumulated, f is 0.25: a body that went from x = 1 to x =
        // 2 is drawn at 1.25. The clamp stops a larger accumulator from running past the last
        // pose, and a zero step draws the simulated pose.
        const float f = step > 0 ? math::Clamp01(static_cast<float>(Time::s.accumulator / step)) : 1.0f;
        const Vector3 p = glm::mix(bp->drawFromPosition, bp->drawToPosition, f);
        const Quaternion q = glm::slerp(bp->drawFromRotation, bp->drawToRotation, f);
        const Matrix4 simulated = RigidMatrix(bp->drawToPosition, bp->drawToRotation);
        // Undoes the simulated pose, then applies the drawn one; in the example above, without
        // rotation, that is a shift of -0.75 in x. Both matrices are free of scale, which stays in
        // the localToWorldMatrix this is multiplied onto.
        return RigidMatrix(p, q) * glm::inverse(simulated);
    }
    return Matrix4(1);
}

Matrix4 PhysicsWorld::DrawCorrection(const Scene& scene, const Transform& t) {
    const PhysicsWorld* w = scene.FindModule<PhysicsWorld>();
    return w ? w->DrawCorrection(t) : Matrix4(1);
}

Vector3 PhysicsWorld::DrawnPosition(const Scene& scene, const Transform& t) {
    return Vector3(DrawCorrection(scene, t) * Vector4(t.position(), 1));
}

void PhysicsWorld::AddCollider(Collider& c) { _impl->AddCollider(c); }
void PhysicsWorld::RemoveCollider(Collider& c, bool destroyed) { _impl->RemoveCollider(c, destroyed); }
void PhysicsWorld::AddBody(Rigidbody& rb) { _impl->AddBody(rb); }
void PhysicsWorld::RemoveBody(Rigidbody& rb) { _impl->RemoveBody(rb); }
void PhysicsWorld::AddJoint(Joint& j) { _impl->AddJoint(j); }
void PhysicsWorld::RemoveJoint(Joint& j) { _impl->RemoveJoint(j); }

int PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                          std::span<RaycastHit> hits, uint32_t layerMask, QueryTriggerInteraction triggers) {
    return _impl->Raycast(origin, direction, maxDistance, hits, layerMask, triggers);
}

int PhysicsWorld::OverlapSphere(const Vector3& center, float radius, std::span<Collider*> colliders,
                                uint32_t layerMask, QueryTriggerInteraction triggers) {
    return _impl->OverlapSphere(center, radius, colliders, layerMask, triggers);
}

namespace physics_detail {

btDiscreteDynamicsWorld& BulletWorld(PhysicsWorld& w) { return w.impl().world; }

void UseClosedFormSolidPairs(PhysicsWorld& w, bool closedForm) {
    for (CapsulePairFunc& f : w.impl().capsulePairs) f.closedFormSolids = closedForm;
}

int WorldImpl::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, std::span<RaycastHit> hits,
                       uint32_t layerMask, QueryTriggerInteraction triggers) {
    if (hits.empty() || !(maxDistance > 0)) return 0;
    float len = glm::length(direction);
    if (!(len > 0) || !std::isfinite(len) || !std::isfinite(origin.x + origin.y + origin.z)) return 0;
    Vector3 dir = direction / len;
    SyncForQuery();
    if (colliders.empty()) return 0;

    // Bullet finds nothing along an infinite ray: clamp the broadphase ray to the world's
    // extent (the exact tests still use maxDistance).
    btVector3 mn, mx;
    broadphase.getBroadphaseAabb(mn, mx);
    float far = 0;
    for (int i = 0; i < 8; ++i) {
        Vector3 corner(i & 1 ? mx.x() : mn.x(), i & 2 ? mx.y() : mn.y(), i & 4 ? mx.z() : mn.z());
        far = std::max(far, glm::length(corner - origin));
    }
    float length = std::min(maxDistance, far + 1.0f);

    bool hitTriggers = HitTriggers(triggers);
    int count = 0;
    const int capacity = static_cast<int>(std::min<size_t>(hits.size(), 1u << 30));
    auto test = [&](ColliderProxy& cp) {
        if (count >= capacity) return;
        float t;
        Vector3 n;
        if (!RayShape(cp.placed, origin, dir, maxDistance, t, n)) return;
        RaycastHit& h = hits[static_cast<size_t>(count++)];
        h.point = origin + dir * t;
        h.normal = n;
        h.distance = t;
        h.collider = cp.collider;
    };
    Candidates<decltype(test)> candidates(layerMask, hitTriggers, test);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    btVector3 inv;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i) {
        inv[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        signs[i] = inv[i] < 0;
    }
    // The same slab test as Bullet's tree walk (its bounds less a zero box are the volume).
    auto enters = [&](const btVector3& mn, const btVector3& mx) {
        const btVector3 bounds[2] = {mn, mx};
        btScalar tmin = 1, lambdaMin = 0;
        return btRayAabb2(from, inv, signs, bounds, tmin, lambdaMin, length);
    };
    broadphase.WalkMovingTree(!hitTriggers, enters, candidates);
    btDbvt& resting = broadphase.m_sets[btDbvtBroadphase::FIXED_SET];
    btVector3 zero(0, 0, 0);
    if (resting.m_root)
        resting.rayTestInternal(resting.m_root, from, to, inv, signs, length, zero, zero, queryStack, candidates);
    return count;
}

int WorldImpl::OverlapSphere(const Vector3& center, float radius, std::span<Collider*> out, uint32_t layerMask,
                             QueryTriggerInteraction triggers) {
    if (out.empty() || !(radius >= 0) || !std::isfinite(radius) || !std::isfinite(center.x + center.y + center.z))
        return 0;
    SyncForQuery();
    bool hitTriggers = HitTriggers(triggers);
    int count = 0;
    const int capacity = static_cast<int>(std::min<size_t>(out.size(), 1u << 30));
    auto test = [&](ColliderProxy& cp) {
        if (count >= capacity) return;
        if (!SphereOverlapsShape(cp.placed, center, radius)) return;
        out[static_cast<size_t>(count++)] = cp.collider;
    };
    Candidates<decltype(test)> candidates(layerMask, hitTriggers, test);
    btDbvtVolume volume = btDbvtVolume::FromCR(ToBt(center), radius);
    auto enters = [&](const btVector3& mn, const btVector3& mx) { return Intersect(btDbvtVolume::FromMM(mn, mx), volume); };
    broadphase.WalkMovingTree(!hitTriggers, enters, candidates);
    btDbvt& resting = broadphase.m_sets[btDbvtBroadphase::FIXED_SET];
    if (resting.m_root) resting.collideTVNoStackAlloc(resting.m_root, volume, queryStack, candidates);
    return count;
}

}  // namespace physics_detail

// --- Physics statics -------------------------------------------------------------------------

Transform* RaycastHit::transform() const {
    if (!collider) return nullptr;
    // A hit on a child collider reports the body's transform, the one that the simulation moves.
    if (Rigidbody* rb = collider->attachedRigidbody()) return &rb->transform();
    return &collider->transform();
}

int Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, std::span<RaycastHit> hits,
                     uint32_t layerMask, QueryTriggerInteraction triggers) {
    Scene* s = Scene::active();
    return s ? Raycast(*s, origin, direction, maxDistance, hits, layerMask, triggers) : 0;
}

int Physics::Raycast(Scene& scene, const Vector3& origin, const Vector3& direction, float maxDistance,
                     std::span<RaycastHit> hits, uint32_t layerMask, QueryTriggerInteraction triggers) {
    return scene.GetModule<PhysicsWorld>().Raycast(origin, direction, maxDistance, hits, layerMask, triggers);
}

int Physics::OverlapSphere(const Vector3& center, float radius, std::span<Collider*> colliders, uint32_t layerMask,
                           QueryTriggerInteraction triggers) {
    Scene* s = Scene::active();
    return s ? OverlapSphere(*s, center, radius, colliders, layerMask, triggers) : 0;
}

int Physics::OverlapSphere(Scene& scene, const Vector3& center, float radius, std::span<Collider*> colliders,
                           uint32_t layerMask, QueryTriggerInteraction triggers) {
    return scene.GetModule<PhysicsWorld>().OverlapSphere(center, radius, colliders, layerMask, triggers);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (Scene* s = Scene::active()) s->GetModule<PhysicsWorld>().IgnoreLayerCollision(a, b, ignore);
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    Scene* s = Scene::active();
    return s && s->GetModule<PhysicsWorld>().GetIgnoreLayerCollision(a, b);
}

Vector3 Physics::gravity() {
    Scene* s = Scene::active();
    // Without an active scene this answers with the same default that ResetSettings applies, while
    // SetGravity does nothing.
    return s ? s->GetModule<PhysicsWorld>().gravity() : Vector3(0, -9.81f, 0);
}

void Physics::SetGravity(const Vector3& g) {
    if (Scene* s = Scene::active()) s->GetModule<PhysicsWorld>().SetGravity(g);
}

}  // namespace engine
