// The camera with a character motor: the yaw it starts from, following a walk frame by frame,
// and its swing at a turn of the walking path, following the motor's next angle into the turn
// and back out of it.
#include <cmath>

#include "engine/core/camera.h"
#include "engine/physics/physics_world.h"
#include "src/camera/platformer_camera.h"
#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

class CameraWithMotor : public MotorWorld {
protected:
    // A camera 10 units in front of the followed object's side, following `target`.
    void FollowCamera(const std::string& target, const Vector3& position = Vector3(0, 1, -10)) {
        objects.push_back({{"id", "camera"},
                           {"tag", "MainCamera"},
                           {"position", {position.x, position.y, position.z}},
                           {"components", json::array({{{"type", "Camera"}},
                                                       {{"type", "PlatformerCamera"}, {"Target", {{"ref", target}}}}})}});
    }
    PlatformerCamera& Follow() { return *Object("camera").GetComponent<PlatformerCamera>(); }
    // The yaw the camera looks along, from its orientation.
    float Yaw() {
        const engine::Quaternion q = Field<engine::Quaternion>(Follow(), "_orientation");
        float yaw = engine::math::YawOf(q * Vector3(0, 0, 1));
        return yaw > 180 ? yaw - 360 : yaw;
    }
};

TEST_F(CameraWithMotor, StartsAtThePathAngleLessNinetyAndAtZeroWithoutAMotor) {
    Floor();
    Hero("hero", Vector3(0, 0, 0), {{"Angle", 180}});
    // Plain objects are seen at yaw 0 whatever way they face.
    objects.push_back({{"id", "rock"}, {"position", {5, 0, 0}}, {"rotation", {0, 90, 0}}});
    FollowCamera("hero", Vector3(-10, 1, 0));
    Load();
    EXPECT_NEAR(Yaw(), 90, 1e-3);
    Follow().SetEnabled(false);
    Follow().Target = &Object("rock");
    Follow().SetEnabled(true);
    EXPECT_NEAR(Yaw(), 0, 1e-3);
    Frames(60);
    EXPECT_NEAR(Yaw(), 0, 1e-3);
    // Looking along +z at the rock from the side, 10 units away.
    const Vector3 toRock = Position("rock") - Position("camera");
    EXPECT_NEAR(toRock.z, 10, 1e-3);
}

// Physics steps at 50 Hz under 60 frames a second: one frame in six runs no step. The camera
// frames the character where it is drawn (between its last two steps), so while it follows a
// steady walk both move every frame, evenly.
TEST_F(CameraWithMotor, FollowsAWalkEvenlyEveryFrame) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    FollowCamera("hero");
    Load();
    CharacterMotor& m = Motor("hero");
    Frames(240, [&] { m.InputMovement(1); });  // at full speed, the drift engaged
    ASSERT_TRUE(Field<bool>(Follow(), "_isUsingSide"));
    std::vector<float> camera, drawn;
    Frames(60, [&] {
        m.InputMovement(1);
        camera.push_back(Position("camera").x);
        drawn.push_back(engine::PhysicsWorld::DrawnPosition(*scene, Object("hero").transform()).x);
    });
    for (size_t i = 1; i < drawn.size(); ++i) {
        EXPECT_NEAR(drawn[i] - drawn[i - 1], 5.0f / 60, 1e-3f) << i;
        const float step = camera[i] - camera[i - 1];
        EXPECT_GT(step, 0.8f * (camera.back() - camera.front()) / (camera.size() - 1)) << i;
    }
}

struct SwingCase {
    const char* name;
    bool takesTheTurn;
    float endYaw;
};
class CameraSwing : public CameraWithMotor, public ::testing::WithParamInterface<SwingCase> {};

TEST_P(CameraSwing, SwingsIntoATurnOnEnteringItAndBackWhenItIsNotTaken) {
    const SwingCase& c = GetParam();
    Floor();
    // A turn from +x onto -z whose volume spans x 3..5.
    objects.push_back({{"id", "turn"},
                       {"position", {4, 0, 0}},
                       {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"center", {0, 1, 0}}, {"size", {2, 2, 2}}},
                                                   {{"type", "Turn"}}})}});
    Hero("hero", Vector3(0, 0, 0));
    FollowCamera("hero");
    Load();
    CharacterMotor& m = Motor("hero");
    auto walk = [&](float input) { return [&m, input] { m.InputMovement(input); }; };

    // Walk in: the camera keeps its yaw until the motor previews the turn, and in the frame
    // the character enters the volume it swings by TurnSpeed x frame time of the way to 90.
    int frames = 0;
    while (m.NextAngle() != 180 && frames++ < 120) {
        ASSERT_NEAR(Yaw(), 0, 1e-3) << "frame " << frames;
        Frames(1, walk(1));
    }
    ASSERT_EQ(m.NextAngle(), 180);
    EXPECT_EQ(m.Angle, 90);
    EXPECT_GT(Yaw(), 2.5f);
    EXPECT_LT(Yaw(), 3.5f);

    if (c.takesTheTurn) {
        ASSERT_GT(FramesUntil([&] { return m.Angle == 180; }, 60, walk(1)), 0);
        Frames(30, walk(1));
    } else {
        // Stop short of the centre and keep still: the preview holds and the swing goes on.
        Frames(30);
        ASSERT_EQ(m.Angle, 90);
        ASSERT_EQ(m.NextAngle(), 180);
        EXPECT_GT(Yaw(), 45);
        // Walk back out of the volume: the preview is withdrawn and the camera swings back.
        m.Direction = CharacterDirection::Left;
        ASSERT_GT(FramesUntil([&] { return m.NextAngle() == 90; }, 120, walk(-1)), 0);
    }
    Frames(180);
    EXPECT_NEAR(Yaw(), c.endYaw, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraSwing,
                         ::testing::Values(SwingCase{"TurnNotTaken", false, 0}, SwingCase{"TurnTaken", true, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace motor_test
