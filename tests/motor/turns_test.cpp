// Turns of the walking path, the body's yaw and the path line.
#include <algorithm>
#include <cmath>

#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

using engine::math::DeltaAngle;
using engine::math::YawOf;

class MotorTurns : public MotorWorld {
protected:
    // A wide floor, a turn volume centred at (5, 1, 0) with yaw 0 (arms toward -x and -z), and
    // a character.
    void World(const Vector3& hero, const json& motor = json::object()) {
        Box("floor", Vector3(0, -0.5f, 0), Vector3(200, 1, 200));
        objects.push_back({{"id", "turn"},
                           {"position", {5, 1, 0}},
                           {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {2, 2, 2}}},
                                                       {{"type", "Turn"}}})}});
        Hero("hero", hero, motor);
        Load();
    }
    const std::vector<CharacterMotor::TurnDesc>& Turns() {
        return Field<std::vector<CharacterMotor::TurnDesc>>(Motor("hero"), "_turns");
    }
    float Yaw() { return YawOf(Object("hero").transform().forward()); }
    std::function<void()> Hold(float input) {
        return [this, input] { Motor("hero").InputMovement(input); };
    }
};

TEST_F(MotorTurns, EnteringPreviewsTheTurnAndPassingTheCentreTakesIt) {
    World(Vector3(0, 0, 0));
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(FramesUntil([&] { return m.NextAngle() == 180; }, 120, Hold(1)), 0);
    EXPECT_EQ(m.Angle, 90);
    EXPECT_LT(Position("hero").x, 5);
    ASSERT_GT(FramesUntil([&] { return m.Angle == 180; }, 60, Hold(1)), 0);
    EXPECT_GT(Position("hero").x, 5);
    ASSERT_EQ(Turns().size(), 1u);
    EXPECT_EQ(Turns()[0].Position, Vector3(5, 1, 0));
    EXPECT_EQ(Turns()[0].PreviousAngle, 90);
    EXPECT_TRUE(m.IsLastTurn(Object("turn").GetComponent<Turn>()));
    // Out along the exit arm: toward -z, held on the line through the turn.
    Frames(60, Hold(1));
    EXPECT_LT(Position("hero").z, -3);
    EXPECT_NEAR(Position("hero").x, 5, 1e-4f);
    EXPECT_EQ(m.NextAngle(), 180);

    // Walking back through it restores the earlier line exactly.
    m.Direction = CharacterDirection::Left;
    ASSERT_GT(FramesUntil([&] { return m.Angle == 90; }, 180, Hold(-1)), 0);
    EXPECT_TRUE(Turns().empty());
    Frames(60, Hold(-1));
    EXPECT_LT(Position("hero").x, 2);
    EXPECT_NEAR(Position("hero").z, 0, 1e-4f);
    EXPECT_EQ(m.NextAngle(), 90);
}

TEST_F(MotorTurns, TurningBackBeforeTheCentreWithdrawsThePreview) {
    World(Vector3(0, 0, 0));
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(FramesUntil([&] { return m.NextAngle() == 180; }, 120, Hold(1)), 0);
    m.Direction = CharacterDirection::Left;
    ASSERT_GT(FramesUntil([&] { return m.NextAngle() == 90; }, 120, Hold(-1)), 0);
    EXPECT_EQ(m.Angle, 90);
    EXPECT_TRUE(Turns().empty());
    EXPECT_LT(Position("hero").x, 4);
}

TEST_F(MotorTurns, WalkingAcrossTheVolumeAlongNeitherArmChangesNothing) {
    World(Vector3(8, 0, 0), {{"Direction", "Left"}});
    CharacterMotor& m = Motor("hero");
    Frames(120, Hold(-1));
    EXPECT_LT(Position("hero").x, 2);
    EXPECT_EQ(m.Angle, 90);
    EXPECT_EQ(m.NextAngle(), 90);
    EXPECT_TRUE(Turns().empty());
}

TEST_F(MotorTurns, InputTurnToTheCurrentLineAddsNothing) {
    World(Vector3(0, 0, 0));
    CharacterMotor& m = Motor("hero");
    Turn* turn = Object("turn").GetComponent<Turn>();
    m.InputTurn(turn, 90.005f);
    EXPECT_EQ(m.Angle, 90);
    EXPECT_TRUE(Turns().empty());
    m.InputTurn(turn, 450);  // the same line, wrapped
    EXPECT_TRUE(Turns().empty());
    m.InputTurn(turn, 135);
    EXPECT_EQ(m.Angle, 135);
    EXPECT_EQ(m.NextAngle(), 135);
    EXPECT_EQ(Turns().size(), 1u);
    m.InputTurn(nullptr, 10);  // a missing turn is ignored
    EXPECT_EQ(m.Angle, 135);
}

TEST_F(MotorTurns, AnAboutTurnAlwaysPassesThroughTheYawFacingTheCamera) {
    World(Vector3(0, 0, 0), {{"Angle", 30}});
    CharacterMotor& m = Motor("hero");
    for (CharacterDirection to : {CharacterDirection::Left, CharacterDirection::Right, CharacterDirection::Left}) {
        m.Direction = to;
        float nearCamera = 180, nearBack = 180;
        Frames(60, [&] {
            nearCamera = std::min(nearCamera, std::fabs(DeltaAngle(Yaw(), m.Angle + 90)));
            nearBack = std::min(nearBack, std::fabs(DeltaAngle(Yaw(), m.Angle - 90)));
        });
        EXPECT_LT(nearCamera, 10);
        EXPECT_GT(nearBack, 80);
        EXPECT_NEAR(DeltaAngle(Yaw(), m.WalkAngle()), 0, 0.5f);
    }
}

struct TurnRateCase {
    const char* name;
    float speedUp;
    float yawAfterOneStep;  // from yaw 90 toward walk angle -90 (half a turn, increasing)
};
class MotorTurnRate : public MotorTurns, public ::testing::WithParamInterface<TurnRateCase> {};

TEST_P(MotorTurnRate, TheBodyTurnsByTurnSpeedTimesTheStepTimesTheSpeedUp) {
    const TurnRateCase& c = GetParam();
    OneStepFrames();
    World(Vector3(0, 0, 0));
    CharacterMotor& m = Motor("hero");
    m.SpeedUp(c.speedUp, 5);
    m.Direction = CharacterDirection::Left;
    Frames(1);
    // 180 x clamp(7 x 0.02 x speedUp, 0, 1) of the way in one fixed step.
    EXPECT_NEAR(DeltaAngle(c.yawAfterOneStep, Yaw()), 0, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorTurnRate,
                         ::testing::Values(TurnRateCase{"Normal", 1, 90 + 180 * 0.14f},
                                           TurnRateCase{"DoubleSpeed", 2, 90 + 180 * 0.28f},
                                           // The fraction is clamped: a huge factor turns at once.
                                           TurnRateCase{"Clamped", 100, 270}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LargeTurnCase {
    const char* name;
    CharacterDirection from, to;
    float startYaw;  // a body that settled just past its walk angle (Angle 90)
};
class MotorLargeTurn : public MotorTurns, public ::testing::WithParamInterface<LargeTurnCase> {};

// Beyond 160 degrees the body turns the way that passes the camera (yaw Angle + 90 = 180),
// even when the short way round is the other one.
TEST_P(MotorLargeTurn, ATurnBeyond160DegreesGoesRoundThroughTheCamera) {
    const LargeTurnCase& c = GetParam();
    OneStepFrames();
    World(Vector3(0, 0, 0), {{"Direction", c.from == CharacterDirection::Right ? "Right" : "Left"}});
    CharacterMotor& m = Motor("hero");
    Settle();
    Object("hero").transform().SetRotation(engine::math::YawRotation(c.startYaw));
    m.Direction = c.to;
    float nearCamera = 180, nearBack = 180;
    Frames(60, [&] {
        nearCamera = std::min(nearCamera, std::fabs(DeltaAngle(Yaw(), 180)));
        nearBack = std::min(nearBack, std::fabs(DeltaAngle(Yaw(), 0)));
    });
    EXPECT_LT(nearCamera, 15);
    EXPECT_GT(nearBack, 75);
    EXPECT_NEAR(DeltaAngle(Yaw(), m.WalkAngle()), 0, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotorLargeTurn,
    ::testing::Values(
        // Walk angle 90, body at 271: the signed difference is +179, the short way through 0.
        LargeTurnCase{"LeftToRight", CharacterDirection::Left, CharacterDirection::Right, 271},
        // Walk angle -90, body at 89: the signed difference is -179, the short way through 0.
        LargeTurnCase{"RightToLeft", CharacterDirection::Right, CharacterDirection::Left, 89}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorTurns, AKnockedDownCharacterKeepsItsYawButStaysOnItsLine) {
    World(Vector3(0, 0, 0));
    CharacterMotor& m = Motor("hero");
    Settle();
    m.KnockOut(false);
    m.Direction = CharacterDirection::Left;
    Object("hero").transform().SetPosition(Vector3(0, 0, 0.5f));
    Frames(30);
    EXPECT_NEAR(Yaw(), 90, 1e-3f);
    EXPECT_NEAR(Position("hero").z, 0, 1e-4f);
}

}  // namespace
}  // namespace motor_test
