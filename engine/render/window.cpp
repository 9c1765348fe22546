#include "engine/render/window.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/input/sdl_input.h"
#include "engine/input/tape_recorder.h"
#include "engine/platform/application.h"
#include "engine/render/inspector.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot.h"

namespace engine {
namespace {

// The window, its context and SDL's video subsystem, released in reverse order.
struct Window {
    // Each member stays null or false until its resource exists, so the destructor can clean up
    // after an Open that stopped at any step.
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool video = false;

    ~Window() {
        if (context) {
            // Released first: EGL keeps a context that is still current alive past its deletion.
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
        }
        if (window) SDL_DestroyWindow(window);
        if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Open(const WindowOptions& o, std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("no display: ") + SDL_GetError();
            return false;
        }
        // Set at once, so a failure further down still shuts the video subsystem.
        video = true;
        // No high-density back buffer: window units stay pixels, so the screen, the input and
        // the overlay's coordinates agree.
        const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
        // The device smooths edges in targets of its own (multisampled or filtered), so the
        // window's buffer has one sample per pixel, like the headless renderer's image.
        const bool es = CurrentGlApi() == GlApi::ES;
        // SDL reads these attributes when it creates the window and the context, so they have to
        // be set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                                  flags);
        if (window) context = SDL_GL_CreateContext(window);
        // Covers both failures: without a window no context is attempted and `context` stays null.
        if (!context) {
            error = std::string(CurrentGlApi() == GlApi::ES ? "cannot open an OpenGL ES 3.0 window: "
                                                            : "cannot open an OpenGL 3.3 window: ") +
                    SDL_GetError();
            return false;
        }
        SDL_GL_MakeCurrent(window, context);
        SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
        return true;
    }

    // Screen gets the drawable's pixels; the input module gets the window's own units.
    void SyncSize(SdlInput& input) const {
        // The two sizes can differ on a scaled display, so each is asked for separately. Called
        // once before the loop and again on each size change.
        int pw = 0, ph = 0, ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(window, &pw, &ph);
        SDL_GetWindowSize(window, &ww, &wh);
        Screen::SetSize(pw, ph);
        input.SetWindowSize(ww, wh);
    }
};

bool IsMouseEvent(Uint32 type) {
    return type == SDL_MOUSEMOTION || type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP || type == SDL_MOUSEWHEEL;
}
bool IsKeyEvent(Uint32 type) { return type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_TEXTINPUT; }

}  // namespace

int RunWindowed(Scene& scene, const WindowOptions& o) {
    Window win;
    std::string error;
    if (!win.Open(o, error)) {
        Log::Error("window: ", error);
        return kWindowNoDisplay;
    }
    std::unique_ptr<RenderDevice> device = CreateGlRenderDevice(false, error);
    if (!device) {
        Log::Error("window: ", error);
        return kWindowNoDisplay;
    }
    if (o.touch) Application::SetMobilePlatform(true);

    SdlInput input;
    Inspector inspector;
    inspector.visible = o.inspector;
    int status = kWindowOk;
    {
        Renderer renderer(std::move(device));
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(renderer.imgui());
        ImGui_ImplSDL2_InitForOpenGL(win.window, win.context);
        renderer.SetPlatformNewFrame([] { ImGui_ImplSDL2_NewFrame(); });
        win.SyncSize(input);

        bool closing = false;
        int frames = 0;  // frames run so far
        int replayWidth = o.width, replayHeight = o.height;  // the window size a replay last asked for
        scene.SetFrameHooks({
            [&] {
                input.BeginFrame();
                SDL_Event e;
                const ImGuiIO& io = ImGui::GetIO();
                while (SDL_PollEvent(&e)) {
                    ImGui_ImplSDL2_ProcessEvent(&e);
                    if (e.type == SDL_QUIT) closing = true;
                    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1 && !e.key.repeat) {
                        inspector.visible = !inspector.visible;
                        continue;
                    }
                    if (e.type == SDL_WINDOWEVENT) {
                        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) win.SyncSize(input);
                        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) Application::NotifyPause(true);
                        if (e.window.event == SDL_WINDOWEVENT_RESTORED) Application::NotifyPause(false);
                    }
                    if (o.replayInput) continue;  // a replay plays its own input
                    // While the inspector is in use, its clicks and typing stay out of the game.
                    if (inspector.visible && ((io.WantCaptureMouse && IsMouseEvent(e.type)) ||
                                              (io.WantCaptureKeyboard && IsKeyEvent(e.type))))
                        continue;
                    input.FeedSdlEvent(&e);
                }
                if (o.replayInput) {
                    // A replay sizes the screen as its run did; the window is asked to follow
                    // (the drawing is the screen's size whatever the window manager allows).
                    o.replayInput(frames + 1);
                    if (Screen::width() != replayWidth || Screen::height() != replayHeight) {
                        replayWidth = Screen::width();
                        replayHeight = Screen::height();
                        int pw = 0, ph = 0, ww = 0, wh = 0;
                        SDL_GL_GetDrawableSize(win.window, &pw, &ph);
                        SDL_GetWindowSize(win.window, &ww, &wh);
                        const double perUnit = ww > 0 && pw > 0 ? static_cast<double>(pw) / ww : 1.0;
                        SDL_SetWindowSize(win.window, std::max(1, static_cast<int>(replayWidth / perUnit)),
                                          std::max(1, static_cast<int>(replayHeight / perUnit)));
                    }
                } else {
                    input.Commit();
                }
            },
            [&] { renderer.DrawScene(scene, Screen::width(), Screen::height()); },
        });

        const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
        Uint64 last = SDL_GetPerformanceCounter();
        double elapsed = 0, smoothed = 1.0 / 60;
        bool shotTaken = o.screenshot.empty();
        std::string title = o.title;
        // One frame, as the platform calls it (a browser calls the same steps from its
        // animation frames): the scene's step with the real time measured, the interface, the
        // screenshot when due. Returns false once the window should close.
        auto frame = [&]() -> bool {
            Uint64 now = SDL_GetPerformanceCounter();
            double dt = frames == 0 ? 1.0 / 60 : static_cast<double>(now - last) / frequency;
            last = now;
            const bool run = !o.beforeFrame || o.beforeFrame(elapsed);
            if (o.titleText)
                if (std::string t = o.titleText(); t != title) {
                    title = t;
                    SDL_SetWindowTitle(win.window, title.c_str());
                }
            if (run) {
                if (o.replayStep) dt = o.replayStep(frames + 1);
                if (o.recorder) dt = o.recorder->Step(dt);
                scene.Step(dt);
            } else {
                scene.StepPaused(dt);
            }
            elapsed += dt;
            ++frames;
            smoothed += (dt - smoothed) * 0.05;
            const bool done = closing || Application::quitRequested() || (o.frames >= 0 && frames >= o.frames) ||
                              (o.seconds >= 0 && elapsed >= o.seconds);
            if (inspector.visible) {
                const FrameData& f = renderer.lastFrame();
                // Real times in ms, median / 99th percentile over the last frames, then the draw
                // counts: short lines, so that a portrait phone's width shows them whole (the
                // inspector also wraps them to its width).
                const FrameTimings& t = scene.timings();
                char line[256];
                std::snprintf(line, sizeof line,
                              "%.1f ms a frame; median/p99 in ms:\n"
                              "step %.1f/%.1f, fixed %.1f/%.1f, drawing %.1f/%.1f\n"
                              "%d draws, %zu+%zu items, %dx%d, %s",
                              smoothed * 1000, t.step.Median() * 1e3, t.step.P99() * 1e3, t.fixed.Median() * 1e3,
                              t.fixed.P99() * 1e3, t.draw.Median() * 1e3, t.draw.P99() * 1e3,
                              renderer.device().stats().drawCalls, f.opaque.size(), f.transparent.size(), f.width,
                              f.height, renderer.device().name());
                inspector.status = line;
            }
            renderer.DrawOverlays(scene, static_cast<float>(dt), [&] { inspector.Draw(scene); });
            bool due = o.screenshotAt >= 0 ? elapsed >= o.screenshotAt : done;
            if (!shotTaken && (due || done)) {
                if (!due)
                    Log::Warning("window: closed after ", elapsed, " s, before the screenshot time; taking it now");
                std::vector<uint8_t> rgba;
                std::string err;
                if (renderer.device().ReadPixels(Screen::width(), Screen::height(), rgba) &&
                    WritePng(o.screenshot, Screen::width(), Screen::height(), rgba, err)) {
                    Log::Info("screenshot written to ", o.screenshot);
                } else {
                    Log::Error("window: screenshot failed: ", err.empty() ? "cannot read the window back" : err);
                    status = kWindowScreenshotFailed;
                }
                shotTaken = true;
            }
            SDL_GL_SwapWindow(win.window);
            return !done;
        };
        // The desktop owns its loop: it calls the frame until the window closes.
        while (frame()) {
        }
        scene.SetFrameHooks({});
        ImGui_ImplSDL2_Shutdown();
        ImGui::SetCurrentContext(previous ? previous : renderer.imgui());
    }
    return status;
}

}  // namespace engine
