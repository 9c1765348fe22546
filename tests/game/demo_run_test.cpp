// The committed input tape through the real executable's headless runner: loading screen,
// menu, play behind an interstitial, the first checkpoint (save, notice, level-complete panel,
// interstitial), pause and resume, death on the spikes, the interstitial and the reload onto
// the menu, and the resume from the saved checkpoint.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "apps/platformer/runner.h"
#include "engine/platform/ads.h"
#include "engine/platform/analytics.h"
#include "engine/platform/application.h"
#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"
#include "src/ads/ad_manager.h"
#include "src/game/game_settings.h"
#include "src/game/pop_up.h"
#include "src/game/ui_controller.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {
void ResetGame() {
    engine::Prefs::ResetForTests();
    engine::Analytics::SetSink(nullptr);
    engine::Ads::SetMediation(nullptr);
    engine::Application::Reset();
    UIController::ResetStatics();
    PopUp::ResetStatics();
    AdManager::ResetStatics();
    GameSettings::Reset();
}

int RunApp(std::vector<std::string> args) {
    args.insert(args.begin(), "platformer");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    int rc = platformer::Run(static_cast<int>(argv.size()), argv.data());
    ResetGame();
    return rc;
}

std::vector<json> Lines(const fs::path& file) {
    std::vector<json> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) out.push_back(json::parse(l));
    return out;
}
}  // namespace

TEST(GameRun, TheTapedRunLeavesExactlyItsPreferencesAndEvents) {
    fs::path dir = fs::path(engine::test::TempDir()) / "game_run";
    fs::remove_all(dir);
    ResetGame();
    int rc = RunApp({"--headless", "--input", "scripts/game_run.json", "--seconds", "31", "--data-dir", dir.string(),
                     "--dump", (dir / "dump.json").string()});
    engine::Paths::SetDataDirOverride({});
    ASSERT_EQ(rc, 0);

    auto custom = [](const char* name) { return json{{"type", "custom"}, {"name", name}}; };
    auto progression = [](const char* status, int code, const char* first, const char* second) {
        return json{{"type", "progression"}, {"status", status}, {"statusCode", code}, {"first", first}, {"second", second}};
    };
    EXPECT_EQ(Lines(dir / "analytics.jsonl"),
              (std::vector<json>{
                  custom("checkpointstart1"), progression("Started", 0, "checkpointstart", "1"),
                  custom("checkpointcompleted1"), progression("Completed", 1, "checkpointcompleted", "1"),
                  custom("checkpointstart2"), progression("Started", 0, "checkpointstart", "2"),
                  custom("levelfailed_2"), progression("Failed", 2, "failed", "2"),
                  custom("checkpointstart2"), progression("Started", 0, "checkpointstart", "2"),
              }));
    json prefs = json::parse(std::ifstream(dir / "prefs.json"));
    EXPECT_EQ(prefs, (json{{"fts", 1}, {"nextlevel", 0}, {"saved_checkpoint", 1}, {"start_checkpoint", 1}}));

    // Play resumed at the second start position (10 before its marker at x = 19).
    json dump = json::parse(std::ifstream(dir / "dump.json"));
    EXPECT_TRUE(dump["objects"]["gameController"]["activeInHierarchy"].get<bool>());
    EXPECT_NEAR(dump["objects"]["player"]["position"][0].get<double>(), 9.0, 0.05);
    EXPECT_FALSE(dump["objects"]["checkPoint1"]["active"].get<bool>());  // the saved one is spent
    // The enemy already passed died at the resume; the one ahead lives.
    EXPECT_FALSE(dump["objects"]["enemy1"]["components"]["CharacterMotor"]["IsAlive"].get<bool>());
    EXPECT_TRUE(dump["objects"]["enemy2"]["components"]["CharacterMotor"]["IsAlive"].get<bool>());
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
