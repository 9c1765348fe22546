// The committed input tape through the real executable's headless runner: loading screen,
// menu, play behind an interstitial, pause, back to the menu, the volume, a rewarded ad and
// the exit dialog. Then a second start reads the kept volume.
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
// The game keeps its state in statics, which outlive a run inside one test process. Clearing them
// makes the next run depend on its data directory alone, as a real restart would.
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
    // The runner expects the program name in front, as in a real argv. It goes in before the
    // pointers are taken, since growing the vector could move the strings.
    args.insert(args.begin(), "platformer");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    int rc = platformer::Run(static_cast<int>(argv.size()), argv.data());
    ResetGame();
    return rc;
}

// Reads one JSON value per line. A file that can't be opened gives an empty list, while a
// malformed line throws.
std::vector<json> Lines(const fs::path& file) {
    std::vector<json> out;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) out.push_back(json::parse(l));
    return out;
}
}  // namespace

TEST(GameRun, TheTapedRunLeavesExactlyItsPreferencesAndEvents) {
    fs::path dir = fs::path(engine::test::TempDir()) / "game_run";
    // Files left by an earlier test run would otherwise add to the preferences and events compared
    // below.
    fs::remove_all(dir);
    ResetGame();
    int rc = RunApp({"--headless", "--input", "scripts/game_run.json", "--seconds", "40", "--data-dir", dir.string()});
    engine::Paths::SetDataDirOverride({});
    ASSERT_EQ(rc, 0);

    std::vector<json> events = Lines(dir / "analytics.jsonl");
    EXPECT_EQ(events, (std::vector<json>{
                          {{"type", "custom"}, {"name", "checkpointstart1"}},
                          {{"type", "progression"}, {"status", "Started"}, {"statusCode", 0},
                           {"first", "checkpointstart"}, {"second", "1"}},
                      }));
    json prefs = json::parse(std::ifstream(dir / "prefs.json"));
    // The exact size rules out stray keys, and stopping here keeps the lookups below from
    // inserting nulls for missing ones.
    ASSERT_EQ(prefs.size(), 3u) << prefs.dump();
    EXPECT_EQ(prefs["nextlevel"], 0);
    EXPECT_EQ(prefs["start_checkpoint"], 0);
    EXPECT_NEAR(prefs["Sound"].get<double>(), 0.4, 0.01);

    // The next start shows the kept volume on the menu's slider.
    rc = RunApp({"--headless", "--seconds", "9", "--data-dir", dir.string(), "--dump", (dir / "dump.json").string()});
    engine::Paths::SetDataDirOverride({});
    ASSERT_EQ(rc, 0);
    json dump = json::parse(std::ifstream(dir / "dump.json"));
    EXPECT_NEAR(dump["objects"]["soundSlider"]["components"]["Slider"]["value"].get<double>(),
                prefs["Sound"].get<double>(), 1e-6);
    // Still the two events of the first run: a restart keeps the file, and waiting on the menu
    // reports nothing.
    EXPECT_EQ(Lines(dir / "analytics.jsonl").size(), 2u);
}
