// Trigger pairs of a box and a capsule, decided in closed form.
//
// A trigger only needs to know whether its shape overlaps the other one. Bullet answers a box
// against a capsule with its general convex test (GJK, and EPA once the shapes' cores meet),
// which costs far more than the question needs. Bullet's effective shapes are simple: a box is
// its core box (the half extents less the margin) grown by the margin, rounded at its edges and
// corners; a capsule is its segment grown by its radius. So the two overlap exactly when the
// distance between the core box and the segment is below the margin plus the radius, and that
// distance is the minimum of a convex piecewise quadratic along the segment.
//
// The algorithm keeps Bullet's manifold life cycle (made at the first test, released with the
// algorithm) and writes the one point Bullet's test would, so the order of the dispatcher's
// manifolds, which the solver's order follows, is the same as with Bullet's test.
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

class BoxCapsuleTrigger final : public btActivatingCollisionAlgorithm {
public:
    BoxCapsuleTrigger(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                      const btCollisionObjectWrapper* b)
        : btActivatingCollisionAlgorithm(ci, a, b), _manifold(ci.m_manifold) {}

    ~BoxCapsuleTrigger() override {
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
            // The normal on body 1 points toward body 0.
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

    const btVector3 q = p0 + u * bestT;  // the segment's point nearest the core box
    btVector3 onCore(std::clamp(q.x(), -c.x(), c.x()), std::clamp(q.y(), -c.y(), c.y()),
                     std::clamp(q.z(), -c.z(), c.z()));
    btVector3 normal;  // in the box's frame, from the box toward the capsule
    float coreDistance;
    if (best > 0) {
        coreDistance = std::sqrt(best);
        normal = (q - onCore) / coreDistance;
    } else {
        // The segment runs through the core box: out through the nearest face.
        int k = 0;
        float gap = c.x() - std::fabs(q.x());
        for (int i = 1; i < 3; ++i) {
            float g = c[i] - std::fabs(q[i]);
            if (g < gap) gap = g, k = i;
        }
        normal = btVector3(0, 0, 0);
        normal[k] = q[k] < 0 ? -1.0f : 1.0f;
        onCore[k] = normal[k] * c[k];
        coreDistance = -gap;
    }
    BoxCapsuleContact r;
    r.distance = coreDistance - reach;
    r.normalToCapsule = boxPose.getBasis() * normal;
    r.onBox = boxPose(onCore) + r.normalToCapsule * box.getMargin();
    r.onCapsule = boxPose(q) - r.normalToCapsule * capsule.getRadius();
    return r;
}

btCollisionAlgorithm* TriggerPairFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                const btCollisionObjectWrapper* a,
                                                                const btCollisionObjectWrapper* b) {
    if (!IsTriggerPair(a, b)) return solid->CreateCollisionAlgorithm(ci, a, b);
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(BoxCapsuleTrigger));
    return new (mem) BoxCapsuleTrigger(ci, a, b);
}

void UseClosedFormTriggerPairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                               TriggerPairFunc (&funcs)[2]) {
    funcs[0].solid = config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE);
    funcs[1].solid = config.getCollisionAlgorithmCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &funcs[0]);
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &funcs[1]);
}

}  // namespace engine::physics_detail
