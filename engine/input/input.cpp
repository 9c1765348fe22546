/*
 * Holds the process-wide input state and answers every query from it. A source hands a composed
 * frame to Publish, which moves the current frame into the previous slot, stores the new one and
 * then calls the observer. Held queries read the current frame, while pressed and released queries
 * compare the two. The overloads that take a name resolve it through a sorted table and then
 * follow the same path as a KeyCode.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/core/log.h"
#include "engine/platform/application.h"

namespace engine {
namespace {

struct State {
    InputFrame current, previous;
    bool touchSupported = false;
};

// Kept apart from State, so Reset clears the frames but leaves the observer installed.
struct Observer {
    Input::PublishObserver fn = nullptr;
    void* context = nullptr;
} g_observer;

// A function-local static is constructed on first use, so a query made during another file's
// static initialisation still finds a valid state.
State& S() {
    static State s;
    return s;
}

// Indexed by KeyCode value. The enum and this table expand the same list, so the order matches,
// with "None" filling slot 0.
constexpr std::string_view kKeyNames[] = {
    "None",
#define ENGINE_KEYCODE_NAME(name) #name,
    ENGINE_KEYCODES(ENGINE_KEYCODE_NAME)
#undef ENGINE_KEYCODE_NAME
};
static_assert(std::size(kKeyNames) == static_cast<size_t>(KeyCode::Count));

using NameEntry = std::pair<std::string_view, KeyCode>;
constexpr size_t kNamedKeys = static_cast<size_t>(KeyCode::Count) - 1;  // without None

// Names sorted for a binary search: lookups by name happen every frame.
const std::array<NameEntry, kNamedKeys>& SortedNames() {
    // Built once, on the first lookup. Entry i starts out as key i + 1 because None is skipped, so
    // the name "None" counts as unknown.
    static const std::array<NameEntry, kNamedKeys> table = [] {
        std::array<NameEntry, kNamedKeys> t{};
        for (size_t i = 0; i < kNamedKeys; ++i) t[i] = {kKeyNames[i + 1], static_cast<KeyCode>(i + 1)};
        std::sort(t.begin(), t.end(), [](const NameEntry& a, const NameEntry& b) { return a.first < b.first; });
        return t;
    }();
    return table;
}

size_t Index(KeyCode key) { return static_cast<size_t>(key); }
bool ValidKey(KeyCode key) { return key > KeyCode::None && key < KeyCode::Count; }

// An unknown name becomes None, which ValidKey rejects, so the query reads false; the error is
// logged again on each such call.
KeyCode Lookup(std::string_view name) {
    KeyCode key;
    if (Input::KeyFromName(name, key)) return key;
    Log::Error("Input: unknown key name \"", name, "\"");
    return KeyCode::None;
}

bool Held(const InputFrame& f, KeyCode key) { return ValidKey(key) && f.keys[Index(key)]; }
// The range test comes before the shift, which would be undefined for a negative count. A mask of
// 5 (binary 101) means buttons 0 and 2 are held.
bool Button(const InputFrame& f, int b) { return b >= 0 && b < InputFrame::kMouseButtons && (f.mouseButtons >> b) & 1; }

}  // namespace

const char* TouchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began: return "Began";
        case TouchPhase::Moved: return "Moved";
        case TouchPhase::Stationary: return "Stationary";
        case TouchPhase::Ended: return "Ended";
        case TouchPhase::Canceled: return "Canceled";
    }
    return "?";
}

bool Input::GetKey(KeyCode key) { return Held(S().current, key); }
bool Input::GetKeyDown(KeyCode key) { return Held(S().current, key) && !Held(S().previous, key); }
bool Input::GetKeyUp(KeyCode key) { return !Held(S().current, key) && Held(S().previous, key); }
bool Input::GetKey(std::string_view name) { return GetKey(Lookup(name)); }
bool Input::GetKeyDown(std::string_view name) { return GetKeyDown(Lookup(name)); }
bool Input::GetKeyUp(std::string_view name) { return GetKeyUp(Lookup(name)); }
bool Input::anyKey() { return S().current.keys.any(); }
bool Input::anyKeyDown() { return (S().current.keys & ~S().previous.keys).any(); }

Vector2 Input::mousePosition() { return S().current.mousePosition; }
Vector2 Input::mousePositionDelta() { return S().current.mouseDelta; }
bool Input::GetMouseButton(int button) { return Button(S().current, button); }
bool Input::GetMouseButtonDown(int button) { return Button(S().current, button) && !Button(S().previous, button); }
bool Input::GetMouseButtonUp(int button) { return !Button(S().current, button) && Button(S().previous, button); }

int Input::touchCount() { return S().current.touchCount; }
const Touch& Input::GetTouch(int index) {
    assert(index >= 0 && index < S().current.touchCount && "Input::GetTouch: index out of range");
    // With NDEBUG the assert is gone and the clamp keeps the read inside the array. The reference
    // points into the current frame, so its contents change at the next Publish.
    return S().current.touches[static_cast<size_t>(std::clamp(index, 0, InputFrame::kMaxTouches - 1))];
}
bool Input::touchSupported() { return S().touchSupported || Application::isMobilePlatform(); }
void Input::SetTouchSupported(bool supported) { S().touchSupported = supported; }

bool Input::KeyFromName(std::string_view name, KeyCode& out) {
    const auto& table = SortedNames();
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const NameEntry& e, std::string_view n) { return e.first < n; });
    // The search stops at the first entry not less than the name, which may be a different key,
    // hence the equality test. On failure `out` is left untouched.
    if (it == table.end() || it->first != name) return false;
    out = it->second;
    return true;
}

std::string_view Input::KeyName(KeyCode key) {
    size_t i = Index(key);
    return i < std::size(kKeyNames) ? kKeyNames[i] : std::string_view{};
}

const InputFrame& Input::current() { return S().current; }
const InputFrame& Input::previous() { return S().previous; }

void Input::Publish(const InputFrame& frame) {
    State& s = S();
    // Each call counts as one frame. Publishing the same frame twice makes both slots equal, and
    // the pressed and released answers vanish.
    s.previous = s.current;
    s.current = frame;
    if (g_observer.fn) g_observer.fn(s.current, g_observer.context);
}

void Input::SetPublishObserver(PublishObserver observer, void* context) { g_observer = {observer, context}; }

void Input::Reset() { S() = State{}; }

}  // namespace engine
