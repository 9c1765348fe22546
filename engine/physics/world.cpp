// The Bullet side of PhysicsWorld: registration, sync of scene changes into Bullet, the step,
// write-back and the contact diff that produces trigger and collision events.
#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics_internal.h"

namespace engine::physics_detail {

namespace {

// Solid pairs closer than this count as touching: resting contacts hover around zero and
// must not flicker between enter and exit. Triggers need a real overlap.
constexpr float kContactOffset = 0.01f;
// A body found this far from where its last step left it was put there: it is not drawn
// moving across the gap.
constexpr float kDrawnTeleport = 1.0f;
// The smallest mass a dynamic body gets (a zero mass would make it static in Bullet).
constexpr float kMinMass = 1e-7f;
// Bodies slower than this (m/s, rad/s) for two seconds fall asleep.
constexpr float kSleepLinear = 0.05f, kSleepAngular = 0.05f;
// How far beyond solid scenery that moves or goes away a sleeping body counts as resting on it.
constexpr float kWakeReach = 0.05f;

// A frictionless collider (a character's capsule) stays frictionless against anything;
// a bouncy one bounces off anything.
btScalar CombinedFriction(const btCollisionObject* a, const btCollisionObject* b) {
    return std::min(a->getFriction(), b->getFriction());
}
btScalar CombinedRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return std::max(a->getRestitution(), b->getRestitution());
}

uint32_t g_nextSerial = 1;

// The stamp a mirrored pose is recorded with (the newest change on the transform's chain).
uint64_t SettledStamp(const Transform& t) { return t.changeStamp(); }

bool SameTransform(const btTransform& a, const btTransform& b) {
    return a.getOrigin() == b.getOrigin() && a.getRotation() == b.getRotation();
}

// Bullet damping d scales velocities by (1 - d)^dt; this gives v / (1 + c × dt) per step.
float DampingFor(float c, float dt) {
    if (!(c > 0) || !(dt > 0)) return 0;
    return static_cast<float>(1.0 - std::pow(1.0 + static_cast<double>(c) * dt, -1.0 / dt));
}

struct Side {
    const BodyProxy* owner;
    bool trigger, dynamic, detect, solidless;
};

Side SideOf(const btCollisionObject* o) {
    const Entry* e = static_cast<const Entry*>(o->getUserPointer());
    if (!e) return {nullptr, false, false, false, true};
    if (e->kind == EntryKind::Collider) {
        auto* cp = static_cast<const ColliderProxy*>(e);
        const BodyProxy* b = cp->body;
        return {b, cp->trigger, b && !b->kinematic, b ? b->detect : true, false};
    }
    auto* bp = static_cast<const BodyProxy*>(e);
    return {bp, false, !bp->kinematic, bp->detect, bp->solids.empty()};
}

}  // namespace

bool OverlapFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    Side a = SideOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    Side b = SideOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (a.solidless || b.solidless) return false;
    if (!a.owner && !b.owner) return false;  // two static colliders never meet
    if (a.owner == b.owner) return false;    // colliders of one body never meet
    if (!a.detect || !b.detect) return false;
    if (a.trigger || b.trigger) return true;
    return a.dynamic || b.dynamic;  // kinematic and static solids pass through each other
}

ColliderProxy* ColliderOf(const btCollisionObject* o, int childIndex) {
    Entry* e = static_cast<Entry*>(o->getUserPointer());
    if (!e) return nullptr;
    if (e->kind == EntryKind::Collider) return static_cast<ColliderProxy*>(e);
    auto* bp = static_cast<BodyProxy*>(e);
    if (bp->solids.empty()) return nullptr;
    if (bp->solids.size() == 1) return bp->solids[0];
    if (childIndex >= 0 && static_cast<size_t>(childIndex) < bp->solids.size())
        return bp->solids[static_cast<size_t>(childIndex)];
    return bp->solids[0];
}

// =============================================================================================

WorldImpl::WorldImpl(PhysicsWorld& o)
    : owner(o), dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
    gCalculateCombinedFrictionCallback = &CombinedFriction;
    gCalculateCombinedRestitutionCallback = &CombinedRestitution;
    UseClosedFormCapsulePairs(dispatcher, config, capsulePairs);
    world.setGravity(btVector3(0, 0, 0));  // each body gets its own (useGravity)
    world.setForceUpdateAllAabbs(false);   // static scenery keeps its bounds until it moves
    // Overlaps are resolved by moving bodies apart, never by giving them speed: a character
    // whose motor sets its velocity would otherwise keep the push-out speed and drift away
    // from the ground it stands on.
    world.getSolverInfo().m_splitImpulse = true;
    world.getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    for (auto& row : matrix) row = ~0u;
    previous.reserve(64);
    current.reserve(64);
    points.reserve(256);
    events.reserve(128);
    contactScratch.reserve(32);
}

WorldImpl::~WorldImpl() {
    for (auto& jp : joints) {
        if (jp->constraint) world.removeConstraint(jp->constraint.get());
        jp->joint->_proxy = nullptr;
    }
    for (auto& bp : bodies) {
        if (bp->inWorld) world.removeRigidBody(bp->body.get());
        bp->rb->_proxy = nullptr;
    }
    for (auto& cp : colliders) {
        if (cp->objectInWorld) world.removeCollisionObject(cp->object.get());
        cp->collider->_proxy = nullptr;
    }
}

float WorldImpl::StepTime() const { return Time::fixedDeltaTime(); }

btTransform WorldImpl::ObjectPose(const Transform& t) const { return ToBt(t.position(), t.rotation()); }

void WorldImpl::LayerFilter(int layer, int& group, int& mask) const {
    group = static_cast<int>(1u << layer);
    mask = static_cast<int>(matrix[layer]);
}

// --- registration ----------------------------------------------------------------------------

void WorldImpl::AddCollider(Collider& c) {
    if (c._proxy) return;
    structureChanged = true;
    auto cp = std::make_unique<ColliderProxy>();
    cp->collider = &c;
    cp->transform = &c.transform();
    cp->gameObject = &c.gameObject();
    cp->impl = this;
    if (!c._serial) c._serial = g_nextSerial++;
    cp->serial = c._serial;
    cp->index = colliders.size();
    c._proxy = cp.get();
    colliders.push_back(std::move(cp));
    SwapColliders(activeColliders++, colliders.size() - 1);  // new colliders are active
}

void WorldImpl::RemoveCollider(Collider& c, bool destroyed) {
    structureChanged = true;
    if (ColliderProxy* cp = c._proxy) {
        if (cp->body) {
            // The body's shape is built from this collider's: out of the world until rebuilt.
            if (!cp->trigger) TakeOutOfWorld(*cp->body);
            auto& list = cp->trigger ? cp->body->followers : cp->body->solids;
            std::erase(list, cp);
            cp->body->dirty = true;
        }
        RemoveObject(*cp);
        size_t i = cp->index;
        if (i < activeColliders) SwapColliders(i, --activeColliders), i = activeColliders;
        SwapColliders(i, colliders.size() - 1);
        colliders.pop_back();
        c._proxy = nullptr;
    }
    if (destroyed) FlushPairsOf(c._serial, false);
}

void WorldImpl::AddBody(Rigidbody& rb) {
    if (rb._proxy) return;
    structureChanged = true;
    auto bp = std::make_unique<BodyProxy>();
    bp->rb = &rb;
    bp->transform = &rb.transform();
    bp->gameObject = &rb.gameObject();
    bp->impl = this;
    bp->index = bodies.size();
    rb._proxy = bp.get();
    bodies.push_back(std::move(bp));
    writeOrder.reserve(bodies.capacity());
    sleepers.reserve(bodies.capacity());
    attachAllDirty = true;  // colliders on and below the object now belong to it
}

void WorldImpl::TakeOutOfWorld(BodyProxy& bp) {
    DestroyJointsOf(bp);
    if (bp.inWorld) {
        WakeSleepersOn(*bp.body);
        world.removeRigidBody(bp.body.get());
        bp.inWorld = false;
    }
    bp.dirty = true;
    structureChanged = true;
}

void WorldImpl::RemoveBody(Rigidbody& rb) {
    BodyProxy* bp = rb._proxy;
    if (!bp) return;
    structureChanged = true;
    DestroyJointsOf(*bp);
    if (bp->inWorld) {
        WakeSleepersOn(*bp->body);
        world.removeRigidBody(bp->body.get());
    }
    for (auto* list : {&bp->solids, &bp->followers})
        for (ColliderProxy* cp : *list) {
            cp->body = nullptr;
            cp->attachDirty = true;
            cp->objectDirty = true;
            RemoveObject(*cp);
        }
    attachAllDirty = true;  // they may belong to a body further up now
    std::erase(sleepers, bp);
    size_t i = bp->index;
    if (i + 1 != bodies.size()) {
        bodies[i] = std::move(bodies.back());
        bodies[i]->index = i;
    }
    bodies.pop_back();
    rb._proxy = nullptr;
}

void WorldImpl::AddJoint(Joint& j) {
    if (j._proxy) return;
    structureChanged = true;
    auto jp = std::make_unique<JointProxy>();
    jp->joint = &j;
    jp->impl = this;
    jp->index = joints.size();
    j._proxy = jp.get();
    joints.push_back(std::move(jp));
    jointsPending = true;
}

void WorldImpl::RemoveJoint(Joint& j) {
    JointProxy* jp = j._proxy;
    if (!jp) return;
    structureChanged = true;
    DestroyConstraint(*jp);
    size_t i = jp->index;
    if (i + 1 != joints.size()) {
        joints[i] = std::move(joints.back());
        joints[i]->index = i;
    }
    joints.pop_back();
    j._proxy = nullptr;
}

void WorldImpl::FlushPairsOf(uint32_t serial, bool dispatch) {
    if (!serial) return;
    auto involves = [serial](const PairRecord& p) {
        return static_cast<uint32_t>(p.key >> 32) == serial || static_cast<uint32_t>(p.key) == serial;
    };
    // A local list: an exit handler may destroy more colliders, which flushes again.
    std::vector<PairRecord> gone;
    for (const PairRecord& p : previous)
        if (involves(p)) gone.push_back(p);
    if (gone.empty()) return;
    std::erase_if(previous, involves);
    if (dispatch)
        for (const PairRecord& p : gone) Dispatch(p, EventType::Exit);
}

// --- sync ------------------------------------------------------------------------------------

BodyProxy* WorldImpl::ResolveBody(const ColliderProxy& cp) const {
    // Compared by type rather than cast (Rigidbody is final): this walks every component up
    // the collider's chain.
    static const TypeInfo* const type = TypeOf<Rigidbody>();
    for (const Transform* t = cp.transform; t; t = t->parent())
        for (const auto& c : t->gameObject().components())
            if (c->type() == type)
                if (auto* rb = static_cast<Rigidbody*>(c.get()); rb->_proxy && rb->_proxy->impl == this)
                    return rb->_proxy;
    return nullptr;
}

// The collider's shape pose in its body object's frame, from local values only, so that it
// comes out bit for bit the same however the body itself moves.
static btTransform RelativePose(const ColliderProxy& cp) {
    const Transform* bodyT = cp.body->transform;
    Vector3 p = cp.local.center;
    Quaternion q = math::Identity();
    for (const Transform* t = cp.transform; t && t != bodyT; t = t->parent()) {
        p = t->localRotation() * (t->localScale() * p) + t->localPosition();
        q = t->localRotation() * q;
    }
    p = bodyT->lossyScale() * p;
    return ToBt(p, glm::normalize(q));
}

void WorldImpl::Attach(ColliderProxy& cp, BodyProxy* body) {
    if (cp.body) {
        auto& list = cp.trigger ? cp.body->followers : cp.body->solids;
        std::erase(list, &cp);
        cp.body->dirty = true;
    }
    RemoveObject(cp);
    cp.body = body;
    if (body) {
        (cp.trigger ? body->followers : body->solids).push_back(&cp);
        body->dirty = true;
        if (cp.built) cp.rel = RelativePose(cp);
    }
    cp.objectDirty = true;
}

void WorldImpl::BuildShape(ColliderProxy& cp) {
    cp.dims = ScaleShape(cp.local, cp.scale);
    const ScaledShape& d = cp.dims;
    constexpr float kTiny = 1e-4f;
    switch (d.kind) {
        case Collider::ShapeKind::Box: {
            Vector3 h = glm::max(d.halfExtents, Vector3(kTiny));
            auto box = std::make_unique<btBoxShape>(ToBt(h));
            // Bullet keeps the margin inside the box; a thin box needs a thinner margin.
            box->setMargin(std::min(0.04f, 0.5f * std::min({h.x, h.y, h.z})));
            cp.shape = std::move(box);
            break;
        }
        case Collider::ShapeKind::Wedge: {
            Vector3 h = glm::max(d.halfExtents, Vector3(kTiny));
            // Six corners: the bottom face, and the top edge at +x.
            const btVector3 points[6] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z},
                                         {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z}};
            auto hull = std::make_unique<btConvexHullShape>(&points[0].x(), 6, sizeof(btVector3));
            // The hull's margin lies outside its points; keep it thin so contacts sit where the
            // exact ray tests find the surface.
            hull->setMargin(0.005f);
            hull->setUserIndex(kWedgeShapeTag);  // tested against capsules in closed form
            cp.shape = std::move(hull);
            break;
        }
        case Collider::ShapeKind::Sphere:
            cp.shape = std::make_unique<btSphereShape>(std::max(d.radius, kTiny));
            break;
        case Collider::ShapeKind::Capsule: {
            float r = std::max(d.radius, kTiny), h = 2 * d.halfSegment;
            if (d.axis == 0) cp.shape = std::make_unique<btCapsuleShapeX>(r, h);
            else if (d.axis == 2) cp.shape = std::make_unique<btCapsuleShapeZ>(r, h);
            else cp.shape = std::make_unique<btCapsuleShape>(r, h);
            break;
        }
    }
    cp.built = true;
}

void WorldImpl::WakeSleepersNear(btVector3 mn, btVector3 mx) {
    // The sleepers are few where scenery is many: looking at each costs less than a search of
    // the broadphase, which would visit every piece of scenery overlapping the box.
    const btVector3 reach(kWakeReach, kWakeReach, kWakeReach);
    mn -= reach;
    mx += reach;
    for (BodyProxy* bp : sleepers) {
        btRigidBody& b = *bp->body;
        const btBroadphaseProxy* p = b.getBroadphaseHandle();
        if (!bp->inWorld || !p || b.getActivationState() != ISLAND_SLEEPING) continue;
        if (TestAabbAgainstAabb2(mn, mx, p->m_aabbMin, p->m_aabbMax)) b.activate(true);
    }
}

void WorldImpl::WakeSleepersOn(const btCollisionObject& o) {
    const btBroadphaseProxy* p = o.getBroadphaseHandle();
    if (!p || (o.getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) return;  // triggers hold nothing up
    WakeSleepersNear(p->m_aabbMin, p->m_aabbMax);
}

void WorldImpl::RemoveObject(ColliderProxy& cp) {
    if (cp.objectInWorld) {
        WakeSleepersOn(*cp.object);
        world.removeCollisionObject(cp.object.get());
        cp.objectInWorld = false;
    }
}

void WorldImpl::RebuildObject(ColliderProxy& cp) {
    cp.objectDirty = false;
    RemoveObject(cp);
    if (cp.solidOnBody()) {
        cp.object.reset();
        return;
    }
    if (!cp.object) cp.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *cp.object;
    o.setCollisionShape(cp.shape.get());
    o.setUserPointer(static_cast<Entry*>(&cp));
    int flags = cp.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (cp.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    o.setCollisionFlags(flags);
    o.setFriction(cp.friction);
    o.setRestitution(cp.bounciness);
    btTransform pose = cp.body ? ObjectPose(*cp.body->transform) * cp.rel
                               : ToBt(cp.transform->TransformPoint(cp.local.center), cp.transform->rotation());
    o.setWorldTransform(pose);
    o.setInterpolationWorldTransform(pose);
    cp.placed = PlaceShape(cp.dims, FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    int group, mask;
    LayerFilter(cp.layer, group, mask);
    world.addCollisionObject(&o, group, mask);
    cp.objectInWorld = true;
    // Static scenery sleeps, so Bullet never recomputes its bounds; a trigger riding on a body
    // stays awake so that it meets sleeping scenery.
    o.forceActivationState(cp.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
}

void WorldImpl::SwapColliders(size_t a, size_t b) {
    if (a == b) return;
    std::swap(colliders[a], colliders[b]);
    colliders[a]->index = a;
    colliders[b]->index = b;
}

void WorldImpl::Wake(ColliderProxy& cp) {
    if (!cp.resting) return;
    cp.resting = false;
    cp.quietSteps = 0;
    SwapColliders(cp.index, activeColliders++);
}

void WorldImpl::WakeMovedColliders() {
    if (colliders.empty()) return;
    colliders.front()->gameObject->scene().TakeMovedTransforms(Transform::kPhysicsWatch, movedScratch);
    for (ObjectId id : movedScratch) {
        // The id was a transform's; while it resolves it is that transform.
        auto* t = static_cast<Transform*>(detail::ResolveObject(id));
        if (!t) continue;
        for (const auto& c : t->gameObject().components())
            if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->_proxy && col->_proxy->impl == this)
                Wake(*col->_proxy);
    }
}

// Steps a static collider must keep still (no move, no pending work) before it rests.
constexpr uint32_t kRestSteps = 10;

void WorldImpl::RestQuietColliders() {
    for (size_t i = activeColliders; i-- > 0;) {
        ColliderProxy& cp = *colliders[i];
        if (cp.body || cp.attachDirty || cp.fieldsDirty || cp.objectDirty || !cp.hasStamp || cp.quietSteps < kRestSteps)
            continue;
        cp.resting = true;
        cp.moving = false;
        cp.transform->Watch(Transform::kPhysicsWatch);
        SwapColliders(i, --activeColliders);
    }
}

void WorldImpl::SyncCollider(ColliderProxy& cp, bool step) {
    // A resting collider has not moved: a move would have woken it at the start of the sync.
    bool moved = !cp.resting && (!cp.hasStamp || cp.transform->changeStamp() != cp.stamp);
    // A move counts whichever sync finds it (one before a query included): a collider moved
    // once a frame between steps keeps moving, and does not rest.
    if (moved) cp.quietSteps = 0;
    else if (step) ++cp.quietSteps;
    // The body a collider belongs to changes only when bodies come or go (attachDirty) or
    // when its chain of ancestors is re-parented.
    if (moved || cp.attachDirty) {
        const uint64_t hierarchy = cp.transform->hierarchyStamp();
        if (cp.attachDirty || hierarchy != cp.hierarchy) {
            cp.attachDirty = false;
            cp.hierarchy = hierarchy;
            if (BodyProxy* nb = ResolveBody(cp); nb != cp.body) Attach(cp, nb);
        }
    }
    if (step || cp.fieldsDirty || moved) {
        cp.fieldsDirty = false;
        const Collider& c = *cp.collider;
        Collider::Shape shape = c.LocalShape();
        Vector3 scale = moved || !cp.built ? cp.transform->lossyScale() : cp.scale;
        bool trigger = c.isTrigger;
        int layer = cp.gameObject->layer();
        bool shapeChanged = !cp.built || !(shape == cp.local) || scale != cp.scale;
        bool triggerChanged = trigger != cp.trigger;
        bool other = layer != cp.layer || c.friction != cp.friction || c.bounciness != cp.bounciness;
        if (shapeChanged || triggerChanged || other) {
            if (shapeChanged && shape.kind == Collider::ShapeKind::Capsule && (shape.direction < 0 || shape.direction > 2) &&
                shape.direction != cp.local.direction)
                Log::Warning("CapsuleCollider on '", cp.gameObject->path(), "': direction ", shape.direction,
                             " is not 0, 1 or 2; using ", std::clamp(shape.direction, 0, 2));
            if (triggerChanged && cp.body) {
                std::erase(cp.trigger ? cp.body->followers : cp.body->solids, &cp);
                (trigger ? cp.body->followers : cp.body->solids).push_back(&cp);
            }
            cp.local = shape;
            cp.scale = scale;
            cp.trigger = trigger;
            cp.layer = layer;
            cp.friction = c.friction;
            cp.bounciness = c.bounciness;
            if (shapeChanged) {
                // Whatever uses the old shape leaves the world before the shape goes.
                RemoveObject(cp);
                if (cp.body) TakeOutOfWorld(*cp.body);
                BuildShape(cp);
            }
            if (cp.body) {
                cp.rel = RelativePose(cp);
                cp.body->dirty = true;
            }
            cp.objectDirty = true;
        }
    }
    if (moved) {
        if (cp.body) {
            btTransform rel = RelativePose(cp);
            if (!SameTransform(rel, cp.rel)) {
                cp.rel = rel;
                // A trigger riding on the body (a weapon on an animated hand) is placed on its
                // own; a solid one changes the body's shape.
                if (cp.trigger) cp.relMoved = cp.body->followersMoved = true;
                else cp.body->relChanged = true;
            }
        } else if (cp.objectInWorld && !cp.objectDirty) {
            btTransform pose = ToBt(cp.transform->TransformPoint(cp.local.center), cp.transform->rotation());
            if (!SameTransform(pose, cp.object->getWorldTransform())) {
                WakeSleepersOn(*cp.object);  // where it was
                cp.moving = true;
                cp.object->setWorldTransform(pose);
                cp.object->setInterpolationWorldTransform(pose);
                world.updateSingleAabb(cp.object.get());
                WakeSleepersOn(*cp.object);  // where it is
                cp.placed = PlaceShape(cp.dims, FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
            }
        }
        cp.stamp = SettledStamp(*cp.transform);
        cp.hasStamp = true;
    }
    if (cp.objectDirty) RebuildObject(cp);  // a solid collider of a body drops its own object
}

void WorldImpl::ApplyBodyFields(BodyProxy& bp) {
    btRigidBody& b = *bp.body;
    btScalar m = bp.kinematic ? 0 : bp.mass;
    btVector3 inertia(0, 0, 0);
    if (!bp.kinematic && !bp.solids.empty()) {
        b.getCollisionShape()->calculateLocalInertia(m, inertia);
    } else if (!bp.kinematic && !bp.followers.empty() && bp.followers[0]->shape) {
        // A body with only trigger colliders (a rope segment that must not block anything)
        // still turns like the shape of its first trigger; without any inertia it could not.
        bp.followers[0]->shape->calculateLocalInertia(m, inertia);
    }
    b.setMassProps(m, inertia);
    b.updateInertiaTensor();
    if (bp.kinematic)  // a zero mass marks the body static; it must stay kinematic to be moved
        b.setCollisionFlags((b.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                            btCollisionObject::CF_KINEMATIC_OBJECT);
    b.setAngularFactor(bp.freeze ? 0 : 1);
    if (bp.freeze) b.setAngularVelocity(btVector3(0, 0, 0));
    b.setGravity(bp.gravity && !bp.kinematic ? ToBt(gravity) : btVector3(0, 0, 0));
    float dt = StepTime();
    b.setDamping(DampingFor(bp.drag, dt), DampingFor(bp.angularDrag, dt));
    bp.dampingDt = dt;
}

void WorldImpl::RebuildBody(BodyProxy& bp) {
    bp.dirty = false;
    bp.relChanged = false;
    DestroyJointsOf(bp);
    if (bp.inWorld) {
        world.removeRigidBody(bp.body.get());
        bp.inWorld = false;
    }
    btCollisionShape* shape = &bp.empty;
    bp.offset = btTransform::getIdentity();
    bp.compound.reset();
    if (bp.solids.size() == 1) {
        shape = bp.solids[0]->shape.get();
        bp.offset = bp.solids[0]->rel;
    } else if (bp.solids.size() > 1) {
        bp.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(bp.solids.size()));
        for (ColliderProxy* cp : bp.solids) bp.compound->addChildShape(cp->rel, cp->shape.get());
        shape = bp.compound.get();
    }
    if (!bp.body) {
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape);
        bp.body = std::make_unique<btRigidBody>(info);
        bp.body->setUserPointer(static_cast<Entry*>(&bp));
        bp.body->setSleepingThresholds(kSleepLinear, kSleepAngular);
    }
    btRigidBody& b = *bp.body;
    b.setCollisionShape(shape);
    int flags = b.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (bp.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.setCollisionFlags(flags);
    b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Bullet has one material per body: a body of several solid colliders takes the first's.
    b.setFriction(bp.solids.empty() ? 0.6f : bp.solids[0]->friction);
    b.setRestitution(bp.solids.empty() ? 0.0f : bp.solids[0]->bounciness);

    // Broadphase filter: the union of the solid colliders' layers (one proxy for the body).
    bp.group = 0;
    bp.mask = 0;
    if (bp.solids.empty()) {
        LayerFilter(bp.gameObject->layer(), bp.group, bp.mask);
    } else {
        for (ColliderProxy* cp : bp.solids) {
            int g, m;
            LayerFilter(cp->layer, g, m);
            bp.group |= g;
            bp.mask |= m;
        }
    }
    btTransform pose = ObjectPose(*bp.transform) * bp.offset;
    b.setWorldTransform(pose);
    b.setInterpolationWorldTransform(pose);
    if (bp.kinematic) {
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
    } else {
        b.setLinearVelocity(ToBt(bp.rb->velocity));
        b.setAngularVelocity(ToBt(bp.rb->angularVelocity));
    }
    bp.syncedVelocity = bp.rb->velocity;
    bp.syncedAngular = bp.rb->angularVelocity;
    ApplyBodyFields(bp);
    world.addRigidBody(&b, bp.group, bp.mask);
    bp.inWorld = true;
    if (bp.kinematic) {
        b.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        b.forceActivationState(ACTIVE_TAG);
        b.activate(true);
    }
    bp.wasActive = true;
    UpdateAttached(bp, ObjectPose(*bp.transform));
    // Triggers riding on the body filter against its kind: rebuild them with it.
    for (ColliderProxy* f : bp.followers) RebuildObject(*f);
    bp.stamp = SettledStamp(*bp.transform);
    bp.hasStamp = true;
    jointsPending = true;
}

void WorldImpl::UpdateAttached(BodyProxy& bp, const btTransform& objectPose) {
    for (ColliderProxy* cp : bp.solids) {
        btTransform pose = objectPose * cp->rel;
        cp->placed = PlaceShape(cp->dims, FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    }
    for (ColliderProxy* cp : bp.followers) PlaceFollower(*cp, objectPose);
}

void WorldImpl::PlaceFollower(ColliderProxy& cp, const btTransform& objectPose) {
    cp.relMoved = false;
    btTransform pose = objectPose * cp.rel;
    cp.placed = PlaceShape(cp.dims, FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    if (cp.object) {
        cp.object->setWorldTransform(pose);
        cp.object->setInterpolationWorldTransform(pose);
        if (cp.objectInWorld) world.updateSingleAabb(cp.object.get());
    }
}

void WorldImpl::PlaceBody(BodyProxy& bp, bool teleport) {
    btRigidBody& b = *bp.body;
    btTransform objectPose = ObjectPose(*bp.transform);
    btTransform pose = objectPose * bp.offset;
    b.setWorldTransform(pose);
    // A kinematic body keeps its last stepped pose as the interpolation pose: the step derives
    // its velocity from the move, and that velocity is what pushes dynamic bodies.
    if (!bp.kinematic || teleport) b.setInterpolationWorldTransform(pose);
    if (!bp.kinematic) b.activate(true);
    if (bp.inWorld) world.updateSingleAabb(&b);
    UpdateAttached(bp, objectPose);
    bp.stamp = SettledStamp(*bp.transform);
    bp.hasStamp = true;
}

void WorldImpl::SyncBody(BodyProxy& bp, bool step) {
    const Rigidbody& rb = *bp.rb;
    if (step || bp.dirty) {
        float mass = rb.mass;
        if (!(mass >= kMinMass) || !std::isfinite(mass)) {
            if (!bp.warnedMass)
                Log::Warning("Rigidbody on '", bp.gameObject->path(), "': mass ", mass, " is not a positive number; using ",
                             !(mass >= kMinMass) && std::isfinite(mass) && mass > 0 ? kMinMass : 1.0f);
            bp.warnedMass = true;
            mass = std::isfinite(mass) && mass > 0 ? kMinMass : 1.0f;
        } else {
            bp.warnedMass = false;
        }
        float drag = std::max(0.0f, rb.drag), angularDrag = std::max(0.0f, rb.angularDrag);
        if (rb.isKinematic != bp.kinematic || rb.detectCollisions != bp.detect) {
            bp.kinematic = rb.isKinematic;
            bp.detect = rb.detectCollisions;
            bp.dirty = true;
        }
        if (mass != bp.mass || rb.useGravity != bp.gravity || rb.freezeRotation != bp.freeze || drag != bp.drag ||
            angularDrag != bp.angularDrag || StepTime() != bp.dampingDt) {
            bp.mass = mass;
            bp.gravity = rb.useGravity;
            bp.freeze = rb.freezeRotation;
            bp.drag = drag;
            bp.angularDrag = angularDrag;
            if (!bp.dirty) ApplyBodyFields(bp);
        }
    }
    if (bp.dirty) {
        RebuildBody(bp);
    } else {
        SyncBodyPose(bp);
    }
    if (step) PushMotion(bp);
}

void WorldImpl::SyncBodyPose(BodyProxy& bp) {
    bool moved = bp.transform->changeStamp() != bp.stamp;
    if (bp.relChanged) {
        bp.relChanged = false;
        if (bp.solids.size() == 1) {
            bp.offset = bp.solids[0]->rel;
        } else if (bp.compound) {
            for (size_t i = 0; i < bp.solids.size(); ++i)
                bp.compound->updateChildTransform(static_cast<int>(i), bp.solids[i]->rel, false);
            bp.compound->recalculateLocalAabb();
        }
        moved = true;
    }
    if (moved) {
        PlaceBody(bp, false);
    } else if (bp.followersMoved) {
        // The body stays where the step left it; only the triggers that moved on it are placed
        // again. A move on the body keeps it awake, as a move of the body does.
        const btTransform objectPose = ObjectPose(*bp.transform);
        for (ColliderProxy* cp : bp.followers)
            if (cp->relMoved) PlaceFollower(*cp, objectPose);
        if (!bp.kinematic) bp.body->activate(true);
    }
    bp.followersMoved = false;
}

void WorldImpl::SyncForQuery() {
    // The clock is read every time so that it stays one step behind.
    bool moved = clock.ChangedSinceLastCall();
    if (!moved && !structureChanged) return;
    Sync(false);
    clock.ChangedSinceLastCall();  // the sync itself moved nothing; restart the count here
}

void WorldImpl::Sync(bool step) {
    structureChanged = false;
    WakeMovedColliders();
    if (attachAllDirty || filterAllDirty) {
        // Every collider has work: none rests.
        for (auto& cp : colliders) cp->resting = false, cp->quietSteps = 0;
        activeColliders = colliders.size();
    }
    if (attachAllDirty) {
        attachAllDirty = false;
        for (auto& cp : colliders) cp->attachDirty = true;
    }
    if (filterAllDirty) {
        filterAllDirty = false;
        for (auto& cp : colliders) cp->objectDirty = true;
        for (auto& bp : bodies) bp->dirty = true;
    }
    // Resting colliders have not moved (their watch would have woken them above), and their
    // fields and layers have not changed since they came to rest (a change wakes them: see
    // Collider::OnFieldChanged and PhysicsWorld::OnLayerChanged). A step reads the fields of
    // the active ones; the sync before a query only looks for moves.
    for (size_t i = 0; i < activeColliders; ++i) SyncCollider(*colliders[i], step);
    // The static colliders put in above join the broadphase's trees as one batch, before the
    // bodies come in and search them.
    broadphase.PlaceHeld();
    if (step) RestQuietColliders();
    for (size_t i = 0; i < bodies.size(); ++i) SyncBody(*bodies[i], step);
    if (jointsPending) SyncJoints();
}

// --- joints ----------------------------------------------------------------------------------

void WorldImpl::DestroyConstraint(JointProxy& jp) {
    if (jp.constraint) {
        world.removeConstraint(jp.constraint.get());
        jp.constraint.reset();
    }
    jp.a = jp.b = nullptr;
    jointsPending = true;
}

void WorldImpl::DestroyJointsOf(BodyProxy& bp) {
    for (auto& jp : joints)
        if (jp->constraint && (jp->a == &bp || jp->b == &bp)) DestroyConstraint(*jp);
}

void WorldImpl::SyncJoints() {
    jointsPending = false;
    for (auto& jp : joints)
        if (!jp->constraint && !jp->invalid && !BuildJoint(*jp)) jointsPending = true;
}

bool WorldImpl::BuildJoint(JointProxy& jp) {
    Joint& j = *jp.joint;
    Rigidbody* rbA = j.GetComponent<Rigidbody>();
    if (!rbA || !rbA->_proxy || rbA->_proxy->impl != this || !rbA->_proxy->inWorld) return false;
    BodyProxy* a = rbA->_proxy;
    BodyProxy* b = nullptr;
    if (j.connectedBody.assigned()) {
        Rigidbody* rbB = j.connectedBody.get();
        if (!rbB || !rbB->_proxy || rbB->_proxy->impl != this || !rbB->_proxy->inWorld) return false;
        b = rbB->_proxy;
        if (b == a) {
            Log::Error("Joint on '", j.gameObject().path(), "' is connected to its own body; it does nothing");
            jp.invalid = true;
            return true;
        }
    }
    const Transform& tA = *a->transform;
    if (j.autoConfigureConnectedAnchor && !j._anchorConfigured) {
        Vector3 worldAnchor = tA.TransformPoint(j.anchor);
        j.connectedAnchor = b ? b->transform->InverseTransformPoint(worldAnchor) : worldAnchor;
    }
    j._anchorConfigured = true;

    btRigidBody& bodyA = *a->body;
    btRigidBody& bodyB = b ? *b->body : btTypedConstraint::getFixedBody();
    btTransform poseA = bodyA.getWorldTransform();
    btTransform poseB = b ? bodyB.getWorldTransform() : btTransform::getIdentity();
    btVector3 pivotA = a->offset.inverse() * ToBt(tA.lossyScale() * j.anchor);
    btVector3 pivotB = b ? b->offset.inverse() * ToBt(b->transform->lossyScale() * j.connectedAnchor)
                         : ToBt(j.connectedAnchor);
    // Frames for the hinge and the fixed joint: B's frame is A's at build time, so both start
    // at their zero angle.
    auto frameB = [&](const btTransform& frameA) {
        btTransform f = poseB.inverse() * poseA * frameA;
        f.setOrigin(pivotB);
        return f;
    };
    std::unique_ptr<btTypedConstraint> c;
    switch (j.kind()) {
        case Joint::Kind::Point:
            c = std::make_unique<btPoint2PointConstraint>(bodyA, bodyB, pivotA, pivotB);
            break;
        case Joint::Kind::Hinge: {
            const auto& hinge = static_cast<const HingeJoint&>(j);
            Vector3 axisLocal = math::SafeNormalize(hinge.axis);
            if (axisLocal == Vector3(0)) axisLocal = Vector3(1, 0, 0);
            btVector3 axis = a->offset.getBasis().transpose() * ToBt(axisLocal);
            btVector3 x, y;
            btPlaneSpace1(axis, x, y);
            btMatrix3x3 basis(x.x(), y.x(), axis.x(), x.y(), y.y(), axis.y(), x.z(), y.z(), axis.z());
            btTransform fa(basis, pivotA);
            auto h = std::make_unique<btHingeConstraint>(bodyA, bodyB, fa, frameB(fa));
            if (hinge.useLimits) h->setLimit(hinge.minAngle * math::Deg2Rad, hinge.maxAngle * math::Deg2Rad);
            c = std::move(h);
            break;
        }
        case Joint::Kind::Fixed: {
            btTransform fa(btQuaternion::getIdentity(), pivotA);
            c = std::make_unique<btFixedConstraint>(bodyA, bodyB, fa, frameB(fa));
            break;
        }
    }
    world.addConstraint(c.get(), b && !j.enableCollision);
    jp.a = a;
    jp.b = b;
    jp.constraint = std::move(c);
    bodyA.activate(true);
    if (b) bodyB.activate(true);
    return true;
}

// --- step ------------------------------------------------------------------------------------

void WorldImpl::PushMotion(BodyProxy& bp) {
    Rigidbody& rb = *bp.rb;
    btRigidBody& b = *bp.body;
    if (bp.kinematic) {
        rb._pendingForce = rb._pendingVelocityChange = Vector3(0);
        rb._wakeRequested = rb._sleepRequested = false;
        bp.preStepVelocity = rb.velocity;
        return;
    }
    bool wake = rb._wakeRequested;
    if (rb.velocity != bp.syncedVelocity) {
        b.setLinearVelocity(ToBt(rb.velocity));
        wake = true;
    }
    if (rb.angularVelocity != bp.syncedAngular) {
        b.setAngularVelocity(bp.freeze ? btVector3(0, 0, 0) : ToBt(rb.angularVelocity));
        wake = true;
    }
    if (rb._pendingVelocityChange != Vector3(0)) {
        b.setLinearVelocity(b.getLinearVelocity() + ToBt(rb._pendingVelocityChange));
        wake = true;
    }
    if (rb._pendingForce != Vector3(0)) {
        b.applyCentralForce(ToBt(rb._pendingForce));
        wake = true;
    }
    if (wake) {
        b.activate(true);
    } else if (rb._sleepRequested && b.getActivationState() != ISLAND_SLEEPING) {
        b.setActivationState(ISLAND_SLEEPING);
        sleepers.push_back(&bp);
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.setAngularVelocity(btVector3(0, 0, 0));
    }
    rb._pendingForce = rb._pendingVelocityChange = Vector3(0);
    rb._wakeRequested = rb._sleepRequested = false;
    bp.syncedVelocity = rb.velocity;
    bp.syncedAngular = rb.angularVelocity;
    bp.preStepVelocity = FromBt(b.getLinearVelocity());
}

void WorldImpl::WriteBack(BodyProxy& bp) {
    Rigidbody& rb = *bp.rb;
    btRigidBody& b = *bp.body;
    if (bp.kinematic) {
        rb.velocity = bp.syncedVelocity = FromBt(b.getLinearVelocity());
        rb.angularVelocity = bp.syncedAngular = FromBt(b.getAngularVelocity());
        return;
    }
    bool active = b.isActive();
    // A resting body is left alone unless a body it is nested under moved it in this
    // write-back: then it goes back to its own simulated pose.
    if (!active && !bp.wasActive && bp.transform->changeStamp() == bp.stamp) return;
    bp.wasActive = active;
    btTransform objectPose = b.getWorldTransform() * bp.offset.inverse();
    bp.transform->SetPositionAndRotation(FromBt(objectPose.getOrigin()), FromBt(objectPose.getRotation()));
    rb.velocity = bp.syncedVelocity = FromBt(b.getLinearVelocity());
    rb.angularVelocity = bp.syncedAngular = FromBt(b.getAngularVelocity());
    UpdateAttached(bp, ObjectPose(*bp.transform));
    bp.stamp = SettledStamp(*bp.transform);
    for (ColliderProxy* cp : bp.solids) cp->stamp = SettledStamp(*cp->transform);
    for (ColliderProxy* cp : bp.followers) cp->stamp = SettledStamp(*cp->transform);
}

void WorldImpl::Step() {
    float dt = StepTime();
    if (bodies.size() > reservedBodies) ReserveFor(bodies.size());
    Sync(true);
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyProxy& bp = *bodies[i];
        const bool drawn = bp.inWorld && !bp.kinematic;
        const Vector3 p = bp.transform->position();
        // Drawn from where the last step left it, so that what components did to the pose
        // since (a character turning, held on its path) is drawn smoothly too; a body put
        // elsewhere starts from its new place.
        if (drawn && bp.drawValid && glm::distance(p, bp.drawToPosition) < kDrawnTeleport) {
            bp.drawFromPosition = bp.drawToPosition;
            bp.drawFromRotation = bp.drawToRotation;
        } else {
            bp.drawFromPosition = p;
            bp.drawFromRotation = bp.transform->rotation();
        }
        bp.drawValid = drawn;
    }
    KeepSleepersStaged();
    ForgetTriggerPoints();
    world.stepSimulation(dt, 0, dt);
    // Parents first: writing a parent's pose moves the objects below it, and each nested body
    // then puts its own object back where its simulation left it.
    SortWriteOrder();
    for (BodyProxy* bp : writeOrder) WriteBack(*bp);
    // The drawn poses are taken once every body is back in place; the bodies asleep now are
    // noted for scenery that goes away or moves before the next step.
    sleepers.clear();
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyProxy& bp = *bodies[i];
        if (bp.inWorld && !bp.kinematic && bp.body->getActivationState() == ISLAND_SLEEPING) sleepers.push_back(&bp);
        if (!bp.drawValid) continue;
        bp.drawToPosition = bp.transform->position();
        bp.drawToRotation = bp.transform->rotation();
        bp.drawStamp = SettledStamp(*bp.transform);
    }
    // Everything moved so far is in the world: the sync above took the scene's changes and the
    // write-back recorded its own. Queries from event handlers start counting from here.
    clock.ChangedSinceLastCall();
    GatherPairs();
    DiffAndDispatch();
}

void WorldImpl::SortWriteOrder() {
    writeOrder.clear();
    for (auto& bp : bodies) {
        int depth = 0;
        for (const Transform* t = bp->transform->parent(); t; t = t->parent()) ++depth;
        bp->depth = depth;
        writeOrder.push_back(bp.get());
    }
    auto before = [](const BodyProxy* a, const BodyProxy* b) {
        return a->depth != b->depth ? a->depth < b->depth : a->index < b->index;
    };
    if (!std::is_sorted(writeOrder.begin(), writeOrder.end(), before))
        std::sort(writeOrder.begin(), writeOrder.end(), before);
}

void WorldImpl::KeepSleepersStaged() {
    // Bullet's broadphase moves a proxy whose bounds were not set for two steps from its tree of
    // moving objects into its tree of resting ones, and back once it moves again, allocating a
    // tree node at each move. A sleeping body is not updated, so every nap and wake-up would
    // churn nodes. Setting its unchanged bounds keeps it among the moving ones at no tree cost.
    auto touch = [&](btCollisionObject& o) {
        if (btBroadphaseProxy* p = o.getBroadphaseHandle())
            broadphase.setAabb(p, p->m_aabbMin, p->m_aabbMax, &dispatcher);
    };
    for (const auto& bp : bodies) {
        if (!bp->inWorld || bp->kinematic || bp->body->isActive()) continue;
        touch(*bp->body);
        for (ColliderProxy* f : bp->followers)
            if (f->object && f->objectInWorld) touch(*f->object);
    }
    // A static collider that moves may move in one step and not the next (a spinning pickup
    // whose turn is synced once a frame, in a frame of two steps): kept among the moving ones
    // too, until it has kept still long enough to rest. New scenery that has not moved stays
    // in the resting tree it was filed into: a load's still colliders never meet each other
    // in the moving tree (a pile of them would be paired with itself every step).
    for (size_t i = 0; i < activeColliders; ++i) {
        ColliderProxy& cp = *colliders[i];
        if (cp.moving && !cp.body && cp.object && cp.objectInWorld) touch(*cp.object);
    }
}

void WorldImpl::ForgetTriggerPoints() {
    // Bullet keeps a contact point while its recomputed depth stays negative. A point made as an
    // object passed deep through a trigger (its normal flipped past the middle) keeps a negative
    // depth however far the object then moves, so the pair would touch forever. Triggers push
    // nothing and need no history: the points of a pair the step will test again are dropped,
    // and the step finds what overlaps now. A pair of two sleeping objects is not tested; it
    // keeps its points, and so its overlap.
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        if (!((a->getCollisionFlags() | b->getCollisionFlags()) & btCollisionObject::CF_NO_CONTACT_RESPONSE)) continue;
        if (a->isActive() || b->isActive()) m->clearManifold();
    }
}

void WorldImpl::ReserveFor(size_t count) {
    // Grown ahead in steps of half again, so that adding bodies one by one stays cheap.
    reservedBodies = std::max<size_t>(count + count / 2, 16);
    solver.Reserve(static_cast<int>(reservedBodies));
    const size_t pairs = reservedBodies * 4;
    points.reserve(pairs * 2);
    previous.reserve(pairs);
    current.reserve(pairs);
    events.reserve(pairs * 2);
}

void WorldImpl::GatherPairs() {
    points.clear();
    current.clear();
    uint32_t order = 0;
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int count = m->getNumContacts();
        for (int k = 0; k < count; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            ColliderProxy* c0 = ColliderOf(m->getBody0(), pt.m_index0);
            ColliderProxy* c1 = ColliderOf(m->getBody1(), pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            bool trigger = c0->trigger || c1->trigger;
            if (!(pt.getDistance() < (trigger ? 0.0f : kContactOffset))) continue;
            PointRecord r;
            r.order = order++;
            r.trigger = trigger;
            r.distance = pt.getDistance();
            r.impulse = pt.getAppliedImpulse();
            Vector3 on0 = FromBt(pt.getPositionWorldOnA()), on1 = FromBt(pt.getPositionWorldOnB());
            Vector3 normalTo0 = FromBt(pt.m_normalWorldOnB);  // from body 1 toward body 0
            if (c0->serial < c1->serial) {
                r.a = c0, r.b = c1, r.onA = on0, r.onB = on1, r.normalToA = normalTo0;
            } else {
                r.a = c1, r.b = c0, r.onA = on1, r.onB = on0, r.normalToA = -normalTo0;
            }
            r.key = (static_cast<uint64_t>(r.a->serial) << 32) | r.b->serial;
            points.push_back(r);
        }
    }
    std::sort(points.begin(), points.end(), [](const PointRecord& x, const PointRecord& y) {
        return x.key != y.key ? x.key < y.key : x.order < y.order;
    });
    for (uint32_t i = 0; i < points.size();) {
        const PointRecord& r = points[i];
        uint32_t j = i;
        while (j < points.size() && points[j].key == r.key) ++j;
        PairRecord p;
        p.key = r.key;
        p.trigger = r.trigger;
        p.a = Ref<Collider>(r.a->collider);
        p.b = Ref<Collider>(r.b->collider);
        if (BodyProxy* ba = r.a->body) {
            p.bodyA = Ref<Rigidbody>(ba->rb);
            p.velocityA = ba->preStepVelocity;
            if (ba->gameObject != r.a->gameObject) p.bodyObjectA = ba->gameObject->id();
        }
        if (BodyProxy* bb = r.b->body) {
            p.bodyB = Ref<Rigidbody>(bb->rb);
            p.velocityB = bb->preStepVelocity;
            if (bb->gameObject != r.b->gameObject) p.bodyObjectB = bb->gameObject->id();
        }
        p.firstPoint = i;
        p.pointCount = j - i;
        current.push_back(p);
        i = j;
    }
}

void WorldImpl::DiffAndDispatch() {
    events.clear();
    size_t i = 0, j = 0;
    while (i < previous.size() || j < current.size()) {
        if (j == current.size() || (i < previous.size() && previous[i].key < current[j].key)) {
            events.push_back({EventType::Exit, true, static_cast<uint32_t>(i++)});
        } else if (i == previous.size() || current[j].key < previous[i].key) {
            events.push_back({EventType::Enter, false, static_cast<uint32_t>(j++)});
        } else {
            if (previous[i].trigger == current[j].trigger) {
                events.push_back({EventType::Stay, false, static_cast<uint32_t>(j)});
            } else {
                events.push_back({EventType::Exit, true, static_cast<uint32_t>(i)});
                events.push_back({EventType::Enter, false, static_cast<uint32_t>(j)});
            }
            ++i, ++j;
        }
    }
    for (const EventRecord& e : events) {
        const auto& list = e.fromPrevious ? previous : current;
        if (e.pair >= list.size()) continue;
        PairRecord p = list[e.pair];  // a copy: handlers run while the lists are in use
        Dispatch(p, e.type);
    }
    std::swap(previous, current);
    current.clear();
}

namespace {

void CallTrigger(GameObject& g, Collider& other, EventType type) {
    // Index loop: a handler may add components.
    for (size_t i = 0; i < g.components().size(); ++i) {
        Component* c = g.components()[i].get();
        if (!(c->hooks() & kHookTrigger) || !c->isActiveAndEnabled()) continue;
        switch (type) {
            case EventType::Enter: c->OnTriggerEnter(other); break;
            case EventType::Stay: c->OnTriggerStay(other); break;
            case EventType::Exit: c->OnTriggerExit(other); break;
        }
    }
}

void CallCollision(GameObject& g, const Collision& col, EventType type) {
    for (size_t i = 0; i < g.components().size(); ++i) {
        Component* c = g.components()[i].get();
        if (!(c->hooks() & kHookCollision) || !c->isActiveAndEnabled()) continue;
        switch (type) {
            case EventType::Enter: c->OnCollisionEnter(col); break;
            case EventType::Stay: c->OnCollisionStay(col); break;
            case EventType::Exit: c->OnCollisionExit(col); break;
        }
    }
}

GameObject* BodyObject(ObjectId id, const GameObject& self) {
    if (!id.valid()) return nullptr;
    auto* g = dynamic_cast<GameObject*>(detail::ResolveObject(id));
    return g == &self ? nullptr : g;
}

}  // namespace

void WorldImpl::DispatchTrigger(Collider& self, ObjectId bodyObject, Collider& other, EventType type) {
    CallTrigger(self.gameObject(), other, type);
    if (GameObject* g = BodyObject(bodyObject, self.gameObject())) CallTrigger(*g, other, type);
}

void WorldImpl::DispatchCollision(Collider& self, ObjectId bodyObject, const Collision& c, EventType type) {
    CallCollision(self.gameObject(), c, type);
    if (GameObject* g = BodyObject(bodyObject, self.gameObject())) CallCollision(*g, c, type);
}

void WorldImpl::Dispatch(const PairRecord& p, EventType type) {
    Collider* a = p.a.get();
    Collider* b = p.b.get();
    if (!a || !b) return;
    if (p.trigger) {
        DispatchTrigger(*a, p.bodyObjectA, *b, type);
        if ((b = p.b.get()) && (a = p.a.get())) DispatchTrigger(*b, p.bodyObjectB, *a, type);
        return;
    }
    for (int side = 0; side < 2; ++side) {
        Collider* self = side == 0 ? p.a.get() : p.b.get();
        Collider* other = side == 0 ? p.b.get() : p.a.get();
        if (!self || !other) return;
        float sign = side == 0 ? 1.0f : -1.0f;
        Collision c;
        c.collider = other;
        c.rigidbody = side == 0 ? p.bodyB.get() : p.bodyA.get();
        c.gameObject = c.rigidbody ? &c.rigidbody->gameObject() : &other->gameObject();
        c.transform = &c.gameObject->transform();
        c.relativeVelocity = side == 0 ? p.velocityB - p.velocityA : p.velocityA - p.velocityB;
        contactScratch.clear();
        if (type != EventType::Exit) {
            for (uint32_t k = 0; k < p.pointCount; ++k) {
                const PointRecord& r = points[p.firstPoint + k];
                ContactPoint cp;
                cp.point = (r.onA + r.onB) * 0.5f;
                cp.normal = r.normalToA * sign;
                cp.separation = r.distance;
                cp.thisCollider = self;
                cp.otherCollider = other;
                contactScratch.push_back(cp);
                c.impulse += cp.normal * r.impulse;
            }
        }
        c.contacts = std::span<const ContactPoint>(contactScratch.data(), contactScratch.size());
        DispatchCollision(*self, side == 0 ? p.bodyObjectA : p.bodyObjectB, c, type);
    }
}

}  // namespace engine::physics_detail
