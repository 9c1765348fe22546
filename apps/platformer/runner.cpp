#include "apps/platformer/runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <functional>
#include <map>
#include <set>

#include "apps/platformer/build_list.h"
#include "apps/platformer/component_reference.h"
#include "apps/platformer/input_script.h"
#include "apps/platformer/replay.h"
#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/job_pool.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/serialize.h"
#include "engine/input/scripted_input.h"
#include "engine/input/tape_recorder.h"
#include "engine/platform/application.h"
#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"
#include "engine/render/screenshot.h"
#include "engine/render/window.h"
#include "src/game/runs.h"
#include "src/editor/editor.h"
#include "src/scripting/scene_check.h"

namespace platformer {

using json = nlohmann::json;
using namespace engine;

namespace {

void IncludeInBuildList(const std::string& scene) {
    std::vector<std::string> list = SceneManager::buildList();
    if (std::find(list.begin(), list.end(), scene) != list.end()) return;
    list.push_back(scene);
    SceneManager::SetBuildList(std::move(list));
}

// Empty parts are dropped: "a,,b," gives a and b, and an empty string gives nothing.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    // The <= admits start == s.size(), reached after a trailing separator. substr is valid there
    // and gives an empty part, and the failed find ends the loop.
    while (start <= s.size()) {
        size_t p = s.find(sep, start);
        std::string part = s.substr(start, p == std::string::npos ? std::string::npos : p - start);
        if (!part.empty()) out.push_back(part);
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

// The longest run, in frames, and the widest or tallest screen, in pixels.
constexpr double kMaxFrames = 100000000;
constexpr int kMaxPixels = 16384;

bool ParseInt(const std::string& s, int& out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < 0 || v > static_cast<long>(kMaxFrames)) return false;
    out = static_cast<int>(v);
    return true;
}

bool ParseDouble(const std::string& s, double& out) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod accepts "inf" and "nan" and turns 1e999 into infinity; isfinite refuses all three.
    if (s.empty() || *end || !std::isfinite(v) || v < 0) return false;
    out = v;
    return true;
}

json Vec(const Vector3& v) {
    // JSON has no NaN or infinity, so such an axis becomes null and the others keep their values:
    // (1, NaN, 2) gives [1, null, 2].
    auto n = [](float f) { return std::isfinite(f) ? json(f) : json(nullptr); };
    return json::array({n(v.x), n(v.y), n(v.z)});
}

json DumpObject(GameObject& g) {
    json o;
    o["name"] = g.name();
    o["active"] = g.activeSelf();
    o["activeInHierarchy"] = g.activeInHierarchy();
    o["layer"] = g.layer();
    o["position"] = Vec(g.transform().position());
    o["rotation"] = Vec(g.transform().eulerAngles());
    o["scale"] = Vec(g.transform().lossyScale());
    json comps = json::object();
    std::map<std::string, int> seen;
    for (auto& c : g.components()) {
        const TypeInfo* t = c->type();
        if (!t || t->hidden) continue;
        // JSON keys must be unique, so repeated types are numbered: the first Foo is "Foo", the
        // second "Foo#1", the third "Foo#2". Hidden types are skipped above and do not count.
        int n = seen[t->name]++;
        std::string key = n ? t->name + "#" + std::to_string(n) : t->name;
        comps[key] = WriteFields(*t, c.get());
    }
    o["components"] = comps;
    return o;
}

// The last state written of each object of a trace without --watch. Each line after the
// first holds, per object, only what changed since the line before, as a JSON merge patch
// (RFC 7386: changed keys only, nested objects likewise, a null for what is gone; an object
// destroyed is a null). A level of mostly still scenery would otherwise repeat itself every
// frame. Applying the lines in order to an empty state gives each frame's whole state.
using LastWritten = std::map<std::string, json>;

// The merge patch that turns `from` into `to`; an empty object when they are equal.
json MergePatch(const json& from, const json& to) {
    if (!from.is_object() || !to.is_object()) return to;
    json patch = json::object();
    for (auto it = to.begin(); it != to.end(); ++it) {
        auto old = from.find(it.key());
        if (old == from.end()) patch[it.key()] = it.value();
        else if (*old != it.value()) {
            json inner = MergePatch(*old, it.value());
            // A null inside a patch means "removed": a value that became null is written whole.
            patch[it.key()] = inner.is_null() ? json(nullptr) : std::move(inner);
        }
    }
    for (auto it = from.begin(); it != from.end(); ++it)
        if (!to.contains(it.key())) patch[it.key()] = nullptr;
    return patch;
}

json DumpFrame(Scene& scene, int frame, int fps, const std::vector<std::string>& watch,
               LastWritten* changedOnly = nullptr) {
    json d;
    d["frame"] = frame;
    d["time"] = static_cast<double>(frame) / fps;
    d["gameTime"] = Time::timeAsDouble();
    json objs = json::object();
    if (!watch.empty()) {
        for (auto& id : watch)
            if (GameObject* g = scene.FindById(id)) objs[id] = DumpObject(*g);
            else objs[id] = nullptr;  // destroyed during the run, or in a scene not loaded yet
    } else if (changedOnly) {
        std::set<std::string> seen;
        scene.ForEachObject([&](GameObject& g) {
            const std::string& id = g.sceneId();
            if (id.empty() || !seen.insert(id).second) return;
            json o = DumpObject(g);
            auto it = changedOnly->find(id);
            if (it == changedOnly->end()) {
                objs[id] = o;
                changedOnly->emplace(id, std::move(o));
            } else if (it->second != o) {
                objs[id] = MergePatch(it->second, o);
                it->second = std::move(o);
            }
        });
        for (auto it = changedOnly->begin(); it != changedOnly->end();)
            if (!seen.count(it->first)) {
                objs[it->first] = nullptr;
                it = changedOnly->erase(it);
            } else ++it;
    } else {
        scene.ForEachObject([&](GameObject& g) {
            if (!g.sceneId().empty()) objs[g.sceneId()] = DumpObject(g);
        });
    }
    d["objects"] = objs;
    return d;
}

// Adds the ids a scene file gives its objects, with the inner ids of its prefab instances
// ("u/inner"), without building anything. Prefab paths resolve as the loader resolves them
// (confined to the assets and data folders); what cannot be read adds nothing.
void CollectFileIds(const std::string& resolvedFile, const std::string& prefix, std::set<std::string>& ids,
                    int depth = 0) {
    if (depth > SceneLoader::kMaxDepth) return;
    auto text = Assets::ReadText(resolvedFile);
    if (!text) return;
    json file = json::parse(*text, nullptr, false);
    if (file.is_discarded() || !file.is_object()) return;
    std::function<void(const json&, const std::string&)> walk = [&](const json& o, const std::string& pre) {
        if (!o.is_object()) return;
        std::string id = o.contains("id") && o["id"].is_string() ? o["id"].get<std::string>() : std::string();
        if (!id.empty()) ids.insert(pre + id);
        if (o.contains("prefab") && o["prefab"].is_string()) {
            std::string err;
            if (auto prefab = Assets::ResolveConfined(o["prefab"].get<std::string>(), resolvedFile, {}, err))
                CollectFileIds(*prefab, id.empty() ? pre : pre + id + "/", ids, depth + 1);
        }
        if (o.contains("children") && o["children"].is_array())
            for (const json& c : o["children"]) walk(c, pre);
    };
    if (file.contains("objects") && file["objects"].is_array())
        for (const json& o : file["objects"]) walk(o, prefix);
    else walk(file, prefix);  // a prefab file: one object
}

}  // namespace

const char* Usage() {
    return "usage: platformer [--scene FILE] [--width W] [--height H] [--touch] [--gles] [--frames N | --seconds S]\n"
           "                  [--screenshot FILE [--at SECONDS]] [--data-dir DIR] [--assets DIR]\n"
           "                  [--antialias auto|msaa|edge|none] [--workers N]\n"
           "       platformer --headless --scene FILE [--input SCRIPT] [--frames N | --seconds S] [--fps 60]\n"
           "                  [--watch id,...] [--dump FILE] [--trace FILE] [--strict] [--summary]\n"
           "                  [--width 1280] [--height 720] [--touch] [--gles] [--data-dir DIR] [--assets DIR]\n"
           "                  [--screenshot FILE [--at SECONDS]] [--antialias auto|msaa|edge|none] [--record RUN]\n"
           "       platformer --replay RUN [--headless]  play a recorded run back; headless, report its\n"
           "                  checkpoints, times and deaths (0 it reproduces, 1 it does not, 2 unreadable)\n"
           "       platformer --edit [--scene FILE]  edit the level in the window (F3: play, F3 again: edit)\n"
           "       platformer --check SCENE  report level-script problems (0 clean, 1 found, 2 no load)\n"
           "       platformer --types     every component type with its fields, types and defaults\n"
           "       platformer --help\n"
           "Without --headless the game opens a window (keyboard, mouse; --touch for the on-screen\n"
           "controls); without a display it runs headless for a few seconds and writes a screenshot.\n"
           "--antialias: multisampling, the edge filter, or none; auto (the default) filters on a\n"
           "software renderer and multisamples on a graphics processor.\n"
           "--workers: threads that evaluate animators beside the main one (default PLATFORMER_WORKERS,\n"
           "else 0); the game plays the same with any count.\n"
           "Exit codes: 0 success, 1 an error was logged under --strict, 2 a bad option, load or script.\n";
}

std::string ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") o.headless = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--types") o.types = true;
        else if (a == "--strict") o.strict = true;
        else if (a == "--touch") o.touch = true;
        else if (a == "--gles") o.gles = true;
        else if (a == "--summary") o.summary = true;
        else if (a == "--edit") o.edit = true;
        else if (a == "--scene") { if (!value(o.scene)) return "--scene needs a file"; }
        else if (a == "--check") { if (!value(o.check)) return "--check needs a scene file"; }
        else if (a == "--input") { if (!value(o.input)) return "--input needs a file"; }
        else if (a == "--record") { if (!value(o.record)) return "--record needs a file"; }
        else if (a == "--replay") { if (!value(o.replay)) return "--replay needs a run file"; }
        else if (a == "--dump") { if (!value(o.dump)) return "--dump needs a file"; }
        else if (a == "--trace") { if (!value(o.trace)) return "--trace needs a file"; }
        else if (a == "--data-dir") { if (!value(o.dataDir)) return "--data-dir needs a folder"; }
        else if (a == "--assets") { if (!value(o.assets)) return "--assets needs a folder"; }
        else if (a == "--screenshot") { if (!value(o.screenshot)) return "--screenshot needs a file"; }
        else if (a == "--antialias") {
            if (!value(v)) return "--antialias needs auto, msaa, edge or none";
            if (v == "auto") o.antialias = engine::AntialiasMode::Auto;
            else if (v == "msaa") o.antialias = engine::AntialiasMode::Multisample;
            else if (v == "edge") o.antialias = engine::AntialiasMode::EdgeFilter;
            else if (v == "none") o.antialias = engine::AntialiasMode::None;
            else return "--antialias needs auto, msaa, edge or none, not '" + v + "'";
        }
        else if (a == "--frames") { if (!value(v) || !ParseInt(v, o.frames)) return "--frames needs a count"; }
        else if (a == "--seconds") { if (!value(v) || !ParseDouble(v, o.seconds)) return "--seconds needs a number"; }
        else if (a == "--at") { if (!value(v) || !ParseDouble(v, o.screenshotAt)) return "--at needs seconds"; }
        else if (a == "--workers") {
            if (!value(v) || !ParseInt(v, o.workers) || o.workers < 0 || o.workers > engine::JobPool::kMaxWorkers)
                return "--workers needs a count from 0 to " + std::to_string(engine::JobPool::kMaxWorkers);
        }
        else if (a == "--fps") { if (!value(v) || !ParseInt(v, o.fps) || o.fps < 1) return "--fps needs a positive count"; }
        else if (a == "--width") { if (!value(v) || !ParseInt(v, o.width) || o.width < 1 || o.width > kMaxPixels) return "--width needs pixels (1 to 16384)"; }
        else if (a == "--height") { if (!value(v) || !ParseInt(v, o.height) || o.height < 1 || o.height > kMaxPixels) return "--height needs pixels (1 to 16384)"; }
        else if (a == "--watch") {
            if (!value(v)) return "--watch needs ids";
            o.watch = Split(v, ',');
        } else return "unknown option " + a;
    }
    if (o.frames >= 0 && o.seconds >= 0) return "give --frames or --seconds, not both";
    // Seconds become frames at --fps: the product must stay a frame count (--frames' limit).
    auto frameCount = [&](const char* option, double seconds) -> std::string {
        if (seconds < 0 || seconds * o.fps <= kMaxFrames) return {};
        return std::string(option) + " at " + std::to_string(o.fps) + " fps is more than " +
               std::to_string(static_cast<long>(kMaxFrames)) + " frames";
    };
    if (std::string e = frameCount("--seconds", o.seconds); !e.empty()) return e;
    if (std::string e = frameCount("--at", o.screenshotAt); !e.empty()) return e;
    return {};
}

namespace {
// Returns the exit code, so that callers can print and leave in one statement.
int Fail(const std::string& msg) {
    std::fprintf(stderr, "platformer: %s\n", msg.c_str());
    return 2;
}

// What a run starts from, kept with its tape.
json RunStart(const Options& o) { return Runs::StartOf(o.scene, o.width, o.height, o.touch); }

// Prints what the replayed run reached; 0 when it reproduces the recorded results, 1 when not.
int ReportReplay(const ReplayPlan& plan) {
    const ReplayReport report = ReportOf(plan, Runs::result());
    std::printf("%s\n%s\n", report.summary.c_str(), report.verdict.c_str());
    return report.reproduces ? 0 : 1;
}

int RunHeadless(const Options& o, const ReplayPlan* replay = nullptr) {
    if (o.scene.empty()) return Fail("--headless needs --scene FILE");
    Screen::SetSize(o.width, o.height);
    Time::Reset();
    Input::Reset();
    Application::SetMobilePlatform(o.touch);
    const json start = replay ? json() : RunStart(o);
    Scene scene;
    SceneLoader::InstallAsLoader(scene);
    LoadResult r = SceneLoader::LoadScene(scene, o.scene);
    if (!r) return Fail(r.error);

    ScriptedInputDriver driver;
    InputDriver* input = &driver;
    InputScript script;
    if (replay) {
        std::string err = script.Load(replay->tape, o.replay + ": tape", scene, *input, o.fps);
        if (!err.empty()) return Fail(err);
        if (std::string e = CheckReplayLength(*replay, script, o.replay); !e.empty()) return Fail(e);
    } else if (!o.input.empty()) {
        auto resolved = Assets::Resolve(o.input);
        auto text = resolved ? Assets::ReadText(*resolved) : std::nullopt;
        if (!text) return Fail(o.input + ": cannot read the input script");
        std::string err = script.Load(*text, o.input, scene, *input, o.fps);
        if (!err.empty()) return Fail(err);
    }
    // An id may belong to a scene the first one loads (the game behind the loading screen):
    // the trace follows whichever scene is running.
    std::set<std::string> laterIds;
    for (auto& id : o.watch) {
        if (scene.FindById(id)) continue;
        if (laterIds.empty())
            for (const std::string& file : kBuildList)
                if (auto resolved = Assets::Resolve(file)) CollectFileIds(*resolved, "", laterIds);
        if (!laterIds.count(id))
            return Fail("--watch: no object with id '" + id + "' in " + o.scene + " or the scenes it can load");
    }

    std::ofstream traceOut;
    LastWritten lastWritten;
    if (!o.trace.empty()) {
        traceOut.open(o.trace);
        if (!traceOut) return Fail(o.trace + ": cannot write the trace file");
    }
    int frames = o.frames >= 0 ? o.frames : o.seconds >= 0 ? static_cast<int>(std::lround(o.seconds * o.fps)) : 60;
    if (replay) frames = replay->frames;
    int shotFrame = -1;
    if (!o.screenshot.empty())
        shotFrame = o.screenshotAt >= 0 ? std::max(1, static_cast<int>(std::lround(o.screenshotAt * o.fps))) : frames;

    auto& module = scene.GetModule<ScriptModule>();
    module.script = &script;
    int frame = 0;
    scene.SetFrameHooks({[&] {
                             SizeScreen(script, frame, o.width, o.height);
                             script.ApplyInput(frame, *input);
                         },
                         nullptr});
    int errorsBefore = Log::Count(LogLevel::Error), warningsBefore = Log::Count(LogLevel::Warning);
    double dt = 1.0 / o.fps;
    // Every run is recorded (a tape with its own steps is recorded with them); a replay only
    // collects what happens.
    if (replay) {
        Runs::BeginReplay();
    } else {
        Runs::Begin(start, script.steppedFrames() > 0 ? 0 : script.fps() > 0 ? script.fps() : o.fps);
        Runs::SetStore(Paths::DataDir());
        Runs::recorder().SetExtraEvents(script.callEventsText());
    }
    TapeRecorder& recorder = Runs::recorder();
    // A run that ends early (a failed screenshot, --strict) still ends its recording.
    struct EndRun {
        Scene& scene;
        ~EndRun() {
            if (Runs::active()) Runs::Finish(scene);
        }
    } endRun{scene};
    bool shotTaken = false;
    // An empty string, or why the screenshot could not be written.
    auto takeShot = [&]() -> std::string {
        shotTaken = true;
        std::string err;
        // The headless run draws only its screenshot; that drawing is the one the summary shows.
        const auto started = std::chrono::steady_clock::now();
        const bool ok = SaveSceneScreenshot(scene, o.screenshot, o.width, o.height, err);
        scene.timings().draw.Add(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        return ok ? std::string() : err;
    };
    // With --edit the level is shown in the editor, paused.
    std::unique_ptr<editor::Editor> levelEditor;
    if (o.edit) {
        levelEditor = std::make_unique<editor::Editor>(scene);
        levelEditor->Start(o.scene, true);
    }
    for (frame = 1; frame <= frames; ++frame) {
        module.frame = frame;
        if (levelEditor && !levelEditor->BetweenFrames(frame * dt)) scene.StepPaused(dt);
        else scene.Step(recorder.Step(script.hasClock() ? script.StepOf(frame) : dt));
        if (traceOut.is_open()) traceOut << DumpFrame(scene, frame, o.fps, o.watch, &lastWritten).dump() << "\n";
        if (frame == shotFrame)
            if (std::string err = takeShot(); !err.empty()) return Fail("--screenshot: " + err);
        if (Application::quitRequested()) {
            frames = frame;
            break;
        }
        if (o.strict && Log::Count(LogLevel::Error) > errorsBefore) {
            std::fprintf(stderr, "platformer: an error was logged in frame %d (--strict)\n", frame);
            return 1;
        }
    }
    Runs::Finish(scene);
    if (!o.record.empty()) {
        std::string error;
        if (!WriteFileAtomically(o.record, Runs::RunText(), error)) return Fail(o.record + ": cannot write the run (" + error + ")");
    }
    // A shot asked for beyond the run's end (or a run ended early by Quit) is taken now.
    if (!o.screenshot.empty() && !shotTaken)
        if (std::string err = takeShot(); !err.empty()) return Fail("--screenshot: " + err);
    if (!o.dump.empty()) {
        std::ofstream out(o.dump);
        if (!out) return Fail(o.dump + ": cannot write the dump file");
        out << DumpFrame(scene, frames, o.fps, o.watch).dump(2) << "\n";
    }
    if (o.summary) {
        int objects = 0, active = 0;
        scene.ForEachObject([&](GameObject& g) {
            objects++;
            active += g.activeInHierarchy();
        });
        char times[192];
        std::printf("Ran %s headless for %d frames (%.2f s at %d fps): %d objects, %d active at the end, "
                    "%d errors and %d warnings logged.%s%s\nReal time (last %zu frames): %s.\n",
                    o.scene.c_str(), frames, frames / static_cast<double>(o.fps), o.fps, objects, active,
                    Log::Count(LogLevel::Error) - errorsBefore, Log::Count(LogLevel::Warning) - warningsBefore,
                    o.screenshot.empty() ? "" : " Screenshot: ", o.screenshot.c_str(), scene.timings().step.count(),
                    FormatFrameTimes(scene.timings(), times, sizeof times));
    }
    if (replay) return ReportReplay(*replay);
    return 0;
}
}  // namespace

namespace {
// A private, fresh data folder for a replay, removed when the replay ends.
struct PrivateDataDir {
    std::filesystem::path path;
    PrivateDataDir() {
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "platformer-replay-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~PrivateDataDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

bool HasDisplay() {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // No display server to show a window on (SDL would fall back to drivers that show nothing).
    return env("DISPLAY") || env("WAYLAND_DISPLAY") || env("SDL_VIDEODRIVER");
}

// A replay in the window: the tape's input and time steps instead of the devices and the clock.
int RunWindowedReplay(const Options& o, const ReplayPlan& plan) {
    Screen::SetSize(o.width, o.height);
    Time::Reset();
    Input::Reset();
    Application::SetMobilePlatform(o.touch);
    Scene scene;
    SceneLoader::InstallAsLoader(scene);
    LoadResult r = SceneLoader::LoadScene(scene, o.scene);
    if (!r) return Fail(r.error);
    ScriptedInputDriver driver;
    InputScript script;
    if (std::string err = script.Load(plan.tape, o.replay + ": tape", scene, driver, o.fps); !err.empty()) return Fail(err);
    auto& module = scene.GetModule<ScriptModule>();
    module.script = &script;
    Runs::BeginReplay();
    WindowOptions w;
    w.width = o.width;
    w.height = o.height;
    w.touch = o.touch;
    w.frames = plan.frames;
    w.replayInput = [&](int frame) {
        module.frame = frame;
        // The tape's screen, whatever size the window was given: the window follows it.
        SizeScreen(script, frame, o.width, o.height);
        script.ApplyInput(frame, driver);
    };
    w.replayStep = [&](int frame) { return script.StepOf(frame); };
    int rc = RunWindowed(scene, w);
    Runs::Finish(scene);
    if (rc == kWindowNoDisplay) return Fail("no window could be opened; use --headless");
    if (Runs::result().frames < plan.frames) {  // closed before the end: nothing to check
        std::printf("The replay was stopped at frame %d of %d.\n", Runs::result().frames, plan.frames);
        return 0;
    }
    return ReportReplay(plan);
}

// --replay RUN: the run starts again from what it started from (its scene, screen, platform
// and preferences, in a private data folder) and plays its tape; headless, it reports what it
// reached and whether that is what was recorded.
int RunReplay(Options o) {
    auto text = Assets::ReadText(o.replay);
    if (!text) return Fail(o.replay + ": cannot read the run");
    ReplayPlan plan;
    if (std::string err = ReadRun(*text, o.replay, plan); !err.empty()) return Fail(err);
    // The scene a run names is data from a file: it must lie in the assets folder, the data
    // folder or beside the run.
    std::string where;
    const std::string runFolder = std::filesystem::absolute(o.replay).parent_path().string();
    if (!Assets::ResolveConfined(plan.scene, "", {runFolder}, where))
        return Fail(o.replay + ": run: scene: " + where);
    o.scene = plan.scene;
    o.width = plan.width;
    o.height = plan.height;
    o.touch = plan.touch;
    PrivateDataDir data;
    if (data.path.empty()) return Fail("cannot make a private data folder for the replay");
    if (std::string err = UseRunPrefs(plan, data.path); !err.empty()) return Fail(err);
    int rc = o.headless || !HasDisplay() ? RunHeadless(o, &plan) : RunWindowedReplay(o, plan);
    Paths::SetDataDirOverride(o.dataDir);
    Prefs::Reload();
    return rc;
}

// --check: one line per finding on standard output; 0 clean, 1 findings, 2 no load.
int RunCheck(const std::string& path) {
    // The check plays nothing: no sound device is opened.
    Audio::Init(AudioBackendKind::Null);
    const SceneCheck check = CheckSceneFile(path);
    if (!check.loaded) return Fail(check.error);
    for (const std::string& line : check.findings) std::printf("%s\n", line.c_str());
    return check.exitCode();
}

// Without a display: a few seconds headless, a screenshot, and a short account of the run.
int RunHeadlessInstead(const Options& o) {
    // Works on a copy and fills in only what the command line left open; a given scene, length or
    // screenshot path is kept.
    Options h = o;
    h.headless = true;
    h.summary = true;
    if (h.scene.empty()) h.scene = DefaultScene();
    // Run has already refused any --fps other than 60 without --headless, so this makes 180
    // frames.
    if (h.frames < 0 && h.seconds < 0) h.seconds = 3;
    if (h.screenshot.empty()) h.screenshot = (Paths::DataDir() / "play.png").string();
    return RunHeadless(h);
}
}  // namespace

// Options of the headless runner that the window does not offer: it reads the keyboard and
// touch screen, and writes no state.
std::string WindowRefuses(const Options& o) {
    // Collects all the refused options, so that one message names them together; an empty result
    // means there are none.
    std::string given;
    auto add = [&](bool set, const char* name) {
        if (set) given += (given.empty() ? "" : ", ") + std::string(name);
    };
    add(!o.input.empty(), "--input");
    add(!o.dump.empty(), "--dump");
    add(!o.trace.empty(), "--trace");
    add(!o.watch.empty(), "--watch");
    add(o.summary, "--summary");
    add(o.strict, "--strict");
    // Compared by value, so an explicit --fps 60 is accepted.
    add(o.fps != 60, "--fps");
    if (given.empty()) return {};
    // A comma means more than one name: "--dump works", but "--dump, --trace work".
    return given + (given.find(',') == std::string::npos ? " works" : " work") +
           " only with --headless (the window plays from the keyboard and the touch screen)";
}

int Run(int argc, char** argv) {
    Options o;
    std::string err = ParseOptions(argc, argv, o);
    if (!err.empty()) {
        std::fprintf(stderr, "platformer: %s\n%s", err.c_str(), Usage());
        return 2;
    }
    if (o.help) {
        std::fputs(Usage(), stdout);
        return 0;
    }
    if (o.types) {
        WriteComponentReference(std::cout);
        return 0;
    }
    if (o.workers >= 0) engine::JobPool::Shared().SetWorkerCount(o.workers);
    SetGlApi(o.gles ? GlApi::ES : DefaultGlApi());
    SetAntialiasing(o.antialias);
    if (!o.dataDir.empty()) Paths::SetDataDirOverride(o.dataDir);
    if (!o.assets.empty()) Assets::SetRoot(o.assets);
    SceneManager::SetBuildList(kBuildList);
    if (!o.check.empty()) return RunCheck(o.check);
    if (!o.replay.empty()) {
        if (!o.input.empty() || !o.scene.empty() || !o.record.empty())
            return Fail("--replay plays the run's own scene and tape: give it without --input, --scene or --record");
        return RunReplay(o);
    }
    if (!o.headless)
        if (std::string refused = WindowRefuses(o); !refused.empty()) return Fail(refused);
    // The scene play starts from can be loaded again (a restart after a death reloads the
    // active scene by name), also when --scene names one outside the game's own list.
    IncludeInBuildList(o.scene.empty() ? DefaultScene() : o.scene);
    if (o.headless) {
        if (o.scene.empty()) o.scene = DefaultScene();
        return RunHeadless(o);
    }
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // No display server to show a window on (SDL would fall back to drivers that show nothing).
    bool display = env("DISPLAY") || env("WAYLAND_DISPLAY") || env("SDL_VIDEODRIVER");
    if (!display) {
        Log::Info("no display: running headless instead");
        return RunHeadlessInstead(o);
    }
    Screen::SetSize(o.width, o.height);
    Time::Reset();
    Application::SetMobilePlatform(o.touch);
    int rc;
    {
        if (o.scene.empty()) o.scene = DefaultScene();
        const json start = RunStart(o);
        Scene scene;
        SceneLoader::InstallAsLoader(scene);
        LoadResult r = SceneLoader::LoadScene(scene, o.scene);
        if (!r) return Fail(r.error);
        Runs::Begin(start, 0);
        Runs::SetStore(Paths::DataDir());
        // The editor is always at hand (F3), and the level reloads when its files change.
        editor::Editor levelEditor(scene);
        levelEditor.Start(o.scene, o.edit);
        WindowOptions w;
        w.beforeFrame = [&](double elapsed) { return levelEditor.BetweenFrames(elapsed); };
        w.titleText = [&] { return levelEditor.Title(); };
        w.width = o.width;
        w.height = o.height;
        w.touch = o.touch;
        w.screenshot = o.screenshot;
        w.screenshotAt = o.screenshotAt;
        if (o.seconds >= 0) w.seconds = o.seconds;
        if (o.frames >= 0) w.frames = o.frames;
        w.recorder = &Runs::recorder();
        rc = RunWindowed(scene, w);
        Runs::Finish(scene);
        if (!o.record.empty() && rc != kWindowNoDisplay) {
            std::string error;
            if (!WriteFileAtomically(o.record, Runs::RunText(), error))
                return Fail(o.record + ": cannot write the run (" + error + ")");
        }
    }
    if (rc == kWindowNoDisplay) {
        Log::Info("no display: running headless instead");
        return RunHeadlessInstead(o);
    }
    return rc;
}

}  // namespace platformer
