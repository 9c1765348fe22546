/*
 * Work on the held value goes through a table of function pointers made once for each type, so
 * code that does not know the type can still copy, move and destroy it. Emplace builds the value
 * in the buffer or on the heap and sets `_ops` last. A null `_ops` means empty, and a non-null
 * `_heap` means the value lives there, not in `_buf`. Get compares type ids exactly, so an int is
 * not found as a long, nor a derived class as its base.
 */
#pragma once
// Any: one value of any copyable type, type-erased, stored inline when it fits in 64 bytes.
// It carries message arguments and bound-method arguments through the engine without the
// engine knowing the game's types.
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

using TypeId = const void*;
// Each instantiation has its own static, so its address identifies the type. Such ids hold only
// within one run and cannot be saved.
template <class T>
TypeId TypeIdOf() {
    static const char tag = 0;
    return &tag;
}

class Any {
public:
    static constexpr size_t kInline = 64;

    Any() = default;
    // Excluding Any itself keeps this from taking over copies of a non-const Any and nesting one
    // inside another.
    template <class T, class D = std::decay_t<T>, class = std::enable_if_t<!std::is_same_v<D, Any>>>
    Any(T&& value) {
        Emplace<D>(std::forward<T>(value));
    }
    Any(const Any& o) { CopyFrom(o); }
    Any(Any&& o) noexcept { MoveFrom(std::move(o)); }
    Any& operator=(const Any& o) {
        if (this != &o) {
            Reset();
            CopyFrom(o);
        }
        return *this;
    }
    Any& operator=(Any&& o) noexcept {
        if (this != &o) {
            Reset();
            MoveFrom(std::move(o));
        }
        return *this;
    }
    ~Any() { Reset(); }

    bool empty() const { return _ops == nullptr; }
    TypeId type() const { return _ops ? _ops->type : nullptr; }
    template <class T> bool Is() const { return _ops && _ops->type == TypeIdOf<T>(); }
    // The held value when it is a T, else null.
    template <class T> const T* Get() const { return Is<T>() ? static_cast<const T*>(ptr()) : nullptr; }
    template <class T> T* Get() { return Is<T>() ? static_cast<T*>(ptr()) : nullptr; }
    // For an empty Any this is still the address of the buffer, not null.
    const void* data() const { return ptr(); }
    // Name of the held type for diagnostics (compiler-specific spelling).
    const char* typeName() const { return _ops ? _ops->name : "none"; }
    bool onHeap() const { return _heap != nullptr; }

    void Reset() {
        if (!_ops) return;
        if (_heap) {
            _ops->destroyHeap(_heap);
            _heap = nullptr;
        } else {
            _ops->destroy(_buf);
        }
        _ops = nullptr;
    }

    template <class T, class... A> void Emplace(A&&... a) {
        // The old value is destroyed first, so the arguments must not refer into it. If the
        // constructor throws, the Any is left empty.
        Reset();
        // Inline values need a move that cannot throw, because moving an Any is noexcept. A small
        // type whose move may throw goes on the heap.
        if constexpr (sizeof(T) <= kInline && alignof(T) <= alignof(std::max_align_t) &&
                      std::is_nothrow_move_constructible_v<T>) {
            new (_buf) T(std::forward<A>(a)...);
        } else {
            _heap = new T(std::forward<A>(a)...);
        }
        _ops = &OpsFor<T>();
    }

private:
    struct Ops {
        TypeId type;
        const char* name;
        void (*copy)(void* dst, const void* src);   // inline copy-construct
        void (*move)(void* dst, void* src);         // inline move-construct
        void (*destroy)(void* p);
        void* (*cloneHeap)(const void* src);
        void (*destroyHeap)(void* p);
    };
    template <class T> static const Ops& OpsFor() {
        static const Ops ops{
            TypeIdOf<T>(),
            __PRETTY_FUNCTION__,
            [](void* d, const void* s) { new (d) T(*static_cast<const T*>(s)); },
            [](void* d, void* s) { new (d) T(std::move(*static_cast<T*>(s))); },
            [](void* p) { static_cast<T*>(p)->~T(); },
            [](const void* s) -> void* { return new T(*static_cast<const T*>(s)); },
            [](void* p) { delete static_cast<T*>(p); },
        };
        return ops;
    }
    void* ptr() { return _heap ? _heap : static_cast<void*>(_buf); }
    const void* ptr() const { return _heap ? _heap : static_cast<const void*>(_buf); }
    void CopyFrom(const Any& o) {
        if (!o._ops) return;
        if (o._heap) _heap = o._ops->cloneHeap(o._heap);
        else o._ops->copy(_buf, o._buf);
        _ops = o._ops;
    }
    void MoveFrom(Any&& o) {
        if (!o._ops) return;
        if (o._heap) {
            // A heap value changes owner by pointer, so its address stays the same and T's move
            // constructor is not run.
            _heap = o._heap;
            o._heap = nullptr;
        } else {
            o._ops->move(_buf, o._buf);
            o._ops->destroy(o._buf);
        }
        _ops = o._ops;
        o._ops = nullptr;
    }

    alignas(std::max_align_t) unsigned char _buf[kInline];
    void* _heap = nullptr;
    const Ops* _ops = nullptr;
};

}  // namespace engine
