// The enemy controller on small scenes: noticing, targets, the line of attack, the swing
// rhythm, forgetting, jumping when blocked, the patrol ends and the checkpoint answer.
#include <gtest/gtest.h>

#include <vector>

#include "src/ai/ai_controller.h"
#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

using engine::Ref;

// Records, after the controller's frame step, the inputs it wrote to the motor.
class InputProbe : public engine::Component {
public:
    std::vector<int> attackFrames;
    float movement = 0;
    bool jump = false;
    void Update() override {
        CharacterMotor& m = *GetComponent<CharacterMotor>();
        bool& wants = Field<bool>(m, "_wantsToAttack");
        if (wants) attackFrames.push_back(engine::Time::frameCount());
        wants = false;  // taken, as the motor's attack step takes it
        movement = Field<float>(m, "_movementInput");
        jump = Field<bool>(m, "_jumpInput");
    }
};

class AIWorld : public MotorWorld {
protected:
    void TearDown() override {
        EnemyStatusSource::Current = nullptr;
        MotorWorld::TearDown();
    }
    // An enemy: a character with the controller, standing still unless patrol ends are given.
    json& Enemy(const std::string& id, const Vector3& position, const json& ai = json::object(),
                const json& motor = json::object()) {
        json& e = Hero(id, position, motor);
        json a = {{"type", "AIController"}, {"PatrolLeft", 0}, {"PatrolRight", 0}};
        a.update(ai);
        e["components"].push_back(a);
        return e;
    }
    AIController& AI(const std::string& id) { return *Object(id).GetComponent<AIController>(); }
    InputProbe& Probe(const std::string& id) { return Object(id).AddComponent<InputProbe>(); }
};

TEST_F(AIWorld, NoticesAFoeWithinNoticeDistanceAndActsFromTheNextFrame) {
    struct Case { float distance; bool noticed; };
    for (const Case c : {Case{1.9f, true}, Case{3.0f, false}}) {
        SCOPED_TRACE(c.distance);
        SetUp();
        Floor();
        Enemy("enemy", Vector3(0, 0, 0));
        Hero("player", Vector3(c.distance, 0, 0), json::object(), "Player");
        Load();
        InputProbe& probe = Probe("enemy");
        Frames(1);
        EXPECT_EQ(AI("enemy").State == AIState::Attack, c.noticed);
        EXPECT_EQ(AI("enemy").Target.get() == &Object("player"), c.noticed);
        // The noticing frame still patrols: the enemy stands between its (zero-length) ends.
        EXPECT_EQ(probe.movement, 0);
        if (c.noticed) {
            // From the next frame it walks toward the foe, to its right.
            Frames(1);
            EXPECT_EQ(probe.movement, 1);
            EXPECT_EQ(Motor("enemy").Direction, CharacterDirection::Right);
        }
        TearDown();
    }
}

// A foe that died this frame is still registered until its own late step: it is not noticed.
TEST_F(AIWorld, ADeadFoeInReachIsNotNoticed) {
    Floor();
    Enemy("enemy", Vector3(0, 0, 0));
    Hero("player", Vector3(1.5f, 0, 0), json::object(), "Player");
    Load();
    Motor("player").Die();
    Frames(1);
    EXPECT_EQ(AI("enemy").State, AIState::Patrol);
    EXPECT_EQ(AI("enemy").Target.get(), nullptr);
}

// The target destroyed while attacked: back to the patrol, nothing else touched.
TEST_F(AIWorld, ATargetDestroyedDuringTheAttackEndsIt) {
    Floor();
    Enemy("enemy", Vector3(0, 0, 0));
    Hero("player", Vector3(4, 0, 0), json::object(), "Player");
    Load();
    AI("enemy").Attack(engine::Ref<GameObject>(&Object("player")));
    Frames(2);
    ASSERT_EQ(AI("enemy").State, AIState::Attack);
    engine::Destroy(&Object("player"));
    Frames(3);
    EXPECT_EQ(AI("enemy").State, AIState::Patrol);
}

TEST_F(AIWorld, AKnockedDownEnemyGetsUpOnlyWithAutoStandUp) {
    for (const bool autoStandUp : {true, false}) {
        SCOPED_TRACE(autoStandUp);
        SetUp();
        Floor();
        Enemy("enemy", Vector3(0, 0, 0), {{"AutoStandUp", autoStandUp}});
        Load();
        Settle();
        Motor("enemy").KnockOut(false);
        const int up = FramesUntil([&] { return !Motor("enemy").IsFalling(); }, 600);
        if (autoStandUp) EXPECT_GT(up, 0);
        else EXPECT_EQ(up, -1);
        TearDown();
    }
}

TEST_F(AIWorld, OfTwoFoesInReachTheLaterRegisteredBecomesTheTarget) {
    Floor();
    Hero("first", Vector3(-1.2f, 0, 0));
    Enemy("enemy", Vector3(0, 0, 0));
    Hero("second", Vector3(1.2f, 0, 0));
    Load();
    Frames(1);
    EXPECT_EQ(AI("enemy").Target.get(), &Object("second"));
}

TEST_F(AIWorld, AnAllyInBetweenStopsWalkingAndSwinging) {
    Floor();
    Enemy("enemy", Vector3(0, 0, 0), {{"Target", {{"ref", "player"}}}, {"State", "Attack"}});
    Enemy("ally", Vector3(0.7f, 0, 0), {{"AutoNotice", false}});
    Hero("player", Vector3(1.35f, 0, 0), json::object(), "Player");
    Load();
    InputProbe& probe = Probe("enemy");
    Frames(150);
    // The player stands beyond the stop distance (0.1 + 0.3 + 0.3), so the enemy would walk
    // up; the ally in front of it, nearer than the player, holds it.
    EXPECT_EQ(probe.movement, 0);
    EXPECT_TRUE(probe.attackFrames.empty());
    EXPECT_NEAR(Position("enemy").x, 0, 0.05f);
}

TEST_F(AIWorld, ATargetBehindIsTurnedToAndWalkedTowardButNotSwungAt) {
    Floor();
    // Facing right, the target stands within the attack range behind it.
    Enemy("enemy", Vector3(0, 0, 0), {{"Target", {{"ref", "player"}}}, {"State", "Attack"}, {"AttackWait", 0.1}});
    Hero("player", Vector3(-0.8f, 0, 0), json::object(), "Player");
    Load();
    InputProbe& probe = Probe("enemy");
    // A countdown about to run out while the target is behind: no swing, and it restarts.
    Field<float>(AI("enemy"), "_attack") = 0.001f;
    Frames(1);
    EXPECT_TRUE(probe.attackFrames.empty());
    EXPECT_FLOAT_EQ(Field<float>(AI("enemy"), "_attack"), 0.1f);
    // The enemy turns to it and walks left; facing it, the next swing comes on time.
    EXPECT_EQ(Motor("enemy").Direction, CharacterDirection::Left);
    EXPECT_EQ(probe.movement, -1);
    Frames(8);
    EXPECT_EQ(probe.attackFrames.size(), 1u);
}

TEST_F(AIWorld, SwingsAttackWaitAfterEnteringRangeThenEveryAttackWait) {
    Floor();
    // Facing the player at 0.8 units: within the attack range (0.3 + 0.3 + 0.3) from the start.
    Enemy("enemy", Vector3(0, 0, 0), {{"Target", {{"ref", "player"}}}, {"State", "Attack"}, {"AttackWait", 1}});
    Hero("player", Vector3(0.8f, 0, 0), json::object(), "Player");
    Load();
    InputProbe& probe = Probe("enemy");
    Frames(200);
    // The countdown starts at the end of frame 1 and runs down by 1/60 from frame 2 on: it
    // drops below zero on frame 62 (60 frames later, plus the float rounding of 60 × 1/60).
    ASSERT_GE(probe.attackFrames.size(), 3u);
    EXPECT_NEAR(probe.attackFrames[0], 61, 1);
    EXPECT_NEAR(probe.attackFrames[1] - probe.attackFrames[0], 60, 1);
    EXPECT_NEAR(probe.attackFrames[2] - probe.attackFrames[1], 60, 1);
}

TEST_F(AIWorld, ReelingHoldsTheSwingCountdownOnlyWithResetAttackCounterOnHit) {
    struct Case { bool reset; int firstSwing; };
    // Reeling over frames 1-90: with the reset the countdown restarts in full until the
    // reaction ends, so the swing comes AttackWait after frame 90; without it, on time.
    for (const Case c : {Case{true, 151}, Case{false, 61}}) {
        SCOPED_TRACE(c.reset);
        SetUp();
        Floor();
        Enemy("enemy", Vector3(0, 0, 0),
              {{"Target", {{"ref", "player"}}}, {"State", "Attack"}, {"ResetAttackCounterOnHit", c.reset}});
        Hero("player", Vector3(0.8f, 0, 0), json::object(), "Player");
        Load();
        InputProbe& probe = Probe("enemy");
        Frames(200, [&] { Field<bool>(Motor("enemy"), "_isGettingHit") = engine::Time::frameCount() < 90; });
        ASSERT_FALSE(probe.attackFrames.empty());
        EXPECT_NEAR(probe.attackFrames[0], c.firstSwing, 1);
        TearDown();
    }
}

TEST_F(AIWorld, ADeadTargetIsApproachedButNotSwungAt) {
    Floor();
    Enemy("enemy", Vector3(0, 0, 0), {{"Target", {{"ref", "player"}}}, {"State", "Attack"}, {"AttackWait", 0.2}});
    Hero("player", Vector3(0.8f, 0, 0), {{"IsAlive", false}}, "Player");
    Load();
    InputProbe& probe = Probe("enemy");
    Frames(60);
    EXPECT_TRUE(probe.attackFrames.empty());
    // It stays on its target; the countdown restarts in full every frame and never runs.
    EXPECT_EQ(AI("enemy").State, AIState::Attack);
    EXPECT_FLOAT_EQ(Field<float>(AI("enemy"), "_attack"), 0.2f);
}

TEST_F(AIWorld, ForgetsAFoeBeyondForgetDistanceHorizontallyOnly) {
    struct Case { Vector3 player; bool forgotten; };
    for (const Case c : {Case{Vector3(15.5f, 0, 0), true}, Case{Vector3(0, 15.5f, 0), false}}) {
        SCOPED_TRACE(c.player.x);
        SetUp();
        Floor();
        Enemy("enemy", Vector3(0, 0, 0), {{"Target", {{"ref", "player"}}}, {"State", "Attack"}});
        // The vertical case hovers: no gravity for it.
        Hero("player", c.player, {{"Air", {{"Gravity", 0}}}}, "Player");
        Load();
        Frames(1);
        EXPECT_EQ(AI("enemy").State == AIState::Patrol, c.forgotten);
        EXPECT_EQ(AI("enemy").Target.get() == nullptr, c.forgotten);
        TearDown();
    }
}

TEST_F(AIWorld, BlockedByAWallWhilePatrollingItJumps) {
    Floor();
    Box("wall", Vector3(1.5f, 1.5f, 0), Vector3(1, 3, 4));
    Enemy("enemy", Vector3(0, 0, 0), {{"PatrolRight", 5}});
    Load();
    InputProbe& probe = Probe("enemy");
    const int frames = FramesUntil([&] { return probe.jump; }, 120);
    EXPECT_GT(frames, 0) << "never jumped at the wall";
    EXPECT_TRUE(Motor("enemy").IsBlocked());
}

TEST_F(AIWorld, BlockedByItsOwnTargetItStands) {
    Floor();
    // The target is a block (any object will do; without a motor it is never swung at): its
    // face stops the enemy farther from its centre than the stop distance.
    Box("block", Vector3(1.5f, 1.5f, 0), Vector3(1, 3, 4));
    Enemy("enemy", Vector3(0, 0, 0), {{"Target", {{"ref", "block"}}}, {"State", "Attack"}});
    Load();
    InputProbe& probe = Probe("enemy");
    bool jumped = false;
    const int frames = FramesUntil([&] {
        jumped = jumped || probe.jump;
        return Motor("enemy").Obstacle() == &Object("block");
    }, 120);
    ASSERT_GT(frames, 0) << "never reached the block";
    Frames(30, [&] { jumped = jumped || probe.jump; });
    EXPECT_FALSE(jumped);
    EXPECT_EQ(probe.movement, 0);
    EXPECT_TRUE(probe.attackFrames.empty());
}

TEST_F(AIWorld, PatrolEndsFollowThePathDirectionFromTheSameCentre) {
    Floor();
    Enemy("enemy", Vector3(0, 0, 0), {{"PatrolLeft", 2}, {"PatrolRight", 3}});
    Load();
    AIController& ai = AI("enemy");
    EXPECT_LT(glm::length(ai.LeftPoint() - Vector3(-2, 0, 0)), 1e-4f);
    EXPECT_LT(glm::length(ai.RightPoint() - Vector3(3, 0, 0)), 1e-4f);
    // After a turn the path runs along -z: the ends lie along it around the same centre.
    Motor("enemy").Angle = 180;
    EXPECT_LT(glm::length(ai.LeftPoint() - Vector3(0, 0, 2)), 1e-4f);
    EXPECT_LT(glm::length(ai.RightPoint() - Vector3(0, 0, -3)), 1e-4f);
}

// Along the path's own direction: on a path turned to run along -z the coordinate is measured
// along -z, not along x.
TEST_F(AIWorld, PatrolsBetweenItsEnds) {
    for (const float angle : {90.0f, 180.0f}) {
        SCOPED_TRACE(angle);
        scene = std::make_unique<engine::Scene>();
        scene->MakeActive();
        Characters::Reset();
        Floor();
        Enemy("enemy", Vector3(0, 0, 0), {{"PatrolLeft", 1}, {"PatrolRight", 1.5}}, {{"Angle", angle}});
        Load();
        const Vector3 right = Motor("enemy").CameraRight();
        float minS = 0, maxS = 0;
        Frames(600, [&] {
            const float s = glm::dot(Position("enemy"), right);
            minS = std::min(minS, s);
            maxS = std::max(maxS, s);
        });
        // It turns back at each end (overshooting by what it covers while braking).
        EXPECT_GT(maxS, 1.4f);
        EXPECT_LT(maxS, 2.2f);
        EXPECT_LT(minS, -0.9f);
        EXPECT_GT(minS, -1.7f);
    }
}

TEST_F(AIWorld, AGuardWithNothingToPatrolKeepsItsFacing) {
    Floor();
    Enemy("left", Vector3(0, 0, 0), json::object(), {{"Direction", "Left"}});
    Enemy("right", Vector3(0, 0, 6), json::object(), {{"Direction", "Right"}});
    Load();
    Settle();
    const float yawLeft = engine::math::YawOf(Object("left").transform().forward());
    const float yawRight = engine::math::YawOf(Object("right").transform().forward());
    int flips = 0;
    Frames(60, [&] {
        flips += Motor("left").Direction != CharacterDirection::Left;
        flips += Motor("right").Direction != CharacterDirection::Right;
    });
    EXPECT_EQ(flips, 0);
    EXPECT_NEAR(engine::math::YawOf(Object("left").transform().forward()), yawLeft, 0.5f);
    EXPECT_NEAR(engine::math::YawOf(Object("right").transform().forward()), yawRight, 0.5f);
    EXPECT_NEAR(yawLeft, -90, 1);
    EXPECT_NEAR(yawRight, 90, 1);
}

class DeadEnemies : public EnemyStatusSource {
public:
    mutable std::vector<int32_t> asked;
    bool checkEnemyStatus(int number) const override {
        asked.push_back(number);
        return number != 7;
    }
};

TEST_F(AIWorld, AFalseCheckpointAnswerKillsTheEnemyBeforeItsFirstFrame) {
    DeadEnemies status;
    EnemyStatusSource::Current = &status;
    Floor();
    Enemy("passed", Vector3(-3, 0, 0), {{"EnemyNumber", 7}});
    Enemy("ahead", Vector3(3, 0, 0), {{"EnemyNumber", 8}});
    Load();
    Frames(1);
    EXPECT_FALSE(Motor("passed").IsAlive);
    EXPECT_TRUE(Motor("ahead").IsAlive);
    EXPECT_EQ(status.asked.size(), 2u);
    // The dead one has left the registry after its first late step.
    int registered = 0;
    for (const Character& c : Characters::All()) registered += c.Object.get() == &Object("passed");
    EXPECT_EQ(registered, 0);
}

}  // namespace
}  // namespace motor_test
