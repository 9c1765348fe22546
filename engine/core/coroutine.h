#pragma once
// Timed sequences as C++20 coroutines owned by a component:
//
//   Coroutine Blink() {
//       while (true) { Toggle(); co_await WaitForSeconds{0.5f}; }
//   }
//   StartCoroutine(Blink());
//
// A coroutine runs at once up to its first wait; after that it resumes once per frame, after
// the frame step, when its wait is over. Scaled waits follow Time::time (they stop with
// timeScale 0), real-time waits follow the real clock. Every coroutine ends when its owner's
// object is deactivated or destroyed.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

struct WaitForSeconds { float seconds; };
struct WaitForSecondsRealtime { float seconds; };
struct NextFrame {};
struct WaitUntil { std::function<bool()> condition; };

class Coroutine {
public:
    enum class Wait { None, Frame, Scaled, Realtime, Until, Child };

    struct promise_type {
        Wait wait = Wait::None;
        double wakeAt = 0;
        std::function<bool()> until;
        std::coroutine_handle<promise_type> child;  // awaited child coroutine
        std::exception_ptr error;

        Coroutine get_return_object() { return Coroutine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        struct Awaiter {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Awaiter await_transform(WaitForSeconds w);
        Awaiter await_transform(WaitForSecondsRealtime w);
        Awaiter await_transform(NextFrame) {
            wait = Wait::Frame;
            return {};
        }
        Awaiter await_transform(WaitUntil w) {
            wait = Wait::Until;
            until = std::move(w.condition);
            return {};
        }
        // Awaiting another coroutine runs it as a child until it finishes.
        Awaiter await_transform(Coroutine&& c) {
            wait = Wait::Child;
            child = c.Release();
            return {};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Coroutine() = default;
    explicit Coroutine(Handle h) : _h(h) {}
    Coroutine(Coroutine&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Coroutine& operator=(Coroutine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    Coroutine(const Coroutine&) = delete;
    ~Coroutine() {
        if (_h) _h.destroy();
    }
    Handle Release() { return std::exchange(_h, {}); }
    explicit operator bool() const { return static_cast<bool>(_h); }

private:
    Handle _h;
};

// Identifies a started coroutine for StopCoroutine; 0 is none.
using CoroutineId = uint64_t;

}  // namespace engine
