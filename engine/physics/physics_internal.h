#pragma once
// Private to engine/physics (and its tests and benchmark): the Bullet side of PhysicsWorld.
//
// Every registered collider has a ColliderProxy and every registered Rigidbody a BodyProxy.
// Bullet objects:
//  - a static collider owns a btCollisionObject (static, asleep, so its bounds are never
//    recomputed unless it moves);
//  - a trigger collider attached to a body owns a btCollisionObject that follows the body
//    (kinematic, no contact response);
//  - the solid colliders of a body form the body's shape: one shape placed by the body
//    frame's offset, or a compound of several.
// A btCollisionObject's user pointer is the Entry (collider or body proxy) it stands for.
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"

namespace engine::physics_detail {

struct BodyProxy;
struct WorldImpl;

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }

// The dimensions of a shape after the object's scale.
struct ScaledShape {
    Collider::ShapeKind kind = Collider::ShapeKind::Box;
    Vector3 halfExtents{0.5f};  // box, wedge
    float radius = 0.5f;        // sphere, capsule
    float halfSegment = 0;      // capsule: half the distance between the cap centres
    int axis = 1;               // capsule
    friend bool operator==(const ScaledShape&, const ScaledShape&) = default;
};

// A shape placed in the world: what the queries test against.
struct WorldShape {
    ScaledShape dims;
    Vector3 center{0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 axisDir{0, 1, 0};  // capsule axis in world space
    Bounds bounds() const;
};

ScaledShape ScaleShape(const Collider::Shape& s, const Vector3& lossyScale);
// The outward unit normal of a wedge's slope, in its local frame, for half extents `h`.
Vector3 WedgeSlopeNormal(const Vector3& h);
WorldShape PlaceShape(const ScaledShape& dims, const Vector3& center, const Quaternion& rotation);
// World shape straight from the collider's transform and fields.
WorldShape ComputeWorldShape(const Collider& c);

// Exact tests. RayShape: the ray (unit direction) against the shape; false when the origin
// lies inside the shape or the hit is beyond maxDistance.
bool RayShape(const WorldShape& s, const Vector3& origin, const Vector3& dir, float maxDistance, float& t,
              Vector3& normal);
bool SphereOverlapsShape(const WorldShape& s, const Vector3& center, float radius);

// A box or a wedge against a capsule as Bullet's shapes are: the core box (half extents less the
// margin) grown by the margin, or the wedge's prism grown by the hull's margin; the capsule's
// segment grown by its radius. `distance` is the distance between the cores less the margins
// and the radius (negative: they overlap); the normal points from the box or wedge toward the
// capsule, and the points lie on each shape's surface along it. Where the closest points are
// many (the segment parallel to a face) the one nearest the segment's start (the capsule's
// centre less its axis: the bottom of an upright capsule) is taken. Where the segment runs into
// the core, the shapes are pushed apart through the core's face that needs the shortest push to
// clear the segment's part inside.
struct CapsuleContact {
    float distance;
    btVector3 normalToCapsule, onShape, onCapsule;
};
CapsuleContact BoxCapsuleClosest(const btBoxShape& box, const btTransform& boxPose, const btCapsuleShape& capsule,
                                 const btTransform& capsulePose);
// `wedge` is a shape IsWedge accepts.
CapsuleContact WedgeCapsuleClosest(const btConvexHullShape& wedge, const btTransform& wedgePose,
                                   const btCapsuleShape& capsule, const btTransform& capsulePose);
// The user index of the hull the world builds for a wedge: its six corners are the bottom face
// and the top edge at +x, the last one (h.x, h.y, h.z).
constexpr int kWedgeShapeTag = 0x57656467;
bool IsWedge(const btCollisionShape& shape);

// Makes the algorithm for a pair of a capsule and a box or a wedge: the closed-form contact
// above, written as Bullet's convex test writes its own; other hulls get `bullet`'s algorithm,
// and so do solid pairs with `closedFormSolids` off (pairs where either object is a trigger, no
// contact response, keep the closed form). A trigger's flags are set before its object enters
// the world, so the choice made when the pair appears holds for its life.
struct CapsulePairFunc final : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithmCreateFunc* bullet = nullptr;
    bool closedFormSolids = true;
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override;
};
// Registers `funcs` with the dispatcher for box-capsule, capsule-box, hull-capsule and
// capsule-hull pairs, keeping the configuration's algorithm for the pairs they do not take.
// `funcs` must outlive every pair of the dispatcher.
void UseClosedFormCapsulePairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                               CapsulePairFunc (&funcs)[4]);

enum class EntryKind : int { Collider = 1, Body = 2 };
struct Entry {
    EntryKind kind;
};

struct ColliderProxy : Entry {
    ColliderProxy() : Entry{EntryKind::Collider} {}
    Collider* collider = nullptr;
    Transform* transform = nullptr;
    GameObject* gameObject = nullptr;
    uint32_t serial = 0;
    size_t index = 0;  // in WorldImpl::colliders

    BodyProxy* body = nullptr;
    WorldImpl* impl = nullptr;
    bool attachDirty = true;  // resolve `body` again at the next sync
    uint64_t hierarchy = 0;   // the transform's hierarchyStamp when `body` was resolved
    bool fieldsDirty = true;  // read the fields at the next sync even outside a step
    bool objectDirty = true;  // (re)build or drop `object` at the next sync

    // Values the Bullet side was built from.
    Collider::Shape local;
    bool trigger = false;
    float friction = 0.6f, bounciness = 0;
    Vector3 scale{1};
    int layer = 0;
    ScaledShape dims;
    bool built = false;  // shape made from `local` and `scale`

    uint64_t stamp = 0;
    bool hasStamp = false;
    // Resting: a static collider that kept still for a while. Its transform is watched, it
    // sits behind WorldImpl::activeColliders, and every sync skips it until a move, a changed
    // field or a changed layer wakes it.
    bool resting = false;
    uint32_t quietSteps = 0;
    // A static collider that moved in the world since it was placed or last rested: kept among
    // the broadphase's moving proxies until it rests (one that never moved stays where the
    // broadphase filed it).
    bool moving = false;
    WorldShape placed;  // where the shape is now, for queries
    // Attached colliders: the shape's pose in the body object's frame (position, rotation;
    // the body object's scale applied).
    btTransform rel = btTransform::getIdentity();
    bool relMoved = false;  // a trigger riding on a body that moved on it since it was placed

    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // static collider or trigger on a body
    bool objectInWorld = false;

    bool solidOnBody() const { return body && !trigger; }
};

struct BodyProxy : Entry {
    BodyProxy() : Entry{EntryKind::Body} {}
    Rigidbody* rb = nullptr;
    Transform* transform = nullptr;
    GameObject* gameObject = nullptr;
    WorldImpl* impl = nullptr;
    size_t index = 0;

    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
    std::vector<ColliderProxy*> solids;     // child order of the compound
    std::vector<ColliderProxy*> followers;  // trigger colliders riding on the body
    btTransform offset = btTransform::getIdentity();  // body frame in the object's frame

    bool dirty = true;        // rebuild shape, mass and filter at the next sync
    bool relChanged = false;      // a solid collider moved relative to the body
    bool followersMoved = false;  // only riding triggers moved relative to it (`relMoved`)
    bool inWorld = false;

    // Applied designer values.
    float mass = 1;
    bool kinematic = false, detect = true, gravity = true, freeze = false;
    float drag = -1, angularDrag = -1, dampingDt = -1;
    Vector3 syncedVelocity{0}, syncedAngular{0};
    Vector3 preStepVelocity{0};
    uint64_t stamp = 0;
    bool hasStamp = false;
    bool wasActive = true;
    int group = 0, mask = 0;
    bool warnedMass = false;
    int depth = 0;  // levels of the body's object below the scene root, for the write-back order

    // The object's pose before and after its last step, for drawing between steps; valid
    // while the transform still holds the pose of that step (drawStamp).
    Vector3 drawFromPosition{0}, drawToPosition{0};
    Quaternion drawFromRotation{1, 0, 0, 0}, drawToRotation{1, 0, 0, 0};
    uint64_t drawStamp = 0;
    bool drawValid = false;
};

struct JointProxy {
    Joint* joint = nullptr;
    WorldImpl* impl = nullptr;
    size_t index = 0;
    bool invalid = false;  // connected to its own body: never built
    BodyProxy* a = nullptr;
    BodyProxy* b = nullptr;  // null: the world
    std::unique_ptr<btTypedConstraint> constraint;
};

// One touching pair of colliders after a step; `a` has the smaller serial.
struct PairRecord {
    uint64_t key = 0;
    bool trigger = false;
    Ref<Collider> a, b;
    Ref<Rigidbody> bodyA, bodyB;
    ObjectId bodyObjectA, bodyObjectB;  // the bodies' objects, when different from the colliders'
    Vector3 velocityA{0}, velocityB{0};
    uint32_t firstPoint = 0, pointCount = 0;
};

struct PointRecord {
    uint64_t key;
    uint32_t order;
    bool trigger;
    ColliderProxy* a;
    ColliderProxy* b;
    Vector3 onA, onB, normalToA;
    float distance, impulse;
};

enum class EventType { Enter, Stay, Exit };
struct EventRecord {
    EventType type;
    bool fromPrevious;  // the pair is in `previous` (exits) or `current`
    uint32_t pair;
};

// Tells whether any transform in the process changed since the last call, from the
// process-wide counter every transform change draws its stamp from.
class TransformClock {
public:
    // True when some transform changed since the previous call (always true the first time).
    bool ChangedSinceLastCall() {
        uint64_t now = Transform::globalChangeStamp();
        bool changed = !_started || now != _last;
        _started = true;
        _last = now;
        return changed;
    }

private:
    uint64_t _last = 0;
    bool _started = false;
};

class OverlapFilter final : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// Bullet's two-tree broadphase, with static objects put in as a batch.
//
// Bullet inserts each new object into the moving objects' tree and at once searches both trees
// for what its bounds overlap. A pile of objects with identical bounds defeats both: the tree
// insert always takes the same branch (the pile becomes a chain as deep as it is tall) and
// each search visits every object already in the pile, so N stacked triggers cost about N²/2
// steps of each. Here a static object is held back instead: its leaf waits outside the trees
// until PlaceHeld, which builds the held leaves into a balanced tree by a median split, finds
// their pairs by searching that tree once for every non-static object, and files them among
// the resting objects (merged with a rebuild when the batch is large, one by one otherwise).
// The pairs are the ones Bullet's own insert finds: the same bounds against the same leaf
// volumes, through the same pair filter; only static-static pairs are never looked for, which
// the world's filter refuses anyway.
//
// Bullet also re-sorts the resting tree for a while after objects settle into it, a few
// reinserts a step; on identical bounds each reinsert lengthens the chain again. The resting
// tree here is rebuilt whole when large batches arrive and is left alone otherwise. And pairs
// whose volumes parted are swept out every step, not only after something moved.
class BatchingBroadphase final : public btDbvtBroadphase {
public:
    ~BatchingBroadphase() override;
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                 const btVector3& aabbMin, const btVector3& aabbMax) override;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;

    // Files the held static objects into the resting tree and finds their pairs. Called at the
    // end of the world's sync; anything that reads or changes the trees calls it first.
    void PlaceHeld();

    // The moving tree laid out flat for queries: each node is followed by its second child's
    // subtree and then its first child's, the order in which Bullet's own walks (a stack that
    // pushes the first child, then the second) visit them, so a walk of the copy meets the
    // leaves in the same order; a leaf carries its object's entry. The tree's nodes lie
    // scattered in memory and a query over a crowd of moving objects missed the cache at nearly
    // every node; the copy is contiguous and is rebuilt only when the tree changed.
    struct FlatNode {
        float mn[3];
        uint32_t next;  // the index just past this node's subtree
        float mx[3];
        uint32_t entry;  // a leaf's first record in FlatRecords(), or kInnerNode
    };
    // What a query tests at a leaf, one record per collider (a body's solids in their order;
    // an object with none has one record without a collider): the collider's layer bit and
    // trigger flag as they were when the copy was made (a change of either makes the copies
    // again), so that leaves are sorted out without reaching into their objects.
    struct FlatRecord {
        Entry* entry;        // the leaf's object
        ColliderProxy* cp;   // null: nothing to test
        uint32_t layerBit;   // 1 << the collider's object's layer
        uint8_t trigger;     // the collider's isTrigger
        uint8_t last;        // the leaf's last record
    };
    static constexpr uint32_t kInnerNode = 0xffffffffu;
    // `solidOnly`: the copy without the leaves of trigger colliders (and without inner nodes
    // left with nothing under them, or with one child only), for queries that ignore
    // triggers. The remaining leaves keep their order, and a leaf's volume lies inside its
    // ancestors', so a walk of it meets the same solid leaves as a walk of the whole tree.
    const std::vector<FlatNode>& FlatMovingTree(bool solidOnly = false);
    const std::vector<FlatRecord>& FlatRecords() const { return _flatRecords; }
    // A collider's designer fields (isTrigger among them) or an object's layer changed: the
    // copies are made again.
    void QueryFlagsChanged() { ++_movingVersion; }
    // Walks the moving tree's leaves as Bullet's walks would: a node whose volume
    // `enters(min, max)` accepts leads into its subtree, else past it; `visit` gets each
    // accepted leaf's first record (the leaf's records follow it up to the one marked last).
    template <class Enters, class Visit>
    void WalkMovingTree(bool solidOnly, const Enters& enters, Visit&& visit) {
        const std::vector<FlatNode>& nodes = FlatMovingTree(solidOnly);
        const auto count = static_cast<uint32_t>(nodes.size());
        for (uint32_t i = 0; i < count;) {
            const FlatNode& f = nodes[i];
            if (!enters(btVector3(f.mn[0], f.mn[1], f.mn[2]), btVector3(f.mx[0], f.mx[1], f.mx[2]))) {
                i = f.next;
                continue;
            }
            if (f.entry != kInnerNode) visit(&_flatRecords[f.entry]);
            ++i;
        }
    }

private:
    btDbvtNode* TakeNode();
    btDbvtNode* Build(btDbvtNode** first, btDbvtNode** last);
    void FreeInternal(btDbvtNode* root, bool keep);
    void Restage(btDbvtProxy* proxy, int stage);
    void Flatten();
    static void IndexSubtrees(std::vector<FlatNode>& nodes);

    std::vector<btDbvtProxy*> _held;
    std::vector<btDbvtNode*> _leaves, _spare;
    btAlignedObjectArray<const btDbvtNode*> _stack;
    // Leaves filed one by one since the resting tree was last built whole.
    uint64_t _filedSinceBuild = 0;
    // Counts the changes of the moving tree; the flat copy was made at `_flatVersion`.
    uint64_t _movingVersion = 1, _flatVersion = 0, _solidVersion = 0;
    std::vector<FlatNode> _flat, _solid;
    std::vector<FlatRecord> _flatRecords;  // shared by both copies
    std::vector<uint32_t> _solidLeaves;  // per node of `_flat`: solid leaves in its subtree
};

// Bullet's solver with its per-step pools sized ahead for the bodies in the world, so that the
// first frames of a crowded level and every new peak of contacts do not allocate.
class PresizedSolver : public btSequentialImpulseConstraintSolver {
public:
    // Room for `bodies` moving bodies with about four contact points each.
    void Reserve(int bodies) {
        const int contacts = bodies * 4;
        m_tmpSolverBodyPool.reserve(bodies + 1);
        m_tmpSolverContactConstraintPool.reserve(contacts);
        m_tmpSolverContactFrictionConstraintPool.reserve(contacts * 2);
        m_tmpSolverContactRollingFrictionConstraintPool.reserve(contacts);
        m_orderTmpConstraintPool.reserve(contacts);
        m_orderFrictionConstraintPool.reserve(contacts * 2);
    }
};

struct WorldImpl {
    explicit WorldImpl(PhysicsWorld& owner);
    ~WorldImpl();

    PhysicsWorld& owner;
    OverlapFilter filter;  // before the Bullet members: the pair cache points at it
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    CapsulePairFunc capsulePairs[4];  // before the world: its pairs are made by these
    BatchingBroadphase broadphase;
    PresizedSolver solver;
    btDiscreteDynamicsWorld world;
    size_t reservedBodies = 0;  // the body count the solver and pair buffers are sized for

    Vector3 gravity{0, -9.81f, 0};
    uint32_t matrix[32];  // bit b of row a: layers a and b collide

    // Colliders [0, activeColliders) may need work before a query; the rest are resting.
    std::vector<std::unique_ptr<ColliderProxy>> colliders;
    size_t activeColliders = 0;
    std::vector<ObjectId> movedScratch;
    std::vector<std::unique_ptr<BodyProxy>> bodies;
    // The bodies in write-back order: parents before the bodies nested below them.
    std::vector<BodyProxy*> writeOrder;
    // Bodies asleep after the last step (or put to sleep since): the ones scenery that goes
    // away or moves may have to wake.
    std::vector<BodyProxy*> sleepers;
    std::vector<std::unique_ptr<JointProxy>> joints;
    uint32_t nextSerial = 1;
    bool attachAllDirty = false;
    bool filterAllDirty = false;
    bool gravityDirty = false;
    bool jointsPending = false;
    // Something was registered, removed or marked for rebuilding since the last full sync.
    bool structureChanged = true;
    TransformClock clock;

    std::vector<PairRecord> previous, current;
    std::vector<PointRecord> points;
    std::vector<EventRecord> events;
    std::vector<ContactPoint> contactScratch;
    std::vector<PairRecord> flushScratch;
    btAlignedObjectArray<const btDbvtNode*> queryStack;

    // --- registration ----------------------------------------------------------------------
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c, bool destroyed);
    void AddBody(Rigidbody& rb);
    void RemoveBody(Rigidbody& rb);
    void AddJoint(Joint& j);
    void RemoveJoint(Joint& j);
    // Exit events for every pair the collider was in, now (it is being destroyed).
    void FlushPairsOf(uint32_t serial, bool dispatch);

    // --- sync --------------------------------------------------------------------------------
    void Sync(bool step);
    void SwapColliders(size_t a, size_t b);
    void Wake(ColliderProxy& cp);      // resting -> active
    void WakeMovedColliders();         // the watched transforms that moved
    void RestQuietColliders();         // active static colliders that kept still -> resting
    // Before a query: a full sync only when something may have changed.
    void SyncForQuery();
    void SyncCollider(ColliderProxy& cp, bool step);
    void SyncBody(BodyProxy& bp, bool step);
    void SyncBodyPose(BodyProxy& bp);
    void SyncJoints();
    BodyProxy* ResolveBody(const ColliderProxy& cp) const;
    void Attach(ColliderProxy& cp, BodyProxy* body);
    void BuildShape(ColliderProxy& cp);
    void RebuildObject(ColliderProxy& cp);
    void RemoveObject(ColliderProxy& cp);
    // Wakes the sleeping bodies whose bounds meet the box [mn, mx] (grown by a contact's
    // reach): what slept on solid scenery that went away or moved falls or is pushed, as it
    // would be awake. Bullet leaves such a body asleep in the air.
    void WakeSleepersNear(btVector3 mn, btVector3 mx);
    void WakeSleepersOn(const btCollisionObject& o);
    void RebuildBody(BodyProxy& bp);
    // Out of the Bullet world (with its joints) until the next sync rebuilds it.
    void TakeOutOfWorld(BodyProxy& bp);
    void PlaceBody(BodyProxy& bp, bool teleport);
    void UpdateAttached(BodyProxy& bp, const btTransform& objectPose);
    void PlaceFollower(ColliderProxy& cp, const btTransform& objectPose);
    void ApplyBodyFields(BodyProxy& bp);
    void DestroyJointsOf(BodyProxy& bp);
    void DestroyConstraint(JointProxy& jp);
    bool BuildJoint(JointProxy& jp);
    btTransform ObjectPose(const Transform& t) const;
    void LayerFilter(int layer, int& group, int& mask) const;
    float StepTime() const;

    // --- step --------------------------------------------------------------------------------
    void Step();
    // Keeps sleeping bodies in the broadphase's set of moving objects (no node churn).
    void KeepSleepersStaged();
    // Drops the contact points of trigger pairs that the coming step tests again.
    void ForgetTriggerPoints();
    // Sizes the solver pools and the pair buffers for `count` bodies and more.
    void ReserveFor(size_t count);
    void PushMotion(BodyProxy& bp);
    void WriteBack(BodyProxy& bp);
    void SortWriteOrder();
    void GatherPairs();
    void DiffAndDispatch();
    void Dispatch(const PairRecord& p, EventType type);
    void DispatchTrigger(Collider& self, ObjectId bodyObject, Collider& other, EventType type);
    void DispatchCollision(Collider& self, ObjectId bodyObject, const Collision& c, EventType type);

    // --- queries -----------------------------------------------------------------------------
    int Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, std::span<RaycastHit> hits,
                uint32_t layerMask, QueryTriggerInteraction triggers);
    int OverlapSphere(const Vector3& center, float radius, std::span<Collider*> out, uint32_t layerMask,
                      QueryTriggerInteraction triggers);
};

ColliderProxy* ColliderOf(const btCollisionObject* o, int childIndex);
// The Bullet world of a scene's PhysicsWorld (benchmarks compare against plain Bullet).
btDiscreteDynamicsWorld& BulletWorld(PhysicsWorld& w);
// Solid pairs of a capsule and a box or wedge that appear from now on are tested by Bullet's convex algorithm
// (false) or in closed form (true, the default). For benchmarks and tests that compare the two.
void UseClosedFormSolidPairs(PhysicsWorld& w, bool closedForm);

}  // namespace engine::physics_detail
