#pragma once
// BrowserInput: a web page's input source. The browser platform layer hands it the page's
// events as plain values, whenever they arrive between frames, and commits once per frame:
//
//     input.Touch(BrowserInput::Phase::Start, identifier, cssX, cssY);   // per changed finger
//     input.Key("ArrowLeft", true);                                       // KeyboardEvent.code
//     input.Commit();                                                     // in the frame's input hook
//
// Positions arrive in CSS pixels from the canvas's top left and become pixels from the bottom
// left of the screen (Screen size) through the canvas's scale (drawing-buffer pixels per CSS
// pixel). Fingers get small ids (0, 1, ... reused once free) whatever identifiers the browser
// gives them. On a mobile platform the mouse (a desktop browser) acts as one more finger; the
// mouse events a browser synthesises after a touch are its own business (the page suppresses
// them). Keys are named by KeyboardEvent.code ("KeyA", "Digit1", "ArrowLeft", "Space");
// repeats are ignored. A hidden page or a lost focus releases everything.
#include <array>
#include <string_view>

#include "engine/input/scripted_input.h"

namespace engine {

class BrowserInput {
public:
    enum class Phase { Start, Move, End, Cancel };

    // Drawing-buffer pixels per CSS pixel (the canvas's device pixel ratio after any cap).
    void SetScale(float scale) { _scale = scale > 0 ? scale : 1; }
    float scale() const { return _scale; }

    void Touch(Phase phase, long identifier, float cssX, float cssY);
    // Button as in MouseEvent.button: 0 left, 1 middle, 2 right.
    void MouseButton(int button, bool down, float cssX, float cssY);
    void MouseMove(float cssX, float cssY);
    // False when the code names no key the engine knows (the page may keep the event).
    bool Key(std::string_view code, bool down, bool repeat = false);
    void ReleaseAll();
    void Commit() { _input.Commit(); }
    void Reset();

    // KeyboardEvent.code to the engine's key; KeyCode::None when unknown.
    static KeyCode KeyFromCode(std::string_view code);
    ScriptedInput& composer() { return _input; }

private:
    static constexpr long kMouseFinger = -1;  // the slot identifier of the mouse acting as a finger
    struct Slot {
        long identifier = 0;
        bool used = false;
    };
    Vector2 Pixels(float cssX, float cssY) const;
    int Find(long identifier) const;
    int Acquire(long identifier);
    void FingerDown(long identifier, Vector2 p);
    void FingerMove(long identifier, Vector2 p);
    void FingerUp(long identifier, Vector2 p, bool canceled);

    ScriptedInput _input;
    std::array<Slot, InputFrame::kMaxTouches> _slots{};
    float _scale = 1;
};

// The canvas's drawing-buffer size for a CSS size and device pixel ratio: the ratio is used in
// full unless the buffer would exceed `maxPixels`, in which case it is lowered (never below 1)
// until it fits. Returns the ratio used; `width` and `height` get the buffer's size (at least 1).
float CanvasPixelRatio(float cssWidth, float cssHeight, float devicePixelRatio, long maxPixels, int& width,
                       int& height);

}  // namespace engine
