// Pairs of a capsule and a box or a wedge are tested in closed form. Triggers: on random poses and sizes,
// and on poses just inside and just outside touching, they overlap exactly when Bullet's own
// convex test says so. Solid pairs: the contact (normal, distance, points on both shapes) is the
// one Bullet's convex test writes wherever the shapes' cores are apart; where the segment runs
// into the core box it is pushed out through a face; ties of closest points are settled the
// same way every time; and solid pairs can be left to Bullet's algorithm. Wedges: the contact is
// the exact one and Bullet's wherever its test finds the closest points, and other hulls keep
// Bullet's algorithm.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

#include "engine/physics/physics_internal.h"

using namespace engine::physics_detail;

namespace {

// Two dispatchers over one configuration: Bullet's own, and one testing box-capsule pairs itself.
struct Dispatchers {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher bullet{&config};
    btCollisionDispatcher closed{&config};
    CapsulePairFunc funcs[4];
    Dispatchers() { UseClosedFormCapsulePairs(closed, config, funcs); }
};

struct Outcome {
    bool touching = false;     // a point deeper than zero
    bool point = false;        // any point at all
    float distance = 1e9f;     // of the deepest point
    bool bullets = false;      // made by Bullet's general convex test
    int points = 0;
    btVector3 normalOnB, onA, onB;  // of the deepest point
};

// One test of the pair as a world's step runs it; the algorithm is freed before returning.
Outcome RunPair(btCollisionDispatcher& d, btCollisionObject& a, btCollisionObject& b) {
    btCollisionObjectWrapper wa(nullptr, a.getCollisionShape(), &a, a.getWorldTransform(), -1, -1);
    btCollisionObjectWrapper wb(nullptr, b.getCollisionShape(), &b, b.getWorldTransform(), -1, -1);
    Outcome o;
    btCollisionAlgorithm* algo = d.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    o.bullets = dynamic_cast<btConvexConvexAlgorithm*>(algo) != nullptr;
    btManifoldResult result(&wa, &wb);
    btDispatcherInfo info;
    algo->processCollision(&wa, &wb, info, &result);
    btManifoldArray manifolds;
    algo->getAllContactManifolds(manifolds);
    for (int m = 0; m < manifolds.size(); ++m) {
        for (int k = 0; k < manifolds[m]->getNumContacts(); ++k) {
            const btManifoldPoint& p = manifolds[m]->getContactPoint(k);
            const float dist = p.getDistance();
            o.point = true;
            ++o.points;
            o.touching |= dist < 0;
            if (dist < o.distance) {
                o.distance = dist;
                o.normalOnB = p.m_normalWorldOnB;
                o.onA = p.getPositionWorldOnA();
                o.onB = p.getPositionWorldOnB();
            }
        }
    }
    algo->~btCollisionAlgorithm();
    d.freeCollisionAlgorithm(algo);
    return o;
}

std::unique_ptr<btCapsuleShape> Capsule(int axis, float r, float h) {
    if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
    if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
    return std::make_unique<btCapsuleShape>(r, h);
}

// A box as the engine builds one: the margin is 0.04, or half the thinnest side.
std::unique_ptr<btBoxShape> Box(const btVector3& h) {
    auto box = std::make_unique<btBoxShape>(h);
    box->setMargin(std::min(0.04f, 0.5f * h[h.minAxis()]));
    return box;
}

btQuaternion RandomRotation(std::mt19937& rng) {
    std::normal_distribution<float> n;
    btQuaternion q(n(rng), n(rng), n(rng), n(rng));
    return q.normalize();
}

struct PairCase {
    const char* name;
    btVector3 boxHalf;
    int axis;
    float radius, height;
    bool boxFirst;   // the box is body 0 of the pair
    bool triggerBox; // which side is the trigger
    bool thin;       // a box thinner than the usual margin, where Bullet's test may be off
    // The share of poses where Bullet's solid contact may differ from the exact one: its GJK
    // stops short on thin boxes, and on a short segment nearly parallel to a face it settles on
    // another of the nearly equal closest points.
    float solidOff;
};

const PairCase kCases[] = {
    {"weapon box, upright capsule", {0.3f, 0.15f, 0.6f}, 1, 0.3f, 1.0f, true, true, false, 0},
    {"capsule first", {0.3f, 0.15f, 0.6f}, 1, 0.3f, 1.0f, false, true, false, 0},
    {"thin box (small margin), capsule along x", {1.0f, 0.01f, 0.5f}, 0, 0.2f, 0.8f, true, true, true, 0.2f},
    {"cube, capsule along z is the trigger", {0.5f, 0.5f, 0.5f}, 2, 0.25f, 2.0f, false, false, false, 0},
    {"long flat box, short capsule", {3.0f, 0.2f, 0.05f}, 1, 0.1f, 0.05f, true, false, false, 0.04f},
};

class BoxPairsTest : public ::testing::TestWithParam<PairCase> {
protected:
    Dispatchers d;
    std::unique_ptr<btBoxShape> box;
    std::unique_ptr<btCapsuleShape> capsule;
    btCollisionObject boxObject, capsuleObject;

    void SetUp() override {
        const PairCase& c = GetParam();
        box = Box(c.boxHalf);
        capsule = Capsule(c.axis, c.radius, c.height);
        boxObject.setCollisionShape(box.get());
        capsuleObject.setCollisionShape(capsule.get());
        (c.triggerBox ? boxObject : capsuleObject)
            .setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    btCollisionObject& First() { return GetParam().boxFirst ? boxObject : capsuleObject; }
    btCollisionObject& Second() { return GetParam().boxFirst ? capsuleObject : boxObject; }
    // The distance between the core box and the segment less the margin and radius, by a
    // golden-section search in double along the segment (the distance is convex along it).
    double ExactDistance() {
        const btTransform& bt = boxObject.getWorldTransform();
        const btTransform& ct = capsuleObject.getWorldTransform();
        const btVector3 axis = ct.getBasis().getColumn(capsule->getUpAxis()) * capsule->getHalfHeight();
        const btVector3 p0 = bt.invXform(ct.getOrigin() - axis), p1 = bt.invXform(ct.getOrigin() + axis);
        const btVector3 c = box->getHalfExtentsWithoutMargin();
        auto at = [&](double t) {
            double d2 = 0;
            for (int i = 0; i < 3; ++i) {
                double e = std::fabs(p0[i] + t * (double(p1[i]) - p0[i])) - c[i];
                if (e > 0) d2 += e * e;
            }
            return d2;
        };
        double lo = 0, hi = 1;
        const double g = (std::sqrt(5.0) - 1) / 2;
        for (int k = 0; k < 80; ++k) {
            double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
            if (at(x1) < at(x2)) hi = x2;
            else lo = x1;
        }
        double d2 = std::min({at(0), at(1), at((lo + hi) / 2)});
        return std::sqrt(d2) - box->getMargin() - capsule->getRadius();
    }
    float ClosedDistance() {
        return BoxCapsuleClosest(*box, boxObject.getWorldTransform(), *capsule, capsuleObject.getWorldTransform())
            .distance;
    }
};

TEST_P(BoxPairsTest, RandomPosesOverlapExactlyWhenBulletsTestSaysSo) {
    std::mt19937 rng(11);
    // The capsule's centre somewhere in the box's bounds grown by the capsule's reach.
    const float reach = GetParam().height * 0.5f + GetParam().radius;
    const btVector3 h = GetParam().boxHalf + btVector3(reach, reach, reach);
    std::uniform_real_distribution<float> unit(-1, 1);
    int touching = 0, compared = 0, bulletOff = 0;
    for (int i = 0; i < 4000; ++i) {
        const btTransform boxPose(RandomRotation(rng), btVector3(3, -2, 0));
        const btVector3 local(h.x() * unit(rng), h.y() * unit(rng), h.z() * unit(rng));
        boxObject.setWorldTransform(boxPose);
        capsuleObject.setWorldTransform(btTransform(RandomRotation(rng), boxPose(local)));
        const double exact = ExactDistance();
        // Within float rounding of touching either answer is right; such poses are rare here and
        // have their own test below.
        if (std::fabs(exact) < 1e-5) continue;
        Outcome ours = RunPair(d.closed, First(), Second());
        Outcome theirs = RunPair(d.bullet, First(), Second());
        ASSERT_FALSE(ours.bullets);
        ASSERT_EQ(ours.touching, exact < 0) << "pose " << i << " exact " << exact;
        if (ours.point && !ours.touching) {
            EXPECT_NEAR(ours.distance, exact, 1e-5) << "pose " << i;
        }
        // Bullet's test answers the same, except where its iteration stopped short of the true
        // distance (seen on boxes thinner than the usual margin).
        if (ours.touching != theirs.touching) {
            EXPECT_GT(std::fabs(theirs.distance - exact), 1e-4) << "pose " << i;
            ++bulletOff;
        }
        touching += ours.touching;
        ++compared;
    }
    EXPECT_LE(bulletOff, GetParam().thin ? compared / 50 : 0);
    // The poses cover both answers.
    EXPECT_GT(touching, compared / 10);
    EXPECT_LT(touching, compared * 9 / 10);
}

TEST_P(BoxPairsTest, JustInsideAndJustOutsideTouchingAgreeWithBullet) {
    // Along a face, across an edge and at a corner of the box, and with the capsule's segment
    // lying flat against a face: the capsule is moved until its surface just meets the box's
    // rounded surface, then a little in and a little out.
    const float r = capsule->getRadius();
    const btVector3 core = box->getHalfExtentsWithoutMargin();
    const float m = box->getMargin();
    struct Approach {
        btVector3 dir;
        btQuaternion turn;  // the capsule's rotation
    };
    const btQuaternion side(btVector3(1, 0, 0), SIMD_HALF_PI);
    const Approach approaches[] = {
        {{1, 0, 0}, btQuaternion::getIdentity()}, {{0, 1, 0}, side}, {{1, 1, 0}, btQuaternion::getIdentity()},
        {{1, -1, 1}, btQuaternion::getIdentity()}, {{0, 0, -1}, side}, {{-1, 0, 1}, side},
    };
    const btTransform boxPose(btQuaternion(btVector3(0.3f, 1, 0.2f).normalized(), 0.7f), btVector3(-1, 4, 2));
    boxObject.setWorldTransform(boxPose);
    for (const Approach& a : approaches) {
        // The core box's nearest feature in that direction, and the capsule's end point facing it.
        btVector3 dir = a.dir.normalized();
        btVector3 corner(a.dir.x() * core.x(), a.dir.y() * core.y(), a.dir.z() * core.z());
        btVector3 capsuleAxis = btMatrix3x3(a.turn).getColumn(capsule->getUpAxis());
        float halfHeight = capsule->getHalfHeight();
        // The segment's end nearest the box sits at corner + dir × (m + r + gap).
        float lead = capsuleAxis.dot(dir) > 0 ? halfHeight : -halfHeight;
        for (float gap : {-1e-3f, -1e-4f, 1e-4f, 1e-3f}) {
            btVector3 end = corner + dir * (m + r + gap);
            // Only a segment pointing away from the box (or lying flat) touches first at its end.
            btVector3 centre = std::fabs(capsuleAxis.dot(dir)) < 1e-6f ? end : end + capsuleAxis * lead;
            capsuleObject.setWorldTransform(boxPose * btTransform(a.turn, centre));
            Outcome ours = RunPair(d.closed, First(), Second());
            Outcome theirs = RunPair(d.bullet, First(), Second());
            EXPECT_EQ(ours.touching, gap < 0) << "dir " << a.dir.x() << a.dir.y() << a.dir.z() << " gap " << gap;
            EXPECT_EQ(theirs.touching, gap < 0) << "dir " << a.dir.x() << a.dir.y() << a.dir.z() << " gap " << gap;
            EXPECT_NEAR(ClosedDistance(), gap, 2e-5f);
        }
    }
}

TEST_P(BoxPairsTest, SolidPairsKeepBulletsAlgorithmWhenAsked) {
    boxObject.setCollisionFlags(0);
    capsuleObject.setCollisionFlags(0);
    boxObject.setWorldTransform(btTransform::getIdentity());
    capsuleObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, GetParam().boxHalf.y(), 0)));
    for (CapsulePairFunc& f : d.funcs) f.closedFormSolids = false;
    Outcome ours = RunPair(d.closed, First(), Second());
    Outcome theirs = RunPair(d.bullet, First(), Second());
    EXPECT_TRUE(ours.bullets);
    EXPECT_TRUE(ours.touching);
    EXPECT_EQ(ours.distance, theirs.distance);
    for (CapsulePairFunc& f : d.funcs) f.closedFormSolids = true;
    EXPECT_FALSE(RunPair(d.closed, First(), Second()).bullets);
}

TEST_P(BoxPairsTest, SolidContactIsBulletsWhereTheCoresAreApart) {
    boxObject.setCollisionFlags(0);
    capsuleObject.setCollisionFlags(0);
    std::mt19937 rng(5);
    const float reach = GetParam().height * 0.5f + GetParam().radius;
    const btVector3 h = GetParam().boxHalf + btVector3(reach, reach, reach);
    std::uniform_real_distribution<float> unit(-1, 1);
    const float shell = box->getMargin() + capsule->getRadius();
    const float threshold = std::min(box->getContactBreakingThreshold(gContactBreakingThreshold),
                                     capsule->getContactBreakingThreshold(gContactBreakingThreshold));
    int compared = 0, touching = 0, off = 0;
    for (int i = 0; i < 4000; ++i) {
        // Every other pose unturned: the segment runs exactly along one of the box's axes, as an
        // upright capsule stands beside a level's box.
        const bool aligned = i % 2 != 0;
        const btTransform boxPose(aligned ? btQuaternion::getIdentity() : RandomRotation(rng), btVector3(3, -2, 0));
        const btVector3 local(h.x() * unit(rng), h.y() * unit(rng), h.z() * unit(rng));
        boxObject.setWorldTransform(boxPose);
        capsuleObject.setWorldTransform(
            btTransform(aligned ? btQuaternion::getIdentity() : RandomRotation(rng), boxPose(local)));
        const double exact = ExactDistance();
        // Cores by a clear gap (nearer, Bullet's test leaves GJK for EPA), and away from
        // the edge of the contact threshold where either may drop the point.
        if (exact < 1e-3 - shell || std::fabs(exact - threshold) < 1e-4) continue;
        Outcome ours = RunPair(d.closed, First(), Second());
        Outcome theirs = RunPair(d.bullet, First(), Second());
        ASSERT_FALSE(ours.bullets);
        ASSERT_EQ(ours.point, exact < threshold) << "pose " << i << " exact " << exact;
        if (!ours.point) continue;
        ASSERT_EQ(ours.points, 1);
        EXPECT_NEAR(ours.distance, exact, 1e-5) << "pose " << i;
        // The normal on body 1 points toward body 0, from B's point to A's.
        EXPECT_NEAR((ours.onA - ours.onB).dot(ours.normalOnB), ours.distance, 1e-5) << "pose " << i;
        // GJK closes in on the distance from above: Bullet's is never nearer than the exact one.
        if (theirs.point) {
            EXPECT_GE(theirs.distance, ours.distance - 1e-5) << "pose " << i;
        }
        // An aligned segment lies parallel to faces and edges, where the closest points are many
        // (and Bullet's may come out off the surfaces): only the distance and normal must agree.
        const bool same = theirs.point && std::fabs(ours.distance - theirs.distance) < 1e-4 &&
                          ours.normalOnB.dot(theirs.normalOnB) > 0.9999f &&
                          (aligned || ((ours.onA - theirs.onA).length() < 2e-3 && (ours.onB - theirs.onB).length() < 2e-3));
        off += !same;
        touching += ours.touching;
        ++compared;
    }
    EXPECT_LE(off, GetParam().solidOff * compared);
    EXPECT_GT(compared, 400);
    EXPECT_GT(touching, compared / 20);
}

INSTANTIATE_TEST_SUITE_P(BoxCapsule, BoxPairsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PairCase>& info) { return std::to_string(info.index); });

// A block of a level (its core reaches 0.96 from the centre in x and y) and a character's
// capsule (radius 0.3, 1.8 tall), both solid.
class SolidPairTest : public ::testing::Test {
protected:
    Dispatchers d;
    std::unique_ptr<btBoxShape> box = Box(btVector3(1, 1, 15));
    btCapsuleShape capsule{0.3f, 1.2f};
    btCollisionObject boxObject, capsuleObject;
    void SetUp() override {
        boxObject.setCollisionShape(box.get());
        capsuleObject.setCollisionShape(&capsule);
    }
    Outcome Run(btCollisionDispatcher& dispatcher, const btTransform& capsulePose) {
        capsuleObject.setWorldTransform(capsulePose);
        return RunPair(dispatcher, boxObject, capsuleObject);
    }
};

TEST_F(SolidPairTest, SegmentIntoTheCoreBoxPushesOutThroughTheFaceItClearsSoonest) {
    // Upright and lying capsules sunk deep into the tile from each side. The push is the one
    // Bullet's EPA finds on these poses: the deepest end of the segment's part inside the box
    // moved out to the face, plus the margin and the radius.
    const btQuaternion lying(btVector3(0, 0, 1), SIMD_HALF_PI);
    struct Case {
        const char* name;
        btTransform pose;
        btVector3 normalToCapsule;
        float distance;
    } cases[] = {
        // The segment's lower end 0.3 below the top of the core box.
        {"sunk into the floor", btTransform(btQuaternion::getIdentity(), btVector3(0.2f, 0.96f + 0.6f - 0.3f, 0)),
         btVector3(0, 1, 0), -(0.3f + 0.34f)},
        // Hitting it from below: the upper end is the deep one.
        {"head into a ceiling", btTransform(btQuaternion::getIdentity(), btVector3(0.2f, -0.96f - 0.6f + 0.2f, 0)),
         btVector3(0, -1, 0), -(0.2f + 0.34f)},
        {"into a wall, centre past the face",
         btTransform(btQuaternion::getIdentity(), btVector3(0.96f - 0.25f, 0.2f, 0)), btVector3(1, 0, 0),
         -(0.25f + 0.34f)},
        // Its part inside runs 0.4 in from the side but lies only 0.1 below the top.
        {"lying, half across the top's edge", btTransform(lying, btVector3(0.96f + 0.2f, 0.86f, 0)),
         btVector3(0, 1, 0), -(0.1f + 0.34f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome ours = Run(d.closed, c.pose), theirs = Run(d.bullet, c.pose);
        ASSERT_TRUE(ours.point && theirs.point);
        EXPECT_NEAR(ours.distance, c.distance, 1e-5);
        EXPECT_NEAR(theirs.distance, c.distance, 1e-3);
        // Body 1 is the capsule: its normal points toward the box.
        EXPECT_LT((ours.normalOnB + c.normalToCapsule).length(), 1e-6);
        EXPECT_GT(ours.normalOnB.dot(theirs.normalOnB), 0.999f);
        EXPECT_NEAR((ours.onA - ours.onB).dot(ours.normalOnB), ours.distance, 1e-5);
    }
}

TEST_F(SolidPairTest, ParallelSegmentTouchesAtItsStart) {
    // Upright against the tile's side and lying on its top, the segment's every point is
    // equally near; the point is taken at the segment's start (the centre less the axis), so
    // the manifold keeps one point however the pose drifts along the face.
    const btQuaternion lying(btVector3(0, 0, 1), -SIMD_HALF_PI);  // the axis turned to +x
    struct Case {
        const char* name;
        btQuaternion turn;
        btVector3 centre;
        btVector3 start;  // where the segment starts
    } cases[] = {
        {"upright against the side", btQuaternion::getIdentity(), btVector3(1.29f, 0, 0), btVector3(1.29f, -0.6f, 0)},
        {"lying on top", lying, btVector3(0.1f, 1.29f, 0), btVector3(-0.5f, 1.29f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        btVector3 start = c.centre - btMatrix3x3(c.turn).getColumn(1) * 0.6f;
        ASSERT_LT((start - c.start).length(), 1e-5);
        for (float drift : {0.0f, 0.05f, 0.1f}) {
            btVector3 along = btMatrix3x3(c.turn).getColumn(1) * drift;
            Outcome o = Run(d.closed, btTransform(c.turn, c.centre + along));
            ASSERT_TRUE(o.point);
            EXPECT_NEAR(o.distance, -0.01f, 1e-5);
            // The capsule is body 1: its point lies a radius from the start toward the box.
            EXPECT_LT((o.onB - (c.start + along + o.normalOnB * 0.3f)).length(), 1e-5);
        }
    }
}

// A wedge as the world builds one: the hull of its six corners (the bottom face and the top
// edge at +x), its margin 0.005 outside them.
std::unique_ptr<btConvexHullShape> Wedge(const btVector3& h, bool tagged = true) {
    const btVector3 points[6] = {{-h.x(), -h.y(), -h.z()}, {h.x(), -h.y(), -h.z()}, {h.x(), h.y(), -h.z()},
                                 {-h.x(), -h.y(), h.z()},  {h.x(), -h.y(), h.z()},  {h.x(), h.y(), h.z()}};
    auto hull = std::make_unique<btConvexHullShape>(&points[0].x(), 6, sizeof(btVector3));
    hull->setMargin(0.005f);
    if (tagged) hull->setUserIndex(kWedgeShapeTag);
    return hull;
}

// The distance from p to the prism, in double: the triangle's distance in x-y (zero inside,
// else the nearest of its sides) with the excess in z.
double PrismDistance(double x, double y, double z, const btVector3& h) {
    const double hx = h.x(), hy = h.y(), hz = h.z();
    const double dz = std::max(0.0, std::fabs(z) - hz);
    // Inside: right of nothing, above the bottom, left of the side, below the slope.
    const bool in = x <= hx && y >= -hy && (-hy * x + hx * y) <= 0;
    double d2 = 0;
    if (!in) {
        const double vx[3] = {-hx, hx, hx}, vy[3] = {-hy, -hy, hy};
        d2 = 1e30;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            const double ex = vx[j] - vx[i], ey = vy[j] - vy[i];
            const double t = std::clamp(((x - vx[i]) * ex + (y - vy[i]) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
            const double cx = vx[i] + ex * t - x, cy = vy[i] + ey * t - y;
            d2 = std::min(d2, cx * cx + cy * cy);
        }
    }
    return std::sqrt(d2 + dz * dz);
}

struct WedgeCase {
    const char* name;
    btVector3 half;
    int axis;
    float radius, height;
    float solidOff;  // as for boxes
};

class WedgePairsTest : public ::testing::TestWithParam<WedgeCase> {
protected:
    Dispatchers d;
    std::unique_ptr<btConvexHullShape> wedge = Wedge(GetParam().half);
    std::unique_ptr<btCapsuleShape> capsule = Capsule(GetParam().axis, GetParam().radius, GetParam().height);
    btCollisionObject wedgeObject, capsuleObject;
    void SetUp() override {
        wedgeObject.setCollisionShape(wedge.get());
        capsuleObject.setCollisionShape(capsule.get());
    }
    // The distance between the segment and the prism less the margin and the radius, by a
    // golden-section search in double along the segment.
    double ExactDistance() {
        const btTransform& wt = wedgeObject.getWorldTransform();
        const btTransform& ct = capsuleObject.getWorldTransform();
        const btVector3 axis = ct.getBasis().getColumn(capsule->getUpAxis()) * capsule->getHalfHeight();
        const btVector3 p0 = wt.invXform(ct.getOrigin() - axis), p1 = wt.invXform(ct.getOrigin() + axis);
        auto at = [&](double t) {
            auto lerp = [&](int i) { return p0[i] + t * (double(p1[i]) - p0[i]); };
            return PrismDistance(lerp(0), lerp(1), lerp(2), GetParam().half);
        };
        double lo = 0, hi = 1;
        const double g = (std::sqrt(5.0) - 1) / 2;
        for (int k = 0; k < 80; ++k) {
            double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
            if (at(x1) < at(x2)) hi = x2;
            else lo = x1;
        }
        return std::min({at(0), at(1), at((lo + hi) / 2)}) - wedge->getMargin() - capsule->getRadius();
    }
};

TEST_P(WedgePairsTest, ContactIsTheExactOneAndBulletsWhereTheCoresAreApart) {
    std::mt19937 rng(7);
    const float reach = GetParam().height * 0.5f + GetParam().radius;
    const btVector3 h = GetParam().half + btVector3(reach, reach, reach);
    std::uniform_real_distribution<float> unit(-1, 1);
    const float shell = wedge->getMargin() + capsule->getRadius();
    const float threshold = std::min(wedge->getContactBreakingThreshold(gContactBreakingThreshold),
                                     capsule->getContactBreakingThreshold(gContactBreakingThreshold));
    int compared = 0, touching = 0, off = 0, trigger = 0;
    for (int i = 0; i < 4000; ++i) {
        const btTransform wedgePose(RandomRotation(rng), btVector3(-2, 1, 5));
        const btVector3 local(h.x() * unit(rng), h.y() * unit(rng), h.z() * unit(rng));
        wedgeObject.setWorldTransform(wedgePose);
        // Half the poses upright, as characters stand.
        const btQuaternion turn = i % 2 ? RandomRotation(rng) : btQuaternion::getIdentity();
        capsuleObject.setWorldTransform(btTransform(wedgePose.getRotation().inverse() * turn, wedgePose(local)));
        const double exact = ExactDistance();
        if (exact < 1e-3 - shell || std::fabs(exact - threshold) < 1e-4) continue;
        const bool capsuleFirst = i % 3 == 0;
        btCollisionObject& a = capsuleFirst ? capsuleObject : wedgeObject;
        btCollisionObject& b = capsuleFirst ? wedgeObject : capsuleObject;
        Outcome ours = RunPair(d.closed, a, b);
        Outcome theirs = RunPair(d.bullet, a, b);
        ASSERT_FALSE(ours.bullets);
        ASSERT_EQ(ours.point, exact < threshold) << "pose " << i << " exact " << exact;
        if (!ours.point) continue;
        EXPECT_NEAR(ours.distance, exact, 1e-5) << "pose " << i;
        EXPECT_NEAR((ours.onA - ours.onB).dot(ours.normalOnB), ours.distance, 1e-5) << "pose " << i;
        if (theirs.point) {
            EXPECT_GE(theirs.distance, ours.distance - 1e-5) << "pose " << i;
        }
        const bool same = theirs.point && std::fabs(ours.distance - theirs.distance) < 1e-4 &&
                          ours.normalOnB.dot(theirs.normalOnB) > 0.9999f && (ours.onA - theirs.onA).length() < 2e-3 &&
                          (ours.onB - theirs.onB).length() < 2e-3;
        off += !same;
        touching += ours.touching;
        ++compared;
    }
    EXPECT_LE(off, GetParam().solidOff * compared);
    EXPECT_GT(compared, 400);
    EXPECT_GT(touching, compared / 20);
    // A trigger wedge overlaps exactly where the solid one touches.
    wedgeObject.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    for (int i = 0; i < 500; ++i) {
        const btTransform wedgePose(RandomRotation(rng), btVector3(0, 0, 0));
        wedgeObject.setWorldTransform(wedgePose);
        capsuleObject.setWorldTransform(
            btTransform(RandomRotation(rng), wedgePose(btVector3(h.x() * unit(rng), h.y() * unit(rng), 0))));
        const double exact = ExactDistance();
        if (std::fabs(exact) < 1e-5) continue;
        Outcome o = RunPair(d.closed, wedgeObject, capsuleObject);
        ASSERT_FALSE(o.bullets);
        EXPECT_EQ(o.touching, exact < 0) << "pose " << i;
        trigger += o.touching;
    }
    EXPECT_GT(trigger, 50);
}

const WedgeCase kWedges[] = {
    {"ramp, character capsule", {2, 1, 4}, 1, 0.3f, 1.2f, 0.01f},
    {"steep narrow wedge, capsule along x", {0.3f, 1.5f, 0.5f}, 0, 0.2f, 0.6f, 0.01f},
};
INSTANTIATE_TEST_SUITE_P(Wedge, WedgePairsTest, ::testing::ValuesIn(kWedges),
                         [](const ::testing::TestParamInfo<WedgeCase>& info) { return std::to_string(info.index); });

TEST(WedgePairs, SegmentIntoThePrismPushesOutThroughTheNearestFaceAndOtherHullsKeepBullet) {
    Dispatchers d;
    const btVector3 h(2, 1, 4);
    auto wedge = Wedge(h);
    btCapsuleShape capsule(0.3f, 1.2f);
    btCollisionObject wedgeObject, capsuleObject;
    wedgeObject.setCollisionShape(wedge.get());
    capsuleObject.setCollisionShape(&capsule);
    const btVector3 slope(-0.4472136f, 0.8944272f, 0);  // the slope's normal for h.x = 2 h.y
    struct Case {
        const char* name;
        btVector3 centre;  // upright
        btVector3 normalToCapsule;
        float distance;
    } cases[] = {
        // The segment's lower end 0.2 below the slope (which passes through the centre).
        {"sunk into the slope", btVector3(0.5f, 0.25f + 0.6f - 0.2f / 0.8944272f, 0), slope, -(0.2f + 0.305f)},
        {"into the high side", btVector3(2 - 0.1f, 0, 0), btVector3(1, 0, 0), -(0.1f + 0.305f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capsuleObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), c.centre));
        Outcome ours = RunPair(d.closed, wedgeObject, capsuleObject);
        Outcome theirs = RunPair(d.bullet, wedgeObject, capsuleObject);
        ASSERT_TRUE(ours.point && theirs.point);
        EXPECT_NEAR(ours.distance, c.distance, 1e-5);
        EXPECT_NEAR(theirs.distance, c.distance, 2e-3);
        EXPECT_LT((ours.normalOnB + c.normalToCapsule).length(), 1e-5);
        EXPECT_GT(ours.normalOnB.dot(theirs.normalOnB), 0.999f);
    }
    // A hull the world did not build as a wedge keeps Bullet's algorithm.
    auto hull = Wedge(h, false);
    wedgeObject.setCollisionShape(hull.get());
    EXPECT_TRUE(RunPair(d.closed, wedgeObject, capsuleObject).bullets);
    wedgeObject.setCollisionShape(wedge.get());
    EXPECT_FALSE(RunPair(d.closed, wedgeObject, capsuleObject).bullets);
}

}  // namespace
