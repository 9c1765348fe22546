#pragma once
// Object identity and weak references.
//
// Every GameObject and Component owns a slot in a process-wide handle table. A slot carries a
// generation that grows when its object is destroyed, so an ObjectId of a destroyed object
// never resolves again, even once the slot is reused. Ref<T> is a weak handle built on it:
// it reads as empty as soon as its target is gone.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace engine {

struct ObjectId {
    uint32_t index = 0;       // 0 is never a live slot
    uint32_t generation = 0;
    bool valid() const { return index != 0; }
    friend bool operator==(ObjectId, ObjectId) = default;
};

class Object;

namespace detail {
// Resolves an id to its live object, or null.
Object* ResolveObject(ObjectId id);
ObjectId AllocateObjectId(Object* obj);
void ReleaseObjectId(ObjectId id);
// Number of live objects (for tests and diagnostics).
size_t LiveObjectCount();
}  // namespace detail

// Base of everything a scene holds and a Ref can point at.
class Object {
public:
    Object() : _id(detail::AllocateObjectId(this)) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { detail::ReleaseObjectId(_id); }

    ObjectId id() const { return _id; }

private:
    ObjectId _id;
};

// Weak handle to an Object of type T (GameObject, or a Component type).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* obj) : _id(obj ? static_cast<const Object*>(obj)->id() : ObjectId{}) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const {
        if (!_id.valid()) return nullptr;
        Object* o = detail::ResolveObject(_id);
        return o ? static_cast<T*>(o) : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Whether this handle was ever set (even if its target is gone now).
    bool assigned() const { return _id.valid(); }
    ObjectId id() const { return _id; }
    void reset() { _id = {}; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

private:
    ObjectId _id;
};

}  // namespace engine
