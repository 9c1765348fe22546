#pragma once
// SdlInput: the window's input source. The windowed frame loop pumps SDL events into it:
//
//     sdlInput.BeginFrame();
//     while (SDL_PollEvent(&e)) sdlInput.FeedSdlEvent(&e);
//     sdlInput.Commit();
//
// Keyboard events become keys (auto-repeat ignored); the mouse is pointer -1 with its
// buttons. On a mobile platform (Application::isMobilePlatform) SDL finger events become
// touches with small finger ids (0, 1, ... reused once free), the mouse left button acts as
// one more finger (so a desktop run with touch controls stays playable), and the mouse
// events SDL synthesises from touches are ignored. Elsewhere finger events are ignored.
// Losing focus or going to the background releases everything (no key stays stuck).
// Positions are converted to pixels from the bottom left of the screen (Screen size).
#include <array>
#include <cstdint>

#include "engine/input/scripted_input.h"

namespace engine {

class SdlInput {
public:
    void BeginFrame() { _input.BeginFrame(); }
    // `sdlEvent` points to an SDL_Event.
    void FeedSdlEvent(const void* sdlEvent);
    void Commit() { _input.Commit(); }

    // The window size in SDL's mouse coordinates, when it differs from the screen's pixel size
    // (high-density displays). Updated from the window's size-changed events as well.
    void SetWindowSize(int width, int height);
    void Reset();

    ScriptedInput& composer() { return _input; }

private:
    struct FingerSlot {
        int64_t touchId = 0;
        int64_t fingerId = 0;
        bool used = false;
    };
    int AcquireFinger(int64_t touchId, int64_t fingerId);
    int FindFinger(int64_t touchId, int64_t fingerId) const;
    void ReleaseAll();
    Vector2 MousePixels(int x, int y) const;

    ScriptedInput _input;
    std::array<FingerSlot, InputFrame::kMaxTouches> _slots{};
    int _windowWidth = 0, _windowHeight = 0;
    bool _mouseFingerDown = false;
};

}  // namespace engine
