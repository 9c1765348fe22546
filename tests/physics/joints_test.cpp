#include "tests/physics/physics_fixture.h"

using namespace engine;
using engine::test::PhysicsFixture;

namespace {

class JointTest : public PhysicsFixture {
protected:
    // Five capsule segments of length 1 hanging from a fixed point at (0, 5, 0), each tied
    // at its top to the one above (the first to the world). Nested, each segment's object is
    // a child of the one above; otherwise all are scene roots. Built bottom first, so that
    // the bodies' own order is not the parents-first order.
    std::vector<Rigidbody*> Rope(Scene& in, bool nested = false) {
        std::vector<Rigidbody*> segs(5);
        for (int i = 4; i >= 0; --i) {
            GameObject& g = in.CreateGameObject(engine::test::Numbered("seg", i));
            g.transform().SetPosition(Vector3(0, 4.5f - static_cast<float>(i), 0));
            auto& cap = g.AddComponent<CapsuleCollider>();
            cap.radius = 0.1f;
            cap.height = 1;
            auto& rb = g.AddComponent<Rigidbody>();
            rb.mass = 0.5f;
            rb.drag = 0.5f;
            rb.angularDrag = 0.5f;
            g.AddComponent<PointJoint>().anchor = Vector3(0, 0.5f, 0);
            segs[static_cast<size_t>(i)] = &rb;
        }
        for (size_t i = 1; i < segs.size(); ++i) {
            segs[i]->GetComponent<PointJoint>()->connectedBody = segs[i - 1];
            if (nested) segs[i]->transform().SetParent(&segs[i - 1]->transform());
        }
        return segs;
    }
    std::vector<Rigidbody*> Rope() { return Rope(scene); }

    // Settles, swings from an impulse at the bottom, and settles again; the world positions
    // of all segments at every step.
    static std::vector<Vector3> Swing(Scene& in, const std::vector<Rigidbody*>& rope) {
        std::vector<Vector3> track;
        for (int step = 0; step < 800; ++step) {
            if (step == 100) rope.back()->AddForce(Vector3(2, 0, 1), ForceMode::Impulse);
            in.Step(Time::s.fixedDelta);
            for (Rigidbody* rb : rope) track.push_back(rb->transform().position());
        }
        return track;
    }
};

TEST_F(JointTest, RopeHangsStraightSwingsWhenPushedAndSettles) {
    std::vector<Rigidbody*> rope = Rope();
    Steps(100);
    for (size_t i = 0; i < rope.size(); ++i) {
        Vector3 p = rope[i]->transform().position();
        EXPECT_NEAR(p.x, 0, 1e-3f) << i;
        EXPECT_NEAR(p.z, 0, 1e-3f) << i;
        EXPECT_NEAR(p.y, 4.5f - static_cast<float>(i), 0.02f) << i;
    }
    EXPECT_NEAR(rope[0]->GetComponent<PointJoint>()->connectedAnchor.y, 5, 1e-5f);  // configured to the world

    rope.back()->AddForce(Vector3(2, 0, 0), ForceMode::Impulse);
    float reach = 0;
    for (int i = 0; i < 50; ++i) {
        Steps(1);
        reach = std::max(reach, rope.back()->transform().position().x);
    }
    EXPECT_GT(reach, 0.5f);
    // Still hanging from the anchor: the top segment's top stays at (0, 5, 0).
    Vector3 top = rope[0]->transform().TransformPoint(Vector3(0, 0.5f, 0));
    EXPECT_NEAR(glm::length(top - Vector3(0, 5, 0)), 0, 0.02f);
    // Neighbours stay joined.
    for (size_t i = 1; i < rope.size(); ++i) {
        Vector3 upper = rope[i - 1]->transform().TransformPoint(Vector3(0, -0.5f, 0));
        Vector3 lower = rope[i]->transform().TransformPoint(Vector3(0, 0.5f, 0));
        EXPECT_LT(glm::length(upper - lower), 0.03f) << i;
    }

    Steps(1500);
    Vector3 bottom = rope.back()->transform().position();
    EXPECT_NEAR(bottom.x, 0, 0.05f);
    EXPECT_NEAR(bottom.y, 0.5f, 0.05f);
    EXPECT_LT(glm::length(rope.back()->velocity), 0.05f);
}

TEST_F(JointTest, NestedRopeMovesExactlyLikeTheFlatOne) {
    const std::vector<Vector3> flat = Swing(scene, Rope(scene));
    Time::Reset();
    Scene nestedScene;
    std::vector<Rigidbody*> nested = Rope(nestedScene, true);
    ASSERT_EQ(&nested[4]->transform().parent()->gameObject(), &nested[3]->gameObject());
    const std::vector<Vector3> track = Swing(nestedScene, nested);
    ASSERT_EQ(track.size(), flat.size());
    float worst = 0, reach = 0;
    for (size_t i = 0; i < track.size(); ++i) {
        worst = std::max(worst, glm::length(track[i] - flat[i]));
        reach = std::max(reach, std::fabs(track[i].x));
    }
    // Only the local-to-world round trip of the nested transforms differs.
    EXPECT_LT(worst, 1e-4f);
    EXPECT_GT(reach, 0.5f);  // it did swing
    // Every body keeps its own simulated pose: the bottom hangs below the top, settled.
    EXPECT_NEAR(nested[4]->transform().position().y, 0.5f, 0.05f);
    EXPECT_LT(glm::length(nested[4]->velocity), 0.1f);
}

TEST_F(JointTest, SegmentWithOnlyATriggerStillTurns) {
    // A body whose only collider is a trigger: it blocks nothing, yet swings on its joint.
    GameObject& g = Make("seg", Vector3(0, 4, 0));
    GameObject& grab = Make("grab", Vector3(0, 4, 0), &g.transform());
    auto& cap = grab.AddComponent<CapsuleCollider>();
    cap.radius = 0.1f;
    cap.height = 2;
    cap.isTrigger = true;
    auto& rb = g.AddComponent<Rigidbody>();
    g.AddComponent<PointJoint>().anchor = Vector3(0, 1, 0);
    // On the segment's swing path, 30 degrees out and 1.5 below the pivot.
    Rigidbody& ball = DynamicBox("ball", Vector3(0.75f, 3.7f, 0), Vector3(0.3f));
    ball.useGravity = false;
    Steps(2);
    rb.AddForce(Vector3(3, 0, 0), ForceMode::Impulse);
    Steps(20);
    EXPECT_GT(std::fabs(g.transform().up().x), 0.6f);  // turned about the pivot, past the ball
    EXPECT_NEAR(g.transform().TransformPoint(Vector3(0, 1, 0)).y, 5, 0.02f);
    EXPECT_LT(glm::length(ball.transform().position() - Vector3(0.75f, 3.7f, 0)), 1e-3f);  // never hit
}

TEST_F(JointTest, HingeTurnsOnlyAboutItsAxisAndFixedJointHolds) {
    // A door hinged to the world about y at its left edge, pushed at its right edge.
    GameObject& door = Make("door", Vector3(1, 1, 0));
    AddBox(door, Vector3(2, 2, 0.1f));
    auto& rb = door.AddComponent<Rigidbody>();
    rb.useGravity = false;
    auto& hinge = door.AddComponent<HingeJoint>();
    hinge.anchor = Vector3(-1, 0, 0);
    hinge.axis = Vector3(0, 1, 0);
    // A handle welded to the door.
    GameObject& handle = Make("handle", Vector3(1.8f, 1, 0.3f));
    AddBox(handle, Vector3(0.1f));
    auto& handleBody = handle.AddComponent<Rigidbody>();
    handleBody.useGravity = false;
    handleBody.mass = 0.1f;
    handle.AddComponent<FixedJoint>().connectedBody = &rb;
    Steps(1);
    rb.AddForce(Vector3(0, 0, 2), ForceMode::Impulse);
    Steps(25);
    Vector3 fwd = door.transform().right();
    EXPECT_NEAR(fwd.y, 0, 1e-3f);        // still upright
    EXPECT_GT(std::fabs(fwd.z), 0.2f);   // swung about the hinge
    EXPECT_NEAR(door.transform().TransformPoint(Vector3(-1, 0, 0)).x, 0, 0.02f);
    // The handle kept its place on the door.
    Vector3 local = door.transform().InverseTransformPoint(handle.transform().position());
    EXPECT_NEAR(local.x, 0.8f, 0.02f);
    EXPECT_NEAR(local.z, 0.3f, 0.02f);
}

TEST_F(JointTest, JointWaitsForItsBodiesAndIsRemovedWithThem) {
    std::vector<Rigidbody*> rope = Rope();
    Steps(10);
    // The middle segment goes inactive: the part below it falls away.
    rope[2]->gameObject().SetActive(false);
    Steps(50);
    EXPECT_LT(rope[4]->transform().position().y, 0);
    EXPECT_NEAR(rope[1]->transform().position().y, 3.5f, 0.05f);
    // Back again: it is tied to the segment above once more.
    rope[2]->gameObject().SetActive(true);
    Steps(50);
    Vector3 joinAbove = rope[1]->transform().TransformPoint(Vector3(0, -0.5f, 0));
    Vector3 topOfMiddle = rope[2]->transform().TransformPoint(Vector3(0, 0.5f, 0));
    EXPECT_LT(glm::length(joinAbove - topOfMiddle), 0.05f);
}

}  // namespace
