// A hit pause holds the game still for its length of real time; a character with CharacterTime
// keeps walking and animating at real-time speed through it, one without stands frozen.
#include "src/motor/character_time.h"
#include "tests/combat/combat_fixture.h"

namespace combat_test {
namespace {

class CharacterTimeScene : public CombatWorld {};

TEST_F(CharacterTimeScene, OnlyTheCharacterWithItsOwnTimeWalksThroughAHitPause) {
    Floor();
    Hero("timed", Vector3(0, 0, 0))["components"].push_back({{"type", "CharacterTime"}});
    Hero("frozen", Vector3(0, 0, 3));
    Load();
    Settle();
    auto walk = [&] {
        Motor("timed").InputMovement(1);
        Motor("frozen").InputMovement(1);
    };
    Frames(60, walk);  // both at full speed
    const CharacterTime& clock = *Object("timed").GetComponent<CharacterTime>();
    EXPECT_FLOAT_EQ(clock.DeltaTime(), static_cast<float>(kFrame));

    HitPauseManager::Pause(0.5f, 0);
    Frames(1, walk);  // the motors' late steps freeze the game from here
    ASSERT_EQ(engine::Time::timeScale(), 0);
    const float gameTime = engine::Time::time();
    const Vector3 timed = Position("timed"), frozen = Position("frozen");
    const float timedPose = AnimatorOf("timed").GetCurrentAnimatorStateInfo(0).normalizedTime;
    const float frozenPose = AnimatorOf("frozen").GetCurrentAnimatorStateInfo(0).normalizedTime;
    Frames(24, walk);  // 0.4 s of real time, inside the pause
    EXPECT_EQ(engine::Time::timeScale(), 0);
    EXPECT_EQ(engine::Time::time(), gameTime);
    EXPECT_EQ(Position("frozen"), frozen);
    EXPECT_EQ(AnimatorOf("frozen").GetCurrentAnimatorStateInfo(0).normalizedTime, frozenPose);
    // Walking speed 5 for 0.4 s of real time, along the path and on the ground.
    EXPECT_NEAR(Position("timed").x - timed.x, 5 * 0.4f, 0.1f);
    EXPECT_NEAR(Position("timed").y, 0, 0.05f);
    EXPECT_NEAR(Position("timed").z, 0, 1e-3);
    EXPECT_NE(AnimatorOf("timed").GetCurrentAnimatorStateInfo(0).normalizedTime, timedPose);
    EXPECT_NEAR(clock.DeltaTime(), kFrame, 1e-6) << "the real frame time";

    // After the pause both walk on in game time.
    ASSERT_GT(FramesUntil([] { return engine::Time::timeScale() == 1; }, 10, walk), 0);
    Frames(2, walk);
    const Vector3 before = Position("frozen");
    Frames(6, walk);
    EXPECT_NEAR(Position("frozen").x - before.x, 5 * 0.1f, 0.05f);
    EXPECT_FLOAT_EQ(clock.DeltaTime(), static_cast<float>(kFrame));
}

}  // namespace
}  // namespace combat_test
