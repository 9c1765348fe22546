/*
 * Converts between JSON and reflected values by switching on a type's ValueKind and recursing
 * through records, lists and events. ReadFields and ReadValue check the data before storing it and
 * throw LoadError with the dotted key of the offending value. References cannot be resolved while
 * objects are still being read, so they are queued in the ReadContext as fixups holding raw
 * addresses, which the caller resolves later. WriteFields and WriteValue do the reverse. JsonToAny
 * converts one call argument with immediate resolution, and FindBindingMethod picks the method and
 * receiver for a call.
 */
#include "engine/core/serialize.h"

#include <cfloat>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/assets/json_report.h"
#include "engine/core/event_list.h"
#include "engine/core/game_object.h"

namespace engine {

using json = nlohmann::json;

namespace {
std::string JsonTypeName(const json& j) { return jsonfile::Describe(j); }
[[noreturn]] void Fail(const std::string& key, const std::string& msg) { throw LoadError(key, msg); }

// Shared shape check: the message names both the wanted form and the JSON type found. Callers rely
// on it throwing, since they access j straight afterwards without testing again.
void Expect(bool ok, const json& j, const std::string& key, const char* want) {
    if (!ok) Fail(key, std::string("expected ") + want + ", got " + JsonTypeName(j));
}

// A number that fits a float once converted: finite and within the float range.
float ReadFloat(const json& j, const std::string& key) {
    Expect(j.is_number(), j, key, "a number");
    double d = j.get<double>();
    // The range is tested while the value is still a double, because converting an oversized
    // double to float is undefined. For example 1e39 is a finite double but exceeds FLT_MAX, so it
    // is rejected here.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) Fail(key, "number out of range for a float");
    return static_cast<float>(d);
}

double ReadDouble(const json& j, const std::string& key) {
    Expect(j.is_number(), j, key, "a number");
    double d = j.get<double>();
    if (!std::isfinite(d)) Fail(key, "number out of range");
    return d;
}

// Fills N consecutive floats starting at out, so callers passing the address of x or r rely on the
// members lying next to each other. The array length must match exactly. Elements are stored one
// by one, so a bad third element leaves the first two already written.
template <int N> void ReadFloats(const json& j, float* out, const std::string& key, const char* want) {
    Expect(j.is_array() && j.size() == N, j, key, want);
    for (int i = 0; i < N; ++i) out[i] = ReadFloat(j[i], key + "[" + std::to_string(i) + "]");
}

// Builds the hint for unknown-field errors, such as "(valid: speed, height)". It lists just the
// fields ReadValue would accept, leaving out read-only state and opaque fields.
std::string FieldNames(const std::vector<const FieldInfo*>& fields) {
    std::string s = "(valid: ";
    bool first = true;
    for (const FieldInfo* f : fields) {
        if (!f->designer || f->type->kind == ValueKind::Opaque) continue;
        s += (first ? "" : ", ") + f->name;
        first = false;
    }
    return s + ")";
}

int64_t ReadInteger(const json& j, const std::string& key) {
    // Unsigned values above the signed range would wrap to negative numbers.
    if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) Fail(key, "integer out of range");
    // This test is also true for unsigned numbers, which the check above has already limited to
    // the signed range.
    if (j.is_number_integer()) return j.get<int64_t>();
    if (j.is_number_float()) {
        double d = j.get<double>();
        // Whole numbers written as floats are accepted: 3.0 gives 3, while 3.5 falls through to
        // the error. The 9.0e18 limit stays below 2^63 (about 9.22e18), so the cast cannot
        // overflow.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e18) return static_cast<int64_t>(d);
    }
    Fail(key, std::string("expected an integer, got ") + JsonTypeName(j));
}

json Num(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
}  // namespace

// Stores j into the value of type t at dst. Nested calls extend key, giving paths like
// "Walk.Points[2]" in errors. A throw inside a record, list or event can leave dst partly updated,
// because earlier parts are written as they are read.
void ReadValue(const ValueType& t, void* dst, const json& j, ReadContext& ctx, const std::string& key) {
    switch (t.kind) {
        case ValueKind::Bool:
            Expect(j.is_boolean(), j, key, "a boolean");
            *static_cast<bool*>(dst) = j.get<bool>();
            return;
        case ValueKind::Int: {
            int64_t v = ReadInteger(j, key);
            // The value is still 64 bits wide here, so 2147483648 is caught instead of wrapping to
            // a negative int32_t.
            if (v < INT32_MIN || v > INT32_MAX) Fail(key, "integer out of range");
            *static_cast<int32_t*>(dst) = static_cast<int32_t>(v);
            return;
        }
        case ValueKind::UInt: {
            int64_t v = ReadInteger(j, key);
            // Testing the signed 64-bit value catches both ends: -1 is refused instead of turning
            // into 4294967295.
            if (v < 0 || v > UINT32_MAX) Fail(key, "integer out of range");
            *static_cast<uint32_t*>(dst) = static_cast<uint32_t>(v);
            return;
        }
        case ValueKind::Int64: *static_cast<int64_t*>(dst) = ReadInteger(j, key); return;
        case ValueKind::Float: *static_cast<float*>(dst) = ReadFloat(j, key); return;
        case ValueKind::Double: *static_cast<double*>(dst) = ReadDouble(j, key); return;
        case ValueKind::String:
            Expect(j.is_string(), j, key, "a string");
            *static_cast<std::string*>(dst) = j.get<std::string>();
            return;
        case ValueKind::Vec2: ReadFloats<2>(j, &static_cast<Vector2*>(dst)->x, key, "an array of 2 numbers"); return;
        case ValueKind::Vec3: ReadFloats<3>(j, &static_cast<Vector3*>(dst)->x, key, "an array of 3 numbers"); return;
        case ValueKind::Vec4: ReadFloats<4>(j, &static_cast<Vector4*>(dst)->x, key, "an array of 4 numbers"); return;
        case ValueKind::Quat: {
            float q[4];
            ReadFloats<4>(j, q, key, "an array of 4 numbers [x, y, z, w]");
            // Data order is x, y, z, w, but the constructor takes w first, hence q[3] in front.
            Quaternion r(q[3], q[0], q[1], q[2]);
            // Normalizing divides by the length, so a near-zero quaternion has no usable
            // direction. Other lengths are fine: [0, 0, 0, 2] is stored as the identity.
            if (glm::length(r) < 1e-6f) Fail(key, "a rotation must not be zero");
            *static_cast<Quaternion*>(dst) = glm::normalize(r);
            return;
        }
        case ValueKind::Color: {
            Color* c = static_cast<Color*>(dst);
            // Three numbers mean an opaque color with alpha 1. Everything else, including values
            // that are not arrays, goes to the four-number read, which reports the mismatch.
            if (j.is_array() && j.size() == 3) {
                float v[3];
                ReadFloats<3>(j, v, key, "an array of 3 or 4 numbers");
                *c = Color(v[0], v[1], v[2], 1);
            } else {
                ReadFloats<4>(j, &c->r, key, "an array of 3 or 4 numbers");
            }
            return;
        }
        case ValueKind::Enum: {
            // Level data may store an enumeration by its number as well as by member name.
            if (j.is_number_integer()) {
                const int64_t v = ReadInteger(j, key);
                // A type with no member list cannot be checked, so it takes whatever number is
                // given. With a member list, the number must belong to one of the members.
                if (!t.members.empty() && !t.FindMember(v))
                    Fail(key, "no " + t.name + " member has the number " + std::to_string(v));
                t.enumSet(dst, v);
                return;
            }
            // A float such as 2.0 also ends up here and is refused, since only integer JSON
            // numbers count as enum numbers.
            Expect(j.is_string(), j, key, "a member name");
            const EnumMember* m = t.FindMember(j.get<std::string>());
            if (!m) {
                std::string names;
                for (auto& mm : t.members) names += (names.empty() ? "" : ", ") + mm.name;
                Fail(key, "unknown " + t.name + " member \"" + j.get<std::string>() + "\" (one of " + names + ")");
            }
            t.enumSet(dst, m->value);
            return;
        }
        case ValueKind::Record: {
            // An asset record (a clip, a material) may be written as its path alone.
            if (j.is_string()) {
                const FieldInfo* path = t.FindField("path");
                // The shorthand needs a designer string field called "path". Without one, the
                // string falls through to the object check below and fails there.
                if (path && path->designer && path->type->kind == ValueKind::String) {
                    ReadValue(*path->type, path->Get(dst), j, ctx, key);
                    return;
                }
            }
            Expect(j.is_object(), j, key, "an object");
            // Only keys present in the data are touched, so fields that are not mentioned keep
            // their current values.
            for (auto it = j.begin(); it != j.end(); ++it) {
                // The outermost record may have an empty key, in which case the path starts
                // without a leading dot.
                std::string k = key.empty() ? it.key() : key + "." + it.key();
                const FieldInfo* f = t.FindField(it.key());
                if (!f) {
                    std::vector<const FieldInfo*> all;
                    for (auto& ff : t.fields) all.push_back(&ff);
                    Fail(k, "unknown field of " + t.name + " " + FieldNames(all));
                }
                // Found but not settable is reported separately from unknown, so a correctly
                // spelled state field gets a message that explains the refusal.
                if (!f->designer) Fail(k, "read-only state cannot be set from data");
                ReadValue(*f->type, f->Get(dst), it.value(), ctx, k);
            }
            return;
        }
        case ValueKind::List: {
            Expect(j.is_array(), j, key, "an array");
            // The list gets its final size before any element is read. Reference elements queue
            // their own address as a fixup, and resizing afterwards could move them. An empty
            // array empties the list.
            t.listResize(dst, j.size());
            for (size_t i = 0; i < j.size(); ++i)
                ReadValue(*t.element, t.listAt(dst, i), j[i], ctx, key + "[" + std::to_string(i) + "]");
            return;
        }
        case ValueKind::Ref: {
            // Null needs no lookup, so it is stored at once and works even in a context without
            // fixups.
            if (j.is_null()) {
                t.refSet(dst, nullptr);
                return;
            }
            Expect(j.is_object() && j.contains("ref"), j, key, "a reference {\"ref\": \"id\"} or null");
            // Extra keys are errors, so a misspelled "component" is reported instead of silently
            // dropping the type restriction.
            for (auto it = j.begin(); it != j.end(); ++it)
                if (it.key() != "ref" && it.key() != "component") Fail(key + "." + it.key(), "unknown key in a reference");
            Expect(j["ref"].is_string(), j["ref"], key + ".ref", "an id string");
            if (j.contains("component")) Expect(j["component"].is_string(), j["component"], key + ".component", "a type name");
            if (!ctx.fixups) Fail(key, "references are not allowed here");
            // The fixup keeps the raw address dst, so the value must not move or be destroyed
            // before the fixup is resolved. A missing "component" is recorded as an empty string.
            RefFixup f{dst, &t, j["ref"].get<std::string>(), j.value("component", std::string()), key, ctx.scope};
            ctx.fixups->push_back(std::move(f));
            return;
        }
        case ValueKind::Event: {
            Expect(j.is_array(), j, key, "a list of bindings");
            auto* list = static_cast<EventList*>(dst);
            list->bindings.clear();
            // Sized once up front because the fixups below keep pointers to individual bindings,
            // which growing the vector would invalidate. Clearing first makes each binding start
            // from its defaults.
            list->bindings.resize(j.size());
            for (size_t i = 0; i < j.size(); ++i) {
                std::string k = key + "[" + std::to_string(i) + "]";
                const json& b = j[i];
                Expect(b.is_object(), b, k, "a binding {\"target\", \"method\", \"arg\"}");
                for (auto it = b.begin(); it != b.end(); ++it)
                    if (it.key() != "target" && it.key() != "method" && it.key() != "arg")
                        Fail(k + "." + it.key(), "unknown key in a binding");
                if (!b.contains("target")) Fail(k + ".target", "missing");
                if (!b.contains("method") || !b["method"].is_string()) Fail(k + ".method", "expected a method name");
                EventBinding& eb = list->bindings[i];
                eb.method = b["method"].get<std::string>();
                // Records that the key is present, whatever its value, so "arg": null still counts
                // as an argument.
                eb.hasArg = b.contains("arg");
                // A null target queues nothing. Comparing the count before and after the read
                // tells whether back() belongs to this binding; without that, a null target would
                // overwrite the data of the previous fixup.
                size_t before = ctx.fixups ? ctx.fixups->size() : 0;
                ReadValue(ValueTypeOf<Ref<Object>>(), &eb.target, b["target"], ctx, k + ".target");
                if (ctx.fixups && ctx.fixups->size() > before) {
                    ctx.fixups->back().binding = &eb;
                    // Points into the JSON being read instead of copying it, so that document must
                    // stay alive until the fixups are resolved. The argument is kept raw here and
                    // is not checked against a parameter type.
                    ctx.fixups->back().arg = eb.hasArg ? &b["arg"] : nullptr;
                }
            }
            return;
        }
        case ValueKind::Opaque: Fail(key, "this field cannot be set from data");
    }
}

// Applies each key of j to the matching field of obj, except those in skip. Null counts as empty
// and sets nothing, but an array would make it.key() throw a JSON library error, so callers should
// pass an object. Keys come in sorted order, not file order, and fields set before a failing key
// stay set.
void ReadFields(const TypeInfo& type, Object* obj, const json& j, ReadContext& ctx, const std::string& prefix,
                const std::vector<std::string>& skip) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find(skip.begin(), skip.end(), it.key()) != skip.end()) continue;
        std::string k = prefix.empty() ? it.key() : prefix + "." + it.key();
        const FieldInfo* f = type.FindField(it.key());
        if (!f) {
            std::vector<const FieldInfo*> all;
            type.AllFields(all);
            Fail(k, "unknown field of " + type.name + " " + FieldNames(all));
        }
        if (!f->designer) Fail(k, "read-only state cannot be set from data");
        ReadValue(*f->type, f->Get(obj), it.value(), ctx, k);
    }
}

json WriteValue(const ValueType& t, const void* src, const WriteContext& ctx) {
    switch (t.kind) {
        case ValueKind::Bool: return *static_cast<const bool*>(src);
        case ValueKind::Int: return *static_cast<const int32_t*>(src);
        case ValueKind::UInt: return *static_cast<const uint32_t*>(src);
        case ValueKind::Int64: return *static_cast<const int64_t*>(src);
        case ValueKind::Float: return Num(*static_cast<const float*>(src));
        case ValueKind::Double: return Num(*static_cast<const double*>(src));
        case ValueKind::String: return *static_cast<const std::string*>(src);
        case ValueKind::Vec2: {
            auto& v = *static_cast<const Vector2*>(src);
            return json::array({Num(v.x), Num(v.y)});
        }
        case ValueKind::Vec3: {
            auto& v = *static_cast<const Vector3*>(src);
            return json::array({Num(v.x), Num(v.y), Num(v.z)});
        }
        case ValueKind::Vec4: {
            auto& v = *static_cast<const Vector4*>(src);
            return json::array({Num(v.x), Num(v.y), Num(v.z), Num(v.w)});
        }
        case ValueKind::Quat: {
            auto& q = *static_cast<const Quaternion*>(src);
            return json::array({Num(q.x), Num(q.y), Num(q.z), Num(q.w)});
        }
        case ValueKind::Color: {
            auto& c = *static_cast<const Color*>(src);
            return json::array({Num(c.r), Num(c.g), Num(c.b), Num(c.a)});
        }
        case ValueKind::Enum: {
            int64_t v = t.enumGet(src);
            if (const EnumMember* m = t.FindMember(v)) return m->name;
            // A value that matches no member is written as its number, so it still shows up in the
            // output.
            return v;
        }
        case ValueKind::Record: {
            json o = json::object();
            for (auto& f : t.fields) {
                if (!ctx.includeState && !f.designer) continue;
                if (f.type->kind == ValueKind::Opaque) continue;
                // The const cast only serves to get the field's address; the nested call takes it
                // as const and reads from it.
                o[f.name] = WriteValue(*f.type, f.Get(const_cast<void*>(src)), ctx);
            }
            return o;
        }
        case ValueKind::List: {
            json a = json::array();
            void* p = const_cast<void*>(src);
            size_t n = t.listSize(src);
            for (size_t i = 0; i < n; ++i) a.push_back(WriteValue(*t.element, t.listAt(p, i), ctx));
            return a;
        }
        case ValueKind::Ref: {
            Object* o = t.refGet(src);
            if (!o) return nullptr;
            // A component is written as the id of the GameObject that owns it. Objects without a
            // scene id come out as null, the same as an empty reference.
            const GameObject* g = dynamic_cast<const GameObject*>(o);
            if (!g)
                if (auto* c = dynamic_cast<const Component*>(o)) g = &c->gameObject();
            if (!g || g->sceneId().empty()) return nullptr;
            return g->sceneId();
        }
        case ValueKind::Event: {
            json a = json::array();
            for (auto& b : static_cast<const EventList*>(src)->bindings) {
                json e = json::object();
                e["target"] = WriteValue(ValueTypeOf<Ref<Object>>(), &b.target, ctx);
                e["method"] = b.method;
                a.push_back(e);
            }
            return a;
        }
        case ValueKind::Opaque: return nullptr;
    }
    // Reached only if kind holds a value outside the enumeration, since each case above returns.
    return nullptr;
}

// Same filter as the record case in WriteValue, but over AllFields of the object's type. With
// includeState off, only designer fields remain.
json WriteFields(const TypeInfo& type, Object* obj, const WriteContext& ctx) {
    json o = json::object();
    std::vector<const FieldInfo*> fields;
    type.AllFields(fields);
    for (const FieldInfo* f : fields) {
        if (!ctx.includeState && !f->designer) continue;
        if (f->type->kind == ValueKind::Opaque) continue;
        o[f->name] = WriteValue(*f->type, f->Get(obj), ctx);
    }
    return o;
}

Any JsonToAny(const ValueType& type, const json& j, const std::string& key,
              const std::function<Object*(const std::string&, const std::string&)>& resolve) {
    if (!type.create || !type.toAny) Fail(key, "arguments of type " + type.name + " cannot be given in data");
    // The temporary is type-erased, so the type's own destroy function is the deleter. This also
    // releases it when a conversion below throws.
    std::unique_ptr<void, void (*)(void*)> tmp(type.create(), type.destroy);
    if (type.kind == ValueKind::Ref) {
        // A null reference returns the newly created value as it is, without calling resolve.
        if (j.is_null()) return type.toAny(tmp.get());
        Expect(j.is_object() && j.contains("ref") && j["ref"].is_string(), j, key, "a reference {\"ref\": \"id\"}");
        if (j.contains("component")) Expect(j["component"].is_string(), j["component"], key + ".component", "a type name");
        if (!resolve) Fail(key, "references are not allowed here");
        Object* o = resolve(j["ref"].get<std::string>(), j.value("component", std::string()));
        if (!o) Fail(key, "no object with id '" + j["ref"].get<std::string>() + "'");
        if (!type.refAccepts(o)) {
            // A plain object reference given for a component parameter: take that component.
            Object* picked = nullptr;
            // Takes the first component the parameter type accepts, in component order. If o is
            // itself a component of the wrong type, nothing is picked and the call fails.
            if (auto* g = dynamic_cast<GameObject*>(o))
                for (auto& c : g->components())
                    if (type.refAccepts(c.get())) {
                        picked = c.get();
                        break;
                    }
            if (!picked) Fail(key, "object '" + j["ref"].get<std::string>() + "' has no fitting component");
            o = picked;
        }
        type.refSet(tmp.get(), o);
        return type.toAny(tmp.get());
    }
    // The context has no fixups, so a non-null reference nested in a list or record is refused.
    // Queued ones would point into tmp, which is gone after the return.
    ReadContext ctx;
    ReadValue(type, tmp.get(), j, ctx, key);
    return type.toAny(tmp.get());
}

// A component target is searched alone. For a GameObject its own methods win, then the first
// component with a match. Test the returned method before using self: it is set for a component
// target even when nothing is found, and left untouched when a GameObject search fails or target
// is null.
const MethodInfo* FindBindingMethod(Object* target, std::string_view method, Object*& self) {
    if (auto* c = dynamic_cast<Component*>(target)) {
        self = c;
        return c->type() ? c->type()->FindMethod(method) : nullptr;
    }
    if (auto* g = dynamic_cast<GameObject*>(target)) {
        if (const TypeInfo* gt = TypeOf<GameObject>())
            if (const MethodInfo* m = gt->FindMethod(method)) {
                self = g;
                return m;
            }
        for (auto& comp : g->components())
            if (comp->type())
                if (const MethodInfo* m = comp->type()->FindMethod(method)) {
                    self = comp.get();
                    return m;
                }
    }
    return nullptr;
}

}  // namespace engine
