// CharacterSleep and CharacterPlatform.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/animation/animator.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "src/ai/ai_controller.h"
#include "src/level/cycle.h"
#include "src/companions/character_platform.h"
#include "src/companions/character_sleep.h"
#include "tests/motor/motor_fixture.h"

namespace companions_test {
namespace {

using engine::GameObject;
using engine::Vector3;
using json = nlohmann::json;

class SleepTest : public motor_test::MotorWorld {
protected:
    // A player at the origin and an enemy (motor, AI, sleep) `distance` units along +x.
    void Build(float distance, bool withPlayer = true) {
        Floor();
        if (withPlayer) Hero("player", Vector3(0, 0, 0));
        // The returned reference is the enemy's scene description, so the extra components have to
        // be pushed before Load turns it into an object.
        json& enemy = Hero("enemy", Vector3(distance, 0, 0));
        enemy["components"].push_back({{"type", "AIController"}});
        enemy["components"].push_back({{"type", "CharacterSleep"}});
        Load();
        // This has to follow Load, since the player object does not exist earlier. With withPlayer
        // false, no main player is set here.
        if (withPlayer) Characters::MainPlayer = Characters::Get(&Object("player"));
    }
    // Matches by object address, so another character in the registry cannot be mistaken for this
    // one.
    bool Registered(const char* id) {
        for (const Character& c : Characters::All())
            if (c.Object.get() == &Object(id)) return true;
        return false;
    }
    // Every part that sleeping switches, checked against one expectation.
    void ExpectAwake(bool awake, const char* when) {
        GameObject& e = Object("enemy");
        EXPECT_EQ(e.GetComponent<CharacterMotor>()->enabled(), awake) << when;
        EXPECT_EQ(e.GetComponent<engine::Animator>()->enabled(), awake) << when;
        EXPECT_EQ(e.GetComponent<engine::CapsuleCollider>()->enabled(), awake) << when;
        EXPECT_EQ(e.GetComponent<AIController>()->enabled(), awake) << when;
        // The body's flag runs opposite to the others: a sleeping character is kinematic, an awake
        // one is not.
        EXPECT_EQ(Body("enemy").isKinematic, !awake) << when;
        EXPECT_EQ(Body("enemy").detectCollisions, awake) << when;
        EXPECT_EQ(Registered("enemy"), awake) << when;
    }
    // The enemy stays where Build put it, so the distance under test is its x minus this x: 10 -
    // (-40) = 50.
    void MovePlayer(float x) { Object("player").transform().SetPosition(Vector3(x, 0, 0)); }
};

// 40 lies in the gap between the two thresholds, where an awake enemy would stay awake; a new one
// has no earlier state to keep and starts asleep.
TEST_F(SleepTest, AnEnemyBetweenOnAndOffFallsAsleepInItsFirstFrame) {
    Build(40);
    Frames(1);
    ExpectAwake(false, "first frame at 40");
    Frames(10);
    ExpectAwake(false, "stays asleep at 40");
}

// The distances bracket both thresholds: still awake at 50, asleep at 65, still asleep at 30,
// awake at 15. Inside the gap the state depends on the previous one, so the order of the moves
// matters.
TEST_F(SleepTest, SleepAndWakeFollowThePlayersDistanceWithAGap) {
    Build(10);
    Frames(1);
    ExpectAwake(true, "first frame at 10");

    MovePlayer(-40);  // 50 away: inside Off
    Frames(2);
    ExpectAwake(true, "at 50");
    MovePlayer(-55);  // 65 away
    Frames(1);
    ExpectAwake(false, "at 65");
    // Taken once the enemy is asleep, so the exact comparison after 30 frames covers sleeping time
    // only.
    const Vector3 home = Position("enemy");
    MovePlayer(-20);  // 30 away: outside On
    Frames(30);
    ExpectAwake(false, "at 30");
    EXPECT_EQ(Position("enemy"), home) << "a sleeping character does not move";
    MovePlayer(-5);  // 15 away
    Frames(1);
    ExpectAwake(true, "at 15");
}

TEST_F(SleepTest, WithoutAPlayerActiveCharactersFallAsleepAndNeverWake) {
    Build(5, false);
    Frames(1);
    ExpectAwake(true, "the first frame without a player does nothing");
    Frames(1);
    ExpectAwake(false, "no player");
    Frames(60);
    ExpectAwake(false, "still no player");
}

TEST_F(SleepTest, ADeadEnemyWakesWithoutItsCollisions) {
    Build(10);
    Frames(1);
    // The enemy has no health component here, so the test sets up the dead state by hand: motor
    // dead, body kinematic, capsule off. Waking after the trip to 70 units and back to 10 must
    // enable the motor yet leave the other two as death left them.
    Motor("enemy").Die();
    Body("enemy").isKinematic = true;
    Object("enemy").GetComponent<engine::CapsuleCollider>()->SetEnabled(false);
    MovePlayer(-60);
    Frames(1);
    MovePlayer(0);
    Frames(1);
    EXPECT_TRUE(Motor("enemy").enabled());
    EXPECT_TRUE(Body("enemy").isKinematic);
    EXPECT_FALSE(Object("enemy").GetComponent<engine::CapsuleCollider>()->enabled());
}

// --- platforms ----------------------------------------------------------------------------

class PlatformTest : public motor_test::MotorWorld {
protected:
    // A static box platform (one unit high, its top at y = 1) and a rider without a body
    // standing on it at `rider`.
    void Build(const Vector3& size, const Vector3& rider) {
        Box("platform", Vector3(0, 0.5f, 0), size);
        // With no motor or body on the rider, a change in its position during a frame comes from
        // being carried.
        objects.push_back({{"id", "rider"},
                           {"name", "rider"},
                           {"position", {rider.x, rider.y, rider.z}},
                           {"components", json::array({{{"type", "CharacterPlatform"}}})}});
        Load();
    }
    engine::Transform& Platform() { return Object("platform").transform(); }
};

// The platform moves before each frame and the rider follows by the difference to the last
// recorded place: the first +1 is only recorded, the second gives x = 1, and the step of 0.5 and
// 0.05 gives 1.5 and 1.05.
TEST_F(PlatformTest, TheFirstFrameRecordsThenTranslationCarries) {
    Build(Vector3(6, 1, 4), Vector3(0, 1, 0));
    Platform().SetPosition(Platform().position() + Vector3(1, 0, 0));
    Frames(1);
    EXPECT_EQ(Position("rider"), Vector3(0, 1, 0)) << "the first frame on it only records";
    Platform().SetPosition(Platform().position() + Vector3(1, 0, 0));
    Frames(1);
    EXPECT_NEAR(Position("rider").x, 1, 1e-5);
    Platform().SetPosition(Platform().position() + Vector3(0.5f, 0.05f, 0));
    Frames(1);
    EXPECT_NEAR(Position("rider").x, 1.5f, 1e-5);
    EXPECT_NEAR(Position("rider").y, 1.05f, 1e-5);

    // Stepping off ends the carrying; coming back starts with a recording frame again.
    Object("rider").transform().SetPosition(Vector3(20, 1, 0));
    // One frame away from the deck lets the component see that nothing is underneath before the
    // platform moves again.
    Frames(1);
    Platform().SetPosition(Platform().position() + Vector3(1, 0, 0));
    Frames(1);
    EXPECT_EQ(Position("rider"), Vector3(20, 1, 0));
}

TEST_F(PlatformTest, ATurningPlatformSweepsTheRiderAlongTheArcWithoutTurningIt) {
    // A long platform turning about its centre, 10 units from the rider.
    Build(Vector3(24, 1, 24), Vector3(10, 1, 0));
    Frames(1);
    const engine::Quaternion facing = Object("rider").transform().rotation();
    for (int i = 0; i < 3; ++i) {
        // Three turns of 10 degrees make the 30 used below. The deck reaches at least 12 units
        // from its centre in every direction, so a rider at radius 10 stays above it throughout.
        Platform().Rotate(Vector3(0, 10, 0), true);
        Frames(1);
    }
    const float a = glm::radians(30.0f);
    // This gives about (8.66, 1, -5). Following the tangent instead of the arc would widen the
    // radius to about 10.15 in the first step alone, far outside the tolerance.
    const Vector3 expected(10 * std::cos(a), 1, -10 * std::sin(a));  // yaw turns +x toward -z
    EXPECT_NEAR(Position("rider").x, expected.x, 1e-3);
    EXPECT_NEAR(Position("rider").z, expected.z, 1e-3);
    EXPECT_NEAR(Position("rider").y, 1, 1e-4);
    EXPECT_EQ(Object("rider").transform().rotation(), facing);
}

TEST_F(PlatformTest, ACharacterRidesACyclingPlatform) {
    // The ground ends at x = -5 and the shuttle starts at -1.5, so only the shuttle, with its top
    // at y = 0, holds the rider up.
    Box("ground", Vector3(-10, -0.5f, 0), Vector3(10, 1, 4));
    json& shuttle = Box("shuttle", Vector3(0, -0.25f, 0), Vector3(3, 0.5f, 3));
    shuttle["components"].push_back({{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}});
    // The cycle starts disabled so that the rider can settle and its start be recorded before
    // anything moves.
    shuttle["components"].push_back({{"type", "Cycle"}, {"Shift", {6, 0, 0}}, {"Target", "Out"},
                                     {"ForwardDuration", 2}, {"enabled", false}});
    json& rider = Hero("rider", Vector3(0, 0, 0));
    rider["components"].push_back({{"type", "CharacterPlatform"}});
    Load();
    Settle();
    const Vector3 start = Position("rider");
    Object("shuttle").GetComponent<Cycle>()->SetEnabled(true);
    // 150 frames are 2.5 s, longer than the 2 s journey, so the full shift of 6 is done when the
    // rider is measured.
    Frames(150);
    EXPECT_NEAR(Position("rider").x - start.x, 6, 0.002) << "a horizontal ride is exact";
    EXPECT_NEAR(Position("rider").y, 0, 0.02);
    EXPECT_TRUE(Motor("rider").IsGrounded());
}

// A rider on a lift going up and back down, at a gentle and at the fastest designed speed
// (peak speeds of the eased travel): it stays on the deck all the way, grounded, never falls
// and is never thrown.
TEST_F(PlatformTest, ARiderStaysOnAVerticalLift) {
    for (const float peak : {2.0f, 8.0f}) {
        SCOPED_TRACE(peak);
        // Each speed gets its own scene, which must be made active again before objects are loaded
        // into it.
        scene = std::make_unique<engine::Scene>();
        scene->MakeActive();
        // Mean speed is 4 / duration, so the peak is 6 / duration: 3 s each way for a peak of 2,
        // 0.75 s for 8.
        const float duration = 1.5f * 4 / peak;  // the eased travel peaks at 1.5 × its mean speed
        Box("ground", Vector3(-10, -0.5f, 0), Vector3(10, 1, 4));
        json& lift = Box("lift", Vector3(0, -0.25f, 0), Vector3(3, 0.5f, 3));
        lift["components"].push_back({{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}});
        lift["components"].push_back({{"type", "Cycle"}, {"Shift", {0, 4, 0}}, {"Target", "Home"},
                                      {"ForwardDuration", duration}, {"BackwardDuration", duration},
                                      {"OutPauseDuration", 0.5}, {"enabled", false}});
        json& rider = Hero("rider", Vector3(0, 0, 0));
        rider["components"].push_back({{"type", "CharacterPlatform"}});
        Load();
        Settle();
        Object("lift").GetComponent<Cycle>()->SetEnabled(true);
        float worstGap = 0, fastest = 0, highest = 0;
        int airborne = 0;
        bool fell = false;
        engine::Animator& animator = *Object("rider").GetComponent<engine::Animator>();
        // Covers the way up, the 0.5 s pause, the way down and 1 s more: 450 frames for the slow
        // lift, 180 for the fast one. Sampling every frame catches a short hop or gap that the
        // final position would hide.
        Frames(static_cast<int>((2 * duration + 1.5f) * 60), [&] {
            const float top = Position("lift").y + 0.25f;
            highest = std::max(highest, top);
            worstGap = std::max(worstGap, std::fabs(Position("rider").y - top));
            fastest = std::max(fastest, std::fabs(Body("rider").velocity.y));
            airborne += Motor("rider").IsGrounded() ? 0 : 1;
            // The next state is checked too, so a blend into "Fall" counts even if it never
            // completes.
            fell = fell || animator.GetCurrentAnimatorStateInfo(0).IsName("Fall") ||
                   animator.GetNextAnimatorStateInfo(0).IsName("Fall");
        });
        // Guards the checks below, which a lift that never moved would also pass.
        EXPECT_NEAR(highest, 4, 0.01f) << "the lift went up";
        EXPECT_LT(worstGap, 0.06f);
        EXPECT_LT(fastest, peak + 1.5f);
        EXPECT_EQ(airborne, 0);
        EXPECT_FALSE(fell);
        EXPECT_NEAR(Position("rider").y, 0, 0.03f);
    }
}

}  // namespace
}  // namespace companions_test
