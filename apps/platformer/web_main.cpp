// The game's web page: the same scenes as the desktop program, opened on the loading screen,
// with the assets from the page's bundle and the preferences in the browser's storage.
// With ?replay=RUN the page plays a recorded run back instead (see ReplayInPage).
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "apps/platformer/build_list.h"
#include "apps/platformer/input_script.h"
#include "apps/platformer/replay.h"
#include "engine/assets/assets.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/render_device.h"
#include "engine/platform/application.h"
#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"
#include "engine/web/browser.h"
#include "src/game/runs.h"

namespace {

using namespace engine;
using json = nlohmann::json;

// A replay in the page: what it plays and what it found, read by platformer_replay_report.
struct PageReplay {
    platformer::ReplayPlan plan;
    platformer::ScriptedInputDriver driver;
    platformer::InputScript script;
    int frame = 0;
    bool done = false;
    std::string error;
    platformer::ReplayReport report;
    std::string json;  // the last report handed out
};
PageReplay* g_replay = nullptr;

void ShowOnPage(const std::string& text) {
    EM_ASM({ if (typeof platformerMessage === 'function') platformerMessage(UTF8ToString($0)); }, text.c_str());
}

// The run the page's shell fetched for ?replay=RUN, or nothing.
bool ReplayAsked() {
    return EM_ASM_INT({ return new URLSearchParams(location.search).has('replay') ? 1 : 0; }) != 0;
}

std::optional<std::string> FetchedRun() {
    char* text = reinterpret_cast<char*>(EM_ASM_INT({
        const t = window.platformerReplayRun;
        return typeof t === 'string' ? stringToNewUTF8(t) : 0;
    }));
    if (!text) return std::nullopt;
    std::string out(text);
    std::free(text);
    return out;
}

int FailReplay(PageReplay& r, const std::string& error) {
    r.error = error;
    r.done = true;
    Log::Error("platformer: ", error);
    ShowOnPage("The run cannot be replayed: " + error);
    return 1;
}

// ?replay=RUN: the run starts again from what it started from (its scene, screen, platform and
// preferences, in a data folder of its own: the page's stored preferences and runs are neither
// read nor written) and plays its tape on its own clock; at the end the page says what it
// reached and whether that is what was recorded, as the desktop's --replay RUN --headless does.
int ReplayInPage() {
    auto* r = new PageReplay;  // lives as long as the page
    g_replay = r;
    const std::optional<std::string> text = FetchedRun();
    if (!text) {
        char* why = reinterpret_cast<char*>(EM_ASM_INT({
            return stringToNewUTF8(String(window.platformerReplayError || 'the run was not fetched'));
        }));
        const std::string reason = why ? why : "the run was not fetched";
        std::free(why);
        return FailReplay(*r, reason);
    }
    if (std::string err = platformer::ReadRun(*text, "run", r->plan); !err.empty()) return FailReplay(*r, err);
    std::string where;
    if (!Assets::ResolveConfined(r->plan.scene, "", {}, where)) return FailReplay(*r, "run: scene: " + where);
    const std::filesystem::path data = "/replay-data";
    std::filesystem::create_directories(data);
    Prefs::SetWriteMirror(nullptr);
    if (std::string err = platformer::UseRunPrefs(r->plan, data); !err.empty()) return FailReplay(*r, err);
    Application::SetMobilePlatform(r->plan.touch);
    Screen::SetSize(r->plan.width, r->plan.height);
    Time::Reset();
    Input::Reset();
    auto scene = std::make_unique<Scene>();
    SceneLoader::InstallAsLoader(*scene);
    LoadResult loaded = SceneLoader::LoadScene(*scene, r->plan.scene);
    if (!loaded) return FailReplay(*r, loaded.error);
    if (std::string err = r->script.Load(r->plan.tape, "run: tape", *scene, r->driver, 60); !err.empty())
        return FailReplay(*r, err);
    if (std::string err = platformer::CheckReplayLength(r->plan, r->script, "run"); !err.empty()) return FailReplay(*r, err);
    auto& module = scene->GetModule<platformer::ScriptModule>();
    module.script = &r->script;
    Scene* played = scene.get();
    Runs::BeginReplay();
    BrowserOptions options;
    options.replayFrames = r->plan.frames;
    options.replayInput = [r, &module](int frame) {
        r->frame = frame;
        module.frame = frame;
        platformer::SizeScreen(r->script, frame, r->plan.width, r->plan.height);
        r->script.ApplyInput(frame, r->driver);
    };
    options.replayStep = [r](int frame) { return r->script.StepOf(frame); };
    options.replayEnd = [r, played] {
        Runs::Finish(*played);
        r->report = platformer::ReportOf(r->plan, Runs::result());
        r->done = true;
        std::printf("%s\n%s\n", r->report.summary.c_str(), r->report.verdict.c_str());
        ShowOnPage(r->report.summary + " " + r->report.verdict);
    };
    if (!Browser::Run(std::move(scene), options)) return FailReplay(*r, "no WebGL 2");
    return 0;
}

}  // namespace

int main() {
    Browser::Prepare("/assets", "/data");
    SetGlApi(GlApi::ES);
    SceneManager::SetBuildList(platformer::kBuildList);
    if (ReplayAsked()) return ReplayInPage();
    Time::Reset();
    Input::Reset();
    auto scene = std::make_unique<Scene>();
    SceneLoader::InstallAsLoader(*scene);
    const std::string first = platformer::DefaultScene();
    // Every play is recorded like the desktop's: the run starts from this scene, screen and
    // the preferences restored from the browser's storage.
    const nlohmann::json start = Runs::StartOf(first, Screen::width(), Screen::height(), Application::isMobilePlatform());
    LoadResult r = SceneLoader::LoadScene(*scene, first);
    if (!r) {
        Log::Error("platformer: ", r.error);
        return 1;
    }
    Runs::SetStore(Paths::DataDir());
    // Stored runs outlive the page as the preferences do: in the browser's storage, put back by
    // Prepare, so the best runs are raced as ghosts after a reload.
    Runs::SetStoreMirror([](const std::string& relative, const std::string* content) {
        Browser::StoreDataFile(relative, content);
    });
    BrowserOptions options;
    options.recorder = &Runs::recorder();
    if (!Browser::Run(std::move(scene), options)) return 1;
    // Run has sized the canvas (the first frame comes after main returns): the run starts on
    // the screen the player sees.
    auto begin = start;
    begin["width"] = Screen::width();
    begin["height"] = Screen::height();
    Runs::Begin(begin, 0);
    return 0;
}

// A replay's state for the page and its tests, as a JSON object: whether the page replays,
// whether it is done, the frame reached of how many, and at the end the desktop's two lines
// (summary, verdict) and whether the run reproduces; or the error that stopped it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* platformer_replay_report() {
    PageReplay* r = g_replay;
    if (!r) return "{\"replaying\":false}";
    json j = {{"replaying", true}, {"done", r->done}, {"frame", r->frame}, {"frames", r->plan.frames}};
    if (!r->error.empty()) j["error"] = r->error;
    if (r->done && r->error.empty()) {
        j["summary"] = r->report.summary;
        j["verdict"] = r->report.verdict;
        j["reproduces"] = r->report.reproduces;
    }
    r->json = j.dump();
    return r->json.c_str();
}
