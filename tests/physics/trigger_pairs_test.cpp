// Trigger pairs of a box and a capsule are decided in closed form: on random poses and sizes,
// and on poses just inside and just outside touching, they overlap exactly when Bullet's own
// convex test says so, and solid pairs keep Bullet's algorithm.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>

#include "engine/physics/physics_internal.h"

using namespace engine::physics_detail;

namespace {

// Two dispatchers over one configuration: Bullet's own, and one deciding trigger pairs itself.
struct Dispatchers {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher bullet{&config};
    btCollisionDispatcher closed{&config};
    TriggerPairFunc funcs[2];
    Dispatchers() { UseClosedFormTriggerPairs(closed, config, funcs); }
};

struct Outcome {
    bool touching = false;     // a point deeper than zero
    bool point = false;        // any point at all
    float distance = 1e9f;     // of the deepest point
    bool bullets = false;      // made by Bullet's general convex test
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
            float dist = manifolds[m]->getContactPoint(k).getDistance();
            o.point = true;
            o.touching |= dist < 0;
            o.distance = std::min(o.distance, dist);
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
};

const PairCase kCases[] = {
    {"weapon box, upright capsule", {0.3f, 0.15f, 0.6f}, 1, 0.3f, 1.0f, true, true, false},
    {"capsule first", {0.3f, 0.15f, 0.6f}, 1, 0.3f, 1.0f, false, true, false},
    {"thin box (small margin), capsule along x", {1.0f, 0.01f, 0.5f}, 0, 0.2f, 0.8f, true, true, true},
    {"cube, capsule along z is the trigger", {0.5f, 0.5f, 0.5f}, 2, 0.25f, 2.0f, false, false, false},
    {"long flat box, short capsule", {3.0f, 0.2f, 0.05f}, 1, 0.1f, 0.05f, true, false, false},
};

class TriggerPairsTest : public ::testing::TestWithParam<PairCase> {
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

TEST_P(TriggerPairsTest, RandomPosesOverlapExactlyWhenBulletsTestSaysSo) {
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

TEST_P(TriggerPairsTest, JustInsideAndJustOutsideTouchingAgreeWithBullet) {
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

TEST_P(TriggerPairsTest, SolidPairsKeepBulletsAlgorithm) {
    boxObject.setCollisionFlags(0);
    capsuleObject.setCollisionFlags(0);
    boxObject.setWorldTransform(btTransform::getIdentity());
    capsuleObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, GetParam().boxHalf.y(), 0)));
    Outcome ours = RunPair(d.closed, First(), Second());
    Outcome theirs = RunPair(d.bullet, First(), Second());
    EXPECT_TRUE(ours.bullets);
    EXPECT_TRUE(ours.touching);
    EXPECT_EQ(ours.distance, theirs.distance);
}

INSTANTIATE_TEST_SUITE_P(BoxCapsule, TriggerPairsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PairCase>& info) { return std::to_string(info.index); });

}  // namespace
