/*
 * Turns browser keyboard, mouse and touch events into calls on the engine's input object. Page
 * coordinates pass through Pixels first, then fingers go through a slot table whose index is the
 * pointer id given to the engine; a slot is taken on down, looked up on move and freed on up or
 * cancel. On a mobile platform the left mouse button joins the same path as one more finger.
 * CanvasPixelRatio stands apart and picks the drawing size of the canvas.
 */
#include "engine/input/browser_input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/camera.h"
#include "engine/platform/application.h"

namespace engine {

KeyCode BrowserInput::KeyFromCode(std::string_view code) {
    // Relies on the letters, digits, keypad digits and function keys each having consecutive
    // KeyCode values: "KeyC" becomes A plus 2.
    auto offset = [](KeyCode first, int by) { return static_cast<KeyCode>(static_cast<int>(first) + by); };
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return offset(KeyCode::A, code[3] - 'A');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return offset(KeyCode::Alpha0, code[5] - '0');
    if (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9')
        return offset(KeyCode::Keypad0, code[6] - '0');
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
        int n = 0;
        for (char c : code.substr(1)) {
            if (c < '0' || c > '9') return KeyCode::None;
            n = n * 10 + (c - '0');
        }
        // "F12" is read as 1, then 1 * 10 + 2 = 12, and maps to F1 plus 11; "F0" and "F13" give
        // None.
        return n >= 1 && n <= 12 ? offset(KeyCode::F1, n - 1) : KeyCode::None;
    }
    struct Named {
        std::string_view code;
        KeyCode key;
    };
    static constexpr Named kNamed[] = {
        {"Space", KeyCode::Space},          {"Enter", KeyCode::Return},          {"Escape", KeyCode::Escape},
        {"Tab", KeyCode::Tab},              {"Backspace", KeyCode::Backspace},   {"Delete", KeyCode::Delete},
        {"Insert", KeyCode::Insert},        {"Home", KeyCode::Home},             {"End", KeyCode::End},
        {"PageUp", KeyCode::PageUp},        {"PageDown", KeyCode::PageDown},     {"ArrowLeft", KeyCode::LeftArrow},
        {"ArrowRight", KeyCode::RightArrow}, {"ArrowUp", KeyCode::UpArrow},      {"ArrowDown", KeyCode::DownArrow},
        {"ShiftLeft", KeyCode::LeftShift},  {"ShiftRight", KeyCode::RightShift}, {"ControlLeft", KeyCode::LeftControl},
        {"ControlRight", KeyCode::RightControl}, {"AltLeft", KeyCode::LeftAlt}, {"AltRight", KeyCode::RightAlt},
        {"Minus", KeyCode::Minus},          {"Equal", KeyCode::Equals},          {"Comma", KeyCode::Comma},
        {"Period", KeyCode::Period},        {"Slash", KeyCode::Slash},           {"Backslash", KeyCode::Backslash},
        {"Semicolon", KeyCode::Semicolon},  {"Quote", KeyCode::Quote},           {"BracketLeft", KeyCode::LeftBracket},
        {"BracketRight", KeyCode::RightBracket}, {"Backquote", KeyCode::BackQuote},
        {"NumpadEnter", KeyCode::KeypadEnter}, {"NumpadAdd", KeyCode::KeypadPlus},
        {"NumpadSubtract", KeyCode::KeypadMinus},
    };
    for (const Named& n : kNamed)
        if (n.code == code) return n.key;
    return KeyCode::None;
}

// Scales page units to screen pixels and flips y, so that it counts up from the bottom. With a
// scale of 2 and a screen 600 high, (10, 20) becomes (20, 560).
Vector2 BrowserInput::Pixels(float cssX, float cssY) const {
    return {cssX * _scale, static_cast<float>(Screen::height()) - cssY * _scale};
}

int BrowserInput::Find(long identifier) const {
    for (size_t i = 0; i < _slots.size(); ++i)
        if (_slots[i].used && _slots[i].identifier == identifier) return static_cast<int>(i);
    return -1;
}

int BrowserInput::Acquire(long identifier) {
    if (int i = Find(identifier); i >= 0) return i;
    for (size_t i = 0; i < _slots.size(); ++i)
        if (!_slots[i].used) {
            _slots[i] = {identifier, true};
            return static_cast<int>(i);
        }
    return -1;  // more fingers than the engine tracks: the extra one is ignored
}

void BrowserInput::FingerDown(long identifier, Vector2 p) {
    // A start for a finger already down (a lost end) begins it afresh where it is now.
    if (int id = Find(identifier); id >= 0) {
        _input.PointerMove(id, p.x, p.y);
        return;
    }
    // Gives the slot back if the engine refuses the press, so it isn't held by a finger with no
    // pointer. With all slots taken, Acquire gives -1 and the finger's later moves and end find no
    // slot either.
    if (int id = Acquire(identifier); id >= 0)
        if (!_input.PointerDown(id, p.x, p.y)) _slots[static_cast<size_t>(id)].used = false;
}

void BrowserInput::FingerMove(long identifier, Vector2 p) {
    if (int id = Find(identifier); id >= 0) _input.PointerMove(id, p.x, p.y);
}

void BrowserInput::FingerUp(long identifier, Vector2 p, bool canceled) {
    int id = Find(identifier);
    if (id < 0) return;
    // Moves the pointer first so that the release or cancel happens at the event's position, not
    // at that of the last move.
    _input.PointerMove(id, p.x, p.y);
    if (canceled) _input.PointerCancel(id);
    else _input.PointerUp(id);
    _slots[static_cast<size_t>(id)].used = false;
}

void BrowserInput::Touch(Phase phase, long identifier, float cssX, float cssY) {
    // Touches drive the pointers on a mobile platform only, as on the desktop window.
    if (!Application::isMobilePlatform() || identifier == kMouseFinger) return;
    Vector2 p = Pixels(cssX, cssY);
    switch (phase) {
        case Phase::Start: FingerDown(identifier, p); break;
        case Phase::Move: FingerMove(identifier, p); break;
        case Phase::End: FingerUp(identifier, p, false); break;
        case Phase::Cancel: FingerUp(identifier, p, true); break;
    }
}

void BrowserInput::MouseButton(int button, bool down, float cssX, float cssY) {
    Vector2 p = Pixels(cssX, cssY);
    // The page's buttons are 0 left, 1 middle, 2 right; the engine's 0 left, 1 right, 2 middle.
    const int engineButton = button == 1 ? 2 : button == 2 ? 1 : button;
    _input.PlaceMouse(p);
    _input.SetMouseButton(engineButton, down);
    if (Application::isMobilePlatform() && button == 0) {
        if (down) FingerDown(kMouseFinger, p);
        else FingerUp(kMouseFinger, p, false);
    }
}

void BrowserInput::MouseMove(float cssX, float cssY) {
    Vector2 p = Pixels(cssX, cssY);
    _input.MoveMouse(p);
    // Without a left press there is no slot for the mouse finger, so plain hovering moves no
    // pointer.
    if (Application::isMobilePlatform()) FingerMove(kMouseFinger, p);
}

bool BrowserInput::Key(std::string_view code, bool down, bool repeat) {
    KeyCode key = KeyFromCode(code);
    if (key == KeyCode::None) return false;
    // Auto-repeat is not passed on, but the result is still true: it tells whether the code has a
    // KeyCode, not whether any state changed.
    if (!repeat) _input.SetKey(key, down);
    return true;
}

void BrowserInput::ReleaseAll() {
    _input.ReleaseAll();
    // The slots are emptied along with the input state; a late move or end for an earlier finger
    // then finds nothing and is ignored.
    _slots = {};
}

void BrowserInput::Reset() {
    _input.Reset();
    _slots = {};
}

float CanvasPixelRatio(float cssWidth, float cssHeight, float devicePixelRatio, long maxPixels, int& width,
                       int& height) {
    const float w = std::max(cssWidth, 1.0f), h = std::max(cssHeight, 1.0f);
    float ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0f;
    // Pixels grow with the square of the ratio, hence the root: 1000 by 500 at ratio 3 is
    // 4,500,000 pixels; with a limit of 2,000,000 the ratio becomes sqrt(2,000,000 / 500,000) = 2,
    // giving 2000 by 1000. The reduction stops at ratio 1, so a large page may still exceed the
    // limit. A limit of 0 or less turns it off.
    if (maxPixels > 0 && static_cast<double>(w) * h * ratio * ratio > static_cast<double>(maxPixels))
        ratio = std::max(1.0f, static_cast<float>(std::sqrt(static_cast<double>(maxPixels) / (static_cast<double>(w) * h))));
    width = std::max(1, static_cast<int>(std::lround(w * ratio)));
    height = std::max(1, static_cast<int>(std::lround(h * ratio)));
    return ratio;
}

}  // namespace engine
