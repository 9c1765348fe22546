// Ground probe, walking, braking, gravity, slopes, landing and the knock-down progression.
#include <algorithm>
#include <cmath>

#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

class MotorGround : public MotorWorld {
protected:
    // A slab whose top surface passes through the origin, rising toward +x by `degrees`.
    void Slope(float degrees) {
        const float r = degrees * engine::math::Deg2Rad;
        Box("slope", Vector3(0.5f * std::sin(r), -0.5f * std::cos(r), 0), Vector3(40, 1, 6), Vector3(0, 0, degrees));
    }
    // Height at which a character's capsule rests on that slab above the origin.
    static float RestHeight(float degrees) { return 0.3f / std::cos(degrees * engine::math::Deg2Rad) - 0.3f + 0.01f; }
};

struct ThresholdCase {
    const char* name;
    float feet;       // height of the feet above the floor
    float threshold;  // Air.GroundThreshold
    bool grounded;
};
class MotorGroundThreshold : public MotorWorld, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(MotorGroundThreshold, GroundIsFoundWithinTheThreshold) {
    const ThresholdCase& c = GetParam();
    Floor();
    // No gravity: the character hovers where it is put.
    Hero("hero", Vector3(0, c.feet, 0), {{"Air", {{"Gravity", 0}, {"GroundThreshold", c.threshold}}}});
    Load();
    Frames(3);
    EXPECT_EQ(Motor("hero").IsGrounded(), c.grounded);
    EXPECT_EQ(Motor("hero").IsOnWalkableSurface(), c.grounded);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorGroundThreshold,
                         ::testing::Values(ThresholdCase{"Touching", 0.0f, 0.2f, true},
                                           ThresholdCase{"JustWithin", 0.19f, 0.2f, true},
                                           ThresholdCase{"JustBeyond", 0.21f, 0.2f, false},
                                           ThresholdCase{"FarAbove", 1.0f, 0.2f, false},
                                           ThresholdCase{"LongerThreshold", 0.45f, 0.5f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class MotorStandingOn : public MotorWorld, public ::testing::WithParamInterface<CharacterDirection> {};

TEST_P(MotorStandingOn, ALivingCharacterIsNotGroundAndIsWalkedOff) {
    const CharacterDirection facing = GetParam();
    Floor();
    Hero("below", Vector3(0, 0, 0));
    Hero("above", Vector3(0, 1.85f, 0), {{"Direction", facing == CharacterDirection::Right ? "Right" : "Left"}});
    Load();
    Frames(1);
    EXPECT_FALSE(Motor("above").IsGrounded());
    // No input at all: it walks off toward its facing side and lands on the floor.
    int frames = FramesUntil([&] { return Motor("above").IsGrounded(); }, 180);
    ASSERT_GT(frames, 0);
    const float side = facing == CharacterDirection::Right ? 1.0f : -1.0f;
    EXPECT_GT(Position("above").x * side, 0.5f);
    EXPECT_LT(Position("above").y, 0.2f);
    // On the floor it counts as idle again: the forced input was only while above the other.
    Frames(30);
    EXPECT_LT(std::fabs(Body("above").velocity.x), 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Facing, MotorStandingOn, ::testing::Values(CharacterDirection::Right, CharacterDirection::Left),
                         [](const auto& info) { return std::string(info.param == CharacterDirection::Right ? "Right" : "Left"); });

TEST_F(MotorGround, ALyingCharacterIsGround) {
    Floor();
    Hero("below", Vector3(0, 0, 0));
    Hero("above", Vector3(0, 1.82f, 0));
    Load();
    Motor("below").KnockOut(false);
    Frames(30);
    EXPECT_EQ(Object("below").layer(), 9);
    EXPECT_TRUE(Motor("above").IsGrounded());
    EXPECT_LT(std::fabs(Position("above").x), 0.05f);
}

struct SlopeCase {
    const char* name;
    float degrees;
    CharacterDirection facing;
    json slope;  // Slope settings
    bool walkable, sliding;
};
class MotorSlope : public MotorGround, public ::testing::WithParamInterface<SlopeCase> {};

TEST_P(MotorSlope, WalkabilityAndSlidingFollowTheSurfaceAngle) {
    const SlopeCase& c = GetParam();
    Slope(c.degrees);
    Hero("hero", Vector3(0, RestHeight(c.degrees), 0),
         {{"Direction", c.facing == CharacterDirection::Right ? "Right" : "Left"}, {"Slope", c.slope}});
    Load();
    Frames(1);
    CharacterMotor& m = Motor("hero");
    EXPECT_TRUE(m.IsGrounded());
    EXPECT_EQ(m.IsOnWalkableSurface(), c.walkable);
    EXPECT_EQ(Field<bool>(m, "_isSliding"), c.sliding);
    EXPECT_EQ(m.IsOnSlope(), c.sliding);
}

const json kDefaultSlope = json::object();
const json kLowLimits = {{"MinSlopeAngle", 5}, {"MaxWalkAngle", 6}};

INSTANTIATE_TEST_SUITE_P(
    Cases, MotorSlope,
    ::testing::Values(SlopeCase{"Degrees30FacingUp", 30, CharacterDirection::Right, kDefaultSlope, true, false},
                      SlopeCase{"Degrees30FacingDown", 30, CharacterDirection::Left, kDefaultSlope, true, true},
                      SlopeCase{"Degrees40FacingUp", 40, CharacterDirection::Right, kDefaultSlope, false, false},
                      SlopeCase{"Degrees40FacingDown", 40, CharacterDirection::Left, kDefaultSlope, false, true},
                      // Steep slide slopes fall away faster than the probe 0.1 ahead reaches.
                      SlopeCase{"Degrees51FacingDown", 51, CharacterDirection::Left, kDefaultSlope, false, true},
                      SlopeCase{"Degrees59FacingDown", 59, CharacterDirection::Left, kDefaultSlope, false, true},
                      // Below about 8.1° a surface counts as flat, whatever the limits say.
                      SlopeCase{"Degrees8CountsAsFlat", 8, CharacterDirection::Left, kLowLimits, true, false},
                      SlopeCase{"Degrees9IsTilted", 9, CharacterDirection::Left, kLowLimits, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorGround, SlidingRunsDownTowardTheFacingSideWhateverTheInput) {
    for (const float degrees : {30.0f, 51.0f, 58.0f}) {
        SCOPED_TRACE(degrees);
        scene = std::make_unique<engine::Scene>();
        scene->MakeActive();
        Slope(degrees);
        Hero("hero", Vector3(0, RestHeight(degrees), 0), {{"Direction", "Left"}});
        Load();
        MessageLog& log = Log("hero");
        Frames(40, [&] { Motor("hero").InputMovement(1); });
        EXPECT_TRUE(Field<bool>(Motor("hero"), "_isSliding"));
        EXPECT_LT(Position("hero").x, -2.0f);
        EXPECT_EQ(Motor("hero").Direction, CharacterDirection::Left);
        // "OnSlide" every frame of the slide, at the character's position.
        EXPECT_GE(log.slides.size(), 39u);
        EXPECT_NEAR(log.slides.back().x, Position("hero").x, 0.2f);
    }
}

TEST_F(MotorGround, AWalkableSlopeIsWalkedUp) {
    Slope(30);
    Hero("hero", Vector3(0, RestHeight(30), 0));
    Load();
    Frames(40, [&] { Motor("hero").InputMovement(1); });
    EXPECT_GT(Position("hero").x, 1.0f);
}

TEST_F(MotorGround, InputGivesNoSpeedUpASteepSlopeAndTheHeldInputLetsTheBodySlipBack) {
    // Facing up a 40 degree slope the ground is neither walkable nor a slide: input cannot
    // move the character, so the walking step brakes the along-path speed toward 0 (20 per
    // second). The held input also keeps the character from counting as idle, so the ground
    // gravity stays on (doubled) and the frictionless capsule slips back down the slope,
    // braked every step (about 1.6 units in a second). Released, the character stands: idle on
    // non-sliding ground it gets no gravity.
    OneStepFrames();
    Slope(40);
    Hero("hero", Vector3(0, RestHeight(40), 0));
    Load();
    CharacterMotor& m = Motor("hero");
    float fastestUphill = -1e9f;
    Frames(50, [&] {
        m.InputMovement(1);
        fastestUphill = std::max(fastestUphill, Body("hero").velocity.x);
    });
    ASSERT_TRUE(m.IsGrounded());
    EXPECT_FALSE(m.IsOnWalkableSurface());
    EXPECT_FALSE(m.IsOnSlope());
    EXPECT_LE(fastestUphill, 1e-4f);
    const float slipped = Position("hero").x;
    EXPECT_LT(slipped, -1.0f);
    EXPECT_GT(slipped, -2.0f);
    EXPECT_LT(Body("hero").velocity.x, 0);
    // Let go: a tenth of a second later it stands still.
    Frames(20);
    const Vector3 rest = Position("hero");
    Frames(60);
    EXPECT_LT(glm::length(Position("hero") - rest), 1e-3f);
}

struct StandStillCase {
    const char* name;
    float degrees;
    CharacterDirection facing;
};
class MotorStandStill : public MotorGround, public ::testing::WithParamInterface<StandStillCase> {};

TEST_P(MotorStandStill, AnIdleCharacterOnWalkableNonSlidingGroundDoesNotCreep) {
    const StandStillCase& c = GetParam();
    Slope(c.degrees);
    Hero("hero", Vector3(0, RestHeight(c.degrees), 0),
         {{"Direction", c.facing == CharacterDirection::Right ? "Right" : "Left"}});
    Load();
    // Walk a little, then stand: after 0.1 s without input (and 0.2 s on the ground) gravity
    // is off and the frictionless capsule stays where it stopped.
    Frames(20, [&] { Motor("hero").InputMovement(c.facing == CharacterDirection::Right ? 0.5f : -0.5f); });
    Frames(20);
    ASSERT_TRUE(Motor("hero").IsGrounded());
    ASSERT_FALSE(Motor("hero").IsOnSlope());
    const Vector3 rest = Position("hero");
    Frames(120);
    EXPECT_LT(glm::length(Position("hero") - rest), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorStandStill,
                         ::testing::Values(StandStillCase{"Degrees20FacingUp", 20, CharacterDirection::Right},
                                           StandStillCase{"Degrees20FacingDown", 20, CharacterDirection::Left},
                                           StandStillCase{"Degrees30FacingUp", 30, CharacterDirection::Right}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorGround, ReleasingTheInputBrakesQuicklyOnTheGroundAndSlowlyInTheAir) {
    OneStepFrames();
    Floor();
    Hero("walker", Vector3(0, 0, 0));
    Hero("flyer", Vector3(0, 50, 5));
    Load();
    Frames(60, [&] { Motor("walker").InputMovement(1); });
    ASSERT_NEAR(Body("walker").velocity.x, 5, 0.01f);
    Body("flyer").velocity.x = 4;  // airborne since the first probe
    ASSERT_FALSE(Motor("flyer").IsGrounded());
    Frames(12);
    // A tenth of a second of walking braking, then 30 per second.
    EXPECT_LT(std::fabs(Body("walker").velocity.x), 0.05f);
    // In the air only the air braking of 5 per second applies.
    EXPECT_NEAR(Body("flyer").velocity.x, 4 * std::pow(0.9f, 12), 1e-3f);
}

TEST_F(MotorGround, KnockedDownCharacterBrakesAndIgnoresInput) {
    OneStepFrames();
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Frames(60, [&] { Motor("hero").InputMovement(1); });
    Motor("hero").KnockOut(true);
    Frames(6, [&] { Motor("hero").InputMovement(1); });
    // Walking braking (20 per second) toward 0 in each of the six steps, input or not.
    EXPECT_NEAR(Body("hero").velocity.x, 5 * std::pow(0.6f, 6), 1e-3f);
}

struct JumpGravityCase {
    const char* name;
    float input;
    float riseAfterOneStep;
};
class MotorJumpGravity : public MotorWorld, public ::testing::WithParamInterface<JumpGravityCase> {};

TEST_P(MotorJumpGravity, StandingJumpHasNoGravityWhileTheProbeStillFindsGround) {
    const JumpGravityCase& c = GetParam();
    OneStepFrames();
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    CharacterMotor& m = Motor("hero");
    Frames(60, [&] { m.InputMovement(c.input); });
    Frames(1, [&] {
        m.InputMovement(c.input);
        m.InputJump();
    });
    Frames(1, [&] { m.InputMovement(c.input); });
    ASSERT_EQ(Body("hero").velocity.y, 10);
    Frames(1, [&] { m.InputMovement(c.input); });
    EXPECT_NEAR(Body("hero").velocity.y, c.riseAfterOneStep, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorJumpGravity,
                         ::testing::Values(JumpGravityCase{"StandingStill", 0, 10},
                                           JumpGravityCase{"Walking", 1, 10 - 20 * 0.02f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorGround, OnLandOncePerLandingAndNotAgainWithinAFifthOfASecond) {
    Floor();
    Hero("hero", Vector3(0, 1, 0));
    Load();
    MessageLog& log = Log("hero");
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(FramesUntil([&] { return !log.lands.empty(); }, 60), 0);
    // Fell 0.8 units before the probe found the floor 0.2 below the feet.
    EXPECT_NEAR(log.lands[0], std::sqrt(2 * 20 * 0.8f), 0.5f);
    // Thrown up again at once: the second landing comes within 0.2 s and sends nothing.
    m.transform().SetPosition(Vector3(0, 0.45f, 0));
    Body("hero").velocity = Vector3(0);
    ASSERT_GT(FramesUntil([&] { return !m.IsGrounded(); }, 5), 0);
    ASSERT_GT(FramesUntil([&] { return m.IsGrounded(); }, 30), 0);
    EXPECT_EQ(log.lands.size(), 1u);
    // Standing sends nothing; a later landing sends again.
    Frames(30);
    EXPECT_EQ(log.lands.size(), 1u);
    m.transform().SetPosition(Vector3(0, 1, 0));
    ASSERT_GT(FramesUntil([&] { return log.lands.size() == 2; }, 60), 0);
}

TEST_F(MotorGround, KnockDownMakesInvincibleOnlyAfterTheKnockOutAnimation) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    engine::Animator& animator = *Object("hero").GetComponent<engine::Animator>();
    m.KnockOut(true);
    bool invincibleDuringKnockOut = false, sawKnockOut = false, invincibleLater = false;
    int frames = FramesUntil(
        [&] {
            bool knockOut = animator.GetCurrentAnimatorStateInfo(0).IsName("Knock Out") &&
                            !animator.GetNextAnimatorStateInfo(0).IsValid();
            sawKnockOut = sawKnockOut || knockOut;
            if (knockOut && animator.GetCurrentAnimatorStateInfo(0).normalizedTime < 0.9f)
                invincibleDuringKnockOut = invincibleDuringKnockOut || m.IsInvincible();
            invincibleLater = invincibleLater || m.IsInvincible();
            EXPECT_EQ(Object("hero").layer(), 8);  // a temporary fall stays on the standing layer
            return !m.IsFalling();
        },
        600);
    ASSERT_GT(frames, 0) << "never stood up";
    EXPECT_TRUE(sawKnockOut);
    EXPECT_FALSE(invincibleDuringKnockOut);
    EXPECT_TRUE(invincibleLater);
    EXPECT_TRUE(m.IsInvincible());
    EXPECT_GT(FramesUntil([&] { return !m.IsInvincible(); }, 61), 0);

    // While invincible a knock-out does nothing.
    Field<float>(m, "_invincibilityTimer") = 1;
    m.KnockOut(true);
    EXPECT_FALSE(m.IsFalling());
}

TEST_F(MotorGround, KnockOutOfTheDeadIsPermanent) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    CharacterMotor& m = Motor("hero");
    m.IsAlive = false;
    m.KnockOut(true);
    EXPECT_TRUE(m.IsFalling());
    EXPECT_FALSE(Field<bool>(m, "_isTemporaryFall"));
}

TEST_F(MotorGround, AHardLandingLeavesTheCharacterRestingOnTheGround) {
    // A fall from 3 units lands at about 11 units per second; pushing the capsule out of the
    // floor must not leave it a speed that carries it away while it stands without gravity.
    Floor();
    Hero("hero", Vector3(0, 3, 0));
    Load();
    Frames(60);
    ASSERT_TRUE(Motor("hero").IsGrounded());
    float landed = Position("hero").y;
    Frames(180);
    EXPECT_NEAR(Position("hero").y, landed, 0.005f);
    EXPECT_NEAR(Position("hero").y, 0, 0.01f);
    EXPECT_TRUE(Motor("hero").IsGrounded());
}

struct LandingCase {
    const char* name;
    float height;  // of the fall
    float input;
};
class MotorLanding : public MotorWorld, public ::testing::WithParamInterface<LandingCase> {};

// A fast landing covers more than the ground probe's reach in one physics step; the feet must
// still stop on the surface, not sink into it, and the probe must keep finding the ground.
TEST_P(MotorLanding, TheFeetStopOnTheSurface) {
    const LandingCase& c = GetParam();
    Floor();
    Hero("hero", Vector3(0, c.height, 0));
    Load();
    CharacterMotor& m = Motor("hero");
    auto hold = [&] { m.InputMovement(c.input); };
    ASSERT_GT(FramesUntil([&] { return m.IsGrounded(); }, 120, hold), 0);
    float lowest = Position("hero").y;
    int airborne = 0;
    Frames(60, [&] {
        hold();
        lowest = std::min(lowest, Position("hero").y);
        if (!m.IsGrounded()) ++airborne;
    });
    EXPECT_GT(lowest, -0.005f);
    EXPECT_EQ(airborne, 0);
    EXPECT_NEAR(Position("hero").y, 0, 0.005f);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorLanding,
                         ::testing::Values(LandingCase{"StandingFromThree", 3, 0}, LandingCase{"WalkingFromThree", 3, 1},
                                           LandingCase{"WalkingFromEight", 8, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace motor_test
