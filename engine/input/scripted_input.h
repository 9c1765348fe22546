#pragma once
// ScriptedInput: composes each frame's input from explicit calls and publishes it to Input.
// Tests and the headless runner drive it directly; SdlInput translates window events into the
// same calls.
//
// Per frame:
//     input.BeginFrame();
//     input.SetKey("RightArrow", true);     // held until set false
//     input.PointerDown(0, 100, 200);       // a finger; id -1 is the mouse
//     input.Commit();                       // publish: Input now answers for this frame
//
// Held keys, buttons and pointers carry over from frame to frame until released. A key or
// button pressed and released between two commits is reported held for one frame (pressed),
// then released. Pointers: "down" places the pointer with zero motion in that frame, "move"
// makes new minus old position this frame's motion (summed over several moves). Pointer -1
// is the mouse (button 0 is the press); other ids are fingers (touches).
// Nothing here allocates.
#include <array>
#include <bitset>
#include <string_view>

#include "engine/input/input.h"

namespace engine {

class ScriptedInput {
public:
    ScriptedInput() = default;

    void BeginFrame();
    // Publishes the composed frame to Input.
    void Commit();

    // --- keys ----------------------------------------------------------------------------------
    void SetKey(KeyCode key, bool held);
    // Returns false (and changes nothing) for an unknown key name.
    bool SetKey(std::string_view name, bool held);
    void HoldKey(KeyCode key) { SetKey(key, true); }
    void ReleaseKey(KeyCode key) { SetKey(key, false); }
    bool IsKeyHeld(KeyCode key) const;

    // --- mouse ---------------------------------------------------------------------------------
    void SetMouseButton(int button, bool held);
    // The mouse moved here: counts toward this frame's motion.
    void MoveMouse(Vector2 position);
    // The mouse is here without having travelled there: the jump adds no motion (motion
    // made earlier in the frame still counts).
    void PlaceMouse(Vector2 position);

    // --- pointers --------------------------------------------------------------------------------
    // Returns false when a new finger does not fit (more than InputFrame::kMaxTouches).
    bool PointerDown(int id, float x, float y);
    void PointerMove(int id, float x, float y);
    void PointerUp(int id);
    // The system took the touch away (a call, the app leaving the screen): Canceled.
    void PointerCancel(int id);

    // Everything released: keys and buttons up, touches canceled (focus lost).
    void ReleaseAll();
    // Back to nothing held, without publishing.
    void Reset();

private:
    struct Finger {
        int id = 0;
        Vector2 position{0, 0};
        Vector2 base{0, 0};  // position at the last commit (or where it was put down)
        bool began = false;
        bool ended = false;
        bool canceled = false;
        bool redown = false;  // put down again after lifting, within the same frame
        Vector2 redownPosition{0, 0};
    };
    Finger* FindFinger(int id);
    const Finger* FindFinger(int id) const;

    std::bitset<InputFrame::kKeyCount> _keys, _keysPressed;
    uint8_t _buttons = 0, _buttonsPressed = 0;
    Vector2 _mouse{0, 0}, _mouseBase{0, 0};
    std::array<Finger, InputFrame::kMaxTouches> _fingers{};
    int _fingerCount = 0;
    InputFrame _frame;  // composed at Commit
};

}  // namespace engine
