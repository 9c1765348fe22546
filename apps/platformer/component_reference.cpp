/*
 * Writes a Markdown page from the type registry, with one section for each component type that is
 * not hidden, in name order. The defaults are not kept by hand: WriteComponent creates a real
 * instance of a type, reads its fields through reflection and prints them as scene-file JSON.
 * Small helpers turn types, values and descriptions into table text, and WriteField walks down
 * nested records until it reaches plain rows. Meanwhile a shared set gathers the record types met
 * as list elements. The second part of the page is made from that set, so it can only be written
 * after the component sections.
 */
#include "apps/platformer/component_reference.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflection.h"
#include "engine/core/serialize.h"

namespace platformer {

using namespace engine;
using json = nlohmann::json;

namespace {

// Calls itself for a list's element type, so a list of lists reads "list of list of ..." with the
// innermost type at the end.
std::string TypeName(const ValueType& v) {
    switch (v.kind) {
        case ValueKind::Enum: {
            // An enum that carries only the bare name "enum" is shown as "enumeration"; the member
            // names follow in both cases.
            std::string s = v.name == "enum" ? "enumeration" : v.name;
            s += ": ";
            for (size_t i = 0; i < v.members.size(); ++i) s += (i ? ", " : "") + v.members[i].name;
            return s;
        }
        case ValueKind::List: return "list of " + TypeName(*v.element);
        case ValueKind::Ref: {
            // The target type comes from a function that may be unset or may return null. Both
            // cases read "any object".
            const TypeInfo* t = v.refTarget ? v.refTarget() : nullptr;
            return "reference to " + (t ? t->name : std::string("any object"));
        }
        default: return v.name;
    }
}

// JSON as a scene file would spell it, single-precision numbers in their shortest form.
void Compact(const json& j, std::string& out) {
    if (j.is_array()) {
        out += '[';
        for (size_t i = 0; i < j.size(); ++i) {
            if (i) out += ", ";
            Compact(j[i], out);
        }
        out += ']';
    } else if (j.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            // Dumping the key as a JSON string adds the quotes and escapes any character that
            // needs it.
            out += json(it.key()).dump() + ": ";
            Compact(it.value(), out);
        }
        out += '}';
    } else if (j.is_number_float()) {
        // JSON holds the number as a double, and dumping that would show digits a float never had:
        // 0.1f would read 0.10000000149011612. Cast back to float, to_chars gives the shortest
        // text that reads back as the same float, here 0.1. Such text is far shorter than 32
        // characters, so the buffer cannot run out.
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(j.get<double>()));
        out.append(buf, r.ptr);
    } else {
        out += j.dump();
    }
}

std::string DefaultText(const ValueType& v, const void* value) {
    std::string s;
    Compact(WriteValue(v, value, WriteContext{false}), s);
    return s;
}

// A description inside a table cell.
std::string Cell(const std::string& doc) {
    std::string s;
    // An unescaped bar inside a description would end the table cell early and shift the rest of
    // the row.
    for (char c : doc) s += c == '|' ? std::string("\\|") : std::string(1, c);
    return s;
}

// A field of a component or record; records are flattened below their name (a record field's
// own line says what the record is for, and each of its fields has its own).
void WriteField(std::ostream& out, const std::string& name, const ValueType& v, const void* value,
                std::set<const ValueType*>& listedRecords, const std::string& doc) {
    // A record without fields has nothing to flatten, so it falls through and gets a row of its
    // own.
    if (v.kind == ValueKind::Record && !v.fields.empty()) {
        // Each level adds its name and a dot: a record "pause" with a field "home" gives the row
        // "pause.home". The cast is there because Get takes a non-const pointer; the value is only
        // read here.
        for (const FieldInfo& f : v.fields)
            if (f.designer)
                WriteField(out, name + "." + f.name, *f.type, f.Get(const_cast<void*>(value)), listedRecords, f.doc);
        return;
    }
    // The set holds type pointers, so a record used by several lists is described once.
    if (v.kind == ValueKind::List && v.element->kind == ValueKind::Record) listedRecords.insert(v.element);
    out << "| `" << name << "` | " << TypeName(v) << " | `" << DefaultText(v, value) << "` | " << Cell(doc) << " |\n";
}

std::string MethodText(const MethodInfo& m) {
    std::string s = m.name + "(";
    for (size_t i = 0; i < m.params.size(); ++i) s += (i ? ", " : "") + TypeName(*m.params[i]);
    return s + ")";
}

// The table needs an instance to read defaults from. A type without a create function is abstract
// and gets a plain list of its fields instead, without defaults.
void WriteComponent(std::ostream& out, const TypeInfo& t, std::set<const ValueType*>& listedRecords) {
    out << "## " << t.name << "\n\n";
    if (!t.doc.empty()) out << t.doc << "\n\n";
    const TypeInfo* base = t.Base();
    out << (base ? "Derives from " + base->name + "." : std::string("The base of every component."));
    if (!t.create) out << " Abstract: not added to objects by itself.";
    out << "\n\n";
    // The instance is owned here and destroyed on return; it is created only so that its fields
    // can be read.
    std::unique_ptr<Component> instance(t.create ? t.create() : nullptr);
    std::vector<const FieldInfo*> fields;
    t.AllFields(fields);
    bool any = false;
    std::vector<std::string> state;
    for (const FieldInfo* f : fields) {
        // Fields not meant for designers get no row, just their name in the read-only list further
        // down.
        if (!f->designer) {
            state.push_back(f->name);
            continue;
        }
        if (!instance) continue;
        if (!any) out << "| field | type | default | meaning |\n|---|---|---|---|\n";
        any = true;
        WriteField(out, f->name, *f->type, f->Get(static_cast<Object*>(instance.get())), listedRecords, f->doc);
    }
    if (!instance) {
        for (const FieldInfo* f : fields)
            if (f->designer)
                out << "- `" << f->name << "`: " << TypeName(*f->type) << (f->doc.empty() ? "" : ". " + f->doc) << "\n";
        any = true;
    }
    if (any) out << "\n";
    if (!state.empty()) {
        out << "Read-only state (in dumps and the inspector):";
        for (size_t i = 0; i < state.size(); ++i) out << (i ? ", `" : " `") << state[i] << "`";
        out << ".\n\n";
    }
    if (!t.methods.empty()) {
        out << "Methods (scene bindings, scripts):";
        for (size_t i = 0; i < t.methods.size(); ++i) out << (i ? ", `" : " `") << MethodText(t.methods[i]) << "`";
        out << ".\n\n";
    }
    if (!t.messages.empty()) {
        out << "Messages handled:";
        for (size_t i = 0; i < t.messages.size(); ++i) {
            const MessageInfo& m = t.messages[i];
            out << (i ? ", " : " ") << "\"" << m.name << "\"";
            if (m.param) out << " (" << TypeName(*m.param) << ")";
        }
        out << ".\n\n";
    }
}

}  // namespace

void WriteComponentReference(std::ostream& out) {
    std::vector<const TypeInfo*> types;
    // Without a registered "Component" type the filter below lets nothing through, and the page is
    // just its heading.
    const TypeInfo* component = TypeRegistry::Get().Find("Component");
    for (const TypeInfo* t : TypeRegistry::Get().All())
        if (component && t->IsA(*component) && !t->hidden) types.push_back(t);
    // Sorting by name keeps the page the same whatever order the registry returns.
    std::sort(types.begin(), types.end(), [](const TypeInfo* a, const TypeInfo* b) { return a->name < b->name; });

    out << "# Component reference\n\n"
           "Every component type a scene file can name, with its designer fields (records are\n"
           "flattened to dotted names, as scene files nest them and load errors spell them), their\n"
           "types and defaults. Generated by `platformer --types`; regenerate with `make docs`.\n\n";
    std::set<const ValueType*> listedRecords;
    for (const TypeInfo* t : types) WriteComponent(out, *t, listedRecords);

    if (listedRecords.empty()) return;
    std::vector<const ValueType*> records(listedRecords.begin(), listedRecords.end());
    std::sort(records.begin(), records.end(), [](const ValueType* a, const ValueType* b) { return a->name < b->name; });
    out << "# Records in lists\n\nEach element of these lists is an object with these fields; the default is a new\n"
           "element's value.\n\n";
    std::set<const ValueType*> nested;
    for (const ValueType* r : records) {
        out << "## " << r->name << "\n\n| field | type | default | meaning |\n|---|---|---|---|\n";
        // A list element has no owner to read defaults from, so a fresh record is made for them
        // and destroyed after its rows are written. Without a create function the default column
        // stays blank.
        void* value = r->create ? r->create() : nullptr;
        for (const FieldInfo& f : r->fields)
            if (f.designer) {
                if (value) WriteField(out, f.name, *f.type, f.Get(value), nested, f.doc);
                else out << "| `" << f.name << "` | " << TypeName(*f.type) << " | | " << Cell(f.doc) << " |\n";
            }
        if (value) r->destroy(value);
        out << "\n";
    }
}

}  // namespace platformer
