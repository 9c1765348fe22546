#pragma once
// The windowed game: an SDL window with an OpenGL 3.3 core context running a scene in real
// time. Each frame pumps the window's events into the input module, steps the scene by the
// measured real time, draws it and the interface overlay, and shows it. F1 toggles the
// inspector: the object tree and each component's reflected fields, designer fields
// editable while the game runs.
#include <functional>
#include <string>

namespace engine {

class Scene;
class TapeRecorder;

struct WindowOptions {
    int width = 1280, height = 720;
    std::string title = "Platformer";
    bool touch = false;       // a mobile platform: SDL's finger events drive the pointers
    bool vsync = true;
    bool inspector = false;   // open with the inspector shown
    double seconds = -1;      // close after this much real time (-1: when the window is closed)
    int frames = -1;          // close after this many frames (-1: no limit)
    std::string screenshot;   // write a PNG of the window here...
    double screenshotAt = -1; // ...once this many seconds have run (-1: the last frame)
    TapeRecorder* recorder = nullptr;  // records the run; frames step by the times it gives
    // A replay: frame n (from 1) takes its input from `replayInput` instead of the devices and
    // runs for `replayStep(n)` seconds; the devices only close the window.
    std::function<void(int frame)> replayInput;
    std::function<double(int frame)> replayStep;
    // Called between frames with the real seconds run so far (a scene may be loaded there);
    // returns false to draw the next frame paused (Scene::StepPaused), as an editor does.
    std::function<bool(double elapsed)> beforeFrame;
    // The window's title, read every frame (a marker for unsaved edits, say).
    std::function<std::string()> titleText;
};

// Exit codes of RunWindowed.
enum WindowExit : int {
    kWindowOk = 0,
    kWindowScreenshotFailed = 1,
    kWindowNoDisplay = 3,  // no window or OpenGL 3.3 context could be made; nothing ran
};

int RunWindowed(Scene& scene, const WindowOptions& options);

}  // namespace engine
