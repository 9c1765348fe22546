// The enemy prefab against the player prefab on open ground, both driven only through their
// inputs: noticing, the swing rhythm against the player's health, the player's attacks killing
// the enemy, and a foe forgotten when it runs away.
#include <gtest/gtest.h>

#include "src/ai/ai_controller.h"
#include "src/companions/character_health.h"
#include "src/companions/character_sleep.h"
#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

class EnemyScenario : public MotorWorld {
protected:
    void Place(const std::string& prefab, const std::string& id, float x) {
        objects.push_back({{"prefab", prefab}, {"id", id}, {"position", {x, 0, 0}}});
    }
    AIController& AI(const std::string& id) { return *Object(id).GetComponent<AIController>(); }
    CharacterHealth& Health(const std::string& id) { return *Object(id).GetComponent<CharacterHealth>(); }
};

TEST_F(EnemyScenario, NoticesSwingsAtARhythmAndDiesToThePlayersAttacks) {
    Floor();
    Place("prefabs/player.json", "player", 0);
    Place("prefabs/enemy.json", "enemy", 6);
    Load();
    CharacterMotor& player = Motor("player");

    // The player walks right until the patrolling enemy notices it.
    const int noticed = FramesUntil([&] { return AI("enemy").State == AIState::Attack; }, 600,
                                    [&] { player.InputMovement(1); });
    ASSERT_GT(noticed, 0) << "the enemy never noticed the player";
    EXPECT_EQ(AI("enemy").Target.get(), &Object("player"));

    // Standing still, the player is hit once per AttackWait by the club's 10 points.
    const float before = Health("player").Health;
    int hits = 0;
    float last = before;
    Frames(60 * 6, [&] {
        const float h = Health("player").Health;
        if (h < last) ++hits;
        last = h;
    });
    const float lost = before - Health("player").Health;
    EXPECT_GE(hits, 3);
    EXPECT_LE(hits, 7);
    EXPECT_FLOAT_EQ(lost, 10.0f * static_cast<float>(hits));

    // The player faces the enemy and attacks until it dies; dead, it stays down.
    player.Direction = Position("enemy").x > Position("player").x ? CharacterDirection::Right : CharacterDirection::Left;
    int presses = 0;
    const int died = FramesUntil([&] { return !Motor("enemy").IsAlive; }, 60 * 20, [&] {
        if (engine::Time::frameCount() % 20 == 0) {
            player.InputAttack();
            ++presses;
        }
    });
    ASSERT_GT(died, 0) << "the enemy survived " << presses << " presses";
    EXPECT_FLOAT_EQ(Health("enemy").Health, 0);
    Frames(120);
    EXPECT_FALSE(Motor("enemy").IsAlive);
    EXPECT_EQ(Object("enemy").layer(), CharacterMotor::kDownLayer);
}

TEST_F(EnemyScenario, AFoeThatRunsAwayIsForgottenAndThePatrolResumes) {
    Floor();
    Place("prefabs/player.json", "player", 3.5f);
    Place("prefabs/enemy.json", "enemy", 0);
    Load();
    // Sleep would switch the enemy off once the player is far; this test is about forgetting.
    Object("enemy").GetComponent<CharacterSleep>()->SetEnabled(false);
    CharacterMotor& player = Motor("player");
    ASSERT_GT(FramesUntil([&] { return AI("enemy").State == AIState::Attack; }, 300), 0);
    // The player runs right, sped up so that the chasing enemy falls behind; beyond
    // ForgetDistance it gives up.
    player.SpeedUp(3, 20);
    const int forgotten = FramesUntil([&] { return AI("enemy").State == AIState::Patrol; }, 60 * 20,
                                      [&] { player.InputMovement(1); });
    ASSERT_GT(forgotten, 0) << "the enemy never forgot the player";
    EXPECT_EQ(AI("enemy").Target.get(), nullptr);
    EXPECT_GT(Position("player").x - Position("enemy").x, AI("enemy").ForgetDistance);
    // Back on patrol it walks between its ends around where it was enabled (x = 0, ends 2 away),
    // returning from wherever the chase took it.
    float minX = 1e9f, maxX = -1e9f;
    Frames(60 * 30);
    Frames(60 * 10, [&] {
        minX = std::min(minX, Position("enemy").x);
        maxX = std::max(maxX, Position("enemy").x);
    });
    EXPECT_GT(minX, -3.0f);
    EXPECT_LT(maxX, 3.0f);
    EXPECT_GT(maxX - minX, 3.0f);
}

}  // namespace
}  // namespace motor_test
