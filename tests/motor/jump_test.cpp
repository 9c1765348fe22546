// Jumps (ground, second, wall), the dash with its knocking sphere, and the speed-up factor.
#include <algorithm>
#include <cmath>

#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

class MotorJump : public MotorWorld {
protected:
    // Highest y the hero reaches before it starts to fall again.
    float Apex(const std::string& id) {
        float top = Position(id).y;
        for (int i = 0; i < 120; ++i) {
            Frames(1);
            top = std::max(top, Position(id).y);
            if (Body(id).velocity.y < 0) break;
        }
        return top;
    }
    // Counts jumps as the frames in which the jump lock was set again.
    int CountJumps(CharacterMotor& m, int frames, const std::function<void(int)>& input) {
        int jumps = 0;
        float last = Field<float>(m, "_jumpTimer");
        for (int i = 0; i < frames; ++i) {
            input(i);
            scene->Step(frame);
            float now = Field<float>(m, "_jumpTimer");
            if (now > last) ++jumps;
            last = now;
        }
        return jumps;
    }
};

TEST_F(MotorJump, GroundJumpRisesAboutTwoAndAHalfUnits) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    Frames(1, [&] { Motor("hero").InputJump(); });
    float apex = Apex("hero");
    EXPECT_GT(apex, 2.4f);
    EXPECT_LT(apex, 2.9f);
}

TEST_F(MotorJump, SecondJumpAlwaysRisesTheSameHeight) {
    // The second jump sets the vertical speed whatever it was: rising, at the top, falling fast.
    std::vector<float> rises;
    for (int delay : {18, 30, 50}) {
        TearDown();
        SetUp();
        Floor();
        Hero("hero", Vector3(0, 0, 0));
        Load();
        Settle();
        CharacterMotor& m = Motor("hero");
        Frames(1, [&] { m.InputJump(); });
        Frames(delay);
        ASSERT_FALSE(m.IsGrounded());
        Frames(1, [&] { m.InputJump(); });
        Frames(1);  // acts in this frame's late step
        ASSERT_TRUE(Field<bool>(m, "_isSecondJumping"));
        ASSERT_FALSE(Field<bool>(m, "_canDoSecondJump"));
        const float from = Position("hero").y;
        rises.push_back(Apex("hero") - from);
    }
    EXPECT_NEAR(rises[0], 2.5f, 0.15f);
    EXPECT_NEAR(rises[1], rises[0], 0.05f);
    EXPECT_NEAR(rises[2], rises[0], 0.05f);
}

struct RepeatCase {
    const char* name;
    int gapFrames;
    int jumps;
    bool secondJump;
};
class MotorJumpRepeat : public MotorJump, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(MotorJumpRepeat, AJumpLocksFurtherJumpsForAQuarterOfASecond) {
    const RepeatCase& c = GetParam();
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    int jumps = CountJumps(m, c.gapFrames + 5, [&](int i) {
        if (i == 0 || i == c.gapFrames) m.InputJump();
    });
    EXPECT_EQ(jumps, c.jumps);
    EXPECT_EQ(Field<bool>(m, "_isSecondJumping"), c.secondJump);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorJumpRepeat,
                         ::testing::Values(RepeatCase{"FifthOfASecondApart", 12, 1, false},
                                           RepeatCase{"ThreeTenthsApart", 18, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class MotorWallJump : public MotorWorld {
protected:
    // A tall wall whose face toward -x is at x = face.
    void WallAt(float face) { Box("wall", Vector3(face + 0.5f, 5, 0), Vector3(1, 10, 6)); }
};

TEST_F(MotorWallJump, FlipsTheFacingAndHoldsTheAlongPathSpeed) {
    Floor();
    WallAt(1.93f);
    Hero("hero", Vector3(1.6f, 4, 0));
    Load();
    CharacterMotor& m = Motor("hero");
    Frames(5);
    ASSERT_TRUE(m.IsOnWall());
    Frames(1, [&] { m.InputJump(); });
    Frames(1, [&] { m.InputMovement(1); });
    EXPECT_EQ(m.Direction, CharacterDirection::Left);
    EXPECT_NEAR(Body("hero").velocity.x, -m.Wall.JumpStrength, 0.05f);
    // Steering toward the wall does nothing while the push lasts...
    Frames(25, [&] { m.InputMovement(1); });
    EXPECT_NEAR(Body("hero").velocity.x, -m.Wall.JumpStrength, 0.05f);
    // ...and works again once it is over.
    Frames(12, [&] { m.InputMovement(1); });
    EXPECT_GT(Body("hero").velocity.x, -3.5f);
}

struct SecondWallCase {
    const char* name;
    float gap;   // between the hero's probe reach and the second wall when it jumps
    bool ended;  // the first late step that senses the second wall ends the push
};
class MotorSecondWall : public MotorWallJump, public ::testing::WithParamInterface<SecondWallCase> {};

TEST_P(MotorSecondWall, AWallMetInTheFirstTenthOfAWallJumpDoesNotEndItsPush) {
    const SecondWallCase& c = GetParam();
    Floor();
    WallAt(1.93f);
    // The second wall's face toward +x, `gap` beyond the reach of the left probe (0.35).
    const float face = 1.6f - 0.35f - c.gap;
    Box("second", Vector3(face - 0.5f, 5, 0), Vector3(1, 10, 6));
    Hero("hero", Vector3(1.6f, 4, 0));
    Load();
    CharacterMotor& m = Motor("hero");
    Frames(5);
    ASSERT_TRUE(m.IsOnWall());
    Frames(1, [&] { m.InputJump(); });
    Frames(1);
    ASSERT_NEAR(Field<float>(m, "_wallJumpTimer"), m.Wall.JumpTime - 1.0f / 60, 1e-4f);
    ASSERT_EQ(m.Direction, CharacterDirection::Left);
    auto second = [&] { return Field<engine::Ref<GameObject>>(m, "_wall").get() == &Object("second"); };
    float before = Field<float>(m, "_wallJumpTimer");
    int frames = 0;
    while (!second() && frames++ < 60) {
        before = Field<float>(m, "_wallJumpTimer");
        Frames(1);
    }
    ASSERT_TRUE(second());
    // The timer as that late step found it, and what it left.
    EXPECT_EQ(before < m.Wall.JumpTime - 0.1f, c.ended) << before;
    EXPECT_EQ(Field<float>(m, "_wallJumpTimer") <= 0, c.ended);
    // The second wall is in front: the character keeps facing it (once its body has turned
    // round it may wall jump off it).
    EXPECT_EQ(m.Direction, CharacterDirection::Left);
    if (c.ended) {
        EXPECT_TRUE(m.IsOnWall());
    } else {
        // Still at the wall once the first tenth has passed: the push ends then.
        ASSERT_GT(FramesUntil([&] { return Field<float>(m, "_wallJumpTimer") <= 0; }, 12), 0);
        EXPECT_TRUE(second());
        EXPECT_GT(Field<float>(m, "_wallJumpTimer"), -1.0f / 60 - 1e-4f);
    }
}

// At 5 units per second away from the first wall: 0.1 units take 0.02 s, 1 unit 0.2 s.
INSTANTIATE_TEST_SUITE_P(Cases, MotorSecondWall,
                         ::testing::Values(SecondWallCase{"WithinTheFirstTenth", 0.1f, false},
                                           SecondWallCase{"Later", 1.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WallSlideCase {
    const char* name;
    float verticalSpeed;
    bool sliding;
};
class MotorWallSlide : public MotorWallJump, public ::testing::WithParamInterface<WallSlideCase> {};

TEST_P(MotorWallSlide, NeedsAFallFasterThanOneUnitPerSecond) {
    const WallSlideCase& c = GetParam();
    Floor();
    WallAt(1.93f);
    // Neither air nor wall gravity: the vertical speed stays as given.
    Hero("hero", Vector3(1.6f, 4, 0), {{"Air", {{"Gravity", 0}}}, {"Wall", {{"Gravity", 0}}}});
    Load();
    MessageLog& log = Log("hero");
    Frames(1);
    Body("hero").velocity = Vector3(0, c.verticalSpeed, 0);
    Frames(1);
    EXPECT_TRUE(Motor("hero").IsOnWall());
    EXPECT_EQ(Field<bool>(Motor("hero"), "_isWallSliding"), c.sliding);
    ASSERT_EQ(log.slides.size(), c.sliding ? 1u : 0u);
    if (c.sliding) {
        EXPECT_NEAR(log.slides[0].y, Position("hero").y + 0.5f, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorWallSlide,
                         ::testing::Values(WallSlideCase{"FallingSlowly", -0.5f, false},
                                           WallSlideCase{"FallingFast", -1.5f, true},
                                           WallSlideCase{"Rising", 2.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorWallJump, WallGravityReplacesAirGravityWhileSlidingDown) {
    OneStepFrames();
    Floor();
    WallAt(1.93f);
    Hero("hero", Vector3(1.6f, 6, 0));
    Load();
    Frames(2);
    Body("hero").velocity = Vector3(0, -2, 0);
    Frames(1);
    EXPECT_NEAR(Body("hero").velocity.y, -2 - 5 * 0.02f, 1e-3f);
}

TEST_F(MotorJump, DashCoversItsEasedDistanceOneStepShort) {
    OneStepFrames();
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    m.PerformDash(2, false);
    ASSERT_TRUE(m.IsDashing());
    int steps = FramesUntil([&] { return !m.IsDashing(); }, 20);
    EXPECT_EQ(steps, 7);
    EXPECT_NEAR(Field<float>(m, "_coveredDashDistance"), 1.944f, 1e-4f);
    EXPECT_NEAR(Position("hero").x, 1.944f, 0.01f);
    // The last step's speed stays on the body for walking to brake.
    EXPECT_GT(Body("hero").velocity.x, 2);
    Frames(20);
    EXPECT_LT(std::fabs(Body("hero").velocity.x), 0.05f);
    // Non-positive distances are ignored.
    m.PerformDash(0, true);
    EXPECT_FALSE(m.IsDashing());
}

struct PostDashCase {
    const char* name;
    float noGravityTime;
    int floatingSteps;  // fixed steps after the dash with the vertical speed held
    float held;         // the vertical speed the last dash step leaves
};
class MotorPostDash : public MotorJump, public ::testing::WithParamInterface<PostDashCase> {};

TEST_P(MotorPostDash, AnAirborneCharacterHangsForNoGravityTimeAfterADash) {
    const PostDashCase& c = GetParam();
    OneStepFrames();
    Floor();
    Hero("hero", Vector3(0, 20, 0), {{"Dash", {{"NoGravityTime", c.noGravityTime}}}});
    Load();
    CharacterMotor& m = Motor("hero");
    Frames(5);
    ASSERT_FALSE(m.IsGrounded());
    m.PerformDash(1, false);
    ASSERT_GT(FramesUntil([&] { return !m.IsDashing(); }, 20), 0);
    // Each dash step sets the whole velocity (no vertical part) and plain gravity acts while the
    // dash runs; the last step ends the dash first, so with a pause it already gets none.
    const float held = Body("hero").velocity.y;
    EXPECT_NEAR(held, c.held, 1e-4f);
    // The timer is set at every dash step and counts down in the late steps; until it drops
    // to 0 the fixed steps add no gravity.
    int floating = 0;
    while (floating < 100) {
        Frames(1);
        if (Body("hero").velocity.y != held) break;
        ++floating;
    }
    EXPECT_EQ(floating, c.floatingSteps);
    EXPECT_NEAR(Body("hero").velocity.y, held - 20 * 0.02f, 1e-4f);
}

// With one fixed step per frame the timer, NoGravityTime after the last dash step, is above 0
// for the following ceil(NoGravityTime / 0.02) - 1 late steps, so that many steps float.
INSTANTIATE_TEST_SUITE_P(Cases, MotorPostDash,
                         ::testing::Values(PostDashCase{"Default", 0.35f, 17, 0}, PostDashCase{"Short", 0.15f, 7, 0},
                                           PostDashCase{"None", 0, 0, -20 * 0.02f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorJump, JumpCancelsADash) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    m.PerformDash(5, false);
    Frames(2, [&] { m.InputJump(); });
    EXPECT_FALSE(m.IsDashing());
    EXPECT_LE(Field<float>(m, "_postDashGravityTimer"), 0);
}

TEST_F(MotorJump, KnockingDashKnocksStandingCharactersOnceAndOnlyPushesTheInvincible) {
    OneStepFrames();
    Floor();
    Hero("dasher", Vector3(0, 0, 0));
    Hero("standing", Vector3(0.7f, 0, 0));
    Hero("lying", Vector3(0.7f, 0, 2));
    Hero("invincible", Vector3(0.7f, 0, -2));
    Hero("dasher2", Vector3(0, 0, 2));
    Hero("dasher3", Vector3(0, 0, -2));
    Load();
    Motor("lying").KnockOut(false);
    Settle();
    ASSERT_EQ(Object("lying").layer(), 9);
    Field<float>(Motor("invincible"), "_invincibilityTimer") = 10;
    for (const char* d : {"dasher", "dasher2", "dasher3"}) Motor(d).PerformDash(1, true);
    Frames(10);
    auto hits = [&](const char* id) { return Field<std::vector<engine::Ref<GameObject>>>(Motor(id), "_dashHits"); };
    // Each character once; the lying one (layer 9) is not touched at all.
    ASSERT_EQ(hits("dasher").size(), 1u);
    EXPECT_EQ(hits("dasher")[0].get(), &Object("standing"));
    EXPECT_TRUE(hits("dasher2").empty());
    ASSERT_EQ(hits("dasher3").size(), 1u);
    EXPECT_TRUE(Motor("standing").IsFalling());
    EXPECT_TRUE(Field<bool>(Motor("standing"), "_isTemporaryFall"));
    EXPECT_FALSE(Motor("invincible").IsFalling());
    // The push, 200 up for one step on a unit mass (4 units per second), lifts the invincible
    // one; the lying one gets none (the dasher's body still shoves it aside).
    EXPECT_GT(Position("invincible").y, 0.05f);
    EXPECT_LT(Position("lying").y, 0.02f);
}

TEST_F(MotorJump, PlainDashMovesOnlyTheDasher) {
    OneStepFrames();
    Floor();
    Hero("dasher", Vector3(0, 0, 0));
    Hero("other", Vector3(0.7f, 0, 0), {{"Direction", "Left"}});
    Load();
    Settle();
    Motor("dasher").PerformDash(1, false);
    Frames(10);
    EXPECT_FALSE(Motor("other").IsFalling());
    EXPECT_TRUE(Field<std::vector<engine::Ref<GameObject>>>(Motor("dasher"), "_dashHits").empty());
}

TEST_F(MotorJump, SpeedUpScalesTheWalkingSpeed) {
    OneStepFrames();
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    Motor("hero").SpeedUp(2, 5);
    Frames(60, [&] { Motor("hero").InputMovement(1); });
    EXPECT_NEAR(Body("hero").velocity.x, 10, 0.05f);
    EXPECT_EQ(Object("hero").GetComponent<engine::Animator>()->speed, 2);
}

}  // namespace
}  // namespace motor_test
