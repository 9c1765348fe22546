#include "apps/platformer/input_script.h"

#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/serialize.h"

namespace platformer {

using json = nlohmann::json;
using namespace engine;

namespace {
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// First frame n with n >= t * fps - 1e-6.
int FirstFrameAt(double t, int fps) {
    double x = t * fps - 1e-6;
    int n = static_cast<int>(std::ceil(x));
    return n < 1 ? 1 : n;
}

double Number(const json& e, const char* key, const std::string& where) {
    if (!e.contains(key) || !e[key].is_number()) throw ScriptError(where + ": " + key + ": expected a number");
    return e[key].get<double>();
}
}  // namespace

std::string InputScript::Load(const std::string& text, const std::string& file, Scene& scene, const InputDriver& input,
                              int fps) {
    try {
        json doc;
        try {
            doc = json::parse(text);
        } catch (const json::parse_error& e) {
            std::string w = e.what();
            size_t p = w.find("parse error");
            throw ScriptError(file + ": " + (p == std::string::npos ? w : w.substr(p)));
        }
        if (!doc.is_object() || !doc.contains("events") || !doc["events"].is_array())
            throw ScriptError(file + ": expected an object with an \"events\" array");
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "events") throw ScriptError(file + ": " + it.key() + ": unknown key");
        const json& events = doc["events"];
        for (size_t i = 0; i < events.size(); ++i) {
            const json& e = events[i];
            std::string where = file + ": events[" + std::to_string(i) + "]";
            if (!e.is_object()) throw ScriptError(where + ": expected an object");
            static const char* kKeys[] = {"at", "until", "key", "tap", "pointer", "id", "x", "y", "call", "set"};
            for (auto it = e.begin(); it != e.end(); ++it) {
                bool ok = false;
                for (const char* k : kKeys) ok = ok || it.key() == k;
                if (!ok) throw ScriptError(where + ": " + it.key() + ": unknown key");
            }
            double at = Number(e, "at", where);
            int from = FirstFrameAt(at, fps);
            int to = INT_MAX;
            if (e.contains("until")) to = FirstFrameAt(Number(e, "until", where), fps);
            int kinds = e.contains("key") + e.contains("pointer") + e.contains("call") + e.contains("set");
            if (kinds != 1) throw ScriptError(where + ": needs exactly one of key, pointer, call or set");

            if (e.contains("key")) {
                if (!e["key"].is_string()) throw ScriptError(where + ": key: expected a key name");
                std::string key = e["key"].get<std::string>();
                if (!input.IsKeyName(key)) throw ScriptError(where + ": key: unknown key name \"" + key + "\"");
                bool tap = e.contains("tap") && e["tap"].is_boolean() && e["tap"].get<bool>();
                if (e.contains("tap") && !e["tap"].is_boolean()) throw ScriptError(where + ": tap: expected a boolean");
                if (tap) to = from + 1;
                _keys.push_back({key, from, to});
            } else if (e.contains("pointer")) {
                if (!e["pointer"].is_string()) throw ScriptError(where + ": pointer: expected down, move or up");
                std::string k = e["pointer"].get<std::string>();
                PointerEvent p{PointerEvent::Down, from, -1, 0, 0};
                if (k == "down") p.kind = PointerEvent::Down;
                else if (k == "move") p.kind = PointerEvent::Move;
                else if (k == "up") p.kind = PointerEvent::Up;
                else throw ScriptError(where + ": pointer: expected down, move or up");
                if (e.contains("id")) {
                    if (!e["id"].is_number_integer()) throw ScriptError(where + ": id: expected an integer");
                    p.id = e["id"].get<int>();
                }
                if (p.kind != PointerEvent::Up) {
                    p.x = static_cast<float>(Number(e, "x", where));
                    p.y = static_cast<float>(Number(e, "y", where));
                }
                _pointers.push_back(p);
            } else {
                bool isCall = e.contains("call");
                const json& c = isCall ? e["call"] : e["set"];
                std::string cw = where + (isCall ? ": call" : ": set");
                if (!c.is_object()) throw ScriptError(cw + ": expected an object");
                for (auto it = c.begin(); it != c.end(); ++it) {
                    static const char* kCall[] = {"object", "component", "method", "args"};
                    static const char* kSet[] = {"object", "component", "field", "value"};
                    bool ok = false;
                    for (const char* k : (isCall ? kCall : kSet)) ok = ok || it.key() == k;
                    if (!ok) throw ScriptError(cw + ": " + it.key() + ": unknown key");
                }
                auto str = [&](const char* k) {
                    if (!c.contains(k) || !c[k].is_string()) throw ScriptError(cw + ": " + k + ": expected a name");
                    return c[k].get<std::string>();
                };
                std::string objId = str("object"), typeName = str("component");
                GameObject* obj = scene.FindById(objId);
                if (!obj) throw ScriptError(cw + ": object: no object with id '" + objId + "'");
                const TypeInfo* type = TypeRegistry::Get().Find(typeName);
                Component* comp = type ? obj->GetComponent(*type) : nullptr;
                if (!comp) throw ScriptError(cw + ": component: '" + objId + "' has no " + typeName);
                auto resolve = [&](const std::string& id, const std::string& component) -> Object* {
                    GameObject* g = scene.FindById(id);
                    if (!g || component.empty()) return g;
                    const TypeInfo* t = TypeRegistry::Get().Find(component);
                    return t ? g->GetComponent(*t) : nullptr;
                };
                CallEvent ev;
                ev.from = from;
                ev.to = e.contains("until") ? to : from + 1;
                ev.target = comp;
                if (isCall) {
                    std::string m = str("method");
                    ev.method = comp->type()->FindMethod(m);
                    if (!ev.method) throw ScriptError(cw + ": method: " + typeName + " has no method \"" + m + "\"");
                    json args = c.contains("args") ? c["args"] : json::array();
                    if (!args.is_array()) throw ScriptError(cw + ": args: expected an array");
                    if (args.size() != ev.method->params.size())
                        throw ScriptError(cw + ": args: \"" + m + "\" takes " + std::to_string(ev.method->params.size()) +
                                          " argument(s), got " + std::to_string(args.size()));
                    for (size_t a = 0; a < args.size(); ++a) {
                        try {
                            ev.args.push_back(JsonToAny(*ev.method->params[a], args[a], "args[" + std::to_string(a) + "]", resolve));
                        } catch (const LoadError& le) {
                            throw ScriptError(cw + ": " + le.key + ": " + le.what());
                        }
                    }
                } else {
                    std::string f = str("field");
                    ev.field = comp->type()->FindField(f);
                    if (!ev.field) throw ScriptError(cw + ": field: " + typeName + " has no field \"" + f + "\"");
                    if (!c.contains("value")) throw ScriptError(cw + ": value: missing");
                    ev.setsEnabled = f == "enabled";
                    try {
                        ev.args.push_back(JsonToAny(*ev.field->type, c["value"], "value", resolve));
                    } catch (const LoadError& le) {
                        throw ScriptError(cw + ": " + le.key + ": " + le.what());
                    }
                }
                _calls.push_back(std::move(ev));
            }
        }
    } catch (const ScriptError& e) {
        return e.what();
    }
    return {};
}

void InputScript::ApplyInput(int frame, InputDriver& input) const {
    input.BeginFrame();
    // A key is held in a frame when any of its spans covers it.
    for (size_t i = 0; i < _keys.size(); ++i) {
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j) seen = _keys[j].key == _keys[i].key;
        if (seen) continue;
        bool held = false;
        for (size_t j = i; j < _keys.size(); ++j)
            if (_keys[j].key == _keys[i].key && frame >= _keys[j].from && frame < _keys[j].to) held = true;
        input.SetKey(_keys[i].key, held);
    }
    for (auto& p : _pointers) {
        if (p.frame != frame) continue;
        switch (p.kind) {
            case PointerEvent::Down: input.PointerDown(p.id, p.x, p.y); break;
            case PointerEvent::Move: input.PointerMove(p.id, p.x, p.y); break;
            case PointerEvent::Up: input.PointerUp(p.id); break;
        }
    }
    input.Commit();
}

void InputScript::ApplyCalls(int frame) const {
    for (auto& c : _calls) {
        if (frame < c.from || frame >= c.to) continue;
        Component* comp = c.target.get();
        if (!comp) continue;
        if (c.method) {
            c.method->Call(comp, c.args);
        } else if (c.setsEnabled) {
            if (const bool* b = c.args[0].Get<bool>()) comp->SetEnabled(*b);
        } else if (c.field->type->fromAny) {
            c.field->type->fromAny(c.field->Get(comp), c.args[0]);
        }
    }
}

}  // namespace platformer
