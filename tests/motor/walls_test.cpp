// Walls in the air, obstacles on the ground and pushable objects ahead.
#include <cmath>

#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

using engine::Ref;

struct WallAngleCase {
    const char* name;
    float degrees;  // between world up and the face's normal
    float minAngle; // Wall.MinAngle
    bool wall;
};
class MotorWallAngle : public MotorWorld, public ::testing::WithParamInterface<WallAngleCase> {};

TEST_P(MotorWallAngle, OnlySurfacesSteeperThanTheMinimumAreWalls) {
    const WallAngleCase& c = GetParam();
    const float r = c.degrees * engine::math::Deg2Rad;
    // A slab whose upper face, tilted `degrees` from flat, crosses the wall probe 0.34 ahead
    // of the hovering character's axis (0.45 above its feet).
    const Vector3 n(-std::sin(r), std::cos(r), 0);
    const Vector3 p(0.34f, 5.45f, 0);
    Box("wall", p - n * 0.2f, Vector3(4, 0.4f, 4), Vector3(0, 0, c.degrees));
    Hero("hero", Vector3(0, 5, 0), {{"Air", {{"Gravity", 0}}}, {"Wall", {{"MinAngle", c.minAngle}}}});
    Load();
    Frames(2);
    CharacterMotor& m = Motor("hero");
    EXPECT_EQ(Field<Ref<GameObject>>(m, "_wall").get() != nullptr, c.wall);
    EXPECT_EQ(m.IsOnWall(), c.wall);
    if (c.wall) {
        // The reported normal is the probe reversed, not the face's normal.
        EXPECT_LT(glm::length(Field<Vector3>(m, "_wallNormal") - Vector3(-1, 0, 0)), 1e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorWallAngle,
                         ::testing::Values(WallAngleCase{"Exactly80", 80, 80, false},
                                           WallAngleCase{"Degrees80_5", 80.5f, 80, true},
                                           WallAngleCase{"Degrees80UnderALowerMinimum", 80, 79.5f, true},
                                           WallAngleCase{"Upright", 90, 80, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ObstacleCase {
    const char* name;
    float face;           // distance of the obstacle's face from the character's axis
    float bottom, top;    // vertical extent of the obstacle
    bool blocked;
};
class MotorObstacle : public MotorWorld, public ::testing::WithParamInterface<ObstacleCase> {};

TEST_P(MotorObstacle, LowAndHighProbesReachTheRadiusPlusTheThreshold) {
    const ObstacleCase& c = GetParam();
    Floor();
    Box("block", Vector3(c.face + 0.5f, (c.bottom + c.top) / 2, 0), Vector3(1, c.top - c.bottom, 4));
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Frames(2);
    EXPECT_EQ(Motor("hero").IsBlocked(), c.blocked);
    EXPECT_EQ(Motor("hero").Obstacle(), c.blocked ? &Object("block") : nullptr);
}

// The probes run 0.27 and 0.81 above the feet (0.3 and 0.9 of the capsule centre's height)
// and reach 0.4 from the axis.
INSTANTIATE_TEST_SUITE_P(Cases, MotorObstacle,
                         ::testing::Values(ObstacleCase{"LowWithinReach", 0.38f, 0, 0.4f, true},
                                           ObstacleCase{"LowBeyondReach", 0.42f, 0, 0.4f, false},
                                           ObstacleCase{"HighOnly", 0.38f, 0.7f, 1.0f, true},
                                           ObstacleCase{"BetweenTheProbes", 0.38f, 0.35f, 0.7f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CharacterAheadCase {
    const char* name;
    bool lying;
    bool ignoreDownLayer;  // the collision matrix makes layers 8 and 9 ignore each other
    bool blocked;
};
class MotorCharacterAhead : public MotorWorld, public ::testing::WithParamInterface<CharacterAheadCase> {};

TEST_P(MotorCharacterAhead, OnlyALyingCharacterThatCollidesIsAnObstacle) {
    const CharacterAheadCase& c = GetParam();
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Hero("other", Vector3(0.68f, 0, 0), {{"Direction", "Left"}});
    json physics = json::object();
    if (c.ignoreDownLayer) physics["ignoreLayerCollisions"] = {{8, 9}};
    Load(physics);
    if (c.lying) Motor("other").KnockOut(false);
    Frames(3);
    EXPECT_EQ(Motor("hero").IsBlocked(), c.blocked);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorCharacterAhead,
                         ::testing::Values(CharacterAheadCase{"Standing", false, false, false},
                                           CharacterAheadCase{"Lying", true, false, true},
                                           CharacterAheadCase{"LyingOnAnIgnoredLayer", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class MotorWalls : public MotorWorld {
protected:
    // A hovering character facing Left with a tall wall right behind it (at +x).
    CharacterMotor& HoverWithWallBehind() {
        Box("wall", Vector3(0.33f + 0.5f, 5, 0), Vector3(1, 10, 4));
        Hero("hero", Vector3(0, 5, 0), {{"Direction", "Left"}, {"Air", {{"Gravity", 0}}}});
        Load();
        Frames(30);  // the body has turned to face Left
        return Motor("hero");
    }
};

TEST_F(MotorWalls, AWallBehindIsSensedOnlyWithoutSteering) {
    CharacterMotor& m = HoverWithWallBehind();
    EXPECT_EQ(Field<Ref<GameObject>>(m, "_wall").get(), &Object("wall"));
    EXPECT_FALSE(m.IsOnWall());  // it faces away from it
    Frames(1, [&] { m.InputMovement(-0.5f); });
    EXPECT_EQ(Field<Ref<GameObject>>(m, "_wall").get(), nullptr);
    Frames(1, [&] { m.InputMovement(0.4f); });
    EXPECT_EQ(Field<Ref<GameObject>>(m, "_wall").get(), &Object("wall"));
}

struct PushWindowCase {
    const char* name;
    float wallJumpTimer;  // time left of the wall jump's push when the wall is met
    bool ended;
};
class MotorWallJumpWindow : public MotorWalls, public ::testing::WithParamInterface<PushWindowCase> {};

TEST_P(MotorWallJumpWindow, AWallMetAfterTheFirstTenthEndsThePushAndIsFaced) {
    const PushWindowCase& c = GetParam();
    CharacterMotor& m = HoverWithWallBehind();
    Field<float>(m, "_wallJumpTimer") = c.wallJumpTimer;
    Frames(1);
    EXPECT_EQ(Field<float>(m, "_wallJumpTimer") <= 0, c.ended);
    EXPECT_EQ(m.Direction, c.ended ? CharacterDirection::Right : CharacterDirection::Left);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorWallJumpWindow,
                         ::testing::Values(PushWindowCase{"WithinTheFirstTenth", 0.45f, false},
                                           PushWindowCase{"Later", 0.3f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PushCase {
    const char* name;
    float face;
    const char* tag;
    bool pushing;
};
class MotorPush : public MotorWorld, public ::testing::WithParamInterface<PushCase> {};

TEST_P(MotorPush, APushableObjectRightAheadIsPushedWithOrWithoutInput) {
    const PushCase& c = GetParam();
    Floor();
    json& crate = Box("crate", Vector3(c.face + 0.5f, 0.5f, 0), Vector3(1, 1, 1));
    crate["tag"] = c.tag;
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Frames(2);
    EXPECT_EQ(Motor("hero").IsPushing(), c.pushing);
    Frames(1, [&] { Motor("hero").InputMovement(0.1f); });
    EXPECT_EQ(Motor("hero").IsPushing(), c.pushing);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorPush,
                         ::testing::Values(PushCase{"WithinReach", 0.33f, "Pushable", true},
                                           PushCase{"BeyondReach", 0.37f, "Pushable", false},
                                           PushCase{"NotPushable", 0.33f, "Untagged", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace motor_test
