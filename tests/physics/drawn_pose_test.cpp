// Drawing between physics steps: where bodies and what hangs below them are drawn, while the
// transforms keep the simulated poses.
#include <cmath>

#include "tests/physics/physics_fixture.h"

using namespace engine;
using engine::test::PhysicsFixture;

namespace {

class DrawnPoseTest : public PhysicsFixture {
protected:
    // A capsule gliding along +x at `speed`, stepped at 60 frames per second.
    Rigidbody& Glider(float speed) {
        Rigidbody& rb = CapsuleBody("glider", Vector3(0, 5, 0));
        rb.velocity = Vector3(speed, 0, 0);
        return rb;
    }
    void Frame() { scene.Step(1.0 / 60); }
    Vector3 Drawn(const Transform& t) { return PhysicsWorld::DrawnPosition(scene, t); }
};

TEST_F(DrawnPoseTest, AMovingBodyIsDrawnBetweenItsLastTwoStepsAndAdvancesEveryFrame) {
    Rigidbody& rb = Glider(3);
    const Transform& t = rb.transform();
    GameObject& child = Make("marker", Vector3(0.5f, 6, 0), &rb.transform());
    Frame();  // no step yet: drawn where it is
    EXPECT_EQ(Drawn(t), t.position());
    int repeatedSimulated = 0;
    float lastDrawn = Drawn(t).x, lastSimulated = t.position().x;
    for (int frame = 2; frame <= 61; ++frame) {
        Frame();
        const double time = frame / 60.0;
        // One step (0.02 s) behind the frame's time: x = 3 × (time − 0.02).
        EXPECT_NEAR(Drawn(t).x, 3 * (time - 0.02), 1e-4) << frame;
        if (frame > 2) {
            EXPECT_NEAR(Drawn(t).x - lastDrawn, 3.0 / 60, 1e-4) << frame;  // evenly, every frame
        }
        // The transform stays the simulated pose: whole steps, standing still in some frames.
        EXPECT_NEAR(t.position().x, 3 * 0.02 * std::floor(time / 0.02 + 1e-6), 1e-4) << frame;
        if (t.position().x == lastSimulated) ++repeatedSimulated;
        // What hangs below the body is drawn with it.
        EXPECT_LT(glm::length(Drawn(child.transform()) - (child.transform().position() + Drawn(t) - t.position())), 1e-5f);
        lastDrawn = Drawn(t).x;
        lastSimulated = t.position().x;
    }
    EXPECT_EQ(repeatedSimulated, 10);  // one frame in six runs no step
}

TEST_F(DrawnPoseTest, BodiesPutElsewhereStaticsAndKinematicsAreDrawnWhereTheyAre) {
    Rigidbody& rb = Glider(3);
    GameObject& ground = Make("static", Vector3(1, 2, 3));
    AddBox(ground);
    Rigidbody& kinematic = DynamicBox("kinematic", Vector3(0, 10, 0));
    kinematic.isKinematic = true;
    for (int i = 0; i < 10; ++i) {
        kinematic.transform().SetPosition(kinematic.transform().position() + Vector3(0.1f, 0, 0));
        Frame();
    }
    ASSERT_NE(Drawn(rb.transform()), rb.transform().position());
    EXPECT_EQ(Drawn(ground.transform()), ground.transform().position());
    EXPECT_EQ(Drawn(kinematic.transform()), kinematic.transform().position());
    // Moved between steps: drawn at its new place at once, and not drawn crossing the gap after
    // the next step.
    rb.transform().SetPosition(Vector3(20, 5, 0));
    EXPECT_EQ(Drawn(rb.transform()), rb.transform().position());
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_GT(Drawn(rb.transform()).x, 19.99f);
    }
    // A scene without physics draws everything where it is.
    {
        Scene plain;
        GameObject& g = plain.CreateGameObject("g");
        g.transform().SetPosition(Vector3(4, 5, 6));
        EXPECT_EQ(PhysicsWorld::DrawnPosition(plain, g.transform()), Vector3(4, 5, 6));
    }
    scene.MakeActive();
}

}  // namespace
