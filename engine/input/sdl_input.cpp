/*
 * Translates SDL events into calls on a ScriptedInput, which gathers them until Commit publishes
 * the frame. Each event is converted to the engine's key, button or bottom-left pixel position
 * before it is passed on. Fingers go through _slots, which ties SDL's pair of touch and finger id
 * to a slot, and the slot's index is the small id the composer sees. On a mobile platform the left
 * mouse button borrows a slot in the same way, and _mouseFingerDown remembers that it holds one.
 */
#include "engine/input/sdl_input.h"

#include <cmath>

#include <SDL.h>

#include "engine/core/camera.h"
#include "engine/platform/application.h"

namespace engine {
namespace {

// The mouse as a finger on a mobile platform: a device id SDL never gives a touch screen.
constexpr int64_t kMouseTouchDevice = SDL_MOUSE_TOUCHID;

// The range cases rely on SDL's codes and the KeyCode enumerators running in the same unbroken
// order: SDLK_c is SDLK_a + 2 and becomes KeyCode::A + 2, which is C. Keypad 0 needs its own case
// below because SDL numbers it after keypad 9.
KeyCode KeyFromSdl(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (sym - SDLK_0));
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sym - SDLK_F1));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad1) + (sym - SDLK_KP_1));
    switch (sym) {
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_RETURN: return KeyCode::Return;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return KeyCode::Escape;  // a phone's back button
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_INSERT: return KeyCode::Insert;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RALT: return KeyCode::RightAlt;
        case SDLK_MINUS: return KeyCode::Minus;
        case SDLK_EQUALS: return KeyCode::Equals;
        case SDLK_COMMA: return KeyCode::Comma;
        case SDLK_PERIOD: return KeyCode::Period;
        case SDLK_SLASH: return KeyCode::Slash;
        case SDLK_BACKSLASH: return KeyCode::Backslash;
        case SDLK_SEMICOLON: return KeyCode::Semicolon;
        case SDLK_QUOTE: return KeyCode::Quote;
        case SDLK_LEFTBRACKET: return KeyCode::LeftBracket;
        case SDLK_RIGHTBRACKET: return KeyCode::RightBracket;
        case SDLK_BACKQUOTE: return KeyCode::BackQuote;
        case SDLK_KP_0: return KeyCode::Keypad0;
        case SDLK_KP_ENTER: return KeyCode::KeypadEnter;
        case SDLK_KP_PLUS: return KeyCode::KeypadPlus;
        case SDLK_KP_MINUS: return KeyCode::KeypadMinus;
        default: return KeyCode::None;
    }
}

// SDL numbers buttons from 1 (left, middle, right, x1, x2); the engine's are 0 left, 1 right,
// 2 middle.
int ButtonFromSdl(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

// Positions are kept to a sixteenth of a pixel (finer than any finger or mouse), so that a
// recorded run can write a pointer's path as small whole numbers.
float OnGrid(float v) { return std::round(v * 16.0f) / 16.0f; }

// SDL gives finger positions as fractions of the window with y growing downwards, so y is flipped.
// On a screen 600 pixels high, y = 0.25 becomes 450.
Vector2 FingerPixels(float x, float y) {
    return {OnGrid(x * static_cast<float>(Screen::width())), OnGrid((1.0f - y) * static_cast<float>(Screen::height()))};
}

}  // namespace

void SdlInput::SetWindowSize(int width, int height) {
    _windowWidth = width;
    _windowHeight = height;
}

// Unlike ReleaseAll, this forgets the touches without reporting them canceled. The window size
// survives both.
void SdlInput::Reset() {
    _input.Reset();
    _slots = {};
    _mouseFingerDown = false;
}

// Scales from window units to screen pixels, then flips y. With an 800x600 window on a 1600x1200
// screen both scales are 2, so (100, 50) becomes (200, 1100). Until a window size is set, the
// scale stays 1.
Vector2 SdlInput::MousePixels(int x, int y) const {
    float sx = 1, sy = 1;
    if (_windowWidth > 0 && _windowHeight > 0) {
        sx = static_cast<float>(Screen::width()) / static_cast<float>(_windowWidth);
        sy = static_cast<float>(Screen::height()) / static_cast<float>(_windowHeight);
    }
    return {OnGrid(static_cast<float>(x) * sx), OnGrid(static_cast<float>(Screen::height()) - static_cast<float>(y) * sy)};
}

// Returns the slot index or -1. The `used` test matters because a lifted finger's slot keeps its
// old ids.
int SdlInput::FindFinger(int64_t touchId, int64_t fingerId) const {
    for (size_t i = 0; i < _slots.size(); ++i)
        if (_slots[i].used && _slots[i].touchId == touchId && _slots[i].fingerId == fingerId)
            return static_cast<int>(i);
    return -1;
}

int SdlInput::AcquireFinger(int64_t touchId, int64_t fingerId) {
    // A finger that already owns a slot gets the same one back, so a repeated down event cannot
    // occupy two.
    if (int i = FindFinger(touchId, fingerId); i >= 0) return i;
    // The lowest free index wins: with fingers 0 and 1 down, lifting 0 makes the next new finger 0
    // again.
    for (size_t i = 0; i < _slots.size(); ++i)
        if (!_slots[i].used) {
            _slots[i] = {touchId, fingerId, true};
            return static_cast<int>(i);
        }
    return -1;  // more fingers than the engine tracks: the extra one is ignored
}

// Emptying the slots as well means a finger still resting on the glass is no longer known. Its
// later motion and up events find no slot and are dropped until it goes down anew.
void SdlInput::ReleaseAll() {
    _input.ReleaseAll();
    _slots = {};
    _mouseFingerDown = false;
}

void SdlInput::FeedSdlEvent(const void* sdlEvent) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    const bool mobile = Application::isMobilePlatform();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (e.key.repeat) break;
            _input.SetKey(KeyFromSdl(e.key.keysym.sym), e.type == SDL_KEYDOWN);
            break;

        case SDL_MOUSEMOTION: {
            // Off mobile these events pass through: finger events are dropped there, so a touch
            // reaches the game as the mouse.
            if (e.motion.which == SDL_TOUCH_MOUSEID && mobile) break;  // a touch, seen as fingers
            Vector2 p = MousePixels(e.motion.x, e.motion.y);
            _input.MoveMouse(p);
            if (mobile && _mouseFingerDown)
                if (int id = FindFinger(kMouseTouchDevice, 0); id >= 0) _input.PointerMove(id, p.x, p.y);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID && mobile) break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            Vector2 p = MousePixels(e.button.x, e.button.y);
            // A press or release places the pointer: when no motion event led there (a click
            // right after the window opened, a pointer that entered unseen) the jump is not
            // motion.
            _input.PlaceMouse(p);
            // Comes after PlaceMouse, so the button changes with the mouse already at the event's
            // position.
            _input.SetMouseButton(ButtonFromSdl(e.button.button), down);
            if (mobile && e.button.button == SDL_BUTTON_LEFT) {
                // The flag is set only once a slot was obtained. If all slots are taken, the press
                // still counts as a mouse button, but the drag and release that follow produce no
                // finger calls.
                if (down && !_mouseFingerDown) {
                    if (int id = AcquireFinger(kMouseTouchDevice, 0); id >= 0) {
                        _input.PointerDown(id, p.x, p.y);
                        _mouseFingerDown = true;
                    }
                } else if (!down && _mouseFingerDown) {
                    if (int id = FindFinger(kMouseTouchDevice, 0); id >= 0) {
                        // The finger is brought to the release point before it lifts, so the touch
                        // ends where the button came up, even if no motion event led there.
                        _input.PointerMove(id, p.x, p.y);
                        _input.PointerUp(id);
                        // The slot is free at once, so a new press in the same frame can receive
                        // the same id. The composer's Finger has its redown fields for a pointer
                        // put down again before the commit.
                        _slots[static_cast<size_t>(id)].used = false;
                    }
                    _mouseFingerDown = false;
                }
            }
            break;
        }

        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Touches synthesised from the mouse are handled as the mouse itself (above).
            if (!mobile || e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            Vector2 p = FingerPixels(e.tfinger.x, e.tfinger.y);
            if (e.type == SDL_FINGERDOWN) {
                // With no free slot the finger is skipped here, and its motion and up events are
                // skipped too, since FindFinger will not know it.
                if (int id = AcquireFinger(e.tfinger.touchId, e.tfinger.fingerId); id >= 0)
                    _input.PointerDown(id, p.x, p.y);
            } else if (int id = FindFinger(e.tfinger.touchId, e.tfinger.fingerId); id >= 0) {
                // An up event carries a position of its own, so it is applied as a move first and
                // the lift follows.
                _input.PointerMove(id, p.x, p.y);
                if (e.type == SDL_FINGERUP) {
                    _input.PointerUp(id);
                    _slots[static_cast<size_t>(id)].used = false;
                }
            }
            break;
        }

        case SDL_WINDOWEVENT:
            // For a size change, data1 and data2 hold the new width and height, which MousePixels
            // uses from the next mouse event on.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll();
            else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) SetWindowSize(e.window.data1, e.window.data2);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            // Up events for touches in progress cannot be counted on once the app is in the
            // background, so they are ended here.
            ReleaseAll();
            break;
        default:
            break;
    }
}

}  // namespace engine
