// The sandbox's level scripts played through the runner: a scripted run from the start over
// the ledges, the ropes' pits and the shuttle platform picks up the key (it flies to the HUD
// counter), opens the door with it, beats the patroller, sets off the guards' alarm, beats
// the guards and the jumper and ends at the level's end wall.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/platformer/runner.h"
#include "engine/assets/assets.h"
#include "src/motor/characters.h"
#include "tests/support/run_app.h"
#include "tests/support/test_support.h"

namespace {

using json = nlohmann::json;

int RunArgs(std::vector<std::string> args) {
    const int rc = engine::test::RunPlatformer(std::move(args));
    Characters::Reset();
    return rc;
}

int KeysHeld(const json& player) {
    for (const json& item : player["components"]["CharacterInventory"]["Items"])
        if (item["Name"] == "key") return item["Count"].get<int>();
    return 0;
}

TEST(SandboxScripts, TheKeyOpensTheDoorAndTheAlarmSetsTheGuardsOnThePlayer) {
    const std::string trace = engine::test::TempDir() + "/play.jsonl";
    const auto script = engine::Assets::Resolve("scripts/sandbox_play.json");
    ASSERT_TRUE(script);
    ASSERT_EQ(RunArgs({"--headless", "--strict", "--scene", "scenes/sandbox.json", "--input", *script, "--seconds", "78",
                       "--watch", "player,levelArea/key,levelArea/door,keyCount,enemyArea/guardA,enemyArea/guardB,enemyArea/patroller,enemyArea/jumper,enemyBars",
                       "--trace", trace}),
              0);
    std::vector<json> frames;
    {
        std::ifstream in(trace);
        for (std::string l; std::getline(in, l);) frames.push_back(json::parse(l)["objects"]);
    }
    ASSERT_EQ(frames.size(), 78u * 60);
    auto x = [](const json& o) { return o["position"][0].get<float>(); };
    auto y = [](const json& o) { return o["position"][1].get<float>(); };

    // The key: taken on the pedestal (x 128), counted at once, flown off toward the camera
    // and switched off; the door stays shut until then.
    size_t picked = 0;
    while (picked < frames.size() && KeysHeld(frames[picked]["player"]) == 0) ++picked;
    ASSERT_LT(picked, frames.size()) << "the key was never picked up";
    EXPECT_NEAR(x(frames[picked]["player"]), 128, 1.2f);
    EXPECT_EQ(frames[picked + 1]["keyCount"]["components"]["Text"]["text"], "Keys: 1");
    for (size_t i = 0; i < picked; ++i) {
        ASSERT_EQ(y(frames[i]["levelArea/door"]), 0) << "the door moved without the key, frame " << i + 1;
        ASSERT_EQ(frames[i]["keyCount"]["components"]["Text"]["text"], "Keys: 0");
    }
    bool flew = false;
    for (size_t i = picked; i < picked + 60; ++i) flew = flew || frames[i]["levelArea/key"]["position"][2].get<float>() < -20;
    EXPECT_TRUE(flew) << "the key flies to the counter, in front of the path";
    EXPECT_FALSE(frames.back()["levelArea/key"]["activeInHierarchy"].get<bool>());

    // The door: opened (risen to its open mark) once the player with the key reached its lock,
    // which uses the key up; the player then passes it.
    size_t opened = picked;
    while (opened < frames.size() && y(frames[opened]["levelArea/door"]) == 0) ++opened;
    ASSERT_LT(opened, frames.size()) << "the door never opened";
    EXPECT_GT(x(frames[opened]["player"]), 135.5f - 0.5f);
    EXPECT_EQ(KeysHeld(frames[opened]["player"]), 0);
    EXPECT_NEAR(y(frames.back()["levelArea/door"]), 5, 1e-3);
    EXPECT_EQ(frames.back()["keyCount"]["components"]["Text"]["text"], "Keys: 0");
    EXPECT_GT(x(frames.back()["player"]), 160);

    // The guards patrol until the player steps into the alarm volume (x 160), then attack it.
    size_t alarm = 0;
    while (alarm < frames.size() && x(frames[alarm]["player"]) < 159.6f) ++alarm;  // well inside
    ASSERT_LT(alarm + 1, frames.size());
    for (const char* guard : {"enemyArea/guardA", "enemyArea/guardB"}) {
        SCOPED_TRACE(guard);
        for (size_t i = 0; i < alarm && x(frames[i]["player"]) < 158.9f; ++i)  // before its edge (159.5) is reached
            ASSERT_EQ(frames[i][guard]["components"]["AIController"]["State"], "Patrol") << "frame " << i + 1;
        const json& ai = frames[alarm + 1][guard]["components"]["AIController"];
        EXPECT_EQ(ai["State"], "Attack");
        EXPECT_EQ(ai["Target"], "player");
        // In sight, each carries a health bar.
        const json& keep = frames[alarm + 1]["enemyBars"]["components"]["EnemyDisplayManager"]["_keep"];
        EXPECT_NE(std::find(keep.begin(), keep.end(), guard), keep.end());
    }

    // The whole level is walkable: the run ends at the end wall (x 184) with every enemy
    // beaten and the player standing.
    const json& end = frames.back();
    EXPECT_GT(x(end["player"]), 183);
    EXPECT_GT(end["player"]["components"]["CharacterHealth"]["Health"].get<float>(), 0);
    for (const char* enemy : {"enemyArea/patroller", "enemyArea/guardA", "enemyArea/guardB", "enemyArea/jumper"})
        EXPECT_EQ(end[enemy]["components"]["CharacterHealth"]["Health"].get<float>(), 0) << enemy;
    EXPECT_TRUE(end["enemyBars"]["components"]["EnemyDisplayManager"]["_keep"].empty()) << "no bars over the dead";
}

}  // namespace
