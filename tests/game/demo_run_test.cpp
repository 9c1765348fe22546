// The committed demo tape through the real executable's headless runner: loading screen, menu,
// play behind an interstitial, and the level played to each checkpoint (save, level-complete
// panel, interstitial closed, Next into the following stretch) up to the last.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <nlohmann/json.hpp>

#include "apps/platformer/runner.h"
#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "engine/platform/ads.h"
#include "engine/platform/analytics.h"
#include "engine/platform/application.h"
#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"
#include "src/ads/ad_manager.h"
#include "src/game/game_settings.h"
#include "src/game/pop_up.h"
#include "src/game/ui_controller.h"
#include "tests/game/game_run.h"
#include "tests/support/run_app.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {
using engine::test::ResetGame;
int RunApp(std::vector<std::string> args) { return engine::test::RunGame(std::move(args)); }

std::vector<json> Lines(const fs::path& file) {
    std::vector<json> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) out.push_back(json::parse(l));
    return out;
}
}  // namespace

TEST(GameRun, TheDemoTapePlaysTheLevelThroughEveryCheckpointInOrder) {
    fs::path dir = fs::path(engine::test::TempDir()) / "demo_run";
    fs::remove_all(dir);
    ResetGame();
    std::vector<std::string> reached;
    int sink = engine::Log::AddSink([&](engine::LogLevel, std::string_view text) {
        if (text.starts_with("CheckPoint:is")) reached.emplace_back(text);
    });
    int rc = RunApp({"--headless", "--input", "scripts/demo_run.json", "--seconds", "128.5", "--data-dir", dir.string(),
                     "--dump", (dir / "dump.json").string()});
    engine::Log::RemoveSink(sink);
    engine::Paths::SetDataDirOverride({});
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(reached, (std::vector<std::string>{"CheckPoint:is0", "CheckPoint:is1", "CheckPoint:is2"}));

    // Each checkpoint completes the level; Next reloads the scene straight into play from the
    // next start position, which counts as a new start of the first stretch.
    auto custom = [](const char* name) { return json{{"type", "custom"}, {"name", name}}; };
    auto progression = [](const char* status, int code, const char* first, const char* second) {
        return json{{"type", "progression"}, {"status", status}, {"statusCode", code}, {"first", first}, {"second", second}};
    };
    std::vector<json> stretch = {custom("checkpointstart1"), progression("Started", 0, "checkpointstart", "1"),
                                 custom("checkpointcompleted1"), progression("Completed", 1, "checkpointcompleted", "1"),
                                 custom("checkpointstart2"), progression("Started", 0, "checkpointstart", "2")};
    std::vector<json> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), stretch.begin(), stretch.end());
    EXPECT_EQ(Lines(dir / "analytics.jsonl"), expected);
    // The last checkpoint wraps the saved start back to the level's beginning.
    json prefs = json::parse(std::ifstream(dir / "prefs.json"));
    EXPECT_EQ(prefs, (json{{"fts", 1}, {"nextlevel", 1}, {"saved_checkpoint", 0}, {"start_checkpoint", 0}}));

    // The last stretch (cycling platform, spikes, truck, safe zone, ambush) ends at the last
    // checkpoint, alive: its interstitial holds the game there.
    json dump = json::parse(std::ifstream(dir / "dump.json"));
    const json& player = dump["objects"]["player"];
    EXPECT_GT(player["position"][0].get<double>(), 221.0);
    EXPECT_TRUE(player["components"]["CharacterMotor"]["IsAlive"].get<bool>());
    EXPECT_FALSE(dump["objects"]["truckRoad"]["active"].get<bool>());  // the truck drove through and left
    const json& ambusher = dump["objects"]["ambusher"];
    EXPECT_TRUE(ambusher["active"].get<bool>());  // released by the ambush zone...
    EXPECT_FALSE(ambusher["components"]["CharacterMotor"]["IsAlive"].get<bool>());  // ...and beaten
}

// The same run on a phone: the joystick, Jump and Attack buttons pressed by fingers.
TEST(GameRun, TheOnScreenControlsFinishTheLevelToo) {
    fs::path dir = fs::path(engine::test::TempDir()) / "demo_touch_run";
    fs::remove_all(dir);
    ResetGame();
    std::vector<std::string> reached;
    int sink = engine::Log::AddSink([&](engine::LogLevel, std::string_view text) {
        if (text.starts_with("CheckPoint:is")) reached.emplace_back(text);
    });
    int rc = RunApp({"--headless", "--touch", "--input", "scripts/demo_run_touch.json", "--seconds", "128.5", "--data-dir",
                     dir.string()});
    engine::Log::RemoveSink(sink);
    engine::Paths::SetDataDirOverride({});
    engine::Application::SetMobilePlatform(false);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(reached, (std::vector<std::string>{"CheckPoint:is0", "CheckPoint:is1", "CheckPoint:is2"}));
}

// The second level puts the first level's stretches in a new order in one scene without a menu:
// play starts at once and runs through every checkpoint without a reload, at any frame rate.
TEST(GameRun, TheSecondLevelsTapePlaysItThroughEveryCheckpoint) {
    for (const char* fps : {"30", "60", "120"}) {
        SCOPED_TRACE(fps);
        fs::path dir = fs::path(engine::test::TempDir()) / "level2_run";
        fs::remove_all(dir);
        ResetGame();
        std::vector<std::string> reached;
        int sink = engine::Log::AddSink([&](engine::LogLevel, std::string_view text) {
            if (text.starts_with("CheckPoint:is")) reached.emplace_back(text);
        });
        int rc = RunApp({"--headless", "--scene", "scenes/level2.json", "--input", "scripts/level2_run.json", "--seconds",
                         "140", "--fps", fps, "--data-dir", dir.string(), "--dump", (dir / "dump.json").string(),
                         "--watch", "player,ambusher,slopeGuard,loneEnemy,guardA,guardB,lastGuardA,lastGuardB,gate,door,truckRoad"});
        engine::Log::RemoveSink(sink);
        engine::Paths::SetDataDirOverride({});
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(reached, (std::vector<std::string>{"CheckPoint:is0", "CheckPoint:is1", "CheckPoint:is2"}));

        json objects = json::parse(std::ifstream(dir / "dump.json"))["objects"];
        EXPECT_TRUE(objects["player"]["components"]["CharacterMotor"]["IsAlive"].get<bool>());
        EXPECT_GT(objects["player"]["position"][0].get<double>(), 233.0);  // past the last checkpoint
        for (const char* enemy : {"ambusher", "slopeGuard", "loneEnemy", "guardA", "guardB", "lastGuardA", "lastGuardB"})
            EXPECT_FALSE(objects[enemy]["components"]["CharacterMotor"]["IsAlive"].get<bool>()) << enemy;
        for (const char* opened : {"gate", "door", "truckRoad"}) EXPECT_FALSE(objects[opened]["active"].get<bool>()) << opened;
    }
}

// Resuming the second level from a saved checkpoint starts at that stretch; enemies behind the
// player are out of play, the ones ahead are left to fight.
TEST(GameRun, ResumingTheSecondLevelKillsOnlyTheEnemiesBehind) {
    struct Case {
        int saved;
        double startX;
        std::set<std::string> dead;
    };
    const Case cases[] = {{1, 75, {"ambusher"}}, {2, 122, {"ambusher"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        fs::path dir = fs::path(engine::test::TempDir()) / "level2_resume";
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "prefs.json") << json{{"fts", 1}, {"saved_checkpoint", c.saved}, {"start_checkpoint", 1}}.dump();
        ResetGame();
        int rc = RunApp({"--headless", "--scene", "scenes/level2.json", "--seconds", "1", "--data-dir", dir.string(), "--dump",
                         (dir / "dump.json").string(), "--watch", "player,ambusher,slopeGuard,loneEnemy,guardA,guardB,lastGuardA,lastGuardB"});
        engine::Paths::SetDataDirOverride({});
        ASSERT_EQ(rc, 0);
        json objects = json::parse(std::ifstream(dir / "dump.json"))["objects"];
        EXPECT_NEAR(objects["player"]["position"][0].get<double>(), c.startX, 0.5);
        // The ambusher waits inactive for the ambush zone, which lies behind both starts.
        for (const char* enemy : {"ambusher", "slopeGuard", "loneEnemy", "guardA", "guardB", "lastGuardA", "lastGuardB"}) {
            const json& o = objects[enemy];
            const bool fights = o["active"].get<bool>() && o["components"]["CharacterMotor"]["IsAlive"].get<bool>();
            EXPECT_EQ(fights, !c.dead.count(enemy)) << enemy;
        }
    }
}

// Designers read the level from its notes: every object that scripts, triggers, moves or fights
// carries a Note with some text.
TEST(GameRun, EveryScriptedObjectOfBothLevelsCarriesANote) {
    static const std::set<std::string> kScripted = {
        "OnEnter", "OnLeave", "OnAction", "OnTriggerAction", "checkSafeZone", "DeathTrigger", "FallTrigger",
        "CheckPointTrigger", "CheckPointManager", "Turn", "Edge", "Cycle", "Truck", "CustomPlayer", "AIController"};
  for (const char* level : {"scenes/game.json", "scenes/level2.json"}) {
    SCOPED_TRACE(level);
    std::optional<std::string> file = engine::Assets::Resolve(level);
    ASSERT_TRUE(file);
    json scene = json::parse(std::ifstream(*file));
    std::vector<std::string> missing;
    int scripted = 0;
    std::function<void(const json&)> visit = [&](const json& o) {
        bool isScripted = false, noted = false;
        for (const json& c : o.value("components", json::array())) {
            std::string type = c.value("type", "");
            isScripted |= kScripted.count(type) > 0;
            noted |= type == "Note" && !c.value("Text", "").empty();
        }
        scripted += isScripted;
        if (isScripted && !noted) missing.push_back(o.value("id", o.value("name", "?")));
        for (const json& child : o.value("children", json::array())) visit(child);
    };
    for (const json& o : scene["objects"]) visit(o);
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_GE(scripted, 20);  // the walk found the level, not an empty tree
  }
}

TEST(GameRun, TheVolumeIsKeptForTheNextStart) {
    fs::path dir = fs::path(engine::test::TempDir()) / "volume_run";
    fs::remove_all(dir);
    fs::create_directories(dir);
    { std::ofstream(dir / "prefs.json") << R"({"Sound": 0.25})"; }
    ResetGame();
    int rc = RunApp({"--headless", "--seconds", "9", "--data-dir", dir.string(), "--dump", (dir / "dump.json").string()});
    engine::Paths::SetDataDirOverride({});
    ASSERT_EQ(rc, 0);
    json dump = json::parse(std::ifstream(dir / "dump.json"));
    for (const char* id : {"soundSlider", "settingsSlider"})
        EXPECT_EQ(dump["objects"][id]["components"]["Slider"]["value"], 0.25) << id;
    EXPECT_EQ(dump["objects"]["menuMusic"]["components"]["AudioSource"]["volume"], 0.25);
}
