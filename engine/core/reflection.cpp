/*
 * Holds the lookups behind the reflection tables: types by name, and fields, methods and messages
 * by walking from a type up its base chain. The registry owns the TypeInfo objects, and Base links
 * them by name, so the walks go through it. Searches are linear and return null when nothing
 * matches. The functions at the end write the errors that the invokers in the header report.
 */
#include "engine/core/reflection.h"

#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/log.h"

namespace engine {

// Xors in a byte and then multiplies, so the order of the letters counts. The cast keeps the
// result the same whether char is signed or not: a byte of 0x80 or more would otherwise be
// sign-extended into the upper bits.
uint64_t HashName(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

const EnumMember* ValueType::FindMember(std::string_view n) const {
    for (auto& m : members)
        if (m.name == n) return &m;
    return nullptr;
}
const EnumMember* ValueType::FindMember(int64_t v) const {
    for (auto& m : members)
        if (m.value == v) return &m;
    return nullptr;
}
const FieldInfo* ValueType::FindField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const TypeInfo* TypeInfo::Base() const {
    // Messages and lookups walk the base chain on every call: the base is looked up by name
    // once it exists (types never leave the registry).
    if (const TypeInfo* b = resolvedBase.load(std::memory_order_relaxed)) return b;
    // A type that names itself as its base ends the chain here, so the walks do not circle on it.
    // A base that is not found below is not cached, and a later call looks again.
    if (baseName.empty() || baseName == name) return nullptr;
    const TypeInfo* b = TypeRegistry::Get().Find(baseName);
    if (b) resolvedBase.store(b, std::memory_order_relaxed);
    return b;
}

// The walk starts at the type itself, so a field of a derived type hides one of the same name in a
// base.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        for (auto& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}
const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        for (auto& m : t->methods)
            if (m.name == n) return &m;
    return nullptr;
}
// Comparing the hash first is a cheap test; the name then settles a collision. The caller's hash
// must come from HashName, which is what registration stores.
const MessageInfo* TypeInfo::FindMessage(uint64_t hash, std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        for (auto& m : t->messages)
            if (m.hash == hash && m.name == n) return &m;
    return nullptr;
}
void TypeInfo::AllFields(std::vector<const FieldInfo*>& out) const {
    if (const TypeInfo* b = Base()) b->AllFields(out);
    for (auto& f : fields) out.push_back(&f);
}
bool TypeInfo::IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->Base())
        if (t == &other) return true;
    return false;
}

TypeRegistry& TypeRegistry::Get() {
    static TypeRegistry r;
    return r;
}
TypeInfo& TypeRegistry::Add(std::string name) {
    // The name is the key: adding it again returns the entry already there, with its fields and
    // methods kept.
    if (TypeInfo* existing = FindMutable(name)) return *existing;
    _types.push_back(std::make_unique<TypeInfo>());
    _types.back()->name = std::move(name);
    return *_types.back();
}
const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    for (auto& t : _types)
        if (t->name == name) return t.get();
    return nullptr;
}
TypeInfo* TypeRegistry::FindMutable(std::string_view name) {
    for (auto& t : _types)
        if (t->name == name) return t.get();
    return nullptr;
}
std::vector<const TypeInfo*> TypeRegistry::All() const {
    std::vector<const TypeInfo*> out;
    for (auto& t : _types) out.push_back(t.get());
    return out;
}

namespace detail {

std::string UnqualifiedName(const char* name) {
    std::string_view s(name);
    // The last separator counts: in "::engine::Component" it is at 8, so the name starts at 10.
    size_t p = s.rfind("::");
    return std::string(p == std::string_view::npos ? s : s.substr(p + 2));
}

void LogArgumentMismatch(const MethodInfo& m, size_t index, const Any& got) {
    Log::Error("method ", m.name, ": argument ", index + 1, " has the wrong type (expected ",
               m.params[index]->name, ")");
    (void)got;
}
void LogArgumentCount(const MethodInfo& m, size_t got) {
    Log::Error("method ", m.name, ": expected ", m.params.size(), " argument(s), got ", got);
}
void LogMessageMismatch(const MessageInfo& m, const Any& got) {
    Log::Error("message \"", m.name, "\": handler expects a ", m.param ? m.param->name : "nothing",
               " argument but got ", got.empty() ? "none" : "a value of another type");
}

}  // namespace detail
}  // namespace engine
