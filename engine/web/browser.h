#pragma once
// The game in a web page: the browser owns the loop. RunInBrowser makes a WebGL 2 context on
// the page's canvas (the OpenGL ES 3.0 path of the renderer), registers the page's touch,
// mouse, keyboard, visibility, size and context events, and hands the browser a frame
// callback (one per animation frame). Each frame does what a desktop window's frame does:
// input, Scene::Step with the measured real time (fixed steps and frame steps as on the
// desktop), the 3D frame and the interface over it.
//
// The page's life: a hidden page (another tab, a locked phone) stops stepping the scene and
// tells the game (Application::NotifyPause); showing it again resumes with a normal frame, not
// the time spent away. A lost WebGL context stops drawing until the browser restores it; the
// renderer is then rebuilt. The canvas follows its CSS size at the device's pixel ratio,
// lowered when the drawing buffer would exceed the pixel budget or when frames run slow.
//
// Preferences live in the page's data folder (memory) and, after every write, in the
// browser's localStorage under one key written in one call (so a closed tab leaves either the
// old or the new content); Prepare puts them back before anything reads them. Other data files
// can be kept the same way (StoreDataFile, after each write that reached the folder); those
// under runs/ are put back by Prepare too.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Scene;
class TapeRecorder;

struct BrowserOptions {
    const char* canvas = "#canvas";
    long maxCanvasPixels = 1400000;  // drawing-buffer budget (a 390 × 844 phone at ratio 2 fits)
    double slowFrameSeconds = 1.0 / 40;  // a median frame slower than this lowers the ratio
    TapeRecorder* recorder = nullptr;    // records the run; frames step by the times it gives
    // A replay: frame n (from 1 to replayFrames) takes its input from `replayInput` (which also
    // sizes the screen as the run had it; the canvas follows, shown whole inside the page)
    // instead of the page's events, and runs for `replayStep(n)` seconds; `replayEnd` is called
    // once after the last frame, and the scene stands still from then on. On the browser's clock
    // each animation frame runs as many of the run's frames as fit in replayBudgetSeconds and
    // draws the last; with ?clock=manual, platformer_advance runs them.
    int replayFrames = 0;
    std::function<void(int frame)> replayInput;
    std::function<double(int frame)> replayStep;
    std::function<void()> replayEnd;
    double replayBudgetSeconds = 0.02;
};

class Browser {
public:
    // Before the first scene loads: assets from the bundle's folder, the data folder, the
    // preferences restored from storage, the URL launcher (a new tab), a touch platform.
    static void Prepare(const char* assetRoot, const char* dataDir);
    // Starts the frame callback over `scene` and returns (the browser calls the frames).
    // False with a message on the page when no WebGL 2 context can be made.
    static bool Run(std::unique_ptr<Scene> scene, const BrowserOptions& options = {});

    // Keeps the data folder's file `relative` ("runs/game/last.json") in the browser's storage
    // under one key written in one call, or removes it there (null content). A file over
    // kMaxStoredFileBytes is not kept (the storage holds a few megabytes for the whole page);
    // false, with a message in the log, when it was not kept or the storage refused it.
    static constexpr size_t kMaxStoredFileBytes = 1 << 20;
    static bool StoreDataFile(const std::string& relative, const std::string* content);
    // Whether `relative` is a plain path inside the data folder: '/'-separated names of
    // letters, digits, '-', '_' and '.', none of them empty, "." or "..".
    static bool SafeDataPath(std::string_view relative);
};

}  // namespace engine
