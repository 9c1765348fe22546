// A hit pause holds the game still for its length of real time; a character with CharacterTime
// keeps walking and animating at real-time speed through it, one without stands frozen, and a
// weapon's swing timer, on game time, holds.
#include "src/companions/character_time.h"
#include "tests/combat/combat_fixture.h"

namespace combat_test {
namespace {

class CharacterTimeScene : public CombatWorld {};

TEST_F(CharacterTimeScene, OnlyTheCharacterWithItsOwnTimeWalksThroughAHitPause) {
    Floor();
    Hero("timed", Vector3(0, 0, 0))["components"].push_back({{"type", "CharacterTime"}});
    Fighter("frozen", Vector3(0, 0, 3));
    Load();
    Settle();
    const CharacterTime& clock = *Object("timed").GetComponent<CharacterTime>();
    EXPECT_FLOAT_EQ(clock.DeltaTime(), static_cast<float>(kFrame));
    ::Weapon& weapon = WeaponOf("frozen");
    weapon.AttackBy(&Motor("frozen"), Attack{}, Vector3(1, 0, 0));

    HitPauseManager::Pause(0.5f, 0);
    Frames(1);  // the motors' late steps freeze the game from here
    ASSERT_EQ(engine::Time::timeScale(), 0);
    const float gameTime = engine::Time::time();
    const float swing = Field<float>(weapon, "_attackTimer");
    const Vector3 timed = Position("timed"), frozen = Position("frozen");
    const float timedPose = AnimatorOf("timed").GetCurrentAnimatorStateInfo(0).normalizedTime;
    const float frozenPose = AnimatorOf("frozen").GetCurrentAnimatorStateInfo(0).normalizedTime;
    // Both set off from standing, for 0.4 s of real time inside the pause.
    auto walk = [&] {
        Motor("timed").InputMovement(1);
        Motor("frozen").InputMovement(1);
    };
    Frames(24, walk);
    EXPECT_EQ(engine::Time::timeScale(), 0);
    EXPECT_EQ(engine::Time::time(), gameTime);
    EXPECT_EQ(Position("frozen"), frozen);
    EXPECT_EQ(AnimatorOf("frozen").GetCurrentAnimatorStateInfo(0).normalizedTime, frozenPose);
    EXPECT_EQ(Field<float>(weapon, "_attackTimer"), swing);
    // The timed one's own fixed steps speed it up toward the walking speed, on the ground.
    EXPECT_NEAR(Body("timed").velocity.x, 5, 0.2f);
    const float walked = Position("timed").x - timed.x;
    EXPECT_GT(walked, 1.2f);
    EXPECT_LT(walked, 2.0f);
    EXPECT_NEAR(Position("timed").y, 0, 0.05f);
    EXPECT_NEAR(Position("timed").z, 0, 1e-3);
    EXPECT_NE(AnimatorOf("timed").GetCurrentAnimatorStateInfo(0).normalizedTime, timedPose);
    EXPECT_NEAR(clock.DeltaTime(), kFrame, 1e-6) << "the real frame time";

    // After the pause both walk on in game time.
    ASSERT_GT(FramesUntil([] { return engine::Time::timeScale() == 1; }, 10, walk), 0);
    Frames(30, walk);
    EXPECT_GT(Position("frozen").x - frozen.x, 1);
    EXPECT_LT(Field<float>(weapon, "_attackTimer"), swing);
    EXPECT_FLOAT_EQ(clock.DeltaTime(), static_cast<float>(kFrame));
}

}  // namespace
}  // namespace combat_test
