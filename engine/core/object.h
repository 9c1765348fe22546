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
struct ObjectSlot {
    Object* object = nullptr;
    uint32_t generation = 1;
};
// The handle table's storage as the resolver reads it; the table keeps it current when it
// grows. Constant-initialised, so it is valid (empty) before any static constructor runs.
struct ObjectSlots {
    const ObjectSlot* data = nullptr;
    uint32_t size = 0;
};
extern constinit ObjectSlots g_objectSlots;

// Resolves an id to its live object, or null. Inline: every Ref dereference comes here.
// Slot 0 never holds an object, so the null id resolves to null too.
inline Object* ResolveObject(ObjectId id) {
    const ObjectSlots& t = g_objectSlots;
    if (id.index >= t.size) return nullptr;
    const ObjectSlot& s = t.data[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}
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
