// The animator parameters fed from the motor's state, and the step messages of the walk.
#include <cmath>

#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

// The situations that Build can set up. Sliding, OnWall and Pushing need their own geometry; the
// rest start from one hero settled on a flat floor. A new value without a case in either switch of
// Build gives the plain standing hero.
enum class Scene { Standing, Walking, Rising, SecondJump, KnockedDown, Dead, Sliding, OnWall, Pushing, AboutTurn };

// One scene and what the animator should show in it. Turn has no "unchecked" value as Walk does,
// so it is compared in every case.
struct ParamCase {
    const char* name;
    Scene scene;
    std::vector<std::pair<const char*, bool>> bools;  // expected booleans; others unchecked
    float walk;  // expected "Walk", or < 0 to leave it unchecked
    float turn;  // expected "Turn"
};

class MotorAnimation : public MotorWorld, public ::testing::WithParamInterface<ParamCase> {
protected:
    engine::Animator& Animator() { return *Object("hero").GetComponent<engine::Animator>(); }
    // Two switches: the first builds the scenes with special geometry and returns before Settle,
    // since those states have to be read a few frames after loading. The second drives an already
    // settled hero into its state.
    void Build(Scene s) {
        // Makes a per-frame callback that holds the stick at v. The inner lambda copies v because
        // the parameter is gone once hold has returned.
        auto hold = [&](float v) { return [this, v] { Motor("hero").InputMovement(v); }; };
        switch (s) {
            case Scene::Sliding: {
                const float r = 30 * engine::math::Deg2Rad;
                // The slab is 1 thick, so its centre goes half a unit below the origin along the
                // surface normal, which puts the top face through the origin. At 30 degrees the
                // centre is (0.25, -0.433).
                Box("slope", Vector3(0.5f * std::sin(r), -0.5f * std::cos(r), 0), Vector3(40, 1, 6), Vector3(0, 0, 30));
                // Places the 0.3 radius capsule 0.01 above its resting height: 0.3 / cos 30 - 0.29
                // is about 0.056. The slope rises toward +x, so the hero must face left, downhill,
                // to slide.
                Hero("hero", Vector3(0, 0.3f / std::cos(r) - 0.29f, 0), {{"Direction", "Left"}});
                Load();
                Frames(3);
                return;
            }
            case Scene::OnWall:
                Floor();
                // The wall's near face is at x = 1.93. The hero at 1.6 reaches to 1.9, which
                // leaves a gap of 0.03, and it starts 4 up so that it is still in the air after
                // five frames.
                Box("wall", Vector3(1.93f + 0.5f, 5, 0), Vector3(1, 10, 6));
                Hero("hero", Vector3(1.6f, 4, 0));
                Load();
                Frames(5);
                return;
            case Scene::Pushing:
                Floor();
                // The crate's near face is 0.33 from the hero's centre, just clear of its 0.3
                // radius. The tag is written into the scene description, so it has to be set
                // before Load.
                Box("crate", Vector3(0.33f + 0.5f, 0.5f, 0), Vector3(1, 1, 1))["tag"] = "Pushable";
                Hero("hero", Vector3(0, 0, 0));
                Load();
                Frames(3);
                return;
            default: break;
        }
        Floor();
        Hero("hero", Vector3(0, 0, 0));
        Load();
        Settle();
        CharacterMotor& m = Motor("hero");
        switch (s) {
            case Scene::Walking: Frames(60, hold(1)); break;
            case Scene::Rising:
                // A jump request is acted on in the frame after it, so further frames must run
                // before the animator shows the rise.
                Frames(1, [&] { m.InputJump(); });
                Frames(3);
                break;
            case Scene::SecondJump:
                Frames(1, [&] { m.InputJump(); });
                // Twenty frames are a third of a second. A jump starting at 10 units per second
                // under a gravity of 20 rises for half a second, so the second request comes while
                // the hero is still going up.
                Frames(20);
                Frames(1, [&] { m.InputJump(); });
                Frames(2);
                break;
            case Scene::KnockedDown:
                m.KnockOut(true);
                Frames(1);
                break;
            case Scene::Dead:
                m.Die();
                // Long enough for KnockOut to have dropped back to false while KeepFalling still
                // holds, which is what the Dead case expects.
                Frames(60);
                break;
            case Scene::AboutTurn:
                m.Direction = CharacterDirection::Left;
                // A single frame, so that the body has hardly begun to turn: the tolerance of 0.02
                // on Turn is only 3.6 degrees.
                Frames(1);
                break;
            default: break;
        }
    }
};

TEST_P(MotorAnimation, ParametersFollowTheMotorState) {
    const ParamCase& c = GetParam();
    Build(c.scene);
    engine::Animator& a = Animator();
    for (const auto& [name, value] : c.bools) {
        EXPECT_EQ(a.GetBool(name), value) << name;
    }
    if (c.walk >= 0) {
        EXPECT_NEAR(a.GetFloat("Walk"), c.walk, 0.02f);
    }
    EXPECT_NEAR(a.GetFloat("Turn"), c.turn, 0.02f);
    EXPECT_EQ(a.speed, 1);
}

// The flags that must all be off for a hero at rest. IsGrounded and IsPushing are not in the list,
// so the Standing case does not check them.
const std::vector<std::pair<const char*, bool>> kCalm = {
    {"IsJumping", false}, {"KnockOut", false}, {"KeepFalling", false}, {"IsSliding", false}, {"IsOnWall", false},
    {"SecondJump", false}, {"WasJustHit", false}, {"IsHangingOnEdge", false}, {"IsHangingOnRope", false},
    {"IsEdgeJumping", false}, {"IsEdgeClimbing", false}, {"IsRopeClimbing", false}, {"ComboBreak", false}};

INSTANTIATE_TEST_SUITE_P(
    Cases, MotorAnimation,
    ::testing::Values(
        ParamCase{"Standing", Scene::Standing, kCalm, 0, 0},
        ParamCase{"Walking", Scene::Walking, {{"IsGrounded", true}, {"IsJumping", false}}, 1, 0},
        ParamCase{"Rising", Scene::Rising, {{"IsJumping", true}, {"IsGrounded", false}, {"SecondJump", false}}, -1, 0},
        ParamCase{"SecondJump", Scene::SecondJump, {{"SecondJump", true}, {"IsGrounded", false}}, -1, 0},
        ParamCase{"KnockedDown", Scene::KnockedDown, {{"KnockOut", true}, {"KeepFalling", true}}, -1, 0},
        ParamCase{"Dead", Scene::Dead, {{"KnockOut", false}, {"KeepFalling", true}}, -1, 0},
        ParamCase{"Sliding", Scene::Sliding, {{"IsSliding", true}, {"IsGrounded", true}}, -1, 0},
        ParamCase{"OnWall", Scene::OnWall, {{"IsOnWall", true}, {"IsGrounded", false}}, -1, 0},
        ParamCase{"Pushing", Scene::Pushing, {{"IsPushing", true}}, -1, 0},
        // Just turned round: the body still faces the old way, half a turn from its walk angle.
        ParamCase{"AboutTurn", Scene::AboutTurn, {{"IsGrounded", true}}, -1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct TurnParamCase {
    const char* name;
    CharacterDirection facing;
    float bodyYaw;
    float turn;  // (walk angle - body yaw) / 180
};
class MotorTurnParameter : public MotorWorld, public ::testing::WithParamInterface<TurnParamCase> {};

// The walk angle is 90 when facing right and -90 when facing left. A body at 135 facing right
// gives (90 - 135) / 180 = -0.25, and one at 0 facing left gives -0.5, the short way round and not
// +1.5.
TEST_P(MotorTurnParameter, TurnIsTheSignedWayLeftToTheWalkAngleOverHalfATurn) {
    const TurnParamCase& c = GetParam();
    Floor();
    // A body that never turns by itself holds the yaw it is given.
    Hero("hero", Vector3(0, 0, 0),
         {{"Direction", c.facing == CharacterDirection::Right ? "Right" : "Left"}, {"Walk", {{"TurnSpeed", 0}}}});
    Load();
    // Set after Load and followed by one frame, so that the animator is fed from exactly this yaw.
    Object("hero").transform().SetRotation(engine::math::YawRotation(c.bodyYaw));
    Frames(1);
    EXPECT_NEAR(Object("hero").GetComponent<engine::Animator>()->GetFloat("Turn"), c.turn, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorTurnParameter,
                         ::testing::Values(TurnParamCase{"RightBodyShortOfIt", CharacterDirection::Right, 60, 30.0f / 180},
                                           TurnParamCase{"RightBodyPastIt", CharacterDirection::Right, 135, -45.0f / 180},
                                           TurnParamCase{"LeftAcrossZero", CharacterDirection::Left, 0, -90.0f / 180}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StartCase {
    const char* name;
    // 0.15 is within the default ground threshold of 0.2 and so counts as standing, while 1.5 is a
    // real fall.
    float height;  // of the feet above the floor at the start
    bool falls;
};
class MotorStartPose : public MotorWorld, public ::testing::WithParamInterface<StartCase> {};

TEST_P(MotorStartPose, ACharacterStandingAtTheStartNeverPlaysAFall) {
    const StartCase& c = GetParam();
    Floor();
    Hero("hero", Vector3(0, c.height, 0));
    Load();
    engine::Animator& a = *Object("hero").GetComponent<engine::Animator>();
    bool fell = false, landed = false;
    // Half a second. From 1.5 up the probe finds the floor after about 0.36 s, which leaves time
    // for "Land" to show as well.
    Frames(30, [&] {
        // The next state is checked too, so a fall that is only being blended in also counts.
        for (const engine::AnimatorStateInfo& s : {a.GetCurrentAnimatorStateInfo(0), a.GetNextAnimatorStateInfo(0)}) {
            fell = fell || s.IsName("Fall");
            landed = landed || s.IsName("Land");
        }
    });
    EXPECT_EQ(fell, c.falls);
    EXPECT_EQ(landed, c.falls);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorStartPose,
                         ::testing::Values(StartCase{"OnTheFloor", 0, false}, StartCase{"WithinTheProbe", 0.15f, false},
                                           StartCase{"InTheAir", 1.5f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class MotorSlidePose : public MotorWorld, public ::testing::WithParamInterface<float> {};

// Sliding down a slope the character leans back with its legs out in front; every piece of
// the drawn legs and hips (a capsule of the bone's thickness from its joint to the next)
// stays on the near side of the slope's surface, once the slide pose has blended in.
TEST_P(MotorSlidePose, TheLegsStayAboveTheSlope) {
    const float degrees = GetParam(), r = degrees * engine::math::Deg2Rad;
    Box("slope", Vector3(0.5f * std::sin(r), -0.5f * std::cos(r), 0), Vector3(60, 1, 6), Vector3(0, 0, degrees));
    Hero("hero", Vector3(0, 0.3f / std::cos(r) - 0.29f, 0), {{"Direction", "Left"}});
    Load();
    engine::Animator& a = *Object("hero").GetComponent<engine::Animator>();
    const Vector3 normal(-std::sin(r), std::cos(r), 0);  // the surface passes through the origin
    using engine::HumanBodyBones;
    const HumanBodyBones bones[] = {HumanBodyBones::Hips,          HumanBodyBones::LeftUpperLeg,
                                    HumanBodyBones::LeftLowerLeg,  HumanBodyBones::LeftFoot,
                                    HumanBodyBones::RightUpperLeg, HumanBodyBones::RightLowerLeg,
                                    HumanBodyBones::RightFoot};
    // Counts the frames that were really checked; without it the test would pass if the slide pose
    // never appeared.
    int sampled = 0;
    for (int frame = 0; frame < 60; ++frame) {
        Frames(1);
        // Skips other poses and frames still blending, where the legs are between two poses.
        if (!a.GetCurrentAnimatorStateInfo(0).IsName("Slide") || a.GetNextAnimatorStateInfo(0).IsValid()) continue;
        ASSERT_TRUE(Field<bool>(Motor("hero"), "_isSliding"));
        ++sampled;
        for (HumanBodyBones b : bones) {
            const engine::HumanBoneDesc& d = engine::HumanBoneInfo(b);
            const engine::Transform& t = *a.GetBoneTransform(b);
            for (float f : {0.0f, 0.5f, 1.0f}) {
                // The surface passes through the origin, so the dot product with the normal is the
                // point's height above it. Half the thickness is taken off to get from the bone's
                // axis to its skin.
                const float clearance = glm::dot(t.TransformPoint(d.tip * f), normal) - 0.5f * d.thickness;
                EXPECT_GT(clearance, 0) << engine::HumanBoneName(b) << " at " << f << " of its length, frame " << frame;
            }
        }
    }
    EXPECT_GT(sampled, 20);
}

// The angle is cast to a whole number because a test name may not contain a decimal point.
INSTANTIATE_TEST_SUITE_P(Degrees, MotorSlidePose, ::testing::Values(26.0f, 30.0f, 35.0f, 40.0f),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

class MotorSteps : public MotorWorld {};

TEST_F(MotorSteps, WalkIsDampedTowardTheInput) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    engine::Animator& a = *Object("hero").GetComponent<engine::Animator>();
    // The late step feeds the animator before it latches this frame's input: the walk target
    // rises to 1 in the second frame of input and "Walk" follows it over about 0.05 s.
    std::vector<float> walk;
    // The callback runs before its frame is stepped, so walk[i] is the value after i frames, and
    // the last one has to be added after the loop.
    Frames(12, [&] {
        Motor("hero").InputMovement(1);
        walk.push_back(a.GetFloat("Walk"));
    });
    walk.push_back(a.GetFloat("Walk"));
    EXPECT_EQ(walk[1], 0);
    // The two bounds rule out both a value that has not moved and one that jumps straight to 1.
    EXPECT_GT(walk[2], 0.05f);
    EXPECT_LT(walk[2], 0.6f);
    for (size_t i = 3; i < walk.size(); ++i) EXPECT_GE(walk[i], walk[i - 1]) << i;
    EXPECT_NEAR(walk.back(), 1, 0.02f);
}

TEST_F(MotorSteps, WalkingSendsAlternatingStepsAtMostEveryFifthOfASecond) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    MessageLog& log = Log("hero");
    Frames(120, [&] { Motor("hero").InputMovement(1); });
    // Stops here if there are too few steps, as the loop below would otherwise have little or
    // nothing to compare.
    ASSERT_GE(log.steps.size(), 4u);
    for (size_t i = 1; i < log.steps.size(); ++i) {
        // 12 frames at 60 per second are the fifth of a second.
        EXPECT_GE(log.stepFrames[i] - log.stepFrames[i - 1], 12) << i;
        // At full speed (the first half second is the start-up) each half of the cycle is a
        // step; the left foot sits at +z of a character facing +x, the right one at -z.
        if (log.stepFrames[i - 1] < 30) continue;
        // The hero walks along z = 0, so a negative product means that the two steps fell on
        // opposite sides.
        EXPECT_LT(log.steps[i - 1].z * log.steps[i].z, 0) << "feet did not alternate at step " << i;
    }
}

struct QuietCase {
    const char* name;
    float input;
    float slope;  // degrees; 0 for the flat floor
};
class MotorQuietSteps : public MotorWorld, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(MotorQuietSteps, NoStepsWhenSlowOrSliding) {
    const QuietCase& c = GetParam();
    // A slope of 0 selects the flat floor; otherwise the hero faces downhill and slides without
    // input.
    if (c.slope > 0) {
        const float r = c.slope * engine::math::Deg2Rad;
        Box("slope", Vector3(0.5f * std::sin(r), -0.5f * std::cos(r), 0), Vector3(40, 1, 6), Vector3(0, 0, c.slope));
        Hero("hero", Vector3(0, 0.3f / std::cos(r) - 0.29f, 0), {{"Direction", "Left"}});
    } else {
        Floor();
        Hero("hero", Vector3(0, 0, 0));
    }
    Load();
    MessageLog& log = Log("hero");
    Frames(60, [&] { Motor("hero").InputMovement(c.input); });
    EXPECT_TRUE(log.steps.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorQuietSteps,
                         ::testing::Values(QuietCase{"SlowerThanOneUnitPerSecond", 0.15f, 0},
                                           QuietCase{"SlidingDownASlope", 0, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorSteps, JumpLegStaysFrozenForHalfASecondAfterLanding) {
    Floor();
    Hero("hero", Vector3(0, 0, 0));
    Load();
    CharacterMotor& m = Motor("hero");
    engine::Animator& a = *Object("hero").GetComponent<engine::Animator>();
    auto walk = [&] { m.InputMovement(1); };
    Frames(30, walk);
    // The walk input is given again in the jump frame so that the hero does not lose its stride.
    Frames(1, [&] {
        walk();
        m.InputJump();
    });
    // Waits for the take-off first; otherwise the next wait would end at once on the ground the
    // hero is still standing on.
    ASSERT_GT(FramesUntil([&] { return !m.IsGrounded(); }, 10, walk), 0);
    ASSERT_GT(FramesUntil([&] { return m.IsGrounded(); }, 120, walk), 0);
    // Read in the frame the landing is found. Walking goes on below, so the leg value would keep
    // changing if it were not held.
    const float frozen = a.GetFloat("JumpLeg");
    // If the value never changes the result is negative, and the check below fails as well.
    int changedAt = FramesUntil([&] { return a.GetFloat("JumpLeg") != frozen; }, 120, walk);
    EXPECT_GE(changedAt, 29);  // 0.5 s of frames at 60 per second
}

}  // namespace
}  // namespace motor_test
