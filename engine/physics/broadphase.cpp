// The broadphase that files static objects as a batch (see BatchingBroadphase in
// physics_internal.h).
#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/physics/physics_internal.h"

namespace engine::physics_detail {

namespace {

// A batch is built whole into the resting tree, instead of filed leaf by leaf, once the leaves
// filed one by one since the last build could cost more than a rebuild: a leaf filed among
// identical bounds walks the chain the ones before it made, so k of them cost up to k²/2
// steps, against a few dozen steps per resting leaf for the rebuild.
constexpr uint64_t kRebuildFactor = 64;

bool IsStatic(const btBroadphaseProxy* p) {
    return static_cast<const btCollisionObject*>(p->m_clientObject)->isStaticObject();
}

// Twice the centre of a node's volume along an axis.
btScalar CentreKey(const btDbvtNode* n, int axis) { return n->volume.Mins()[axis] + n->volume.Maxs()[axis]; }

// Adds the pair of `other` and each batch leaf its volume overlaps, as Bullet's insert does.
struct PairAdder final : btDbvt::ICollide {
    explicit PairAdder(btDbvtBroadphase& b) : broadphase(b) {}
    btDbvtBroadphase& broadphase;
    btDbvtProxy* other = nullptr;
    void Process(const btDbvtNode* leaf) override {
        broadphase.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(leaf->data), other);
        ++broadphase.m_newpairs;
    }
};

}  // namespace

BatchingBroadphase::~BatchingBroadphase() {
    // Held leaves belong to no tree (their proxies are the world's to free).
    for (btDbvtProxy* p : _held) btAlignedFree(p->leaf);
    for (btDbvtNode* n : _spare) btAlignedFree(n);
}

btBroadphaseProxy* BatchingBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                                   void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                                   btDispatcher* dispatcher) {
    auto* object = static_cast<btCollisionObject*>(userPtr);
    ++_movingVersion;
    if (!object || !object->isStaticObject())
        return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                             collisionFilterMask, dispatcher);
    // Bullet's own insert, into an empty tree and without its search: the leaf comes out alone
    // and is taken out again before the tree is put back.
    btDbvt& moving = m_sets[DYNAMIC_SET];
    btDbvtNode* const root = moving.m_root;
    const int leaves = moving.m_leaves;
    const bool deferred = m_deferedcollide;
    moving.m_root = nullptr;
    m_deferedcollide = true;
    auto* proxy = static_cast<btDbvtProxy*>(btDbvtBroadphase::createProxy(
        aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask, dispatcher));
    m_deferedcollide = deferred;
    moving.m_root = root;
    moving.m_leaves = leaves;
    proxy->leaf->parent = nullptr;
    Restage(proxy, STAGECOUNT);  // it will live among the resting objects
    _held.push_back(proxy);
    return proxy;
}

void BatchingBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    PlaceHeld();
    ++_movingVersion;
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void BatchingBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                                 btDispatcher* dispatcher) {
    PlaceHeld();
    // The moving tree changes when a resting proxy joins it or when Bullet re-files a leaf whose
    // new bounds left its padded volume (it counts those in m_updates_done); a move within the
    // padding leaves the tree as it was.
    const bool resting = static_cast<btDbvtProxy*>(proxy)->stage == STAGECOUNT;
    const auto updates = m_updates_done;
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
    if (resting || m_updates_done != updates) ++_movingVersion;
}

void BatchingBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    PlaceHeld();
    // No incremental re-sorting of the resting tree (see the class comment).
    m_fixedleft = 0;
    // Bullet drops pairs whose volumes parted only in the steps after something moved, a tenth
    // of the pairs a step; a body that stops right after passing through a pile would keep
    // thousands of dead pairs, each tested every step. The sweep runs every step instead.
    m_needcleanup = true;
    // Re-balances the moving tree a little and moves proxies that kept still into the resting one.
    ++_movingVersion;
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

const std::vector<BatchingBroadphase::FlatNode>& BatchingBroadphase::FlatMovingTree(bool solidOnly) {
    PlaceHeld();
    if (_flatVersion != _movingVersion) Flatten();
    if (!solidOnly) return _flat;
    if (_solidVersion == _movingVersion) return _solid;
    _solidVersion = _movingVersion;
    // Solid leaves under each node, from the back (a node's subtrees follow it).
    const auto count = static_cast<uint32_t>(_flat.size());
    _solidLeaves.resize(count);
    for (uint32_t i = count; i-- > 0;) {
        const FlatNode& f = _flat[i];
        if (f.entry != kInnerNode) {
            bool solid = false;
            for (const FlatRecord* r = &_flatRecords[f.entry];; ++r) {
                solid = solid || (r->cp && !r->trigger);
                if (r->last) break;
            }
            _solidLeaves[i] = solid ? 1 : 0;
        } else {
            _solidLeaves[i] = _solidLeaves[i + 1] + _solidLeaves[_flat[i + 1].next];
        }
    }
    // Kept: leaves with something solid, inner nodes with something solid under both children
    // (one with a single such child gives its place to that child).
    _solid.clear();
    for (uint32_t i = 0; i < count;) {
        const FlatNode& f = _flat[i];
        if (_solidLeaves[i] == 0) {
            i = f.next;
            continue;
        }
        if (f.entry == kInnerNode && (_solidLeaves[i + 1] == 0 || _solidLeaves[_flat[i + 1].next] == 0)) {
            ++i;
            continue;
        }
        FlatNode kept = f;
        kept.next = 1;
        _solid.push_back(kept);
        ++i;
    }
    IndexSubtrees(_solid);
    return _solid;
}

void BatchingBroadphase::IndexSubtrees(std::vector<FlatNode>& nodes) {
    // Sizes from the back: an inner node's second child follows it, its first child follows
    // the second child's subtree. Every `next` holds 1 on entry.
    const auto count = static_cast<uint32_t>(nodes.size());
    for (uint32_t i = count; i-- > 0;) {
        FlatNode& f = nodes[i];
        if (f.entry != kInnerNode) continue;
        const uint32_t second = nodes[i + 1].next;
        f.next = 1 + second + nodes[i + 1 + second].next;
    }
    for (uint32_t i = 0; i < count; ++i) nodes[i].next += i;
}

void BatchingBroadphase::Flatten() {
    _flatVersion = _movingVersion;
    _flat.clear();
    _flatRecords.clear();
    const btDbvtNode* root = m_sets[DYNAMIC_SET].m_root;
    if (!root) return;
    // Pre-order, second child first.
    _stack.resize(0);
    _stack.push_back(root);
    while (_stack.size() > 0) {
        const btDbvtNode* n = _stack[_stack.size() - 1];
        _stack.pop_back();
        FlatNode f;
        const btVector3& mn = n->volume.Mins();
        const btVector3& mx = n->volume.Maxs();
        for (int i = 0; i < 3; ++i) f.mn[i] = mn[i], f.mx[i] = mx[i];
        f.next = 1;  // the subtree's size for now
        if (n->isinternal()) {
            f.entry = kInnerNode;
            _stack.push_back(n->childs[0]);
            _stack.push_back(n->childs[1]);
        } else {
            const auto* proxy = static_cast<const btBroadphaseProxy*>(n->data);
            const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            auto* e = static_cast<Entry*>(object->getUserPointer());
            f.entry = static_cast<uint32_t>(_flatRecords.size());
            auto add = [&](ColliderProxy* cp) {
                FlatRecord r{e, cp, 0, 0, 0};
                if (cp) {
                    r.layerBit = 1u << cp->gameObject->layer();
                    r.trigger = cp->collider->isTrigger ? 1 : 0;
                }
                _flatRecords.push_back(r);
            };
            if (e && e->kind == EntryKind::Collider) {
                add(static_cast<ColliderProxy*>(e));
            } else if (e) {
                for (ColliderProxy* cp : static_cast<BodyProxy*>(e)->solids) add(cp);
            }
            if (_flatRecords.size() == f.entry) add(nullptr);
            _flatRecords.back().last = 1;
        }
        _flat.push_back(f);
    }
    IndexSubtrees(_flat);
}

void BatchingBroadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                                 const btVector3& aabbMin, const btVector3& aabbMax) {
    PlaceHeld();
    btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
}

void BatchingBroadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                                  btBroadphaseAabbCallback& callback) {
    PlaceHeld();
    btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
}

void BatchingBroadphase::Restage(btDbvtProxy* p, int stage) {
    btDbvtProxy*& from = m_stageRoots[p->stage];
    if (p->links[0]) p->links[0]->links[1] = p->links[1];
    else from = p->links[1];
    if (p->links[1]) p->links[1]->links[0] = p->links[0];
    btDbvtProxy*& to = m_stageRoots[stage];
    p->links[0] = nullptr;
    p->links[1] = to;
    if (to) to->links[0] = p;
    to = p;
    p->stage = stage;
}

btDbvtNode* BatchingBroadphase::TakeNode() {
    if (!_spare.empty()) {
        btDbvtNode* n = _spare.back();
        _spare.pop_back();
        return n;
    }
    return new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
}

btDbvtNode* BatchingBroadphase::Build(btDbvtNode** first, btDbvtNode** last) {
    const ptrdiff_t n = last - first;
    if (n == 1) return *first;
    // Halves by count along the axis the centres spread most on: a balanced tree even when
    // every volume is the same.
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
    for (btDbvtNode** i = first; i != last; ++i) {
        const btVector3 c = (*i)->volume.Mins() + (*i)->volume.Maxs();
        lo.setMin(c);
        hi.setMax(c);
    }
    const int axis = (hi - lo).maxAxis();
    btDbvtNode** mid = first + n / 2;
    std::nth_element(first, mid, last,
                     [axis](const btDbvtNode* a, const btDbvtNode* b) { return CentreKey(a, axis) < CentreKey(b, axis); });
    btDbvtNode* node = TakeNode();
    node->childs[0] = Build(first, mid);
    node->childs[1] = Build(mid, last);
    node->childs[0]->parent = node->childs[1]->parent = node;
    Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
    return node;
}

void BatchingBroadphase::FreeInternal(btDbvtNode* root, bool keepLeaves) {
    // Internal nodes go to the spares; leaves are kept for a rebuild when asked.
    _stack.resize(0);
    _stack.push_back(root);
    while (_stack.size() > 0) {
        auto* n = const_cast<btDbvtNode*>(_stack[_stack.size() - 1]);
        _stack.pop_back();
        if (n->isinternal()) {
            _stack.push_back(n->childs[0]);
            _stack.push_back(n->childs[1]);
            _spare.push_back(n);
        } else if (keepLeaves) {
            _leaves.push_back(n);
        }
    }
}

void BatchingBroadphase::PlaceHeld() {
    if (_held.empty()) return;
    const size_t k = _held.size();
    _leaves.clear();
    for (btDbvtProxy* p : _held) _leaves.push_back(p->leaf);
    btDbvtNode* batch = Build(_leaves.data(), _leaves.data() + _leaves.size());
    batch->parent = nullptr;

    // Pairs: a static object can only pair with a non-static one, so every non-static object
    // searches the batch with its leaf volume (the volume Bullet's insert would have met).
    PairAdder adder(*this);
    for (btDbvtProxy* list : m_stageRoots)
        for (btDbvtProxy* p = list; p; p = p->links[1]) {
            if (IsStatic(p)) continue;
            adder.other = p;
            m_sets[FIXED_SET].collideTVNoStackAlloc(batch, p->leaf->volume, _stack, adder);
        }

    btDbvt& resting = m_sets[FIXED_SET];
    const uint64_t m = static_cast<uint64_t>(resting.m_leaves);
    const uint64_t filed = _filedSinceBuild + k;  // squared below: 64 bits on a 32-bit size_t too
    if (!resting.m_root) {
        resting.m_root = batch;
        resting.m_leaves = static_cast<int>(k);
        _filedSinceBuild = 0;
    } else if (filed * filed >= kRebuildFactor * m) {
        _leaves.clear();
        FreeInternal(resting.m_root, true);
        FreeInternal(batch, true);
        resting.m_root = Build(_leaves.data(), _leaves.data() + _leaves.size());
        resting.m_root->parent = nullptr;
        resting.m_leaves = static_cast<int>(_leaves.size());
        _filedSinceBuild = 0;
    } else {
        FreeInternal(batch, false);
        for (btDbvtProxy* p : _held) {
            btDbvtNode* lone = p->leaf;
            p->leaf = resting.insert(lone->volume, p);
            btAlignedFree(lone);
        }
        _filedSinceBuild = filed;
    }
    for (btDbvtNode* n : _spare) btAlignedFree(n);
    _spare.clear();
    _held.clear();
}

}  // namespace engine::physics_detail
