/*
 * Turns member pointers known at compile time into tables of plain function pointers, so that code
 * which knows a type only by name can read its fields, call its methods and send it messages. A
 * macro places a static registrar in a source file; at start-up it finds or creates the TypeInfo
 * of a component, or the ValueType of a record or enum, and Reflector<T>::Register fills it
 * through a builder. Fields and parameters point at ValueType descriptors that are built on first
 * use. The registry takes no lock, so types must be added before other threads search it.
 */
#pragma once
// Reflection: the type registry that drives the scene loader, Instantiate, the state dump,
// the headless runner's calls and the debug inspector. Each type registers once, next to its
// definition, with one declarative line per field, method and message handler:
//
//   REFLECT_COMPONENT(Spinner) {
//       t.Field("speed", &Spinner::speed);          // designer-writable
//       t.State("_angle", &Spinner::_angle);        // read-only state
//       t.Method("Reverse", &Spinner::Reverse);     // callable from scene bindings and scripts
//       t.Message("OnHit", &Spinner::OnHit);        // handler of a named message
//   }
//   REFLECT_RECORD(WalkSettings) { t.Field("Speed", &WalkSettings::Speed); }
//   REFLECT_ENUM(CharacterDirection) { t.Member("Right", CharacterDirection::Right); ... }
//
// A class whose private members are reflected declares REFLECTED_FRIEND inside its body.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/any.h"
#include "engine/core/object.h"
#include "engine/core/watched.h"
#include "engine/math/math.h"

namespace engine {

class Component;
class GameObject;
class Transform;
class EventList;
struct TypeInfo;

enum class ValueKind {
    Bool, Int, UInt, Int64, Float, Double, String,
    Vec2, Vec3, Vec4, Quat, Color,
    Enum, Record, List, Ref, Event, Opaque
};

struct ValueType;

// One reflected member of a record or object type. The functions in access are instantiated for
// one owner and member type and cast the erased pointer back to exactly that, so access and member
// must be set as a pair, as MakeField does.
struct FieldInfo {
    std::string name;
    const ValueType* type = nullptr;
    bool designer = true;  // settable from scene files; otherwise read-only state
    std::string doc;       // one line for designers: what it does, its unit and range
    // Pointer to the field inside an instance. `obj` is a T* for records and an Object* for
    // object types (GameObject and components).
    void* (*access)(const FieldInfo&, void* obj) = nullptr;
    std::shared_ptr<void> member;  // the member pointer, type-erased for `access`
    void* Get(void* obj) const { return access(*this, obj); }
};

struct EnumMember {
    std::string name;
    int64_t value;
};

// Everything the engine knows about one value type.
struct ValueType {
    ValueKind kind = ValueKind::Opaque;
    std::string name;
    TypeId typeId = nullptr;
    size_t size = 0;

    // Null when the type has no default constructor; create and destroy are set together, and a
    // value from create is freed with destroy.
    void* (*create)() = nullptr;              // new default-constructed value
    void (*destroy)(void*) = nullptr;
    // This and the two Any conversions are set only for copy-assignable types, so test for null
    // before a call on an arbitrary type.
    void (*copy)(void* dst, const void* src) = nullptr;
    Any (*toAny)(const void*) = nullptr;
    bool (*fromAny)(void* dst, const Any&) = nullptr;

    // Enum
    std::vector<EnumMember> members;
    // Both enum functions stay null for other kinds. They go through int64_t so that callers need
    // not know the enum's underlying type.
    int64_t (*enumGet)(const void*) = nullptr;
    void (*enumSet)(void*, int64_t) = nullptr;
    const EnumMember* FindMember(std::string_view n) const;
    const EnumMember* FindMember(int64_t v) const;

    // Record
    std::vector<FieldInfo> fields;
    const FieldInfo* FindField(std::string_view n) const;

    // List (std::vector<E>)
    const ValueType* element = nullptr;
    // The list functions are set for lists only. listAt does no range check, so the index must be
    // below listSize, and a pointer it returned may dangle after listResize.
    size_t (*listSize)(const void*) = nullptr;
    void (*listResize)(void*, size_t) = nullptr;
    void* (*listAt)(void*, size_t) = nullptr;

    // Ref<T>: T is GameObject, Object (anything), or a component type (refAccepts tells).
    bool refGameObject = false;   // Ref<GameObject>
    bool refAnyObject = false;    // Ref<Object>
    // Null passes as well, since a reference may be empty.
    bool (*refAccepts)(Object*) = nullptr;
    // Reads through the weak handle, so it gives null once the target has been destroyed.
    Object* (*refGet)(const void*) = nullptr;
    // Stores an empty reference when the object is null or not of the target type. It reports
    // nothing, so ask refAccepts first if the difference matters.
    void (*refSet)(void*, Object*) = nullptr;
    // The target's object type (GameObject or a component type); null for Ref<Object>.
    const TypeInfo* (*refTarget)() = nullptr;
};

using MethodInvoker = bool (*)(const struct MethodInfo&, Object* self, std::span<const Any> args);

// A callable method. params lists the parameter types in order, without const and reference;
// invoke checks the arguments against the real signature before it makes the call, and it relies
// on self being an instance of the type that registered the method.
struct MethodInfo {
    std::string name;
    std::vector<const ValueType*> params;
    std::shared_ptr<void> member;
    MethodInvoker invoke = nullptr;
    // Calls the method; logs an error naming it and returns false on an argument mismatch.
    bool Call(Object* self, std::span<const Any> args) const { return invoke(*this, self, args); }
};

// A handler for a named message. Unlike a method's invoke, this one returns nothing: on an
// argument of the wrong type it logs an error and the handler does not run.
struct MessageInfo {
    std::string name;
    uint64_t hash = 0;
    const ValueType* param = nullptr;  // null: takes no argument
    std::shared_ptr<void> member;
    void (*invoke)(const MessageInfo&, Object* self, const Any& arg) = nullptr;
};

// Hook bits: which lifecycle hooks a component type overrides, so that frames only visit
// components that have them.
enum HookBits : uint32_t {
    // Each hook has its own bit, so a type's hooks combine with | and are tested with &.
    kHookAwake = 1u << 0, kHookOnEnable = 1u << 1, kHookStart = 1u << 2, kHookFixedUpdate = 1u << 3,
    kHookUpdate = 1u << 4, kHookLateUpdate = 1u << 5, kHookOnDisable = 1u << 6, kHookOnDestroy = 1u << 7,
    kHookOnGUI = 1u << 8, kHookOnApplicationPause = 1u << 9,
    kHookTrigger = 1u << 10,    // any of OnTriggerEnter/Stay/Exit
    kHookCollision = 1u << 11,  // any of OnCollisionEnter/Stay/Exit
};

// An object type: GameObject, or a component type.
struct TypeInfo {
    std::string name;
    std::string baseName;  // resolved lazily: bases may register later during static start-up
    mutable std::atomic<const TypeInfo*> resolvedBase{nullptr};  // Base() once found
    Component* (*create)() = nullptr;  // null for abstract types and GameObject
    // Uses dynamic_cast, so it is also true for objects of derived types.
    bool (*isInstance)(const Object*) = nullptr;
    uint32_t hooks = 0;
    bool hidden = false;  // not dumped (e.g. Transform, written as position/rotation/scale)
    std::string doc;      // one line for designers: the component's role in a level
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    std::vector<MessageInfo> messages;

    const TypeInfo* Base() const;
    // Lookups walk the base chain.
    const FieldInfo* FindField(std::string_view n) const;
    const MethodInfo* FindMethod(std::string_view n) const;
    const MessageInfo* FindMessage(uint64_t hash, std::string_view n) const;
    // All fields, base first.
    void AllFields(std::vector<const FieldInfo*>& out) const;
    bool IsA(const TypeInfo& other) const;
};

uint64_t HashName(std::string_view s);

// The process-wide list of object types. Records and enums are not in it; they are reached through
// the ValueType of a field or parameter.
class TypeRegistry {
public:
    static TypeRegistry& Get();
    TypeInfo& Add(std::string name);
    const TypeInfo* Find(std::string_view name) const;
    TypeInfo* FindMutable(std::string_view name);
    std::vector<const TypeInfo*> All() const;

private:
    // Held by pointer so that a TypeInfo keeps its address while the vector grows: TypeSlot,
    // resolvedBase and callers keep raw pointers to them.
    std::vector<std::unique_ptr<TypeInfo>> _types;
};

// Builds the value type of T on first use.
template <class T> const ValueType& ValueTypeOf();
// The writable form of the same descriptor, which the record and enum registrars use to add the
// name and the members.
template <class T> ValueType& MutableValueTypeOf();

// TypeInfo of a registered object type T, or null.
template <class T> const TypeInfo* TypeOf();

template <class T> struct Reflector;  // specialised by the REFLECT_ macros

// Register names the private members as &T::member, and it lives in a Reflector specialisation, so
// the class befriends the whole template.
#define REFLECTED_FRIEND template <class> friend struct ::engine::Reflector

// ---------------------------------------------------------------------------------------------
namespace detail {

template <class T> struct IsStdVector : std::false_type {};
template <class E, class A> struct IsStdVector<std::vector<E, A>> : std::true_type { using Element = E; };
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };

// One pointer per type T, null until T's registrar has run. It lets TypeOf find a TypeInfo without
// a search by name.
template <class T> TypeInfo*& TypeSlot() {
    static TypeInfo* slot = nullptr;
    return slot;
}

// Sets the operations that do not depend on the kind of value. The constexpr tests leave out those
// that T cannot support, which would not compile; their pointers stay null.
template <class T> void FillCommonOps(ValueType& v) {
    v.typeId = TypeIdOf<T>();
    v.size = sizeof(T);
    if constexpr (std::is_default_constructible_v<T>) {
        v.create = []() -> void* { return new T(); };
        v.destroy = [](void* p) { delete static_cast<T*>(p); };
    }
    if constexpr (std::is_copy_assignable_v<T>) {
        v.copy = [](void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); };
        v.toAny = [](const void* p) { return Any(*static_cast<const T*>(p)); };
        // Leaves the destination untouched and returns false when the Any does not yield a T.
        v.fromAny = [](void* d, const Any& a) {
            if (const T* t = a.Get<T>()) {
                *static_cast<T*>(d) = *t;
                return true;
            }
            return false;
        };
    }
}

template <class T> ValueType MakeValueType();

// For object types the pointer must have started as an Object*, and it is cast back to that before
// the cast to T. Going straight from void* to T* would skip the address adjustment needed when
// Object is not at the start of T. Records arrive as a T* and need no such step.
template <class T, class F> void* AccessMember(const FieldInfo& f, void* obj) {
    auto m = *static_cast<F T::**>(f.member.get());
    if constexpr (std::is_base_of_v<Object, T>) {
        return &(static_cast<T*>(static_cast<Object*>(obj))->*m);
    } else {
        return &(static_cast<T*>(obj)->*m);
    }
}

// A Watched<V> field hands out its value, and counts the access as a change (the caller may
// write through the pointer).
template <class T, class F> void* AccessWatched(const FieldInfo& f, void* obj) {
    auto m = *static_cast<F T::**>(f.member.get());
    return (static_cast<T*>(static_cast<Object*>(obj))->*m).writable();
}

// A pointer to member cannot be converted to void*, so a copy goes on the heap and its address is
// erased instead. The shared_ptr remembers the real type for deletion, and copies of the FieldInfo
// share it.
template <class T, class F> FieldInfo MakeField(const char* name, F T::*m, bool designer, const char* doc = nullptr) {
    FieldInfo f;
    f.name = name;
    if (doc) f.doc = doc;
    f.designer = designer;
    f.member = std::make_shared<F T::*>(m);
    if constexpr (IsWatched<F>::value) {
        // AccessWatched casts through Object*, which is valid only for owners derived from it.
        static_assert(std::is_base_of_v<Object, T>, "Watched fields belong to components");
        f.type = &ValueTypeOf<typename F::value_type>();
        f.access = &AccessWatched<T, F>;
    } else {
        f.type = &ValueTypeOf<F>();
        f.access = &AccessMember<T, F>;
    }
    return f;
}

void LogArgumentMismatch(const MethodInfo& m, size_t index, const Any& got);
void LogArgumentCount(const MethodInfo& m, size_t got);
void LogMessageMismatch(const MessageInfo& m, const Any& got);

// An Any is matched by its plain value type, so a parameter declared as const std::string& is
// looked up as std::string.
template <class P> using ParamT = std::remove_cvref_t<P>;

// Calls a method with arguments unpacked from the span, once the count and then each type have
// been checked. The count comes first because indexing a span past its end is undefined.
template <class T, class MP, class R, class... P, size_t... I>
bool InvokeWith(MP mp, T* self, std::span<const Any> args, const MethodInfo& info, std::index_sequence<I...>) {
    if (args.size() != sizeof...(P)) {
        LogArgumentCount(info, args.size());
        return false;
    }
    // The fold below stops testing after the first failure, so bad keeps the first wrong index.
    // For parameters (int, float, bool) given int, string, bool: index 0 passes, index 1 clears ok
    // and sets bad to 1, and index 2 is skipped. The log then names argument 2.
    bool ok = true;
    size_t bad = 0;
    ((ok = ok && (args[I].template Is<ParamT<P>>() || ((bad = I), false))), ...);
    if (!ok) {
        LogArgumentMismatch(info, bad, args[bad]);
        return false;
    }
    (self->*mp)(*args[I].template Get<ParamT<P>>()...);
    // True says that the method ran; whatever it returned is dropped.
    return true;
}

}  // namespace detail

// Registers fields, methods and messages of an object type T.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : _info(info) {}
    // For settings that the builder has no call for, such as hidden.
    TypeInfo& info() { return _info; }

    // `doc`: one line for designers (the component reference and --types show it).
    template <class F> TypeBuilder& Field(const char* name, F T::*m, const char* doc = nullptr) {
        _info.fields.push_back(detail::MakeField<T, F>(name, m, true, doc));
        return *this;
    }
    // Registers the field exactly as Field does, but with designer off, which marks it as
    // read-only state. The flag is only a mark: Get still returns a writable pointer.
    template <class F> TypeBuilder& State(const char* name, F T::*m, const char* doc = nullptr) {
        _info.fields.push_back(detail::MakeField<T, F>(name, m, false, doc));
        return *this;
    }
    // The component's role in a level, in one line.
    TypeBuilder& Doc(const char* text) {
        _info.doc = text;
        return *this;
    }
    template <class R, class... P> TypeBuilder& Method(const char* name, R (T::*m)(P...)) {
        return AddMethod<R, P...>(name, m);
    }
    // A const member function has a different pointer type and needs its own overload. Both end in
    // AddMethod.
    template <class R, class... P> TypeBuilder& Method(const char* name, R (T::*m)(P...) const) {
        return AddMethod<R, P...>(name, m);
    }
    template <class R, class... P> TypeBuilder& Message(const char* name, R (T::*m)(P...)) {
        static_assert(sizeof...(P) <= 1, "a message handler takes at most one argument");
        using MP = R (T::*)(P...);
        MessageInfo mi;
        mi.name = name;
        // Hashed once here, so that a lookup compares numbers before it compares text.
        mi.hash = HashName(name);
        mi.member = std::make_shared<MP>(m);
        if constexpr (sizeof...(P) == 1) {
            using A = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<P...>>>;
            mi.param = &ValueTypeOf<A>();
            // The lambda captures nothing, because only then does it convert to a plain function
            // pointer. The member pointer comes from the MessageInfo passed in.
            mi.invoke = [](const MessageInfo& info, Object* self, const Any& arg) {
                const A* a = arg.Get<A>();
                if (!a) {
                    detail::LogMessageMismatch(info, arg);
                    return;
                }
                (static_cast<T*>(self)->**static_cast<MP*>(info.member.get()))(*a);
            };
        } else {
            // A handler without a parameter accepts any message argument and ignores it.
            mi.invoke = [](const MessageInfo& info, Object* self, const Any&) {
                (static_cast<T*>(self)->**static_cast<MP*>(info.member.get()))();
            };
        }
        _info.messages.push_back(std::move(mi));
        return *this;
    }

private:
    // MP follows the parameter pack, so it cannot be given explicitly and is deduced from m. That
    // lets one function serve const and non-const methods.
    template <class R, class... P, class MP> TypeBuilder& AddMethod(const char* name, MP m) {
        MethodInfo mi;
        mi.name = name;
        (mi.params.push_back(&ValueTypeOf<detail::ParamT<P>>()), ...);
        mi.member = std::make_shared<MP>(m);
        // Again without captures: the types are fixed by the template, and the pointer itself is
        // read back from info.
        mi.invoke = [](const MethodInfo& info, Object* self, std::span<const Any> args) {
            MP mp = *static_cast<MP*>(info.member.get());
            return detail::InvokeWith<T, MP, R, P...>(mp, static_cast<T*>(self), args, info,
                                                      std::index_sequence_for<P...>{});
        };
        _info.methods.push_back(std::move(mi));
        return *this;
    }
    TypeInfo& _info;
};

// Adds fields to a record's ValueType. A record is not in the type registry and has no base chain,
// so its fields are just the ones registered here.
template <class T>
class RecordBuilder {
public:
    explicit RecordBuilder(ValueType& v) : _v(v) {}
    template <class F> RecordBuilder& Field(const char* name, F T::*m, const char* doc = nullptr) {
        _v.fields.push_back(detail::MakeField<T, F>(name, m, true, doc));
        return *this;
    }
    template <class F> RecordBuilder& State(const char* name, F T::*m, const char* doc = nullptr) {
        _v.fields.push_back(detail::MakeField<T, F>(name, m, false, doc));
        return *this;
    }

private:
    ValueType& _v;
};

// Adds named values to an enum's ValueType. Order matters if two names share a value: the lookup
// by value returns the one registered first.
template <class T>
class EnumBuilder {
public:
    explicit EnumBuilder(ValueType& v) : _v(v) {}
    EnumBuilder& Member(const char* name, T value) {
        _v.members.push_back({name, static_cast<int64_t>(value)});
        return *this;
    }

private:
    ValueType& _v;
};

// ---------------------------------------------------------------------------------------------
template <class T> ValueType& MutableValueTypeOf() {
    // Built once, on first use, so descriptors may refer to one another in whatever order the
    // source files start up. The static never moves, which keeps the stored pointers to it valid.
    // Fields are added only after this step, so a record can hold a list of its own type without
    // re-entering its initialisation.
    static ValueType v = detail::MakeValueType<T>();
    return v;
}
template <class T> const ValueType& ValueTypeOf() { return MutableValueTypeOf<T>(); }
// Null until T's registrar has run, so a result taken during static start-up may be too early.
template <class T> const TypeInfo* TypeOf() { return detail::TypeSlot<T>(); }

namespace detail {

// Picks the kind and the matching functions at compile time; the first branch that fits wins. The
// general class test must stay after strings, vectors, lists, references and EventList, because
// those are classes too and would become records.
template <class T> ValueType MakeValueType() {
    ValueType v;
    FillCommonOps<T>(v);
    if constexpr (std::is_same_v<T, bool>) { v.kind = ValueKind::Bool; v.name = "bool"; }
    else if constexpr (std::is_same_v<T, int32_t>) { v.kind = ValueKind::Int; v.name = "int"; }
    else if constexpr (std::is_same_v<T, uint32_t>) { v.kind = ValueKind::UInt; v.name = "uint"; }
    else if constexpr (std::is_same_v<T, int64_t>) { v.kind = ValueKind::Int64; v.name = "int64"; }
    else if constexpr (std::is_same_v<T, float>) { v.kind = ValueKind::Float; v.name = "float"; }
    else if constexpr (std::is_same_v<T, double>) { v.kind = ValueKind::Double; v.name = "double"; }
    else if constexpr (std::is_same_v<T, std::string>) { v.kind = ValueKind::String; v.name = "string"; }
    else if constexpr (std::is_same_v<T, Vector2>) { v.kind = ValueKind::Vec2; v.name = "Vector2"; }
    else if constexpr (std::is_same_v<T, Vector3>) { v.kind = ValueKind::Vec3; v.name = "Vector3"; }
    else if constexpr (std::is_same_v<T, Vector4>) { v.kind = ValueKind::Vec4; v.name = "Vector4"; }
    else if constexpr (std::is_same_v<T, Quaternion>) { v.kind = ValueKind::Quat; v.name = "Quaternion"; }
    else if constexpr (std::is_same_v<T, Color>) { v.kind = ValueKind::Color; v.name = "Color"; }
    else if constexpr (std::is_enum_v<T>) {
        v.kind = ValueKind::Enum;
        v.name = "enum";
        v.enumGet = [](const void* p) { return static_cast<int64_t>(*static_cast<const T*>(p)); };
        // Converts the number as it is, without looking for a member of that value. A caller that
        // needs a named value must check with FindMember.
        v.enumSet = [](void* p, int64_t x) { *static_cast<T*>(p) = static_cast<T>(x); };
    } else if constexpr (IsStdVector<T>::value) {
        using E = typename IsStdVector<T>::Element;
        v.kind = ValueKind::List;
        // Builds the element's descriptor first, which recurses for nested lists: a vector of
        // vectors of float gives list, list, float.
        v.element = &ValueTypeOf<E>();
        v.name = "list";
        v.listSize = [](const void* p) { return static_cast<const T*>(p)->size(); };
        v.listResize = [](void* p, size_t n) { static_cast<T*>(p)->resize(n); };
        v.listAt = [](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
    } else if constexpr (IsRef<T>::value) {
        using U = typename IsRef<T>::Target;
        v.kind = ValueKind::Ref;
        v.name = "reference";
        v.refGameObject = std::is_same_v<U, GameObject>;
        v.refAnyObject = std::is_same_v<U, Object>;
        v.refAccepts = [](Object* o) { return o == nullptr || dynamic_cast<U*>(o) != nullptr; };
        v.refGet = [](const void* p) -> Object* { return static_cast<const T*>(p)->get(); };
        // The dynamic_cast turns an object of another type into null, so a wrong target clears the
        // reference.
        v.refSet = [](void* p, Object* o) { *static_cast<T*>(p) = T(o ? dynamic_cast<U*>(o) : nullptr); };
        // A function instead of a stored pointer, because U may register after this descriptor is
        // built.
        v.refTarget = []() { return TypeOf<U>(); };
    } else if constexpr (std::is_same_v<T, EventList>) {
        v.kind = ValueKind::Event;
        v.name = "event list";
    } else if constexpr (std::is_class_v<T>) {
        v.kind = ValueKind::Record;
        v.name = "record";
    } else {
        v.kind = ValueKind::Opaque;
        v.name = "opaque";
    }
    return v;
}

template <class T> constexpr uint32_t HookMaskOf();

// Returns a new object that the caller owns. The constexpr branch keeps new T() from being
// compiled for abstract types, where it would be an error.
template <class T> Component* CreateComponent() {
    if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>) return nullptr;
    else return new T();
}

// "ns::Type" -> "Type".
std::string UnqualifiedName(const char* name);

// Its constructor does the registration, so defining a static object of this type is enough. The
// slot, base name and hooks are set before Register runs, and the base is kept only as a name
// since it may not be registered yet.
template <class T, class Base> struct ComponentRegistrar {
    explicit ComponentRegistrar(const char* name, const char* baseName) {
        TypeInfo& info = TypeRegistry::Get().Add(UnqualifiedName(name));
        TypeSlot<T>() = &info;
        info.baseName = UnqualifiedName(baseName);
        info.hooks = HookMaskOf<T>();
        info.isInstance = [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; };
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
            info.create = &CreateComponent<T>;
        }
        TypeBuilder<T> b(info);
        Reflector<T>::Register(b);
    }
};

// Works on the ValueType directly. Until this runs, the descriptor carries the general name
// "record" and no fields, even if another type already points at it; the pointer then sees the
// filled version.
template <class T> struct RecordRegistrar {
    explicit RecordRegistrar(const char* name) {
        ValueType& v = MutableValueTypeOf<T>();
        v.name = UnqualifiedName(name);
        RecordBuilder<T> b(v);
        Reflector<T>::Register(b);
    }
};
// The same for enums: the general name is replaced and the members are added to the shared
// descriptor.
template <class T> struct EnumRegistrar {
    explicit EnumRegistrar(const char* name) {
        ValueType& v = MutableValueTypeOf<T>();
        v.name = UnqualifiedName(name);
        EnumBuilder<T> b(v);
        Reflector<T>::Register(b);
    }
};

}  // namespace detail

// The general version registers nothing. The macros declare a specialisation before they define
// the registrar object, because a specialisation must be declared before its first use.
template <class T> struct Reflector {
    static void Register(TypeBuilder<T>&) {}
};

#define ENGINE_CAT2(a, b) a##b
#define ENGINE_CAT(a, b) ENGINE_CAT2(a, b)

// Registers component type T (derived from Base) under its unqualified name. Use these macros
// at global scope.
#define REFLECT_COMPONENT_BASE(T, Base)                                                         \
    template <> struct engine::Reflector<T> {                                                   \
        static void Register(engine::TypeBuilder<T>& t);                                        \
    };                                                                                          \
    namespace {                                                                                 \
    const ::engine::detail::ComponentRegistrar<T, Base> ENGINE_CAT(_reflect_, __LINE__){#T, #Base}; \
    }                                                                                           \
    void engine::Reflector<T>::Register([[maybe_unused]] engine::TypeBuilder<T>& t)

// For components that derive directly from Component. With another reflected base use the _BASE
// form, or the inherited fields and methods will not be found.
#define REFLECT_COMPONENT(T) REFLECT_COMPONENT_BASE(T, ::engine::Component)

// Ends with the head of Register, so the braces written after the macro become its body. The
// registrar sits in an unnamed namespace, so equal line numbers in two source files do not clash.
#define REFLECT_RECORD(T)                                                                       \
    template <> struct engine::Reflector<T> {                                                   \
        static void Register(engine::RecordBuilder<T>& t);                                      \
    };                                                                                          \
    namespace {                                                                                 \
    const ::engine::detail::RecordRegistrar<T> ENGINE_CAT(_reflect_, __LINE__){#T};             \
    }                                                                                           \
    void engine::Reflector<T>::Register([[maybe_unused]] engine::RecordBuilder<T>& t)

// Has the same shape as the record macro, with an EnumBuilder passed to the body. It too must be
// used at global scope, since it reopens names in engine.
#define REFLECT_ENUM(T)                                                                         \
    template <> struct engine::Reflector<T> {                                                   \
        static void Register(engine::EnumBuilder<T>& t);                                        \
    };                                                                                          \
    namespace {                                                                                 \
    const ::engine::detail::EnumRegistrar<T> ENGINE_CAT(_reflect_, __LINE__){#T};               \
    }                                                                                           \
    void engine::Reflector<T>::Register([[maybe_unused]] engine::EnumBuilder<T>& t)

}  // namespace engine
