// Pairs of a capsule and a box or a wedge, solid or trigger, tested in closed form.
//
// Bullet answers these with its general convex test (GJK, and EPA once the shapes' cores meet),
// an iteration over support points where the shapes are simple enough to be solved outright.
// Bullet's effective shapes are: a box is its core box (the half extents less the margin) grown
// by the margin, rounded at its edges and corners; a wedge is the prism through its six corners
// grown by the hull's margin (which lies outside the corners); a capsule is its segment grown by
// its radius. So their distance is the distance between the core and the segment less the
// margin and the radius. For a box that distance is the minimum of a convex piecewise quadratic
// along the segment; for the prism it is met at an end of the segment or at the segment's
// closest approach to one of the prism's nine edges. A trigger only asks whether it is
// negative; a solid pair gets the contact GJK would write from the same closest points: the
// normal along them, the distance, and the points on both surfaces.
//
// Where the segment runs into the core there are no closest points, and Bullet's EPA would
// search the shapes' difference for the least penetration. Here the pair is pushed apart
// through the face of the core that needs the shortest push to clear the part of the segment
// inside it.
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

// The least squared distance between the segment p0 + t u (t in [0, 1]) and the box [-c, c],
// and the first t where it is met. The squared distance is quadratic between the points where
// the segment crosses a face's plane; on each piece its minimum is at the piece's own vertex or
// an end.
float SegmentBoxDistance2(const btVector3& p0, const btVector3& u, const btVector3& c, float& bestT) {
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
    bestT = 0;
    float best = BoxDistance2(p0, c);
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

    return best;
}

class CapsulePair final : public btActivatingCollisionAlgorithm {
public:
    CapsulePair(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                const btCollisionObjectWrapper* b)
        : btActivatingCollisionAlgorithm(ci, a, b), _manifold(ci.m_manifold) {}

    ~CapsulePair() override {
        if (_ownManifold && _manifold) m_dispatcher->releaseManifold(_manifold);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo&, btManifoldResult* out) override {
        if (!_manifold) {
            _manifold = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
            _ownManifold = true;
        }
        out->setPersistentManifold(_manifold);
        const bool shapeFirst = w0->getCollisionShape()->getShapeType() != CAPSULE_SHAPE_PROXYTYPE;
        const btCollisionObjectWrapper* shapeWrap = shapeFirst ? w0 : w1;
        const btCollisionObjectWrapper* capWrap = shapeFirst ? w1 : w0;
        const btCollisionShape* shape = shapeWrap->getCollisionShape();
        const auto& capsule = *static_cast<const btCapsuleShape*>(capWrap->getCollisionShape());
        const CapsuleContact c =
            shape->getShapeType() == BOX_SHAPE_PROXYTYPE
                ? BoxCapsuleClosest(*static_cast<const btBoxShape*>(shape), shapeWrap->getWorldTransform(), capsule,
                                    capWrap->getWorldTransform())
                : WedgeCapsuleClosest(*static_cast<const btConvexHullShape*>(shape), shapeWrap->getWorldTransform(),
                                      capsule, capWrap->getWorldTransform());
        const float threshold = _manifold->getContactBreakingThreshold() + out->m_closestPointDistanceThreshold;
        if (c.distance < threshold) {
            // As Bullet's test writes it: the normal on body 1 points toward body 0, and the
            // point is body 1's.
            if (shapeFirst) out->addContactPoint(-c.normalToCapsule, c.onCapsule, c.distance);
            else out->addContactPoint(c.normalToCapsule, c.onShape, c.distance);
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

// The point of the prism (see WedgeCapsuleClosest) nearest p; `slope` is its slope's normal.
btVector3 ClosestOnPrism(const btVector3& p, const btVector3& h, const btVector3& slope) {
    const float z = std::clamp(p.z(), -h.z(), h.z());
    const float x = p.x(), y = p.y();
    if (x <= h.x() && y >= -h.y() && slope.x() * x + slope.y() * y <= 0) return btVector3(x, y, z);
    // Outside the triangle in x-y: the nearest point of its three sides.
    const float vx[3] = {-h.x(), h.x(), h.x()}, vy[3] = {-h.y(), -h.y(), h.y()};
    float best = INFINITY, bx = 0, by = 0;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const float ex = vx[j] - vx[i], ey = vy[j] - vy[i];
        const float t = std::clamp(((x - vx[i]) * ex + (y - vy[i]) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        const float cx = vx[i] + ex * t, cy = vy[i] + ey * t;
        const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d2 < best) best = d2, bx = cx, by = cy;
    }
    return btVector3(bx, by, z);
}

// The closest points of the segments p + s d (s in [0, 1]) and q + t e (t in [0, 1]); `e` is not
// zero. Parallel segments take s as near 0 as their overlap allows.
void ClosestOnSegments(const btVector3& p, const btVector3& d, const btVector3& q, const btVector3& e, float& s,
                       float& t) {
    const btVector3 r = p - q;
    const float a = d.length2(), b = d.dot(e), c = e.length2(), f = e.dot(r);
    if (a == 0) {
        s = 0;
        t = std::clamp(f / c, 0.0f, 1.0f);
        return;
    }
    const float g = d.dot(r);
    const float denom = a * c - b * b;
    s = denom > 0 ? std::clamp((b * f - g * c) / denom, 0.0f, 1.0f) : 0;
    t = (b * s + f) / c;
    if (t < 0) {
        t = 0;
        s = std::clamp(-g / a, 0.0f, 1.0f);
    } else if (t > 1) {
        t = 1;
        s = std::clamp((b - g) / a, 0.0f, 1.0f);
    }
}

// The contact in world space from the shape's frame: `normal` points from the shape's core
// toward the segment's point `q`, `onCore` is the core's nearest point; the surfaces lie the
// shape's margin and the capsule's radius out along it.
CapsuleContact ContactOf(const btTransform& pose, const btVector3& normal, const btVector3& onCore, const btVector3& q,
                         float distance, float margin, float radius) {
    CapsuleContact r;
    r.distance = distance;
    r.normalToCapsule = pose.getBasis() * normal;
    r.onShape = pose(onCore) + r.normalToCapsule * margin;
    r.onCapsule = pose(q) - r.normalToCapsule * radius;
    return r;
}

}  // namespace

CapsuleContact BoxCapsuleClosest(const btBoxShape& box, const btTransform& boxPose, const btCapsuleShape& capsule,
                                    const btTransform& capsulePose) {
    const btVector3 c = box.getHalfExtentsWithoutMargin();
    const float reach = box.getMargin() + capsule.getRadius();
    const btVector3 axis = capsulePose.getBasis().getColumn(capsule.getUpAxis()) * capsule.getHalfHeight();
    // The segment in the box's frame: p(t) = p0 + t u, t in [0, 1].
    const btVector3 p0 = boxPose.invXform(capsulePose.getOrigin() - axis);
    const btVector3 u = boxPose.invXform(capsulePose.getOrigin() + axis) - p0;

    float bestT, best;
    const int along = u.x() == 0 ? (u.y() == 0 ? 2 : u.z() == 0 ? 1 : -1) : u.y() == 0 && u.z() == 0 ? 0 : -1;
    if (along >= 0) {
        // The segment runs along one of the box's axes (an upright capsule beside a level's box):
        // the other two axes add a constant, and along its own the excess is zero from where the
        // segment enters the box's slab on, or least at the end nearer the slab.
        const float a = p0[along], v = u[along], cc = c[along];
        bestT = 0;
        if (a > cc && v < 0) bestT = std::min((cc - a) / v, 1.0f);
        else if (a < -cc && v > 0) bestT = std::min((-cc - a) / v, 1.0f);
        best = BoxDistance2(p0 + u * bestT, c);
    } else {
        best = SegmentBoxDistance2(p0, u, c, bestT);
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
    return ContactOf(boxPose, normal, onCore, q, coreDistance - reach, box.getMargin(), capsule.getRadius());
}

bool IsWedge(const btCollisionShape& shape) {
    if (shape.getShapeType() != CONVEX_HULL_SHAPE_PROXYTYPE || shape.getUserIndex() != kWedgeShapeTag) return false;
    const auto& hull = static_cast<const btConvexHullShape&>(shape);
    return hull.getNumPoints() == 6 && hull.getLocalScaling() == btVector3(1, 1, 1);
}

CapsuleContact WedgeCapsuleClosest(const btConvexHullShape& wedge, const btTransform& wedgePose,
                                   const btCapsuleShape& capsule, const btTransform& capsulePose) {
    // The prism: |x| <= h.x, |y| <= h.y, |z| <= h.z and on the slope's inner side, slope · p <= 0.
    const btVector3 h = wedge.getUnscaledPoints()[5];
    const Vector3 sn = WedgeSlopeNormal(Vector3(h.x(), h.y(), h.z()));
    struct Face {
        btVector3 n;
        float d;  // n · p <= d inside
    };
    const Face faces[5] = {{btVector3(1, 0, 0), h.x()},
                           {btVector3(0, -1, 0), h.y()},
                           {btVector3(0, 0, 1), h.z()},
                           {btVector3(0, 0, -1), h.z()},
                           {btVector3(sn.x, sn.y, 0), 0}};
    const float reach = wedge.getMargin() + capsule.getRadius();
    const btVector3 axis = capsulePose.getBasis().getColumn(capsule.getUpAxis()) * capsule.getHalfHeight();
    const btVector3 p0 = wedgePose.invXform(capsulePose.getOrigin() - axis);
    const btVector3 u = wedgePose.invXform(capsulePose.getOrigin() + axis) - p0;

    // The segment's part inside the prism, [ta, tb] (empty when ta > tb).
    float ta = 0, tb = 1;
    for (const Face& f : faces) {
        const float a = f.n.dot(p0) - f.d, b = f.n.dot(u);  // n · p(t) - d = a + b t
        if (b == 0) {
            if (a > 0) ta = 2, tb = -1;
        } else if (b > 0) {
            tb = std::min(tb, -a / b);
        } else {
            ta = std::max(ta, -a / b);
        }
    }

    btVector3 q = p0, onCore = p0, normal(0, 0, 0);
    float coreDistance = 0;
    bool inside = ta <= tb;
    if (!inside) {
        // The nearest of: the segment's ends to the prism, the segment to each edge. Of equal
        // distances the one nearest the segment's start is kept.
        float best = INFINITY, bestT = 0;
        auto consider = [&](float t, const btVector3& onSeg, const btVector3& onPrism) {
            const float d2 = (onSeg - onPrism).length2();
            if (d2 < best || (d2 == best && t < bestT)) best = d2, bestT = t, q = onSeg, onCore = onPrism;
        };
        for (float t : {0.0f, 1.0f}) {
            const btVector3 p = p0 + u * t;
            consider(t, p, ClosestOnPrism(p, h, faces[4].n));
        }
        const btVector3 corners[3] = {{-h.x(), -h.y(), 0}, {h.x(), -h.y(), 0}, {h.x(), h.y(), 0}};
        for (int i = 0; i < 3; ++i) {
            const btVector3& a = corners[i];
            const btVector3& b = corners[(i + 1) % 3];
            for (float z : {-h.z(), h.z()}) {
                const btVector3 e0(a.x(), a.y(), z), e1(b.x(), b.y(), z);
                float s, t;
                ClosestOnSegments(p0, u, e0, e1 - e0, s, t);
                consider(s, p0 + u * s, e0 + (e1 - e0) * t);
            }
            const btVector3 e0(a.x(), a.y(), -h.z());
            const btVector3 e(0, 0, 2 * h.z());
            float s, t;
            ClosestOnSegments(p0, u, e0, e, s, t);
            consider(s, p0 + u * s, e0 + e * t);
        }
        if (best > 0) {
            coreDistance = std::sqrt(best);
            normal = (q - onCore) / coreDistance;
        } else {
            inside = true;  // touching the core: pushed out as if through it
            ta = tb = bestT;
        }
    }
    if (inside) {
        const btVector3 ends[2] = {p0 + u * ta, p0 + u * tb};
        int face = 0, end = 0;
        float push = INFINITY;
        for (int i = 0; i < 5; ++i) {
            const float e0 = faces[i].d - faces[i].n.dot(ends[0]), e1 = faces[i].d - faces[i].n.dot(ends[1]);
            const float e = std::max(e0, e1);
            if (e < push) push = e, face = i, end = e1 > e0 ? 1 : 0;
        }
        q = ends[end];
        normal = faces[face].n;
        onCore = q + normal * (faces[face].d - normal.dot(q));
        coreDistance = -push;
    }
    return ContactOf(wedgePose, normal, onCore, q, coreDistance - reach, wedge.getMargin(), capsule.getRadius());
}

btCollisionAlgorithm* CapsulePairFunc::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                                const btCollisionObjectWrapper* a,
                                                                const btCollisionObjectWrapper* b) {
    const btCollisionShape& other =
        *(a->getCollisionShape()->getShapeType() == CAPSULE_SHAPE_PROXYTYPE ? b : a)->getCollisionShape();
    const bool closed = (closedFormSolids || IsTriggerPair(a, b)) &&
                        (other.getShapeType() == BOX_SHAPE_PROXYTYPE || IsWedge(other));
    if (!closed) return bullet->CreateCollisionAlgorithm(ci, a, b);
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsulePair));
    return new (mem) CapsulePair(ci, a, b);
}

void UseClosedFormCapsulePairs(btCollisionDispatcher& dispatcher, btCollisionConfiguration& config,
                               CapsulePairFunc (&funcs)[4]) {
    const int pairs[4][2] = {{BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE},
                             {CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE},
                             {CONVEX_HULL_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE},
                             {CAPSULE_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE}};
    for (int i = 0; i < 4; ++i) {
        funcs[i].bullet = config.getCollisionAlgorithmCreateFunc(pairs[i][0], pairs[i][1]);
        dispatcher.registerCollisionCreateFunc(pairs[i][0], pairs[i][1], &funcs[i]);
    }
}

}  // namespace engine::physics_detail
