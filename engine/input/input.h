#pragma once
// Input: what the player's devices did, as of this frame.
//
// The state is double-buffered per frame. Once per frame, when the frame loop polls input, a
// source (ScriptedInput for tests and the headless runner, SdlInput for the window) publishes
// the new frame's state with Commit(); "pressed this frame" and "released this frame" compare
// it with the previous frame's. Between commits every query returns the same answer.
//
// Screen positions are pixels from the bottom left of the screen (Screen::width/height).
// Polling allocates nothing.
#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

#include "engine/math/math.h"

namespace engine {

// Every key the engine knows, by the name used in code and scripts ("LeftArrow", "Alpha1").
#define ENGINE_KEYCODES(X)                                                                        \
    X(A) X(B) X(C) X(D) X(E) X(F) X(G) X(H) X(I) X(J) X(K) X(L) X(M) X(N) X(O) X(P) X(Q) X(R)  \
    X(S) X(T) X(U) X(V) X(W) X(X) X(Y) X(Z)                                                      \
    X(Alpha0) X(Alpha1) X(Alpha2) X(Alpha3) X(Alpha4) X(Alpha5) X(Alpha6) X(Alpha7) X(Alpha8)    \
    X(Alpha9)                                                                                    \
    X(Space) X(Return) X(Escape) X(Tab) X(Backspace) X(Delete) X(Insert) X(Home) X(End)          \
    X(PageUp) X(PageDown)                                                                        \
    X(LeftArrow) X(RightArrow) X(UpArrow) X(DownArrow)                                           \
    X(LeftShift) X(RightShift) X(LeftControl) X(RightControl) X(LeftAlt) X(RightAlt)             \
    X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12)                   \
    X(Minus) X(Equals) X(Comma) X(Period) X(Slash) X(Backslash) X(Semicolon) X(Quote)            \
    X(LeftBracket) X(RightBracket) X(BackQuote)                                                  \
    X(Keypad0) X(Keypad1) X(Keypad2) X(Keypad3) X(Keypad4) X(Keypad5) X(Keypad6) X(Keypad7)     \
    X(Keypad8) X(Keypad9) X(KeypadEnter) X(KeypadPlus) X(KeypadMinus)

enum class KeyCode : uint8_t {
    None = 0,
#define ENGINE_KEYCODE_ENUM(name) name,
    ENGINE_KEYCODES(ENGINE_KEYCODE_ENUM)
#undef ENGINE_KEYCODE_ENUM
        Count
};

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

const char* TouchPhaseName(TouchPhase phase);

// One finger on the screen this frame. A touch is reported Began in its first frame (with
// zero motion), Moved or Stationary while it stays, and Ended or Canceled in its last frame;
// the frame after that it is gone. A touch that begins and ends within one frame is reported
// Began in that frame and Ended in the next, so that a short tap is never lost.
struct Touch {
    int fingerId = 0;
    Vector2 position{0, 0};       // pixels from the bottom left
    Vector2 deltaPosition{0, 0};  // motion since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

// The state a source publishes for one frame.
struct InputFrame {
    static constexpr int kKeyCount = static_cast<int>(KeyCode::Count);
    static constexpr int kMouseButtons = 5;  // 0 left, 1 right, 2 middle, 3 and 4 extra
    static constexpr int kMaxTouches = 16;

    std::bitset<kKeyCount> keys;
    uint8_t mouseButtons = 0;  // bit i: button i held
    Vector2 mousePosition{0, 0};
    Vector2 mouseDelta{0, 0};
    std::array<Touch, kMaxTouches> touches{};
    int touchCount = 0;
};

class Input {
public:
    // Keys: held this frame, pressed this frame, released this frame.
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // By name ("LeftArrow", "Space", "Alpha1", "A"). An unknown name logs an error and reads
    // as not held.
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    static bool anyKey();
    static bool anyKeyDown();

    // Mouse: position in pixels from the bottom left, motion since the previous frame, and
    // buttons (0 left, 1 right, 2 middle). An out-of-range button reads as not held.
    static Vector2 mousePosition();
    static Vector2 mousePositionDelta();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);

    // Touches of this frame, in the order they began.
    static int touchCount();
    static const Touch& GetTouch(int index);  // 0 <= index < touchCount()
    // Whether the device has a touch screen (a mobile platform, or a touch device found).
    static bool touchSupported();
    static void SetTouchSupported(bool supported);

    // Key names: the enumerator's own name. Returns false for an unknown name.
    static bool KeyFromName(std::string_view name, KeyCode& out);
    static std::string_view KeyName(KeyCode key);

    // The published state of this frame and of the previous one.
    static const InputFrame& current();
    static const InputFrame& previous();
    // Makes `frame` this frame's state; the old one becomes the previous frame. Called by the
    // sources' Commit().
    static void Publish(const InputFrame& frame);
    // One observer sees every published frame, after it is published (a run's recorder).
    // nullptr removes it.
    using PublishObserver = void (*)(const InputFrame& frame, void* context);
    static void SetPublishObserver(PublishObserver observer, void* context);
    // Nothing held, no touches, no history (tests, scene runner start).
    static void Reset();
};

}  // namespace engine
