// Five minutes of game time of a scripted fight between the game's own character prefabs:
// landings, strikes, sparks and sounds all the way, and the number of live objects stays flat
// because every spawned effect's copy is switched off and played again.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/object.h"
#include "tests/effects/effects_fixture.h"

namespace {

using namespace effects_test;

TEST_F(EffectsWorld, AFiveMinuteFightDoesNotGrowTheNumberOfLiveObjects) {
    Floor();
    objects.push_back({{"prefab", "prefabs/player.json"}, {"id", "player"}, {"position", {0, 0, 0}}});
    objects.push_back({{"prefab", "prefabs/character.json"}, {"id", "foe"}, {"position", {1.1, 0, 0}},
                       {"components", json::array({{{"type", "CharacterMotor"}, {"Direction", "Left"}}})}});
    Load();
    Settle();
    Tally& landings = Count(Object("player"));
    Tally& strikes = Count(Object("foe"));
    CharacterMotor& player = Motor("player");
    CharacterMotor& foe = Motor("foe");

    // Every two seconds: a jump, and two swings once back on the ground; the foe is walked back
    // into place now and then, so the fight never drifts apart.
    constexpr int kCycle = 120, kMinutes = 5;
    std::vector<size_t> live;
    int seenSparks = 0;
    for (int frame = 0; frame < kMinutes * 60 * 60; ++frame) {
        const int phase = frame % kCycle;
        if (phase == 0) live.push_back(engine::detail::LiveObjectCount());
        if (phase == 1) player.InputJump();
        if (phase == 70 || phase == 95) player.InputAttack();
        const float gap = Position("foe").x - Position("player").x;
        if (gap > 1.4f) foe.InputMovement(-0.5f);
        else if (gap < 0.9f) foe.InputMovement(0.5f);
        Frames(1);
        seenSparks = std::max(seenSparks, Count("Hit Sparks"));
    }
    EXPECT_GE(static_cast<size_t>(landings.lands), static_cast<size_t>(kMinutes * 30 - 5));
    EXPECT_GE(static_cast<size_t>(strikes.hits), static_cast<size_t>(kMinutes * 30));
    EXPECT_GE(seenSparks, 1);
    // Flat: after the first minute the count never exceeds what that minute reached.
    const size_t firstMinute = *std::max_element(live.begin(), live.begin() + 30);
    const size_t afterwards = *std::max_element(live.begin() + 30, live.end());
    EXPECT_LE(afterwards, firstMinute) << "live objects grew from " << firstMinute << " to " << afterwards;
    EXPECT_LE(live.back(), firstMinute);
}

}  // namespace
