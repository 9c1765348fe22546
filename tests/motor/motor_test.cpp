// The motor's data, life-cycle, late-step order, input latching and timers.
#include "src/combat/trail.h"
#include "src/input/player_controller.h"
#include "tests/motor/motor_fixture.h"

// Registers the recorder's handlers under the message names they answer to, so a message sent by
// name to its object lands in the vectors. It stands at global scope, hence the qualified names.
REFLECT_COMPONENT(motor_test::MessageLog) {
    t.Message("OnLand", &motor_test::MessageLog::OnLand);
    t.Message("OnSlide", &motor_test::MessageLog::OnSlide);
    t.Message("OnStep", &motor_test::MessageLog::OnStep);
}

namespace motor_test {
namespace {

using engine::math::YawOf;

class MotorFrame : public MotorWorld {};

// No frame is stepped in this test, so what it reads comes from loading alone. The JSON gives Walk
// a Speed and nothing else; the other Walk fields must keep their defaults.
TEST_F(MotorFrame, SceneDataAndCreation) {
    Floor();
    Hero("hero", Vector3(3, 0, 1), {{"Direction", "Left"}, {"Angle", 90}, {"Walk", {{"Speed", 6}}}});
    Load();
    CharacterMotor& m = Motor("hero");
    // Designer values replace the defaults field by field.
    EXPECT_EQ(m.Walk.Speed, 6);
    EXPECT_EQ(m.Walk.Acceleration, 10);
    EXPECT_EQ(m.Air.GroundThreshold, 0.2f);
    // Created facing its walk angle, grounded and with its second jump, before any probe.
    EXPECT_NEAR(engine::math::DeltaAngle(YawOf(m.transform().forward()), -90), 0, 1e-3);
    EXPECT_TRUE(m.IsGrounded());
    EXPECT_TRUE(Field<bool>(m, "_canDoSecondJump"));
    EXPECT_EQ(Field<Vector3>(m, "_originalPosition"), Vector3(3, 0, 1));
    EXPECT_EQ(m.NextAngle(), 90);
    EXPECT_NEAR(m.height(), 1.8f, 1e-5);
    // Enabled while alive: registered.
    ASSERT_EQ(Characters::list.size(), 1u);
    // Registration follows the enabled flag at once: the list empties and refills here without a
    // frame in between.
    EXPECT_TRUE(Field<bool>(m, "_hasRegistered"));
    m.SetEnabled(false);
    EXPECT_TRUE(Characters::list.empty());
    m.SetEnabled(true);
    EXPECT_EQ(Characters::list.size(), 1u);
}

// A press takes two stages: the frame that receives it ends with a request, and a later frame's
// physics turns that request into velocity. Both halves are checked one frame apart, after
// settling so that the first jump is a ground jump.
TEST_F(MotorFrame, JumpActsOneFrameAfterTheRequestAndHeldJumpJumpsOnce) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    Frames(1, [&] { m.InputJump(); });
    EXPECT_TRUE(Field<bool>(m, "_wantsToJump"));
    EXPECT_NEAR(Body("hero").velocity.y, 0, 1e-3);
    Frames(1, [&] { m.InputJump(); });
    EXPECT_EQ(Body("hero").velocity.y, m.Air.GroundJumpStrength);
    EXPECT_FALSE(Field<bool>(m, "_wantsToJump"));  // still held: no new request

    // Held on past the jump lock: no further jump.
    int jumps = 0;
    // The jump timer counts down, so a rise between two readings means that a jump restarted it.
    float last = Field<float>(m, "_jumpTimer");
    // The callback runs before the step, so each reading is the value left by the frame before.
    // The input is repeated in all 20 frames to keep the key held.
    Frames(20, [&] {
        m.InputJump();
        float now = Field<float>(m, "_jumpTimer");
        if (now > last) ++jumps;
        last = now;
    });
    EXPECT_EQ(jumps, 0);
    // Released for a frame and pressed again: a new request, the air jump.
    Frames(1);
    // Two frames are needed again, one to make the request and one to carry it out. The character
    // is still in the air, which makes this the second jump.
    Frames(2, [&] { m.InputJump(); });
    EXPECT_TRUE(Field<bool>(m, "_isSecondJumping"));
}

TEST_F(MotorFrame, InputsAreClearedByTheLateStepAndLatchedForTheFixedSteps) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    // Frame and fixed step are now both 0.02 s, so a frame holds one fixed step. At 1/60 s some
    // frames would hold none, and the velocity below could not be predicted.
    OneStepFrames();
    Frames(1, [&] {
        m.InputMovement(1);
        m.InputClimb(1);
    });
    EXPECT_EQ(Field<float>(m, "_movementInput"), 0);
    EXPECT_EQ(Field<float>(m, "_climbInput"), 0);
    EXPECT_EQ(Field<float>(m, "_movement"), 1);
    // The next frame's fixed step still walks on the latched value; its late step latches 0.
    Frames(1);
    // One step of 0.02 s at an acceleration of 10 covers 0.2 of the way to a speed of 5, so the
    // velocity is 1. A late step that ran before the fixed step would have latched 0 and left the
    // character standing.
    EXPECT_NEAR(Body("hero").velocity.x, 5 * 0.2f, 1e-3);
    EXPECT_EQ(Field<float>(m, "_movement"), 0);
}

TEST_F(MotorFrame, DeathWhileStandingFallsOnLayerNineAndUnregisters) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    EXPECT_EQ(m.gameObject().layer(), 8);
    // Sets the flag directly instead of calling Die, so the motor has to notice the change itself
    // during the next frame.
    m.IsAlive = false;
    Frames(1);
    EXPECT_TRUE(m.IsFalling());
    EXPECT_FALSE(Field<bool>(m, "_isTemporaryFall"));
    EXPECT_EQ(m.gameObject().layer(), 9);
    EXPECT_TRUE(Characters::list.empty());
    EXPECT_FALSE(Field<bool>(m, "_hasRegistered"));
}

TEST_F(MotorFrame, DeathWhileInvincibleFallsWhenTheInvincibilityRunsOut) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    // Field gives access to the private timer by reference, so this assignment starts the
    // invincibility without a hit.
    Field<float>(m, "_invincibilityTimer") = 0.5f;
    // Die clears IsAlive at once but holds back the fall while the invincibility timer runs.
    m.Die();
    EXPECT_FALSE(m.IsAlive);
    EXPECT_FALSE(m.IsFalling());
    Frames(1);
    EXPECT_TRUE(Characters::list.empty());  // leaves the registry at once
    EXPECT_FALSE(m.IsFalling());
    int frames = FramesUntil([&] { return m.IsFalling(); }, 60);
    // The timer of 0.5 s is 30 frames at 60 per second. One frame has already run above, and the
    // tolerance of 2 absorbs that and the rounding of the countdown.
    EXPECT_NEAR(frames, 30, 2);
    EXPECT_EQ(m.gameObject().layer(), 9);
    // A dead character never stands up.
    m.StandUp();
    Frames(120);
    EXPECT_TRUE(m.IsFalling());
}

TEST_F(MotorFrame, DieMessageKillsTheCharacter) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    // The message is found by its name and acts before it returns: no frame is stepped, and
    // without invincibility the fall starts immediately.
    Object("hero").SendMessage("Die");
    EXPECT_FALSE(Motor("hero").IsAlive);
    EXPECT_TRUE(Motor("hero").IsFalling());
}

TEST_F(MotorFrame, ChangingTheAngleDirectlyResetsTheTurnPreview) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    CharacterMotor& m = Motor("hero");
    m.InputNextAngle(45);
    Frames(1);
    EXPECT_EQ(m.NextAngle(), 45);  // a preview survives while Angle stays
    // Writes the field without going through an input method. The motor can tell by comparing it
    // with _previousAngle, and then replaces the preview of 45 with the new angle.
    m.Angle = 120;
    Frames(1);
    EXPECT_EQ(m.NextAngle(), 120);
    EXPECT_EQ(Field<float>(m, "_previousAngle"), 120);
}

// One speed-up request with the multiplier and trail state expected after a single frame.
struct SpeedCase {
    const char* name;
    float scale, duration;
    float speedAfterOneFrame;
    bool trailShown;
};

class MotorSpeedUp : public MotorWorld, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(MotorSpeedUp, EndsWithItsTimerAndShowsTheTrailAboveOnePercent) {
    const SpeedCase& c = GetParam();
    Floor();
    // The trail goes into the same document as the character, whose SpeedTrail refers to it by id.
    objects.push_back({{"id", "trail"}, {"components", json::array({{{"type", "Trail"}}})}});
    Hero("hero", Vector3(0, 0, 0), {{"SpeedTrail", {{"ref", "trail"}, {"component", "Trail"}}}});
    Load();
    CharacterMotor& m = Motor("hero");
    Trail& trail = *Object("trail").GetComponent<Trail>();
    m.SpeedUp(c.scale, c.duration);
    Frames(1);
    EXPECT_EQ(Field<float>(m, "_speedUp"), c.speedAfterOneFrame);
    EXPECT_EQ(trail.IsShown(), c.trailShown);
    // For 0.5 s this is 31 frames, 32 with the one above, or about 0.53 s, just past the end. For
    // a duration of 0 it is one more frame.
    Frames(static_cast<int>(c.duration * 60) + 1);
    EXPECT_EQ(Field<float>(m, "_speedUp"), 1);
    EXPECT_FALSE(trail.IsShown());
}

// A zero duration is already back at 1 after the first frame. The 1.01 case speeds the character
// up but sits exactly on the trail's threshold, which must be exceeded. The names become test name
// suffixes, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, MotorSpeedUp,
                         ::testing::Values(SpeedCase{"ZeroDuration", 2, 0, 1, false},
                                           SpeedCase{"OnePercentShowsNoTrail", 1.01f, 0.5f, 1.01f, false},
                                           SpeedCase{"DoubleSpeed", 2, 0.5f, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorFrame, DashShowsTheSpeedTrail) {
    Floor();
    objects.push_back({{"id", "trail"}, {"components", json::array({{{"type", "Trail"}}})}});
    Hero("hero", Vector3(0, 0, 0), {{"SpeedTrail", {{"ref", "trail"}, {"component", "Trail"}}}});
    Load();
    Settle();
    Motor("hero").PerformDash(2, false);
    Frames(1);
    EXPECT_TRUE(Object("trail").GetComponent<Trail>()->IsShown());
    // Half a second is enough for the dash to end and take the trail with it.
    Frames(30);
    EXPECT_FALSE(Object("trail").GetComponent<Trail>()->IsShown());
}

TEST_F(MotorFrame, TimersCountAsTheirTable) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    CharacterMotor& m = Motor("hero");
    Frames(90);
    // Counting up stops at the first value at or above 1; counting down ends just below 0.
    EXPECT_GE(Field<float>(m, "_groundTimer"), 1.0f);
    // The last addition starts below 1 and adds one frame of 1/60 s, which bounds the overshoot.
    // The same reasoning gives the lower limit of -1/60 for the jump timer.
    EXPECT_LT(Field<float>(m, "_groundTimer"), 1.0f + 1.0f / 60);
    EXPECT_GE(Field<float>(m, "_noMovementTimer"), 1.0f);
    EXPECT_LT(Field<float>(m, "_jumpTimer"), 0);
    EXPECT_GE(Field<float>(m, "_jumpTimer"), -1.0f / 60);
    EXPECT_EQ(Field<float>(m, "_hangTimer"), 0);
    EXPECT_LT(Field<float>(m, "_freeRopeTimer"), 0);
    Frames(1, [&] { m.InputMovement(0.3f); });
    // Exactly 0, not one frame's worth: movement input resets the timer in the same frame without
    // counting on.
    EXPECT_EQ(Field<float>(m, "_noMovementTimer"), 0);
}

}  // namespace
}  // namespace motor_test

namespace motor_test {
namespace {

TEST_F(MotorFrame, AMotorWithoutItsBodyIsReportedAndSwitchedOff) {
    Floor();
    // Built by hand because Hero includes a Rigidbody.
    objects.push_back({{"id", "broken"},
                       {"name", "Broken"},
                       {"layer", 8},
                       {"components", json::array({{{"type", "CapsuleCollider"}}, {{"type", "CharacterMotor"}}})}});
    // Must be in place before Load, since the error is logged while the scene loads. Loading
    // itself still succeeds; the motor is disabled and stays out of the registry.
    engine::test::ExpectLogError expect("CharacterMotor on 'Broken' needs a Rigidbody");
    Load();
    EXPECT_FALSE(Motor("broken").enabled());
    EXPECT_TRUE(Characters::list.empty());
    Frames(3);  // nothing runs, nothing breaks
}

TEST_F(MotorFrame, ActionIsTheFirstListedScriptAndEachIsListedOnce) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    objects.push_back({{"id", "first"}, {"components", json::array({{{"type", "OnAction"}}})}});
    objects.push_back({{"id", "second"}, {"components", json::array({{{"type", "OnAction"}}})}});
    Load();
    CharacterMotor& m = Motor("hero");
    OnAction* first = Object("first").GetComponent<OnAction>();
    OnAction* second = Object("second").GetComponent<OnAction>();
    EXPECT_EQ(m.Action(), nullptr);
    // Entering in the order second, first, second shows that the order of entry decides, and that
    // a repeated entry neither adds a duplicate nor moves the script.
    m.EnterAction(second);
    m.EnterAction(first);
    m.EnterAction(second);
    EXPECT_EQ(Field<std::vector<engine::Ref<OnAction>>>(m, "_actions").size(), 2u);
    EXPECT_EQ(m.Action(), second);
    m.LeaveAction(second);
    EXPECT_EQ(m.Action(), first);
    scene->DestroyImmediate(&Object("first"));
    EXPECT_EQ(m.Action(), nullptr);  // a destroyed script reads as absent
}

TEST_F(MotorFrame, TheLateStepHoldsTheTimeScaleOfTheHitPause) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    HitPauseManager::Pause(0.1f, 0);
    Frames(1);
    EXPECT_EQ(engine::Time::timeScale(), 0);
    // Eight frames in all are about 0.133 s, past the pause of 0.1 s. The pause has to be measured
    // in real time, because scaled time stands still at a scale of 0.
    Frames(7);
    EXPECT_EQ(engine::Time::timeScale(), 1);
}

// Pause 0.1 s after a delay of 0.05 s, requested at real time 10.
struct PauseCase {
    const char* name;
    double now;
    float scale;
};
class HitPause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(HitPause, FreezesFromTheDelayToTheEndOfTheDurationInclusive) {
    engine::Time::Reset();
    // The clock is set before the request because the pause is placed relative to it: it starts at
    // 10 + 0.05 = 10.05 and ends at 10.05 + 0.1 = 10.15.
    engine::Time::s.realtime = 10.0;
    HitPauseManager::Pause(0.1f, 0.05f);
    engine::Time::s.realtime = GetParam().now;
    HitPauseManager::Update();
    EXPECT_EQ(engine::Time::timeScale(), GetParam().scale);
    // The pause and the clock are static state shared by the tests in this process, and this suite
    // has no MotorWorld to reset them.
    HitPauseManager::Reset();
    engine::Time::Reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, HitPause,
                         ::testing::Values(PauseCase{"BeforeTheDelay", 10.04, 1}, PauseCase{"AtTheStart", 10.05, 0},
                                           PauseCase{"AtTheEnd", 10.15, 0}, PauseCase{"After", 10.16, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no delay and no duration, start and end fall on the current instant. Since both limits
// count as frozen, a zero duration needs to be excluded explicitly.
TEST(HitPauseDuration, ZeroNeverFreezes) {
    engine::Time::Reset();
    HitPauseManager::Pause(0, 0);
    HitPauseManager::Update();
    EXPECT_EQ(engine::Time::timeScale(), 1);
    HitPauseManager::Reset();
}

}  // namespace
}  // namespace motor_test
