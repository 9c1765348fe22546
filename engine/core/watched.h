#pragma once
// Watched<T>: a component's designer field that tells its component when its value changes.
//
// It reads like a T (by conversion, `*`, `->` and `==`) and is written by assigning a whole
// value; an assignment that changes the value calls the component's OnFieldChanged(). Engine
// modules that keep something built from a component's fields (a collider's physics shape, a
// renderer's place in the culling grid) use it to leave alone the components whose fields did
// not change, instead of reading every component's fields every frame to find out.
//
// Only whole values can be assigned: `box.size = v` is seen, `box.size.x = 1` does not compile
// (read a member through `box.size->x`). Reflection hands the value's address to whoever may
// write it (the scene loader, Instantiate, the inspector, the runner's field calls) and counts
// each such access as a change.
#include <type_traits>

namespace engine {

class Component;

namespace detail {
void NotifyFieldChanged(Component& owner);  // calls owner.OnFieldChanged()
}

template <class T> class Watched {
public:
    using value_type = T;

    explicit Watched(Component* owner, const T& value = T()) : _value(value), _owner(owner) {}
    Watched(const Watched&) = delete;

    Watched& operator=(const Watched& other) { return *this = other._value; }
    Watched& operator=(const T& value) {
        const bool changed = !(_value == value);
        _value = value;
        if (changed) MarkChanged();
        return *this;
    }

    const T& get() const { return _value; }
    operator const T&() const { return _value; }
    const T& operator*() const { return _value; }
    const T* operator->() const { return &_value; }

    // Arithmetic values compare through the conversion; others (vectors, strings) through these.
    friend bool operator==(const Watched& a, const T& b)
        requires(!std::is_arithmetic_v<T>)
    {
        return a._value == b;
    }
    friend bool operator==(const Watched& a, const Watched& b)
        requires(!std::is_arithmetic_v<T>)
    {
        return a._value == b._value;
    }

    // For reflection: the stored value, which the caller may write.
    T* writable() {
        MarkChanged();
        return &_value;
    }

private:
    void MarkChanged() {
        if (_owner) detail::NotifyFieldChanged(*_owner);
    }

    T _value;
    Component* _owner;
};

template <class T> struct IsWatched : std::false_type {};
template <class T> struct IsWatched<Watched<T>> : std::true_type {};

}  // namespace engine
