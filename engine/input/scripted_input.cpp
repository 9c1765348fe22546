/*
 * Collects key, mouse and pointer calls into pending state that Commit() turns into one InputFrame
 * and hands to Input::Publish(). Setters change the held state and latch short presses; motion is
 * the distance between a current position and a base that Commit() moves forward. A finger stays
 * in the packed array until its Ended or Canceled phase has been reported, which is why
 * PointerUp() and PointerCancel() only set flags on it.
 */
#include "engine/input/scripted_input.h"

#include <cassert>

namespace engine {

void ScriptedInput::BeginFrame() {}

void ScriptedInput::SetKey(KeyCode key, bool held) {
    if (key <= KeyCode::None || key >= KeyCode::Count) return;
    size_t i = static_cast<size_t>(key);
    // Only a change from up to down is latched, so repeated calls for a held key add no press.
    if (held && !_keys[i]) _keysPressed[i] = true;
    _keys[i] = held;
}

bool ScriptedInput::SetKey(std::string_view name, bool held) {
    KeyCode key;
    if (!Input::KeyFromName(name, key)) return false;
    SetKey(key, held);
    return true;
}

bool ScriptedInput::IsKeyHeld(KeyCode key) const {
    return key > KeyCode::None && key < KeyCode::Count && _keys[static_cast<size_t>(key)];
}

void ScriptedInput::SetMouseButton(int button, bool held) {
    if (button < 0 || button >= InputFrame::kMouseButtons) return;
    uint8_t bit = static_cast<uint8_t>(1u << button);
    if (held && !(_buttons & bit)) _buttonsPressed |= bit;
    _buttons = held ? (_buttons | bit) : (_buttons & ~bit);
}

void ScriptedInput::MoveMouse(Vector2 position) { _mouse = position; }

// With base 0 and mouse 10, placing at 50 moves the base to 40, and Commit() still reports the
// earlier 10 as motion.
void ScriptedInput::PlaceMouse(Vector2 position) {
    // The jump adds no motion; motion made earlier in the frame stays.
    _mouseBase += position - _mouse;
    _mouse = position;
}

ScriptedInput::Finger* ScriptedInput::FindFinger(int id) {
    for (int i = 0; i < _fingerCount; ++i)
        if (_fingers[i].id == id) return &_fingers[i];
    return nullptr;
}

const ScriptedInput::Finger* ScriptedInput::FindFinger(int id) const {
    return const_cast<ScriptedInput*>(this)->FindFinger(id);
}

bool ScriptedInput::PointerDown(int id, float x, float y) {
    Vector2 p{x, y};
    if (id == -1) {
        PlaceMouse(p);
        SetMouseButton(0, true);
        return true;
    }
    if (Finger* f = FindFinger(id)) {
        if (f->ended || f->canceled) {
            // Lifted and put down again before the lift was reported: the old touch ends this
            // frame, the new one begins in the next.
            f->redown = true;
            f->redownPosition = p;
        } else {
            f->position = f->base = p;  // already down: placed again, without motion
        }
        return true;
    }
    if (_fingerCount == InputFrame::kMaxTouches) return false;
    Finger& f = _fingers[static_cast<size_t>(_fingerCount++)];
    // The entry may hold data of an earlier finger, so all its flags are cleared first.
    f = Finger{};
    f.id = id;
    f.position = f.base = p;
    f.began = true;
    return true;
}

void ScriptedInput::PointerMove(int id, float x, float y) {
    Vector2 p{x, y};
    if (id == -1) {
        MoveMouse(p);
        return;
    }
    Finger* f = FindFinger(id);
    if (!f) return;
    // Once lifted, the old touch keeps its lift position; later moves belong to the touch waiting
    // to begin.
    if (f->redown) f->redownPosition = p;
    else if (!f->ended && !f->canceled) f->position = p;
}

void ScriptedInput::PointerUp(int id) {
    if (id == -1) {
        SetMouseButton(0, false);
        return;
    }
    if (Finger* f = FindFinger(id)) {
        // A second tap lifted before the first has been reported as ended is dropped; the first
        // still ends.
        if (f->redown) f->redown = false;
        else f->ended = true;
    }
}

void ScriptedInput::PointerCancel(int id) {
    if (id == -1) {
        SetMouseButton(0, false);
        return;
    }
    if (Finger* f = FindFinger(id)) {
        f->redown = false;
        f->canceled = true;
    }
}

// Presses latched since the last commit are kept, so they still show for one frame. Fingers stay
// listed until Commit() reports them Canceled.
void ScriptedInput::ReleaseAll() {
    _keys.reset();
    _buttons = 0;
    for (int i = 0; i < _fingerCount; ++i) {
        _fingers[i].redown = false;
        _fingers[i].canceled = true;
    }
}

void ScriptedInput::Reset() { *this = ScriptedInput{}; }

void ScriptedInput::Commit() {
    InputFrame& out = _frame;
    // A press since the last commit shows for this frame even if already released again.
    out.keys = _keys | _keysPressed;
    out.mouseButtons = static_cast<uint8_t>(_buttons | _buttonsPressed);
    _keysPressed.reset();
    _buttonsPressed = 0;

    out.mousePosition = _mouse;
    out.mouseDelta = _mouse - _mouseBase;
    _mouseBase = _mouse;

    // _frame is reused between commits, so entries past touchCount can hold old touches.
    out.touchCount = 0;
    int kept = 0;
    for (int i = 0; i < _fingerCount; ++i) {
        Finger& f = _fingers[static_cast<size_t>(i)];
        Touch& t = out.touches[static_cast<size_t>(out.touchCount++)];
        t.fingerId = f.id;
        t.position = f.position;
        bool finished = false;
        if (f.began) {
            // The first frame of a touch always reports Began; a lift in the same frame is
            // reported in the next one.
            t.phase = TouchPhase::Began;
            t.deltaPosition = Vector2{0, 0};
            f.began = false;
        } else {
            t.deltaPosition = f.position - f.base;
            // Both flags can be set, and canceled wins.
            if (f.canceled) t.phase = TouchPhase::Canceled, finished = true;
            else if (f.ended) t.phase = TouchPhase::Ended, finished = true;
            else if (t.deltaPosition.x != 0 || t.deltaPosition.y != 0) t.phase = TouchPhase::Moved;
            else t.phase = TouchPhase::Stationary;
        }
        f.base = f.position;
        // A tap followed by a second press within one frame reads Began, then Ended, then Began at
        // the new position in three successive commits.
        if (finished && f.redown) {
            Finger next{};
            next.id = f.id;
            next.position = next.base = f.redownPosition;
            next.began = true;
            f = next;
            finished = false;
        }
        // Keep live fingers packed in the order they began.
        if (!finished) _fingers[static_cast<size_t>(kept++)] = f;
    }
    _fingerCount = kept;
    Input::Publish(out);
}

}  // namespace engine
