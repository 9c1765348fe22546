/*
 * Runs the platformer's command line end to end and judges it by what comes out: exit codes, dump
 * and trace JSON, a screenshot and printed text. Most tests write a small scene and an input
 * script to the temp directory, pass both paths to RunArgs and read the result back. Mover is the
 * component these scripts drive; its counters and position show in which frames input and calls
 * arrived. The tests expect exit code 0 for a finished run, 2 for a refused command line, scene or
 * script, and 1 when --strict meets a logged error. Trace line i holds frame i + 1, so frame
 * numbers in scripts and indices into the lines differ by one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "apps/platformer/runner.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/run_app.h"
#include "tests/support/test_support.h"
#include <stb_image.h>

using json = nlohmann::json;
using namespace engine;

namespace {
// Registered with its member names below, so scripts and traces write "Run" and not 1.
enum class Mode { Walk = 0, Run = 1 };

// A component whose inputs a script renews every frame, like a motor's.
class Mover : public Component {
public:
    Mode mode = Mode::Walk;
    float speed = 1;
    // Holds for one frame: Push sets it, and LateUpdate uses it and sets it back to zero.
    float _input = 0;
    // Counts the LateUpdate calls of this instance. A reloaded scene makes a new Mover that starts
    // at zero, which is how the restart test sees that a reload took place.
    int _frames = 0;
    int _jumps = 0;
    int _held = 0;
    void Update() override {
        // Adds the bool as 0 or 1. GetKeyDown is true in the frame of the press alone, so this
        // counts presses, while the next line counts the frames a key is held.
        _jumps += Input::GetKeyDown("Space");
        _held += Input::GetKey("RightArrow");
    }
    // Replaces the input and does not add to it, so of two pushes in one frame the later one
    // counts. It takes two arguments, which lets a test pass too few.
    void Push(float v, float scale) { _input = v * scale; }
    // Gives a script a way to log an error on demand, for the tests of --strict.
    void Complain() { Log::Error("mover complains"); }
    // In the restart test a ResetOnDeath component sits on the same object, and this message sets
    // off its reload.
    void Fall() { gameObject().SendMessage("Die"); }
    void SetMode(Mode m) { mode = m; }
    // Only asks for the load, so the scene holding this component is not replaced in the middle of
    // its own call.
    void Load(std::string path) { scene().RequestLoad(std::move(path)); }
    // Moves by a fixed distance per frame, not scaled by frame time, so a test can work out the
    // position by counting pushed frames. With speed 0.5, Push(2, 1) moves 1 unit a frame in Walk
    // and 2 in Run.
    void LateUpdate() override {
        _frames++;
        Vector3 p = transform().localPosition();
        transform().SetLocalPosition(p + Vector3(_input * speed * (mode == Mode::Run ? 2 : 1), 0, 0));
        // Without this one push would keep the object moving, and the "until" of a scripted call
        // would have no visible effect.
        _input = 0;
    }
};
}  // namespace
REFLECT_ENUM(Mode) {
    t.Member("Walk", Mode::Walk);
    t.Member("Run", Mode::Run);
}
// Scene files, scripts and traces reach members by these names. The private-looking counters are
// registered too, since the tests read them from the trace and the dump.
REFLECT_COMPONENT(Mover) {
    t.Field("mode", &Mover::mode);
    t.Field("speed", &Mover::speed);
    t.State("_input", &Mover::_input);
    t.State("_frames", &Mover::_frames);
    t.State("_jumps", &Mover::_jumps);
    t.State("_held", &Mover::_held);
    t.Method("Push", &Mover::Push);
    t.Method("SetMode", &Mover::SetMode);
    t.Method("Complain", &Mover::Complain);
    t.Method("Fall", &Mover::Fall);
    t.Method("Load", &Mover::Load);
}

namespace {
// The stream is a temporary, closed at the end of its statement, so the text is on disk before the
// path is returned. A second call with the same name overwrites the first file.
std::string Write(const std::string& name, const std::string& text) {
    auto p = std::filesystem::path(test::TempDir()) / name;
    std::ofstream(p) << text;
    return p.string();
}

// Returns the exit code of the run.
int RunArgs(std::vector<std::string> args) { return engine::test::RunPlatformer(std::move(args)); }

// A missing or malformed file makes parse throw, which fails the test that asked for it.
json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in);
}
}  // namespace

TEST(Runner, DumpsWorldPosesOfNestedObjects) {
    std::string dump = test::TempDir() + "/dump.json";
    ASSERT_EQ(RunArgs({"--headless", "--scene", "scenes/demo.json", "--frames", "3", "--dump", dump}), 0);
    json d = ReadJson(dump);
    EXPECT_EQ(d["frame"], 3);
    // Three frames at the default 60 fps are 3 / 60 = 0.05 s.
    EXPECT_NEAR(d["time"].get<double>(), 0.05, 1e-9);
    auto near = [](const json& v, float x, float y, float z) {
        EXPECT_NEAR(v[0].get<float>(), x, 1e-5);
        EXPECT_NEAR(v[1].get<float>(), y, 1e-5);
        EXPECT_NEAR(v[2].get<float>(), z, 1e-5);
    };
    near(d["objects"]["arm"]["position"], 1, 0, 0);
    near(d["objects"]["scaled"]["position"], 2, 0, 0);
    // The dump gives poses in world space, so the tip must show the position, scale and turn it
    // takes on through its parents. Rotation is written as three angles in degrees.
    near(d["objects"]["tip"]["position"], 4, 2, 0);
    near(d["objects"]["tip"]["scale"], 2, 2, 2);
    near(d["objects"]["tip"]["rotation"], 0, 90, 0);
    EXPECT_EQ(d["objects"]["camera"]["components"]["Camera"]["fieldOfView"], 50.0);
    EXPECT_EQ(d["objects"]["pivot"]["components"].size(), 0u);
}

TEST(Runner, ScriptCallsSetsAndTrace) {
    std::string scene = Write("mover.json", R"({ "objects": [
        { "id": "hero", "name": "Hero", "components": [ { "type": "Mover", "speed": 0.5 } ] } ] })");
    std::string script = Write("script.json", R"({ "events": [
        { "at": 0.5, "until": 1.0, "call": { "object": "hero", "component": "Mover", "method": "Push", "args": [2, 1] } },
        { "at": 0.75, "set": { "object": "hero", "component": "Mover", "field": "mode", "value": "Run" } },
        { "at": 0.0, "key": "Space", "tap": true },
        { "at": 1.0, "key": "Space", "tap": true },
        { "at": 0.2, "until": 0.4, "key": "RightArrow" } ] })");
    std::string trace = test::TempDir() + "/trace.jsonl";
    // --watch limits the trace to the hero. 1.5 s at 20 fps makes 30 frames, with one line for
    // each.
    ASSERT_EQ(RunArgs({"--headless", "--scene", scene, "--input", script, "--seconds", "1.5", "--fps", "20",
                       "--watch", "hero", "--trace", trace}), 0);
    std::ifstream in(trace);
    std::vector<json> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(json::parse(l));
    ASSERT_EQ(lines.size(), 30u);
    // Frames 10..19 push (at 0.5 s = frame 10, until 1.0 s = frame 20); from frame 15 in Run mode.
    float x = lines.back()["objects"]["hero"]["position"][0].get<float>();
    // A push of 2 * 1 at speed 0.5 moves 1 unit a frame, doubled in Run mode: five frames of 1 and
    // five of 2 make 15.
    EXPECT_NEAR(x, 5 * 1.0f + 5 * 2.0f, 1e-4);
    EXPECT_EQ(lines[9]["objects"]["hero"]["components"]["Mover"]["mode"], "Walk");
    // The set at 0.75 s * 20 = frame 15 already shows in that frame's own line, index 14.
    EXPECT_EQ(lines[14]["objects"]["hero"]["components"]["Mover"]["mode"], "Run");
    EXPECT_EQ(lines[0]["frame"], 1);
    // The line is written after the frame's LateUpdate, so the first one already counts one frame.
    EXPECT_EQ(lines[0]["objects"]["hero"]["components"]["Mover"]["_frames"], 1);
    // Two taps, each one frame; the arrow held over frames 4..7 at 20 fps.
    EXPECT_EQ(lines.back()["objects"]["hero"]["components"]["Mover"]["_jumps"], 2);
    EXPECT_EQ(lines.back()["objects"]["hero"]["components"]["Mover"]["_held"], 4);
}

// A level opened with --scene restarts after a death like the game's own scenes: the scene
// the run started from can be loaded again by name.
TEST(Runner, ASceneOpenedByPathRestartsAfterADeath) {
    std::string scene = Write("restart_level.json", R"({ "objects": [
        { "id": "hero", "name": "Hero", "components": [ { "type": "Mover" }, { "type": "ResetOnDeath", "Delay": 0.2 } ] } ] })");
    std::string script = Write("restart_script.json", R"({ "events": [
        { "at": 0.1, "call": { "object": "hero", "component": "Mover", "method": "Fall" } } ] })");
    std::string dump = test::TempDir() + "/restart_dump.json";
    // With --strict an error logged during the death or the reload would also fail the run.
    ASSERT_EQ(RunArgs({"--headless", "--strict", "--scene", scene, "--input", script, "--seconds", "1", "--fps", "20",
                       "--dump", dump}),
              0);
    // Reloaded at about 0.3 s: the Mover of the new load has seen only the frames since.
    const int frames = ReadJson(dump)["objects"]["hero"]["components"]["Mover"]["_frames"].get<int>();
    // The fall at 0.1 s plus the delay of 0.2 s leaves about 0.7 s of the run, or 14 frames at 20
    // fps. The bounds allow a frame or so either way, while a run without a reload would show 20.
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 16);
}

TEST(Runner, BadScriptsAndScenesExitWithTwo) {
    // The scene itself is valid, so the exit code in the loop below comes from the script.
    std::string scene = Write("m2.json", R"({ "objects": [
        { "id": "hero", "name": "Hero", "components": [ { "type": "Mover" } ] } ] })");
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"unknown object", R"({"events": [{"at": 0, "call": {"object": "ghost", "component": "Mover", "method": "Push", "args": [1, 1]}}]})"},
        {"unknown component", R"({"events": [{"at": 0, "call": {"object": "hero", "component": "Nope", "method": "Push", "args": [1, 1]}}]})"},
        {"unknown method", R"({"events": [{"at": 0, "call": {"object": "hero", "component": "Mover", "method": "Fly"}}]})"},
        {"wrong arg count", R"({"events": [{"at": 0, "call": {"object": "hero", "component": "Mover", "method": "Push", "args": [1]}}]})"},
        {"bad enum", R"({"events": [{"at": 0, "set": {"object": "hero", "component": "Mover", "field": "mode", "value": "Fly"}}]})"},
        {"unknown field", R"({"events": [{"at": 0, "set": {"object": "hero", "component": "Mover", "field": "nope", "value": 1}}]})"},
        {"unknown key", R"({"events": [{"at": 0, "kee": "Space"}]})"},
        {"unknown key name", R"({"events": [{"at": 0, "key": "Spacebar"}]})"},
        {"bad json", R"({"events": [)"},
    };
    // Each script has one mistake. Names, argument counts and enumeration values are all checked
    // against the scene and the registered types, and a mistake in them gives the same code as
    // broken JSON.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = Write("bad.json", c.script);
        EXPECT_EQ(RunArgs({"--headless", "--scene", scene, "--input", script, "--frames", "2"}), 2);
    }
    // The same code covers mistakes outside the script: a scene file that does not exist, a
    // watched id found nowhere and a count that is not a number.
    EXPECT_EQ(RunArgs({"--headless", "--scene", "scenes/none.json"}), 2);
    EXPECT_EQ(RunArgs({"--headless", "--scene", scene, "--watch", "ghost"}), 2);
    EXPECT_EQ(RunArgs({"--headless", "--scene", scene, "--frames", "x"}), 2);
}

TEST(Runner, WatchesAnimatorStatesDrivenByScriptedCalls) {
    std::string scene = Write("anim.json", R"({ "objects": [
        { "id": "hero", "name": "Hero",
          "components": [ { "type": "Animator", "controller": "animation/character.json" } ] } ] })");
    std::string script = Write("anim_script.json", R"({ "events": [
        { "at": 0.5, "call": { "object": "hero", "component": "Animator", "method": "SetTrigger", "args": ["Attack"] } },
        { "at": 1.0, "call": { "object": "hero", "component": "Animator", "method": "SetBool", "args": ["IsHangingOnEdge", true] } } ] })");
    std::string trace = test::TempDir() + "/anim.jsonl";
    // No --fps is given, so 2 s make 120 frames at 60 a second, and the events fall on frames 30
    // and 60.
    ASSERT_EQ(RunArgs({"--headless", "--scene", scene, "--input", script, "--seconds", "2", "--watch", "hero",
                       "--trace", trace, "--strict"}), 0);
    std::ifstream in(trace);
    std::vector<json> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(json::parse(l));
    ASSERT_EQ(lines.size(), 120u);
    // Takes a frame number counted from 1 and reads the line before it, so layers(10) is lines[9].
    auto layers = [&](size_t frame) { return lines[frame - 1]["objects"]["hero"]["components"]["Animator"]["layers"]; };
    // Frame 10 comes before both events and shows the resting state of each layer.
    EXPECT_EQ(layers(10)[0]["state"], "Locomotion");
    EXPECT_EQ(layers(10)[1]["state"], "Empty");
    // The trigger set at frame 30 starts the attack on layer 1 within a frame or two.
    bool attacking = false;
    // During a transition the state being entered is reported as nextState, so either field counts
    // as the attack having started.
    for (size_t f = 30; f <= 45; ++f) attacking = attacking || layers(f)[1]["state"] == "Attack" || layers(f)[1]["nextState"] == "Attack";
    EXPECT_TRUE(attacking);
    // Layer 0 has had 60 frames since the bool was set to finish its way into Hang. The time above
    // zero below shows that the state is also playing.
    EXPECT_EQ(layers(120)[0]["state"], "Hang");
    EXPECT_GT(layers(120)[0]["normalizedTime"].get<float>(), 0.0f);
}

TEST(Runner, HeadlessScreenshotOfTheDemoScene) {
    std::string png = test::TempDir() + "/demo.png";
    ASSERT_EQ(RunArgs({"--headless", "--scene", "scenes/demo.json", "--seconds", "0.5", "--width", "320", "--height",
                       "180", "--screenshot", png}), 0);
    int w = 0, h = 0, n = 0;
    // The last argument asks for three channels whatever the file holds; n receives the file's own
    // count. The pixel steps of 3 below rely on this.
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
    // Sky at the top right, grass along the bottom, the character's orange in the middle.
    auto at = [&](int x, int y) { return pixels + (static_cast<size_t>(y) * w + x) * 3; };
    // Colours are compared channel against channel, not with exact values, so modest changes in
    // shading do not break the test: the sky has more blue than red, the grass more green than
    // red.
    unsigned char* sky = at(w - 5, 5);
    EXPECT_GT(sky[2], sky[0]);
    unsigned char* grass = at(w / 2, h - 5);
    EXPECT_GT(grass[1], grass[0]);
    // Counts pixels strong in red and weak in blue within the middle of the picture, here columns
    // 106 to 212 and rows 45 to 134.
    int orange = 0;
    for (int y = h / 4; y < h * 3 / 4; ++y)
        for (int x = w / 3; x < w * 2 / 3; ++x) orange += at(x, y)[0] > 150 && at(x, y)[2] < 100;
    EXPECT_GT(orange, 20);
    stbi_image_free(pixels);
}

TEST(Runner, SummaryReportsTheRealTimeOfStepsFixedStepsAndDrawing) {
    std::string png = test::TempDir() + "/summary.png";
    // Capturing has to start before the run, as the summary goes to standard output.
    testing::internal::CaptureStdout();
    ASSERT_EQ(RunArgs({"--headless", "--scene", "scenes/demo.json", "--frames", "30", "--width", "64", "--height", "36",
                       "--screenshot", png, "--summary"}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Ran scenes/demo.json headless for 30 frames"), std::string::npos) << out;
    EXPECT_NE(out.find("Real time (last 30 frames): frame step "), std::string::npos) << out;
    // Start below zero, so a number that was not read cannot pass the checks that follow.
    double stepMedian = -1, stepP99 = -1, drawMedian = -1;
    const size_t at = out.find("frame step ");
    ASSERT_NE(at, std::string::npos);
    // sscanf returns how many numbers it read, so 2 means that both the median and the p99 were
    // there. The times depend on the machine, so only their sign and order are checked.
    ASSERT_EQ(std::sscanf(out.c_str() + at, "frame step %lf ms median, %lf ms p99", &stepMedian, &stepP99), 2) << out;
    EXPECT_GT(stepMedian, 0);
    EXPECT_GE(stepP99, stepMedian);
    const size_t draw = out.find("drawing ");
    ASSERT_NE(draw, std::string::npos);
    ASSERT_EQ(std::sscanf(out.c_str() + draw, "drawing %lf ms median", &drawMedian), 1) << out;  // the screenshot
    EXPECT_GT(drawMedian, 0);
}

TEST(Runner, StrictEndsTheRunOnALoggedError) {
    std::string scene = Write("strict.json", R"({ "objects": [
        { "id": "hero", "name": "Hero", "components": [ { "type": "Mover" } ] } ] })");
    std::string script = Write("strict_script.json", R"({ "events": [
        { "at": 0.5, "call": { "object": "hero", "component": "Mover", "method": "Complain" } } ] })");
    // Expected from here to the end of the test, so it covers both runs. They differ only in
    // --strict, which turns the same logged error from exit code 0 into 1.
    test::ExpectLogError e("mover complains");
    EXPECT_EQ(RunArgs({"--headless", "--scene", scene, "--input", script, "--seconds", "1"}), 0);
    EXPECT_EQ(RunArgs({"--headless", "--scene", scene, "--input", script, "--seconds", "1", "--strict"}), 1);
}

TEST(Runner, NoStateIsWrittenWithoutTraceOrDump) {
    // 400 objects with ids: a dump of them builds thousands of JSON values.
    json objects = json::array();
    for (int i = 0; i < 400; ++i) objects.push_back({{"id", std::string("o").append(std::to_string(i))}, {"name", "Block"}});
    std::string scene = Write("many.json", json{{"objects", objects}}.dump());
    // Counts the allocations of one complete run, including start-up and loading the scene.
    auto allocationsOf = [&](const char* frames) {
        alloc::Scope counted;
        EXPECT_EQ(RunArgs({"--headless", "--scene", scene, "--frames", frames}), 0);
        return counted.allocations();
    };
    // This result is thrown away: what is allocated once and then kept would otherwise be counted
    // in the first measured run alone.
    allocationsOf("1");  // caches warmed
    // Both runs load the same scene, so the difference leaves just the cost of frame 1.
    const uint64_t none = allocationsOf("0"), one = allocationsOf("1");
    // Frame 1 of bare objects costs next to nothing; a dump would cost several per object.
    EXPECT_LT(one - none, 400u) << "frame 1 allocated " << one - none;
}

TEST(Runner, HelpTypesAndOptionsTheWindowRefuses) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunArgs({"--help"}), 0);
    std::string help = testing::internal::GetCapturedStdout();
    EXPECT_NE(help.find("usage: platformer"), std::string::npos);
    EXPECT_NE(help.find("--headless --scene FILE"), std::string::npos);

    testing::internal::CaptureStdout();
    EXPECT_EQ(RunArgs({"--types"}), 0);
    std::string types = testing::internal::GetCapturedStdout();
    // A component with a record field (flattened), an enumeration and a reference.
    EXPECT_NE(types.find("## CharacterMotor\n"), std::string::npos);
    // The record's members are listed under the record's name and a dot, and not as a field of
    // their own.
    EXPECT_NE(types.find("| `Walk.Speed` | float |"), std::string::npos);
    EXPECT_NE(types.find("| `Direction` | CharacterDirection: Right, Left | `\"Right\"` |"), std::string::npos);
    EXPECT_NE(types.find("| `fieldOfView` | float | `60"), std::string::npos);
    EXPECT_EQ(types.find("## Transform\n"), std::string::npos);  // hidden: written as position/rotation/scale

    // Without --headless these would be ignored by the window: refused before anything opens.
    testing::internal::CaptureStderr();
    // The element type comes from the first entry, which spells it out; bare braces alone would
    // give the loop no type to deduce.
    for (std::vector<std::string> args : {std::vector<std::string>{"--dump", "d.json"}, {"--input", "s.json"},
                                          {"--trace", "t.jsonl"}, {"--watch", "hero"}, {"--summary"}}) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(RunArgs(args), 2);
    }
    // One capture spans all five runs, so this text holds each refusal; the first and the last are
    // looked up.
    std::string refused = testing::internal::GetCapturedStderr();
    EXPECT_NE(refused.find("platformer: --dump works only with --headless"), std::string::npos) << refused;
    EXPECT_NE(refused.find("--summary works only with --headless"), std::string::npos) << refused;
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunArgs({"--bogus"}), 2);
    std::string unknown = testing::internal::GetCapturedStderr();
    // An unknown option prints the usage after the error, and both go to standard error.
    EXPECT_NE(unknown.find("unknown option --bogus\nusage: platformer"), std::string::npos) << unknown;
}

namespace {
// Applies a JSON merge patch (RFC 7386) to `target`.
void ApplyPatch(json& target, const json& patch) {
    // Ends the recursion. A patch that is not an object, arrays included, replaces the target as a
    // whole, so a changed position arrives with all its numbers.
    if (!patch.is_object()) {
        target = patch;
        return;
    }
    // Also handles a key that is new to the target: operator[] below creates it as null, and it
    // becomes an object here before its members are added.
    if (!target.is_object()) target = json::object();
    // A null removes the member and other values are merged into it. Patching {"a": {"x": 1}} with
    // {"a": {"x": null, "y": 2}} gives {"a": {"y": 2}}.
    for (auto it = patch.begin(); it != patch.end(); ++it)
        if (it.value().is_null()) target.erase(it.key());
        else ApplyPatch(target[it.key()], it.value());
}

// Drops object members that are null, at each depth. In a merge patch null means removal, so a
// replayed state cannot hold such members while a dump may, and both sides must be stripped before
// they are compared. Nulls inside arrays stay, since removing them would shift the other elements:
// {"a": null, "b": [null]} becomes {"b": [null]}.
json WithoutNulls(const json& v) {
    if (v.is_object()) {
        json o = json::object();
        for (auto it = v.begin(); it != v.end(); ++it)
            if (!it.value().is_null()) o[it.key()] = WithoutNulls(it.value());
        return o;
    }
    if (v.is_array()) {
        json a = json::array();
        for (auto& e : v) a.push_back(WithoutNulls(e));
        return a;
    }
    return v;
}
}  // namespace

TEST(Runner, TraceWithoutWatchWritesOnlyChangesThatReplayToTheDump) {
    std::string scene = Write("changes.json", R"({ "objects": [
        { "id": "hero", "name": "Hero", "components": [ { "type": "Mover" } ] },
        { "id": "rock", "name": "Rock", "position": [3, 0, 0] },
        { "id": "dust", "name": "Dust", "components": [ { "type": "Mover" } ] } ] })");
    std::string script = Write("changes_script.json", R"({ "events": [
        { "at": 0, "call": { "object": "hero", "component": "Mover", "method": "Push", "args": [1, 1] }, "until": 9 },
        { "at": 0.5, "call": { "object": "dust", "component": "Mover", "method": "SetMode", "args": ["Run"] } } ] })");
    std::string trace = test::TempDir() + "/changes.jsonl", dump = test::TempDir() + "/changes_dump.json";
    // Trace and dump come from the same run, so the replayed trace can be compared with the dump
    // of its last frame.
    ASSERT_EQ(RunArgs({"--headless", "--scene", scene, "--input", script, "--seconds", "1", "--fps", "20", "--trace",
                       trace, "--dump", dump}), 0);
    std::ifstream in(trace);
    std::vector<json> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(json::parse(l));
    ASSERT_EQ(lines.size(), 20u);
    // The first line is whole; later ones carry only what moved: the hero's position and
    // counters, never the still rock, and the other mover's mode once, in frame 10.
    EXPECT_TRUE(lines[0]["objects"].contains("rock"));
    EXPECT_TRUE(lines[0]["objects"]["hero"].contains("name"));
    // Starts at 1 because the first line is the full state that the later ones build on.
    for (size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const json& objs = lines[i]["objects"];
        EXPECT_FALSE(objs.contains("rock"));
        // An ASSERT, because the lines below index a const value, where reading a missing key is
        // not allowed. The hero is there each time, as its push goes on until 9 s, past the end of
        // the run.
        ASSERT_TRUE(objs.contains("hero"));
        EXPECT_FALSE(objs["hero"].contains("name"));
        EXPECT_FALSE(objs["hero"]["components"]["Mover"].contains("speed"));
        EXPECT_TRUE(objs["hero"].contains("position"));
        // The dust object can be indexed in each line because its _frames counter changes every
        // frame. Index 9 is frame 10, where the call at 0.5 s * 20 sets the mode.
        EXPECT_EQ(objs["dust"].contains("components") && objs["dust"]["components"]["Mover"].contains("mode"), i == 9);
    }
    json state = json::object();
    // The lines must be applied in order, since each holds only what changed since the one before.
    for (auto& l : lines) ApplyPatch(state, l["objects"]);
    EXPECT_EQ(WithoutNulls(state), WithoutNulls(ReadJson(dump)["objects"]));
}

TEST(Runner, WatchFollowsIdsIntoTheSceneTheFirstOneLoads) {
    // The loading screen loads the game scene after about six seconds; its player is watched
    // from the start and appears once that scene runs.
    std::string trace = test::TempDir() + "/loading.jsonl";
    ASSERT_EQ(RunArgs({"--headless", "--scene", "scenes/loading.json", "--seconds", "8", "--watch", "player",
                       "--trace", trace}), 0);
    std::ifstream in(trace);
    std::vector<json> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(json::parse(l));
    ASSERT_EQ(lines.size(), 480u);
    // A watched id that is not in the current scene is written as null and does not end the run. 8
    // s at 60 fps give the 480 lines.
    EXPECT_TRUE(lines.front()["objects"]["player"].is_null());
    ASSERT_TRUE(lines.back()["objects"]["player"].is_object());
    EXPECT_TRUE(lines.back()["objects"]["player"]["components"].contains("CharacterMotor"));
    // An id in none of the scenes the run can reach is still refused before the run.
    EXPECT_EQ(RunArgs({"--headless", "--scene", "scenes/loading.json", "--watch", "playr"}), 2);
}

TEST(Runner, RunLengthsBeyondAFrameCountAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // empty: accepted
    };
    // The limit is on frames, not seconds: 1000 s at 100000 fps is exactly 100000000 and passes,
    // while 30000 s at that rate is 3000000000, more than an int holds. This pair is given in both
    // orders, because the check needs the final rate even when --fps comes after --seconds.
    const Case cases[] = {
        {{"--seconds", "1e300"}, "--seconds at 60 fps is more than 100000000 frames"},
        {{"--seconds", "30000", "--fps", "100000"}, "--seconds at 100000 fps is more than"},
        {{"--fps", "100000", "--seconds", "30000"}, "--seconds at 100000 fps is more than"},
        {{"--at", "1e300"}, "--at at 60 fps is more than"},
        {{"--seconds", "-1"}, "--seconds needs a number"},
        {{"--seconds", "nan"}, "--seconds needs a number"},
        {{"--fps", "0"}, "--fps needs a positive count"},
        {{"--width", "100000000"}, "--width needs pixels (1 to 16384)"},
        {{"--height", "0"}, "--height needs pixels"},
        {{"--seconds", "1000", "--fps", "100000"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // ParseOptions takes its arguments as main does, with the program name first. It has to be
        // inserted before the pointers are gathered, since inserting later would leave them
        // dangling.
        args.insert(args.begin(), "platformer");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        platformer::Options o;
        const std::string err = platformer::ParseOptions(static_cast<int>(argv.size()), argv.data(), o);
        // Searching backwards from position 0 can match only at the start, so the message has to
        // begin with the expected text.
        if (*c.error) EXPECT_EQ(err.rfind(c.error, 0), 0u) << args[1] << ": " << err;
        else EXPECT_EQ(err, "") << args[1];
    }
    // The whole app must turn such a parse error into exit code 2.
    EXPECT_EQ(RunArgs({"--headless", "--scene", "scenes/demo.json", "--seconds", "1e300"}), 2);
}

TEST(Runner, ScriptedCallsFollowTheirObjectIntoAReloadedScene) {
    // The path where Write puts the file in the next statement; the script needs it too, as the
    // scene to load again.
    const std::string scene = test::TempDir() + "/reloaded.json";
    Write("reloaded.json", R"({ "objects": [
        { "id": "hero", "name": "Hero", "components": [ { "type": "Mover" } ] } ] })");
    Write("heroless.json", R"({ "objects": [ { "id": "other", "name": "Other" } ] })");
    // Frame 1 asks for the reload (done at its end); frames 3..7 push the hero of the new scene.
    auto tape = [&](const std::string& next) {
        return Write("reload_tape.json", R"({ "events": [
            { "at": 0, "call": { "object": "hero", "component": "Mover", "method": "Load", "args": [")" + next + R"("] } },
            { "at": 0.1, "until": 0.35, "call": { "object": "hero", "component": "Mover", "method": "Push", "args": [1, 1] } } ] })");
    };
    const std::string dump = test::TempDir() + "/reloaded_dump.json";
    ASSERT_EQ(RunArgs({"--headless", "--scene", scene, "--input", tape(scene), "--frames", "10", "--fps", "20",
                       "--strict", "--dump", dump}), 0);
    // Five pushes of 1 at the default speed of 1 reach the new hero, which starts at zero. Calls
    // still tied to the old object would leave it there.
    EXPECT_NEAR(ReadJson(dump)["objects"]["hero"]["position"][0].get<float>(), 5.0f, 1e-4);

    // Without the object in the new scene the calls are an error, not dropped in silence.
    test::ExpectLogError missing("'hero' has no Mover (no object with that id) in the scene now");
    EXPECT_EQ(RunArgs({"--headless", "--scene", scene, "--input", tape(test::TempDir() + "/heroless.json"),
                       "--frames", "10", "--fps", "20", "--strict"}), 1);
    // Several pushes are due, but --strict ends the run at the first error, so it is logged once.
    EXPECT_EQ(missing.count(), 1);
}
