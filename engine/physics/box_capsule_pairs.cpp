// Pairs of a box and a capsule, solid or trigger, tested in closed form.
//
// Bullet answers a box against a capsule with its general convex test (GJK, and EPA once the
// shapes' cores meet), an iteration over support points where the shapes are simple enough to
// be solved outright. Bullet's effective shapes are: a box is its core box (the half extents
// less the margin) grown by the margin, rounded at its edges and corners; a capsule is its
// segment grown by its radius. So their distance is the distance between the core box and the
// segment less the margin and the radius, and that distance is the minimum of a convex
// piecewise quadratic along the segment. A trigger only asks whether it is negative; a solid
// pair gets the contact GJK would write from the same closest points: the normal along them,
// the distance, and the points on both surfaces.
//
// Where the segment runs into the core box there are no closest points, and Bullet's EPA would
// search the shapes' difference for the least penetration. Here the pair is pushed apart
// through the face of the core box that needs the shortest push to clear the part of the
// segment inside it.
//
// The algorithm keeps Bullet's convex algorithm's manifold life cycle (made at the first test,
// released with the algorithm; a compound's shared manifold is used, not owned) and writes
// one point a test as it does, so the order of the dispatcher's manifolds, which the solver's
// order follows, is the same as with Bullet's test.
#include <algorithm>
#include <cmath>

#include "engine/physics/physics_internal.h"

namespace engine::physics_detail {

namespace {

bool IsTriggerPair(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) {
    return ((a->getCollisionObject()->getCollisionFlags() | b->getCollisionObject()->getCollisionFlags()) &
            btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

// Squared distance from p to the box [-c, c].
float BoxDistance2(const btVector3& p, const btVector3& c) {
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
        float e = std::fabs(p[i]) - c[i];
        if (e > 0) d2 += e * e;
    }
    return d2;
}

class BoxCapsulePair final : public btActivatingCollisionAlgorithm {
public:
    BoxCapsulePair(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                   const btCollisionObjectWrapper* b)
        : btActivatingCollisionAlgorithm(ci, a, b), _manifold(ci.m_manifold) {}

    ~BoxCapsulePair() override {
        if (_ownManifold && _manifold) m_dispatcher->releaseManifold(_manifold);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult* out) override {
        if (!_manifold) {
            _manifold = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
            _ownManifold = true;
        }
        out->setPersistentManifold(_manifold);
        const bool boxFirst = w0->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
        const btCollisionObjectWrapper* boxWrap = boxFirst ? w0 : w1;
        const btCollisionObjectWrapper* capWrap = boxFirst ? w1 : w0;
        BoxCapsuleContact c = BoxCapsuleClosest(*static_cast<const btBoxShape*>(boxWrap->getCollisionShape()),
                                                boxWrap->getWorldTransform(),
                                                *static_cast<const btCapsuleShape*>(capWrap->getCollisionShape()),
                                                capWrap->getWorldTransform());
        const float threshold = _manifold->getContactBreakingThreshold() + out->m_closestPointDistanceThreshold;
        if (c.distance < threshold) {
            // As Bullet's test writes it: the normal on body 1 points toward body 0, and the
            // point is body 1's.
            if (boxFirst) out->addContactPoint(-c.normalToCapsule, c.onCapsule, c.distance);
            else out->addContactPoint(c.normalToCapsule, c.onBox, c.distance);
        }
        if (_ownManifold) out->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (_manifold && _ownManifold) manifolds.push_back(_manifold);
    }

private:
    btPersistentManifold* _manifold;
    bool _ownManifold = false;
};

}  // namespace

BoxCapsuleContact BoxCapsuleClosest(const btBoxShape& box, const btTransform& boxPose, const btCapsuleShape& capsule,
                                    const btTransform& capsulePose) {
    const btVector3 c = box.getHalfExtentsWithoutMargin();
    const float reach = box.getMargin() + capsule.getRadius();
    const btVector3 axis = capsulePose.getBasis().getColumn(capsule.getUpAxis()) * capsule.getHalfHeight();
    // The segment in the box's frame: p(t) = p0 + t u, t in [0, 1].
    const btVector3 p0 = boxPose.invXform(capsulePose.getOrigin() - axis);
    const btVector3 u = boxPose.invXform(capsulePose.getOrigin() + axis) - p0;

    // The squared distance is quadratic between the points where the segment crosses a face's
    // plane; on each piece its minimum is at the piece's own vertex or an end.
    float ts[8];
    int n = 0;
    ts[n++] = 0;
    for (int i = 0; i < 3; ++i) {
        if (u[i] == 0) continue;
        for (float s : {-1.0f, 1.0f}) {
            float t = (s * c[i] - p0[i]) / u[i];
            if (!(t > 0 && t < 1)) continue;
            int k = n++;  // insertion keeps the crossings sorted
            for (; k > 1 && ts[k - 1] > t; --k) ts[k] = ts[k - 1];
            ts[k] = t;
        }
    }
    ts[n++] = 1;
    float bestT = 0, best = BoxDistance2(p0, c);
    for (int k = 0; k + 1 < n; ++k) {
        const float t0 = ts[k], t1 = ts[k + 1];
        const btVector3 mid = p0 + u * (0.5f * (t0 + t1));
        float uu = 0, au = 0;
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(mid[i]) <= c[i]) continue;
            float a = p0[i] - std::copysign(c[i], mid[i]);
            uu += u[i] * u[i];
            au += a * u[i];
        }
        float t = uu > 0 ? std::clamp(-au / uu, t0, t1) : t1;
        for (float cand : {t, t1}) {
            float d2 = BoxDistance2(p0 + u * cand, c);
            if (d2 < best) best = d2, bestT = cand;
        }
    }

    btVector3 q = p0 + u * bestT;  // the segment's point nearest the core box
    btVector3 onCore(std::clamp(q.x(), -c.x(), c.x()), std::clamp(q.y(), -c.y(), c.y()),
                     std::clamp(q.z(), -c.z(), c.z()));
    btVector3 normal(0, 0, 0);  // in the box's frame, from the box toward the capsule
    float coreDistance;
    if (best > 0) {
        coreDistance = std::sqrt(best);
        normal = (q - onCore) / coreDistance;
    } else {
        // The segment runs into the core box. Its part inside, [ta, tb], is pushed out through
        // the face it clears with the shortest move: for the face at s c[k] that is the move of
        // the part's end lying deepest below the face. Of equal moves the first face in the
        // order +x, -x, +y, -y, +z, -z is taken, and of ends equally deep the one at ta.
        float ta = 0, tb = 1;
        for (int i = 0; i < 3; ++i) {
            if (u[i] == 0) continue;
            float t0 = (-c[i] - p0[i]) / u[i], t1 = (c[i] - p0[i]) / u[i];
            if (t0 > t1) std::swap(t0, t1);
            ta = std::max(ta, t0);
            tb = std::min(tb, t1);
        }
        if (ta > tb) ta = tb = bestT;  // only grazes the box: rounding put the clip past it
        const btVector3 ends[2] = {p0 + u * ta, p0 + u * tb};
        int k = 0, end = 0;
        float side = 1, push = INFINITY;
        for (int i = 0; i < 3; ++i) {
            for (float s : {1.0f, -1.0f}) {
                const float e0 = c[i] - s * ends[0][i], e1 = c[i] - s * ends[1][i];
                const float e = std::max(e0, e1);
                if (e < push) push = e, k = i, side = s, end = e1 > e0 ? 1 : 0;
            }
        }
        q = ends[end];
        onCore = btVector3(std::clamp(q.x(), -c.x(), c.x()), std::clamp(q.y(), -c.y(), c.y()),
                           std::clamp(q.z(), -c.z(), c.z()));
        normal[k] = side;
        onCore[k] = side * c[k];
        coreDistance = -push;
    }
    BoxCapsuleContact r;
    r.distance = coreDistance - reach;
    r.normalToCapsule = boxPose.getBasis() * normal;
    r.onBox = boxPose(onCore) + r.normalToCapsule * box.getMargin();
    r.onCapsule = boxPose(q) - r.normalToCapsule * capsule.getRadius();
    return r;
}

btCollisionAlgorithm* BoxCapsulePairFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                   const btCollisionObjectWrapper* a,
                                                                   const btCollisionObjectWrapper* b) {
    if (!closedFormSolids && !IsTriggerPair(a, b)) return bullet->CreateCollisionAlgorithm(ci, a, b);
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxCapsulePair));
    return new (mem) BoxCapsulePair(ci, a, b);
}

void UseClosedFormBoxCapsulePairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                                  BoxCapsulePairFunc (&funcs)[2]) {
    funcs[0].bullet = config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE);
    funcs[1].bullet = config.getCollisionAlgorithmCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &funcs[0]);
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &funcs[1]);
}

}  // namespace engine::physics_detail
