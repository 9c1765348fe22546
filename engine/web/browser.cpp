#include "engine/web/browser.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/assets/assets.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/browser_input.h"
#include "engine/input/input.h"
#include "engine/input/tape_recorder.h"
#include "engine/platform/analytics.h"
#include "engine/platform/application.h"
#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"
#include "engine/render/renderer.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

constexpr const char* kPrefsStorageKey = "platformer/prefs.json";
// Data files kept in the browser's storage are keyed by this prefix and their path in the data
// folder; those under runs/ are put back at start.
constexpr const char* kStoragePrefix = "platformer/";
constexpr const char* kRestoredFolder = "runs/";

// Everything the page's callbacks share; lives as long as the page.
struct Page {
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Renderer> renderer;
    BrowserOptions options;
    BrowserInput input;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    double lastTime = -1;   // the previous animation frame's time stamp (ms); -1: none yet
    long frames = 0;        // animation frames seen
    long stepped = 0;       // frames the scene was stepped in
    bool hidden = false;
    bool contextLost = false;
    bool manualClock = false;  // frames run only when the page asks (platformer_advance)
    bool draw = true;          // whether this frame's scene is drawn
    int replayed = 0;          // a replay's frames run so far
    bool replayDone = false;
    long pixelBudget = 0;
    float ratio = 1;
    double cssWidth = 0, cssHeight = 0;
    std::array<float, 60> recent{};  // the last frames' durations, for the slow-frame check
    size_t recentCount = 0;
    std::string status;
};

Page* g_page = nullptr;

// JavaScript helpers of the page (web/shell.html defines them); each call is guarded so that a
// page without them still runs.
void PageMessage(const char* text) {
    EM_ASM({ if (typeof platformerMessage === 'function') platformerMessage(UTF8ToString($0)); }, text);
}

// WebGL reports no renderer of its own ("WebKit WebGL"); the unmasked name, where the browser
// gives it, tells a software rasteriser, on which Auto anti-aliasing means the edge filter as on
// the desktop (multisampling costs more than the rest of the frame there).
void ChooseAntialiasing(const Page& p) {
    if (Antialiasing() != AntialiasMode::Auto) return;
    char name[256] = {};
    EM_ASM(
        {
            let n = "";
            try {
                const gl = document.querySelector(UTF8ToString($0)).getContext('webgl2');
                const info = gl && gl.getExtension('WEBGL_debug_renderer_info');
                n = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : "";
            } catch (e) {}
            stringToUTF8(n, $1, $2);
        },
        p.options.canvas, name, static_cast<int>(sizeof name));
    const std::string_view renderer(name);
    const bool software = IsSoftwareRenderer(renderer) || renderer.find("SwiftShader") != std::string_view::npos;
    Log::Info("browser: WebGL 2 on ", renderer.empty() ? std::string_view("an unnamed renderer") : renderer);
    if (software) SetAntialiasing(AntialiasMode::EdgeFilter);
}

bool MakeRenderer(Page& p) {
    std::string error;
    std::unique_ptr<RenderDevice> device = CreateGlRenderDevice(false, error, GlApi::ES);
    if (!device) {
        Log::Error("browser: ", error);
        return false;
    }
    p.renderer = std::make_unique<Renderer>(std::move(device));
    return true;
}

bool Replaying(const Page& p) { return p.options.replayFrames > 0; }

// A replay draws at the screen its run had: the canvas's buffer takes that size, and the page
// shows it whole, letterboxed.
void FitCanvasToScreen(Page& p) {
    int w = 0, h = 0;
    emscripten_get_canvas_element_size(p.options.canvas, &w, &h);
    if (w != Screen::width() || h != Screen::height())
        emscripten_set_canvas_element_size(p.options.canvas, Screen::width(), Screen::height());
}

// The canvas's drawing buffer follows its CSS size at the (capped) pixel ratio.
void SyncSize(Page& p) {
    if (Replaying(p)) return;
    double w = 0, h = 0;
    emscripten_get_element_css_size(p.options.canvas, &w, &h);
    const float dpr = static_cast<float>(emscripten_get_device_pixel_ratio());
    int pw = 0, ph = 0;
    const float ratio = CanvasPixelRatio(static_cast<float>(w), static_cast<float>(h), dpr, p.pixelBudget, pw, ph);
    if (pw == Screen::width() && ph == Screen::height() && w == p.cssWidth && h == p.cssHeight) return;
    p.cssWidth = w;
    p.cssHeight = h;
    p.ratio = ratio;
    emscripten_set_canvas_element_size(p.options.canvas, pw, ph);
    Screen::SetSize(pw, ph);
    p.input.SetScale(static_cast<float>(pw) / static_cast<float>(std::max(w, 1.0)));
}

// A median frame slower than the limit lowers the pixel budget (down to a ratio of 1).
void CheckFrameTime(Page& p, double dt) {
    p.recent[p.recentCount++ % p.recent.size()] = static_cast<float>(dt);
    if (p.recentCount % p.recent.size() != 0 || p.ratio <= 1.0f) return;
    std::array<float, 60> sorted = p.recent;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    if (sorted[sorted.size() / 2] <= p.options.slowFrameSeconds) return;
    const long floor = static_cast<long>(p.cssWidth * p.cssHeight);
    p.pixelBudget = std::max(floor, static_cast<long>(static_cast<double>(Screen::width()) * Screen::height() * 0.7));
    Log::Info("browser: frames are slow; drawing at fewer pixels (budget ", p.pixelBudget, ")");
}

void DownloadAnalytics() {
    std::ifstream in(Paths::DataFile(JsonLinesAnalyticsSink::kFileName), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EM_ASM(
        {
            const text = UTF8ToString($0);
            const url = URL.createObjectURL(new Blob([text], {type : 'application/x-ndjson'}));
            const a = document.createElement('a');
            a.href = url;
            a.download = 'analytics.jsonl';
            document.body.appendChild(a);
            a.click();
            a.remove();
            setTimeout(function() { URL.revokeObjectURL(url); }, 1000);
        },
        text.c_str());
}

bool Paused(const Page& p) {
    return p.hidden || p.contextLost || !p.renderer || Application::quitRequested() || p.replayDone;
}

// One frame of the game, as a desktop window runs it: input, the scene's step (fixed steps,
// frame steps, the 3D frame), then the interface.
void RunFrame(Page& p, double dt, bool draw) {
    if (Replaying(p)) dt = p.options.replayStep(p.replayed + 1);
    if (p.options.recorder) dt = p.options.recorder->Step(dt);
    SyncSize(p);
    p.draw = draw;
    p.scene->Step(dt);
    p.stepped++;
    if (draw) p.renderer->DrawOverlays(*p.scene, static_cast<float>(dt));
    if (Replaying(p) && ++p.replayed >= p.options.replayFrames) {
        p.replayDone = true;
        if (p.options.replayEnd) p.options.replayEnd();
        return;
    }
    if (Application::quitRequested()) PageMessage("The game has ended. Reload the page to play again.");
}

// A replay on the browser's clock: the run's frames as fast as the budget allows, the last drawn.
void RunReplayFrames(Page& p) {
    const double until = emscripten_get_now() + p.options.replayBudgetSeconds * 1000;
    do {
        const bool last = emscripten_get_now() >= until || p.replayed + 1 >= p.options.replayFrames;
        RunFrame(p, 0, last);
        if (last) break;
    } while (!Paused(p));
}

EM_BOOL OnFrame(double time, void* data) {
    Page& p = *static_cast<Page*>(data);
    p.frames++;
    if (Paused(p) || p.manualClock) {
        p.lastTime = -1;  // the next frame is a normal one, not the time spent away
        return EM_TRUE;
    }
    if (Replaying(p)) {
        RunReplayFrames(p);
        return EM_TRUE;
    }
    const double dt = p.lastTime < 0 ? 1.0 / 60 : std::max(0.0, (time - p.lastTime) / 1000.0);
    p.lastTime = time;
    RunFrame(p, dt, true);
    CheckFrameTime(p, dt);
    return EM_TRUE;
}

BrowserInput::Phase TouchPhase(int type) {
    switch (type) {
        case EMSCRIPTEN_EVENT_TOUCHSTART: return BrowserInput::Phase::Start;
        case EMSCRIPTEN_EVENT_TOUCHEND: return BrowserInput::Phase::End;
        case EMSCRIPTEN_EVENT_TOUCHCANCEL: return BrowserInput::Phase::Cancel;
        default: return BrowserInput::Phase::Move;
    }
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* data) {
    Page& p = *static_cast<Page*>(data);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (t.isChanged)
            p.input.Touch(TouchPhase(type), t.identifier, static_cast<float>(t.targetX), static_cast<float>(t.targetY));
    }
    return EM_TRUE;  // no scrolling, zooming or mouse events made up from the touch
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* data) {
    Page& p = *static_cast<Page*>(data);
    const float x = static_cast<float>(e->targetX), y = static_cast<float>(e->targetY);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) p.input.MouseMove(x, y);
    else p.input.MouseButton(e->button, type == EMSCRIPTEN_EVENT_MOUSEDOWN, x, y);
    return EM_TRUE;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void* data) {
    Page& p = *static_cast<Page*>(data);
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    // F9 downloads the analytics log (the desktop keeps it as a file in the data folder).
    if (down && !e->repeat && std::string_view(e->code) == "F9") {
        DownloadAnalytics();
        return EM_TRUE;
    }
    return p.input.Key(e->code, down, e->repeat) ? EM_TRUE : EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* data) {
    Page& p = *static_cast<Page*>(data);
    p.hidden = e->hidden;
    if (p.hidden) p.input.ReleaseAll();
    Application::NotifyPause(p.hidden);
    Log::Info(p.hidden ? "browser: page hidden, game paused" : "browser: page shown, game resumed");
    return EM_FALSE;
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void* data) {
    static_cast<Page*>(data)->input.ReleaseAll();  // no key stays stuck
    return EM_FALSE;
}

EM_BOOL OnContextLost(int, const void*, void* data) {
    Page& p = *static_cast<Page*>(data);
    p.contextLost = true;
    Log::Warning("browser: the WebGL context was lost; waiting for the browser to restore it");
    PageMessage("The graphics were interrupted. Waiting for the browser to restore them...");
    return EM_TRUE;  // asks the browser to restore it
}

EM_BOOL OnContextRestored(int, const void*, void* data) {
    Page& p = *static_cast<Page*>(data);
    emscripten_webgl_make_context_current(p.context);
    // Every GL object went with the old context: the renderer starts afresh.
    p.renderer.reset();
    if (!MakeRenderer(p)) {
        PageMessage("The graphics could not be restored. Reload the page to play again.");
        return EM_TRUE;
    }
    p.contextLost = false;
    p.lastTime = -1;
    Log::Info("browser: the WebGL context was restored");
    PageMessage("");
    return EM_TRUE;
}

}  // namespace

bool Browser::SafeDataPath(std::string_view relative) {
    if (relative.empty() || relative.size() > 200) return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        const std::string_view part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
        start = end + 1;
    }
    return true;
}

bool Browser::StoreDataFile(const std::string& relative, const std::string* content) {
    if (!SafeDataPath(relative)) return false;
    const std::string key = kStoragePrefix + relative;
    if (content && content->size() > kMaxStoredFileBytes) {
        Log::Warning("browser: ", relative, " (", content->size(), " bytes) is over the ", kMaxStoredFileBytes,
                     " bytes a file may take in the browser's storage; the stored copy is left as it was");
        return false;
    }
    const int ok = EM_ASM_INT(
        {
            try {
                if ($1) window.localStorage.setItem(UTF8ToString($0), UTF8ToString($1));
                else window.localStorage.removeItem(UTF8ToString($0));
                return 1;
            } catch (e) { return 0; }
        },
        key.c_str(), content ? content->c_str() : nullptr);
    if (!ok) Log::Error("browser: the browser's storage refused ", relative, " (full or disabled)");
    return ok != 0;
}

// The files under runs/ as the page last stored them, back into the data folder. A key that
// does not name a plain path under the folder is left alone.
static void RestoreDataFiles() {
    char* keys = reinterpret_cast<char*>(EM_ASM_INT(
        {
            let out = [];
            try {
                const prefix = UTF8ToString($0);
                for (let i = 0; i < window.localStorage.length; ++i) {
                    const k = window.localStorage.key(i);
                    if (k !== null && k.startsWith(prefix)) out.push(k.substring(UTF8ToString($1).length));
                }
            } catch (e) {}
            return stringToNewUTF8(out.join(String.fromCharCode(10)));
        },
        (std::string(kStoragePrefix) + kRestoredFolder).c_str(), kStoragePrefix));
    if (!keys) return;
    std::istringstream list(keys);
    std::free(keys);
    int restored = 0;
    for (std::string relative; std::getline(list, relative);) {
        if (relative.rfind(kRestoredFolder, 0) != 0 || !Browser::SafeDataPath(relative)) {
            Log::Warning("browser: the stored ", relative, " is not a data file's name; left alone");
            continue;
        }
        char* text = reinterpret_cast<char*>(EM_ASM_INT(
            {
                let v = null;
                try { v = window.localStorage.getItem(UTF8ToString($0)); } catch (e) {}
                return v === null ? 0 : stringToNewUTF8(v);
            },
            (kStoragePrefix + relative).c_str()));
        if (!text) continue;
        const std::filesystem::path file = Paths::DataFile(relative);
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        std::free(text);
        ++restored;
    }
    if (restored) Log::Info("browser: ", restored, " stored run file(s) put back into the data folder");
}

void Browser::Prepare(const char* assetRoot, const char* dataDir) {
    Assets::SetRoot(assetRoot);
    Paths::SetDataDirOverride(dataDir);
    Application::SetMobilePlatform(true);
    Input::SetTouchSupported(true);
    // The preferences as the page last wrote them, back into the data folder.
    char* stored = reinterpret_cast<char*>(EM_ASM_INT(
        {
            let v = null;
            try { v = window.localStorage.getItem(UTF8ToString($0)); } catch (e) {}
            return v === null ? 0 : stringToNewUTF8(v);
        },
        kPrefsStorageKey));
    if (stored) {
        std::ofstream(Paths::DataFile(Prefs::kFileName), std::ios::binary | std::ios::trunc) << stored;
        std::free(stored);
    }
    RestoreDataFiles();
    Prefs::SetWriteMirror([](const std::string& content) {
        const int ok = EM_ASM_INT(
            {
                try { window.localStorage.setItem(UTF8ToString($0), UTF8ToString($1)); return 1; }
                catch (e) { return 0; }
            },
            kPrefsStorageKey, content.c_str());
        if (!ok) Log::Error("Prefs: the browser's storage refused the preferences (full or disabled)");
    });
    // Addresses were validated by Application::OpenURL; they open in a new tab with no link back.
    Application::SetURLLauncher([](const std::string& url) {
        // A window opened with noopener is not handed back, so the call cannot tell whether a
        // blocker stopped it.
        EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener,noreferrer'); }, url.c_str());
        return true;
    });
}

bool Browser::Run(std::unique_ptr<Scene> scene, const BrowserOptions& options) {
    auto* p = new Page;  // the page's state outlives this call: the browser calls the frames
    p->scene = std::move(scene);
    p->options = options;
    p->pixelBudget = options.maxCanvasPixels;
    // "?clock=manual": the page's tests run frames at a fixed rate of their choosing, as the
    // desktop's headless runner does, so that a tape of touches replays exactly.
    p->manualClock = EM_ASM_INT({ return new URLSearchParams(location.search).get('clock') === 'manual' ? 1 : 0; }) != 0;

    EmscriptenWebGLContextAttributes attr;
    emscripten_webgl_init_context_attributes(&attr);
    attr.majorVersion = 2;
    attr.minorVersion = 0;
    attr.alpha = EM_FALSE;
    attr.depth = EM_TRUE;
    attr.stencil = EM_FALSE;
    attr.antialias = EM_FALSE;  // the device smooths edges in its own targets
    attr.premultipliedAlpha = EM_FALSE;
    attr.preserveDrawingBuffer = EM_FALSE;
    attr.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    p->context = emscripten_webgl_create_context(options.canvas, &attr);
    if (p->context <= 0 || emscripten_webgl_make_context_current(p->context) != EMSCRIPTEN_RESULT_SUCCESS) {
        Log::Error("browser: this browser cannot make a WebGL 2 context");
        PageMessage("This browser cannot run the game: it has no WebGL 2.");
        return false;
    }
    SyncSize(*p);
    ChooseAntialiasing(*p);
    if (!MakeRenderer(*p)) {
        PageMessage("This browser cannot run the game: its WebGL 2 lacks what the renderer needs.");
        return false;
    }
    g_page = p;
    if (Replaying(*p)) {
        // The run's screen from the first frame on; the page shows the canvas whole.
        EM_ASM({ document.querySelector(UTF8ToString($0)).style.objectFit = 'contain'; }, options.canvas);
        FitCanvasToScreen(*p);
    }
    p->scene->SetFrameHooks({
        [p] {
            if (!Replaying(*p)) {
                p->input.Commit();
                return;
            }
            p->options.replayInput(p->replayed + 1);
            FitCanvasToScreen(*p);
        },
        [p] {
            if (p->draw) p->renderer->DrawScene(*p->scene, Screen::width(), Screen::height());
        },
    });

    const char* c = options.canvas;
    emscripten_set_touchstart_callback(c, p, EM_TRUE, OnTouch);
    emscripten_set_touchmove_callback(c, p, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback(c, p, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback(c, p, EM_TRUE, OnTouch);
    emscripten_set_mousedown_callback(c, p, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, p, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(c, p, EM_TRUE, OnMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, p, EM_TRUE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, p, EM_TRUE, OnKey);
    emscripten_set_visibilitychange_callback(p, EM_TRUE, OnVisibility);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, p, EM_TRUE, OnBlur);
    emscripten_set_webglcontextlost_callback(c, p, EM_TRUE, OnContextLost);
    emscripten_set_webglcontextrestored_callback(c, p, EM_TRUE, OnContextRestored);
    EmscriptenVisibilityChangeEvent v;
    if (emscripten_get_visibility_status(&v) == EMSCRIPTEN_RESULT_SUCCESS && v.hidden) OnVisibility(0, &v, p);
    emscripten_request_animation_frame_loop(OnFrame, p);
    return true;
}

}  // namespace engine

// With the manual clock: runs `frames` frames of 1/fps seconds each (a replay's: of the run's own
// steps), drawing the last one.
// Returns the frames run (none while the page is hidden or its context lost: the game is
// paused then, as with the browser's own clock).
extern "C" EMSCRIPTEN_KEEPALIVE int platformer_advance(int frames, int fps) {
    using namespace engine;
    Page* p = g_page;
    if (!p || fps <= 0) return 0;
    // Frames of a test's own clock run at exactly 1/fps, as the desktop runner's do. A session
    // that runs on this clock from its first frame is recorded at that fixed rate (its tape keeps
    // no steps); one that changes clocks or rates midway is not recorded further (one tape has
    // one clock).
    if (TapeRecorder* r = p->options.recorder; r && r->recording() && r->fps() != fps) {
        if (r->frames() == 0) r->Start(fps);
        else r->Stop();
    }
    int run = 0;
    for (; run < frames && !Paused(*p); ++run) RunFrame(*p, 1.0 / fps, run == frames - 1);
    return run;
}

// The world position of the object with scene id `id` as "[x,y,z]" (each reads back as the same
// float), or "null".
extern "C" EMSCRIPTEN_KEEPALIVE const char* platformer_position(const char* id) {
    using namespace engine;
    static char buf[96];
    GameObject* g = g_page ? g_page->scene->FindById(id) : nullptr;
    if (!g) return "null";
    const Vector3 v = g->transform().position();
    std::snprintf(buf, sizeof buf, "[%.9g,%.9g,%.9g]", v.x, v.y, v.z);
    return buf;
}

// The screen rectangle of the first active interface element named `name`, as "[x,y,w,h]" in
// pixels from the bottom left, or "null": where a test's finger finds a button on this screen.
extern "C" EMSCRIPTEN_KEEPALIVE const char* platformer_ui_rect(const char* name) {
    using namespace engine;
    static char buf[128];
    if (!g_page) return "null";
    const RectTransform* found = nullptr;
    g_page->scene->ForEachObject([&](GameObject& g) {
        if (found || !g.activeInHierarchy() || g.name() != name) return;
        found = g.GetComponent<RectTransform>();
    });
    if (!found) return "null";
    const Rect r = found->screenRect();
    std::snprintf(buf, sizeof buf, "[%.6g,%.6g,%.6g,%.6g]", r.x, r.y, r.width, r.height);
    return buf;
}

// For the page and its tests: a JSON line of the game's state, read on demand.
extern "C" EMSCRIPTEN_KEEPALIVE const char* platformer_status() {
    using namespace engine;
    Page* p = g_page;
    if (!p) return "{\"running\":false}";
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "{\"running\":true,\"frames\":%ld,\"stepped\":%ld,\"hidden\":%s,\"paused\":%s,\"contextLost\":%s,"
                  "\"width\":%d,\"height\":%d,\"ratio\":%.3f,\"gameTime\":%.4f,\"realtime\":%.4f,"
                  "\"savedCheckpoint\":%d,\"fts\":%d,\"sound\":%.4f,\"touches\":%d}",
                  p->frames, p->stepped, p->hidden ? "true" : "false", Application::isPaused() ? "true" : "false",
                  p->contextLost ? "true" : "false", Screen::width(), Screen::height(), p->ratio, Time::timeAsDouble(),
                  Time::realtimeSinceStartup(), Prefs::GetInt("saved_checkpoint", 0), Prefs::GetInt("fts", 0),
                  Prefs::GetFloat("Sound", 1.0f), Input::touchCount());
    p->status = buf;
    for (int i = 0; i < Input::touchCount(); ++i) {
        const Touch& t = Input::GetTouch(i);
        char tb[160];
        std::snprintf(tb, sizeof tb, "%s{\"id\":%d,\"x\":%.1f,\"y\":%.1f,\"dx\":%.1f,\"dy\":%.1f,\"phase\":\"%s\"}",
                      i ? "," : ",\"touchList\":[", t.fingerId, t.position.x, t.position.y, t.deltaPosition.x,
                      t.deltaPosition.y, TouchPhaseName(t.phase));
        p->status.pop_back();
        p->status += tb;
        p->status += i + 1 == Input::touchCount() ? "]}" : "}";
    }
    return p->status.c_str();
}
