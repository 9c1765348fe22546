// Collider shapes in world space and the exact ray and sphere tests the queries use. Bullet's
// broadphase finds the candidates; these tests decide, so hit points and distances are exact
// rather than within a convex-cast tolerance.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/transform.h"
#include "engine/physics/physics_internal.h"

namespace engine::physics_detail {

namespace {

Vector3 Abs(const Vector3& v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

Vector3 UnitAxis(int axis) {
    // Starting from zero leaves one unit component; the index must be 0, 1 or 2, which ScaleShape
    // ensures by clamping the capsule direction.
    Vector3 a(0);
    a[axis] = 1;
    return a;
}

// Closest point to p on the segment [a, b].
Vector3 ClosestOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
    Vector3 ab = b - a;
    float len2 = glm::dot(ab, ab);
    // A capsule no taller than its diameter has equal end points; returning a here avoids a
    // division by zero.
    if (len2 <= 0) return a;
    // The clamp keeps the result between the ends: with a = (0,0,0), b = (4,0,0) and p = (6,1,0),
    // 24 / 16 = 1.5 becomes 1, which gives b.
    float t = std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * t;
}

// Ray against a sphere from outside it; t of the first crossing at or after the origin.
bool RaySphere(const Vector3& c, float r, const Vector3& o, const Vector3& d, float& t) {
    Vector3 m = o - c;
    // The quadratic's leading coefficient is left out, so d must have unit length. For a unit
    // sphere at the origin, o = (-3,0,0) and d = (1,0,0): b = -3, cc = 8, disc = 1 and t = 2.
    float b = glm::dot(m, d);
    float cc = glm::dot(m, m) - r * r;
    if (cc > 0 && b > 0) return false;  // outside and pointing away
    float disc = b * b - cc;
    if (disc < 0) return false;
    // The nearer root is negative if the origin is inside or rounding puts it just behind a
    // surface point; both become a hit at 0. RayShape turns away inside origins before it calls
    // this.
    t = std::max(0.0f, -b - std::sqrt(disc));
    return true;
}

}  // namespace

// The normal points out of the solid, toward -x and +y, so points of the solid have a dot product
// of at most 0. With h = (2,1), before normalizing it is (-1,2): the solid corner (2,-1) gives -4,
// the empty corner (-2,1) gives +4.
Vector3 WedgeSlopeNormal(const Vector3& h) {
    // The slope runs from (-h.x, -h.y) to (h.x, h.y) through the centre.
    return math::SafeNormalize(Vector3(-h.y, h.x, 0));
}

ScaledShape ScaleShape(const Collider::Shape& s, const Vector3& lossyScale) {
    // Dropping the signs keeps mirrored scales from producing negative dimensions.
    Vector3 a = Abs(lossyScale);
    ScaledShape d;
    d.kind = s.kind;
    switch (s.kind) {
        case Collider::ShapeKind::Box:
        case Collider::ShapeKind::Wedge:
            d.halfExtents = Abs(s.size * a) * 0.5f;
            break;
        case Collider::ShapeKind::Sphere:
            // A sphere stays a sphere under uneven scale by taking the largest factor: radius 0.5
            // under (1,3,2) becomes 1.5.
            d.radius = std::fabs(s.radius) * std::max({a.x, a.y, a.z});
            break;
        case Collider::ShapeKind::Capsule: {
            int axis = std::clamp(s.direction, 0, 2);
            // These are the two axes across the capsule; axis 1 gives 2 and 0. Only their scales
            // affect the radius, while the scale along the axis affects the height.
            int o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
            d.axis = axis;
            d.radius = std::fabs(s.radius) * std::max(a[o1], a[o2]);
            float height = std::fabs(s.height) * a[axis];
            // The height includes both round caps: height 2 with radius 0.5 leaves a half segment
            // of 0.5. A height below the diameter leaves 0, which makes the capsule a sphere.
            d.halfSegment = std::max(0.0f, height * 0.5f - d.radius);
            break;
        }
    }
    return d;
}

// The rotation must be a unit quaternion, because the ray and overlap tests use its conjugate as
// the inverse.
WorldShape PlaceShape(const ScaledShape& dims, const Vector3& center, const Quaternion& rotation) {
    WorldShape w;
    w.dims = dims;
    w.center = center;
    w.rotation = rotation;
    w.axisDir = rotation * UnitAxis(dims.axis);
    return w;
}

WorldShape ComputeWorldShape(const Collider& c) {
    Collider::Shape s = c.LocalShape();
    const Transform& t = c.transform();
    // The centre takes the full transform, scale included, which is why ScaleShape deals with
    // dimensions only.
    return PlaceShape(ScaleShape(s, t.lossyScale()), t.TransformPoint(s.center), t.rotation());
}

Bounds WorldShape::bounds() const {
    Vector3 ext(0);
    switch (dims.kind) {
        case Collider::ShapeKind::Box:
        case Collider::ShapeKind::Wedge: {
            // Each world extent sums what the three rotated half axes reach in that direction. A
            // cube of half extent 1 turned 45 degrees about z reaches about 1.414 in x and y. A
            // wedge gets the bounds of its full box.
            glm::mat3 r = glm::mat3_cast(rotation);  // r[col][row]
            for (int i = 0; i < 3; ++i)
                ext[i] = std::fabs(r[0][i]) * dims.halfExtents.x + std::fabs(r[1][i]) * dims.halfExtents.y +
                         std::fabs(r[2][i]) * dims.halfExtents.z;
            break;
        }
        case Collider::ShapeKind::Sphere:
            ext = Vector3(dims.radius);
            break;
        case Collider::ShapeKind::Capsule:
            ext = Abs(axisDir) * dims.halfSegment + Vector3(dims.radius);
            break;
    }
    return Bounds{center, ext};
}

// Expects d to be of unit length and treats maxDistance as inclusive. An origin strictly inside
// the shape gives no hit, and tOut and normal are written only on a hit.
bool RayShape(const WorldShape& s, const Vector3& o, const Vector3& d, float maxDistance, float& tOut,
              Vector3& normal) {
    switch (s.dims.kind) {
        case Collider::ShapeKind::Box:
        case Collider::ShapeKind::Wedge: {
            Quaternion inv = glm::conjugate(s.rotation);
            // Rotation keeps lengths, so a t found in local space is also the world distance.
            Vector3 lo = inv * (o - s.center), ld = inv * d;
            const Vector3& h = s.dims.halfExtents;
            const bool wedge = s.dims.kind == Collider::ShapeKind::Wedge;
            const Vector3 slope = WedgeSlopeNormal(h);
            // The strict comparisons let an origin exactly on a face go on and hit at 0. For a
            // wedge, an origin in the empty half of the box also goes on.
            if (std::fabs(lo.x) < h.x && std::fabs(lo.y) < h.y && std::fabs(lo.z) < h.z &&
                (!wedge || glm::dot(slope, lo) < 0))
                return false;
            // The ray is inside the solid between its latest entry and its earliest exit over all
            // the half-spaces; once entry passes exit, it misses.
            float tEnter = -std::numeric_limits<float>::infinity();
            float tExit = std::numeric_limits<float>::infinity();
            int enterAxis = -1;
            for (int i = 0; i < 3; ++i) {
                // A ray parallel to this pair of faces never crosses them, so it either misses
                // outright or is not limited by them; this also avoids dividing by zero.
                if (std::fabs(ld[i]) < 1e-12f) {
                    if (std::fabs(lo[i]) > h[i]) return false;
                    continue;
                }
                float inv_d = 1.0f / ld[i];
                float t1 = (-h[i] - lo[i]) * inv_d, t2 = (h[i] - lo[i]) * inv_d;
                if (t1 > t2) std::swap(t1, t2);
                if (t1 > tEnter) {
                    tEnter = t1;
                    enterAxis = i;
                }
                tExit = std::min(tExit, t2);
                if (tEnter > tExit) return false;
            }
            // The wedge's slope is one more half-space, slope · p ≤ 0 (enterAxis 3).
            if (wedge) {
                float dn = glm::dot(slope, ld), on = glm::dot(slope, lo);
                if (std::fabs(dn) < 1e-12f) {
                    if (on > 0) return false;
                } else {
                    float tp = -on / dn;
                    // A negative dn means the ray heads into the solid's side of the slope, so tp
                    // is an entry; otherwise it is an exit. With on = 2 and dn = -0.5, the entry
                    // is at 4.
                    if (dn < 0) {
                        if (tp > tEnter) {
                            tEnter = tp;
                            enterAxis = 3;
                        }
                    } else {
                        tExit = std::min(tExit, tp);
                    }
                    if (tEnter > tExit) return false;
                }
            }
            // A negative exit puts the solid behind the origin; enterAxis is still -1 when the
            // direction is zero.
            if (tExit < 0 || enterAxis < 0) return false;
            float t = std::max(0.0f, tEnter);
            if (t > maxDistance) return false;
            Vector3 n(0);
            if (enterAxis == 3) n = slope;
            else n[enterAxis] = ld[enterAxis] > 0 ? -1.0f : 1.0f;
            tOut = t;
            normal = s.rotation * n;
            return true;
        }
        case Collider::ShapeKind::Sphere: {
            Vector3 m = o - s.center;
            if (glm::dot(m, m) < s.dims.radius * s.dims.radius) return false;
            float t;
            if (!RaySphere(s.center, s.dims.radius, o, d, t) || t > maxDistance) return false;
            tOut = t;
            normal = math::SafeNormalize(o + d * t - s.center);
            return true;
        }
        case Collider::ShapeKind::Capsule: {
            float r = s.dims.radius;
            Vector3 a = s.center - s.axisDir * s.dims.halfSegment;
            Vector3 b = s.center + s.axisDir * s.dims.halfSegment;
            Vector3 q = ClosestOnSegment(a, b, o);
            if (glm::dot(o - q, o - q) < r * r) return false;
            // The capsule is the union of a finite cylinder and two spheres; from outside, its
            // first crossing is the earliest first crossing of the three.
            float best = std::numeric_limits<float>::infinity();
            Vector3 bestNormal(0);
            Vector3 ba = b - a, oa = o - a;
            float baba = glm::dot(ba, ba);
            if (baba > 0) {
                float bard = glm::dot(ba, d), baoa = glm::dot(ba, oa), rdoa = glm::dot(d, oa), oaoa = glm::dot(oa, oa);
                // This is the infinite cylinder's quadratic multiplied by baba, which avoids
                // normalizing the axis; qb is half the linear term. For a = (0,0,0), b = (0,2,0),
                // r = 1, o = (-3,1,0) and d = (1,0,0): qa = 4, qb = -12, qc = 32, disc = 16 and t
                // = 2.
                float qa = baba - bard * bard;
                float qb = baba * rdoa - baoa * bard;
                float qc = baba * oaoa - baoa * baoa - r * r * baba;
                float disc = qb * qb - qa * qc;
                // A ray nearly parallel to the axis has a qa near zero and is left to the end
                // spheres.
                if (qa > 1e-12f * baba && disc >= 0) {
                    float t = (-qb - std::sqrt(disc)) / qa;
                    // y is the position along the axis times its length, so 0 to baba spans the
                    // segment; crossings beyond it are not on the capsule's side.
                    float y = baoa + t * bard;
                    if (t >= 0 && y >= 0 && y <= baba) {
                        best = t;
                        bestNormal = (oa + d * t - ba * (y / baba)) / r;
                    }
                }
            }
            for (const Vector3& c : {a, b}) {
                float t;
                if (RaySphere(c, r, o, d, t) && t < best) {
                    best = t;
                    bestNormal = (o + d * t - c) / r;
                }
            }
            // The infinity check is needed because an infinite maxDistance would let a miss
            // through the comparison; the negated form also rejects NaN.
            if (std::isinf(best) || !(best <= maxDistance)) return false;
            tOut = best;
            normal = math::SafeNormalize(bestNormal);
            return true;
        }
    }
    return false;
}

// Touching counts as overlap, and so does a sphere wholly inside the shape.
bool SphereOverlapsShape(const WorldShape& s, const Vector3& c, float radius) {
    switch (s.dims.kind) {
        case Collider::ShapeKind::Box: {
            Vector3 p = glm::conjugate(s.rotation) * (c - s.center);
            // Clamping gives the box point closest to the centre, or the centre itself when it is
            // inside, which makes the distance 0.
            Vector3 q = glm::clamp(p, -s.dims.halfExtents, s.dims.halfExtents);
            return glm::dot(p - q, p - q) <= radius * radius;
        }
        case Collider::ShapeKind::Wedge: {
            // The sphere meets the box and reaches the slope's half-space. Near the wedge's
            // edges this accepts spheres a little outside the solid (at most the radius).
            Vector3 p = glm::conjugate(s.rotation) * (c - s.center);
            Vector3 q = glm::clamp(p, -s.dims.halfExtents, s.dims.halfExtents);
            return glm::dot(p - q, p - q) <= radius * radius &&
                   glm::dot(WedgeSlopeNormal(s.dims.halfExtents), p) <= radius;
        }
        case Collider::ShapeKind::Sphere: {
            float r = radius + s.dims.radius;
            return glm::dot(c - s.center, c - s.center) <= r * r;
        }
        case Collider::ShapeKind::Capsule: {
            Vector3 a = s.center - s.axisDir * s.dims.halfSegment;
            Vector3 b = s.center + s.axisDir * s.dims.halfSegment;
            Vector3 q = ClosestOnSegment(a, b, c);
            // Adding the radii reduces the test to the distance from the sphere's centre to the
            // capsule's core segment.
            float r = radius + s.dims.radius;
            return glm::dot(c - q, c - q) <= r * r;
        }
    }
    return false;
}

}  // namespace engine::physics_detail
