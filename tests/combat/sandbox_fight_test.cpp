// The sandbox's training dummy in a headless run driven by scripted keys only: the player runs
// up to it with a single attack, then a three-press combo plays its three steps; every swing
// strikes once and takes its damage, the dummy reels, the combo's strong dash knocks it down and
// it gets up; a second combo brings its health to 0, and it dies and stays down.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/platformer/runner.h"
#include "engine/assets/assets.h"
#include "src/combat/hit_pause_manager.h"
#include "src/motor/characters.h"
#include "tests/support/run_app.h"
#include "tests/support/test_support.h"

namespace {

using json = nlohmann::json;

TEST(SandboxFight, TheDummyReelsFallsAndGetsUp) {
    const std::string trace = engine::test::TempDir() + "/fight_trace.jsonl";
    const auto script = engine::Assets::Resolve("scripts/sandbox_fight.json");
    ASSERT_TRUE(script);
    std::vector<std::string> args = {"--headless", "--strict", "--scene", "scenes/sandbox.json",
                                     "--input", *script, "--seconds", "9", "--watch", "player,dummy,player/sword",
                                     "--trace", trace};
    HitPauseManager::Reset();  // a pause left by an earlier test would freeze this run's clock
    ASSERT_EQ(engine::test::RunPlatformer(args), 0);
    Characters::Reset();

    std::vector<json> frames;
    std::ifstream in(trace);
    for (std::string l; std::getline(in, l);) frames.push_back(json::parse(l));
    ASSERT_EQ(frames.size(), 540u);

    auto state = [](const json& object, int layer) {
        return object["components"]["Animator"]["layers"][layer]["state"].get<std::string>();
    };
    std::vector<std::string> playerStates, dummyStates;
    auto note = [](std::vector<std::string>& seen, const std::string& s) {
        if (seen.empty() || seen.back() != s) seen.push_back(s);
    };
    int swings = 0, strikes = 0;
    bool dummyReeled = false, healthChecked = false;
    float lastTimer = 0;
    int lastCount = 0;
    const json* previous = nullptr;
    for (const json& f : frames) {
        const json& player = f["objects"]["player"];
        const json& dummy = f["objects"]["dummy"];
        const json& weapon = f["objects"]["player/sword"]["components"]["Weapon"];
        const std::string p0 = state(player, 0), p1 = state(player, 1);
        if (p0.rfind("Combo", 0) == 0) note(playerStates, p0);
        if (p1 == "Attack") note(playerStates, p1);
        const std::string d0 = state(dummy, 0);
        if (d0 == "Knock Out" || d0 == "Standing") note(dummyStates, d0);
        dummyReeled = dummyReeled || state(dummy, 1) == "Get Hit";

        // A swing sets the timer up; a strike fills a slot of the hit list.
        const float timer = weapon["_attackTimer"].get<float>();
        const int count = weapon["_hitCount"].get<int>();
        swings += timer > lastTimer + 0.1f;
        const bool struck = count > lastCount;
        strikes += struck;
        // Each strike takes the swing's damage.
        if (struck && previous) {
            const float before = (*previous)["objects"]["dummy"]["components"]["CharacterHealth"]["Health"].get<float>();
            const float after = dummy["components"]["CharacterHealth"]["Health"].get<float>();
            EXPECT_NEAR(before - after, std::min(before, weapon["_attack"]["Damage"].get<float>()), 1e-3)
                << "frame " << f["frame"];
            healthChecked = true;
        }
        lastTimer = timer;
        lastCount = count;
        previous = &f;
    }
    EXPECT_EQ(playerStates, (std::vector<std::string>{"Attack", "Combo 1", "Combo 2", "Combo 3", "Combo 1", "Combo 2",
                                                      "Combo 3"}));
    EXPECT_EQ(swings, 7);
    EXPECT_EQ(strikes, 7) << "every swing strikes the dummy once";
    EXPECT_TRUE(healthChecked);
    EXPECT_TRUE(dummyReeled);
    // Knocked down and up by the first combo's dash; knocked down for good by the second.
    EXPECT_EQ(dummyStates, (std::vector<std::string>{"Knock Out", "Standing", "Knock Out"}));
    // Before the second combo it stood again, alive; at the end it lies dead, and stayed down
    // for the last three quarters of a second.
    const json& standing = frames[300]["objects"]["dummy"]["components"];
    EXPECT_FALSE(standing["CharacterMotor"]["_isFalling"].get<bool>());
    EXPECT_TRUE(standing["CharacterMotor"]["IsAlive"].get<bool>());
    for (size_t i = frames.size() - 45; i < frames.size(); ++i) {
        const json& dummy = frames[i]["objects"]["dummy"];
        EXPECT_FALSE(dummy["components"]["CharacterMotor"]["IsAlive"].get<bool>());
        EXPECT_EQ(dummy["components"]["CharacterHealth"]["Health"].get<float>(), 0);
        EXPECT_EQ(dummy["layer"].get<int>(), 9);
        EXPECT_EQ(state(dummy, 0), "Lying");
    }
}

}  // namespace
