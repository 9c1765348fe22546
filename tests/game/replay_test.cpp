// Recorded runs: the demo level played at a varying frame time, recorded, and replayed from its
// file reproduces every checkpoint, time and position bit for bit; a changed input does not.
// Stored runs keep the best play to each checkpoint, race it as a ghost and set a damaged one
// aside.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <nlohmann/json.hpp>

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
#include "src/game/runs.h"
#include "src/game/ui_controller.h"
#include "tests/game/game_run.h"
#include "tests/support/run_app.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {
using engine::test::ResetGame;
int RunApp(std::vector<std::string> args) { return engine::test::RunGame(std::move(args)); }

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

json DemoTape() { return json::parse(*engine::Assets::ReadText(*engine::Assets::Resolve("scripts/demo_run.json"))); }

// The demo tape with a live player's frame times: a fixed random sequence around 60 per second.
fs::path JitteredDemo(const fs::path& dir) {
    json tape = DemoTape();
    std::mt19937 rng(20270102);
    json steps = json::array();
    for (int i = 0; i < 7600; ++i) steps.push_back(12000 + static_cast<int>(rng() % 9000));
    tape["steps"] = steps;
    fs::path file = dir / "jittered.json";
    Write(file, tape.dump());
    return file;
}

struct Dir {
    fs::path path;
    explicit Dir(const char* name) : path(fs::path(engine::test::TempDir()) / name) {
        fs::remove_all(path);
        fs::create_directories(path);
        ResetGame();
    }
};
}  // namespace

TEST(Replay, ALiveRunReplaysBitForBitAndAChangedInputDoesNot) {
    Dir d("replay_live");
    const fs::path run = d.path / "run.json";
    ASSERT_EQ(RunApp({"--headless", "--input", JitteredDemo(d.path).string(), "--frames", "7600", "--data-dir",
                      (d.path / "data").string(), "--record", run.string()}),
              0);
    const json recorded = json::parse(Read(run));
    Runs::Result want;
    ASSERT_TRUE(Runs::ReadResult(recorded["result"], want));
    ASSERT_EQ(want.checkpoints.size(), 3u) << "the jittered run still plays the level to its end";
    EXPECT_TRUE(recorded["tape"].contains("steps")) << "a live run keeps its frame times";

    ASSERT_EQ(RunApp({"--replay", run.string(), "--headless"}), 0);
    const Runs::Result& got = Runs::result();
    ASSERT_EQ(got.checkpoints.size(), want.checkpoints.size());
    for (size_t i = 0; i < got.checkpoints.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.checkpoints[i].number, want.checkpoints[i].number);
        EXPECT_EQ(got.checkpoints[i].frame, want.checkpoints[i].frame);
        EXPECT_EQ(got.checkpoints[i].time, want.checkpoints[i].time);
        EXPECT_EQ(got.checkpoints[i].sincePlay, want.checkpoints[i].sincePlay);
        EXPECT_EQ(std::memcmp(&got.checkpoints[i].position, &want.checkpoints[i].position, sizeof(engine::Vector3)), 0);
    }
    ASSERT_TRUE(got.hasPlayer);
    EXPECT_EQ(std::memcmp(&got.position, &want.position, sizeof(engine::Vector3)), 0);
    EXPECT_EQ(got.deaths, want.deaths);

    // The run file as it stands is a test tape for the runner, and plays the same run.
    ASSERT_EQ(RunApp({"--headless", "--input", run.string(), "--frames", std::to_string(want.frames), "--data-dir",
                      (d.path / "as_tape").string()}),
              0);
    EXPECT_EQ(Runs::result().checkpoints.size(), want.checkpoints.size());
    EXPECT_EQ(std::memcmp(&Runs::result().position, &want.position, sizeof(engine::Vector3)), 0);

    // One input changed: a jump after the first checkpoint pressed with the other arrow key.
    json tampered = recorded;
    bool flipped = false;
    for (json& e : tampered["tape"]["events"])
        if (!flipped && e.contains("key") && e["key"] == "Space" && e["at"].get<double>() > want.checkpoints[0].time) {
            e["key"] = "LeftArrow";
            flipped = true;
        }
    ASSERT_TRUE(flipped);
    Write(d.path / "tampered.json", tampered.dump());
    EXPECT_EQ(RunApp({"--replay", (d.path / "tampered.json").string(), "--headless"}), 1);

    // Files that are not runs are refused: a tape alone, a run whose scene lies outside the
    // assets, a result longer than its tape.
    json outside = recorded, longer = recorded;
    outside["run"]["scene"] = "/etc/hostname";
    longer["result"]["frames"] = 2'000'000'000;
    for (const auto& [name, text] : {std::pair<const char*, std::string>{"tape.json", R"({"events": []})"},
                                     {"outside.json", outside.dump()}, {"longer.json", longer.dump()}}) {
        SCOPED_TRACE(name);
        Write(d.path / name, text);
        EXPECT_EQ(RunApp({"--replay", (d.path / name).string(), "--headless"}), 2);
    }
}

TEST(Replay, StoredRunsKeepTheBestRaceItAsAGhostAndSetADamagedOneAside) {
    Dir d("replay_store");
    const fs::path data = d.path / "data", level = data / "runs" / "game";
    ASSERT_EQ(RunApp({"--headless", "--input", "scripts/demo_run.json", "--seconds", "125", "--data-dir", data.string()}), 0);
    for (const char* f : {"last.json", "best-0.json", "best-1.json", "best-2.json"}) EXPECT_TRUE(fs::exists(level / f)) << f;
    const std::string best0 = Read(level / "best-0.json");
    EXPECT_EQ(RunApp({"--replay", (level / "best-0.json").string(), "--headless"}), 0)
        << "a run stored at a checkpoint reproduces what it reached";
    Write(level / "best-1.json", "{ not a run");

    // A slower player: everything after the menu 0.4 s later.
    json slow = DemoTape();
    for (json& e : slow["events"])
        if (e["at"].get<double>() > 14) {
            e["at"] = e["at"].get<double>() + 0.4;
            if (e.contains("until")) e["until"] = e["until"].get<double>() + 0.4;
        }
    Write(d.path / "slow.json", slow.dump());
    std::vector<std::string> ghost;
    int sink = engine::Log::AddSink([&](engine::LogLevel, std::string_view text) {
        if (text.starts_with("Ghost: ")) ghost.emplace_back(text);
    });
    // What a store mirror hears: each file as written, and the damaged one's removal.
    std::map<std::string, std::string> mirrored;
    std::vector<std::string> removed;
    Runs::SetStoreMirror([&](const std::string& relative, const std::string* content) {
        if (content) mirrored[relative] = *content;
        else removed.push_back(relative);
    });
    ASSERT_EQ(RunApp({"--headless", "--input", (d.path / "slow.json").string(), "--seconds", "125", "--data-dir",
                      data.string(), "--record", (d.path / "slow_run.json").string()}),
              0);
    Runs::SetStoreMirror(nullptr);
    engine::Log::RemoveSink(sink);
    EXPECT_EQ(removed, std::vector<std::string>{"runs/game/best-1.json"});
    EXPECT_TRUE(mirrored.contains("runs/game/last.json") && mirrored.contains("runs/game/best-1.json"));
    EXPECT_FALSE(mirrored.contains("runs/game/best-0.json")) << "a best that was kept is not written again";
    for (const auto& [relative, content] : mirrored)
        EXPECT_EQ(content, Read(data / relative)) << relative << ": the mirror has the file as written";

    ASSERT_FALSE(ghost.empty());
    EXPECT_EQ(ghost[0], "Ghost: Checkpoint 1: 18.24 s (+0.40 s)") << "raced against the stored best";
    EXPECT_EQ(Read(level / "best-0.json"), best0) << "a slower play keeps the best";
    EXPECT_EQ(Read(level / "last.json"), Read(d.path / "slow_run.json")) << "the last run is the one just played";
    bool asideFound = false;
    for (auto& entry : fs::directory_iterator(level))
        asideFound |= entry.path().filename().string().starts_with("best-1.json.corrupt-");
    EXPECT_TRUE(asideFound);
    EXPECT_EQ(json::parse(Read(level / "best-1.json"))["result"]["checkpoints"].size(), 2u)
        << "the damaged best was replaced by this play's";
    bool warned = false;
    for (const std::string& w : engine::test::LoggedWarnings()) warned |= w.find("is not a run") != std::string::npos;
    EXPECT_TRUE(warned);

    // Played beside a ghost, the run still replays where there is none.
    EXPECT_EQ(RunApp({"--replay", (d.path / "slow_run.json").string(), "--headless"}), 0);
}

TEST(Replay, ARecordedRunKeepsItsTapesScriptedCalls) {
    // A test tape's calls act on the game like its keys do, so the run keeps them.
    Dir d("replay_calls");
    Write(d.path / "tape.json", R"({"events": [{"at": 0.5, "until": 3, "key": "RightArrow"},
        {"at": 1, "call": {"object": "player", "component": "CharacterMotor", "method": "SpeedUp", "args": [3, 2]}}]})");
    const fs::path run = d.path / "run.json";
    ASSERT_EQ(RunApp({"--headless", "--scene", "scenes/sandbox.json", "--input", (d.path / "tape.json").string(), "--seconds",
                      "4", "--data-dir", (d.path / "data").string(), "--record", run.string()}),
              0);
    EXPECT_EQ(RunApp({"--replay", run.string(), "--headless"}), 0);
    json without = json::parse(Read(run));
    json& events = without["tape"]["events"];
    const size_t before = events.size();
    events.erase(std::remove_if(events.begin(), events.end(), [](const json& e) { return e.contains("call"); }), events.end());
    ASSERT_EQ(events.size(), before - 1);
    Write(d.path / "without.json", without.dump());
    EXPECT_EQ(RunApp({"--replay", (d.path / "without.json").string(), "--headless"}), 1);
}

TEST(Replay, APhoneTurnedMidRunReplaysTurnedAndNotWithoutTheTurn) {
    // The touch tape on a phone that turns to portrait between two touches: the on-screen
    // controls move with the screen, so the fingers that follow land elsewhere.
    Dir d("replay_turn");
    json tape = json::parse(*engine::Assets::ReadText(*engine::Assets::Resolve("scripts/demo_run_touch.json")));
    tape["events"].push_back({{"at", 45}, {"screen", {720, 1280}}});
    Write(d.path / "tape.json", tape.dump());
    const fs::path run = d.path / "run.json";
    ASSERT_EQ(RunApp({"--headless", "--touch", "--input", (d.path / "tape.json").string(), "--seconds", "60",
                      "--data-dir", (d.path / "data").string(), "--record", run.string()}),
              0);
    json recorded = json::parse(Read(run));
    EXPECT_EQ(recorded["run"]["width"], 1280) << "the run starts on its own screen";
    json& events = recorded["tape"]["events"];
    const auto turn = std::find_if(events.begin(), events.end(), [](const json& e) { return e.contains("screen"); });
    ASSERT_NE(turn, events.end());
    EXPECT_EQ((*turn)["screen"], json({720, 1280}));
    EXPECT_EQ((*turn)["at"], 45);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const json& e) { return e.contains("screen"); }), 1);

    EXPECT_EQ(RunApp({"--replay", run.string(), "--headless"}), 0);
    events.erase(turn);
    Write(d.path / "unturned.json", recorded.dump());
    EXPECT_EQ(RunApp({"--replay", (d.path / "unturned.json").string(), "--headless"}), 1);
}
