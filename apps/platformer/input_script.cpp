/*
 * Plays a JSON script of keys, pointer events, screen sizes, method calls and field changes, each
 * tied to a frame. Load checks the whole text, turns every time in seconds into a frame number
 * from 1 up, and ends with Prepare, which sorts the events and sets up the playing state. After
 * that ApplyInput, ScreenAt and ApplyCalls are asked frame by frame. Each keeps its own cursor
 * into its sorted list, so going forward costs little, and a lower frame number than the last
 * makes it walk from the start again. Parsing errors travel as ScriptError and leave Load as one
 * line of text.
 */
#include "apps/platformer/input_script.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/assets/json_report.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/serialize.h"
#include "engine/input/input.h"

namespace platformer {

using json = nlohmann::json;
using namespace engine;

namespace {
// Thrown by the parsing helpers with the full message, including the place in the script. Load
// turns it into its return value and Rebind into a log line.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Frames at or beyond this one are never reached: "never" for a start, "to the end" for an end.
constexpr int kNever = INT_MAX;

// First frame n with n >= t * fps - 1e-6, computed without leaving the int range: times
// beyond any run mean kNever.
int FirstFrameAtFps(double t, int fps) {
    // The small margin absorbs rounding in t * fps: a product that lands a hair above 30 still
    // gives frame 30, not 31.
    double x = std::ceil(t * fps - 1e-6);
    // Written as a negated "less than" so that NaN also ends up here, before the cast to int,
    // which would be undefined for NaN or a value too large.
    if (!(x < static_cast<double>(kNever))) return kNever;
    // Frames count from 1, so time 0 and negative times mean the first frame.
    return x < 1 ? 1 : static_cast<int>(x);
}

// A script's "steps" may cover at most this many frames (a day at 120 frames per second).
constexpr int64_t kMaxSteppedFrames = 10'368'000;
// A single step lasts at most one second.
constexpr int kMaxStepUs = 1'000'000;

// Adding one to kNever would overflow the int, so "never" stays "never".
int FrameAfter(int frame) { return frame == kNever ? kNever : frame + 1; }

const char* const kEventKeys[] = {"at", "until", "key", "tap", "pointer", "id", "x", "y", "xy", "grid", "dxy", "screen", "call", "set"};
// The widest or tallest screen a script may set, in pixels (the runner's --width limit).
constexpr int64_t kMaxScreenPixels = 16384;
const char* const kTopKeys[] = {"events", "fps", "steps"};
const char* const kCallKeys[] = {"object", "component", "method", "args"};
const char* const kSetKeys[] = {"object", "component", "field", "value"};

// Taking the array by reference lets the compiler supply its length, so a key added to a table
// above is accepted and listed in the message with no other change. A misspelled key is an error
// instead of being ignored.
template <size_t N> void OnlyKeys(const json& obj, const char* const (&keys)[N], const std::string& where) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool ok = false;
        for (const char* k : keys) ok = ok || it.key() == k;
        if (ok) continue;
        std::vector<std::string> valid(std::begin(keys), std::end(keys));
        throw ScriptError(jsonfile::Message(where, "", it.key(), "unknown key " + jsonfile::ValidList(valid)));
    }
}

// The two messages tell a missing key from one of the wrong type.
double Number(const json& e, const char* key, const std::string& where) {
    if (!e.contains(key) || !e[key].is_number())
        throw ScriptError(jsonfile::Message(where, "", key,
                                            e.contains(key) ? "expected a number, got " + jsonfile::Describe(e[key])
                                                            : "expected a number"));
    return e[key].get<double>();
}

// The range is checked on the double, before the narrowing to float. The same limit of 1e9 holds
// for the points of a path.
float Coordinate(const json& e, const char* key, const std::string& where) {
    double v = Number(e, key, where);
    if (!std::isfinite(v) || std::fabs(v) > 1e9) throw ScriptError(jsonfile::Message(where, "", key, "number out of range"));
    return static_cast<float>(v);
}
}  // namespace

// The frames an event spans: from its "at", to its "until" (kNever when absent).
struct InputScript::Span {
    // The span is half open: frame "from" is in it and frame "to" is not. hasUntil is kept apart
    // because a missing "until" means "to the end" for a key but a single frame for a call.
    int from = 1;
    int to = kNever;
    bool hasUntil = false;
};

// Returns an empty string on success, else one line that describes the first error. Events parsed
// before the error stay in the lists and Prepare has not run, so a script that failed to load must
// not be played.
std::string InputScript::Load(const std::string& text, const std::string& file, Scene& scene, const InputDriver& input,
                              int fps) {
    // The scene is kept for Rebind, which looks up ids in it while the script plays, so it has to
    // outlive the playing.
    _scene = &scene;
    try {
        json doc;
        try {
            doc = jsonfile::Parse(text, file);
        } catch (const jsonfile::ParseFailure& e) {
            throw ScriptError(e.what());
        }
        // A recorded run plays as its tape.
        if (doc.is_object() && doc.contains("run") && doc.contains("tape") && doc["tape"].is_object()) {
            // The tape lives inside doc, so it is moved out to a variable of its own before doc is
            // overwritten.
            json tape = std::move(doc["tape"]);
            doc = std::move(tape);
        }
        if (!doc.is_object() || !doc.contains("events") || !doc["events"].is_array())
            throw ScriptError(file + ": expected an object with an \"events\" array");
        OnlyKeys(doc, kTopKeys, file);
        // Both lines must come before the events: FirstFrameAt turns their times into frames with
        // the run's rate and the script's own clock.
        _runFps = fps;
        ParseClock(doc, file);
        const json& events = doc["events"];
        for (size_t i = 0; i < events.size(); ++i) {
            const json& e = events[i];
            std::string where = file + ": events[" + std::to_string(i) + "]";
            if (!e.is_object()) throw ScriptError(where + ": expected an object, got " + jsonfile::Describe(e));
            OnlyKeys(e, kEventKeys, where);
            Span span;
            span.from = FirstFrameAt(Number(e, "at", where));
            if (e.contains("until")) {
                span.to = FirstFrameAt(Number(e, "until", where));
                span.hasUntil = true;
            }
            // Each contains() counts as 0 or 1, so the sum is the number of event kinds named. An
            // event with both "key" and "call" gives 2 and is refused, as is one with neither,
            // which gives 0.
            int kinds = e.contains("key") + e.contains("pointer") + e.contains("screen") + e.contains("call") +
                        e.contains("set");
            if (kinds != 1) throw ScriptError(where + ": needs exactly one of key, pointer, screen, call or set");
            if (e.contains("key")) ParseKey(e, span, where, input);
            else if (e.contains("pointer")) ParsePointer(e, span, where);
            else if (e.contains("screen")) ParseScreen(e, span, where);
            else {
                ParseCall(e, span, where, scene, e.contains("call"));
                // Call and set events are also kept as text, joined by commas and line breaks, in
                // script order.
                if (!_callText.empty()) _callText += ",\n";
                _callText += e.dump();
            }
        }
        // Sorting waits until all events are parsed, since they may stand in the script in any
        // order of time.
        Prepare();
    } catch (const ScriptError& e) {
        return jsonfile::OneLine(e.what());
    } catch (const std::exception& e) {  // a value no check above expected: still one clear line
        return jsonfile::OneLine(file + ": " + e.what());
    }
    return {};
}

// A tap holds the key for one frame, whatever "until" says: a tap in frame 30 spans 30 to 31, so
// the key is down in frame 30 only. Without a tap or "until" the key stays down to the end of the
// run.
void InputScript::ParseKey(const json& e, const Span& span, const std::string& where, const InputDriver& input) {
    if (!e["key"].is_string()) throw ScriptError(where + ": key: expected a key name");
    std::string key = e["key"].get<std::string>();
    if (!input.IsKeyName(key)) throw ScriptError(where + ": key: unknown key name \"" + key + "\"");
    if (e.contains("tap") && !e["tap"].is_boolean()) throw ScriptError(where + ": tap: expected a boolean");
    bool tap = e.contains("tap") && e["tap"].get<bool>();
    _keys.push_back({key, span.from, tap ? FrameAfter(span.from) : span.to});
}

void InputScript::ParsePointer(const json& e, const Span& span, const std::string& where) {
    if (!e["pointer"].is_string()) throw ScriptError(where + ": pointer: expected down, move, up, cancel, place or path");
    std::string k = e["pointer"].get<std::string>();
    const bool path = k == "path";
    // The id is -1 unless the event names one.
    PointerEvent p{PointerEvent::Down, span.from, -1, 0, 0};
    if (k == "down") p.kind = PointerEvent::Down;
    else if (k == "move") p.kind = PointerEvent::Move;
    else if (k == "up") p.kind = PointerEvent::Up;
    else if (k == "cancel") p.kind = PointerEvent::Cancel;
    else if (k == "place") p.kind = PointerEvent::Place;
    else if (path) p.kind = PointerEvent::Move;
    else throw ScriptError(where + ": pointer: expected down, move, up, cancel, place or path");
    if (e.contains("id")) {
        const json& id = e["id"];
        if (!id.is_number_integer()) throw ScriptError(where + ": id: expected an integer");
        // A number stored as unsigned is compared as unsigned first. Read as int64_t, a value such
        // as 2^64 - 1 would turn into -1 and pass the range check.
        if (id.is_number_unsigned() ? id.get<uint64_t>() > static_cast<uint64_t>(INT_MAX)
                                    : id.get<int64_t>() < INT_MIN || id.get<int64_t>() > INT_MAX)
            throw ScriptError(where + ": id: integer out of range");
        p.id = id.get<int>();
    }
    if (path && e.contains("dxy")) {
        // One move a frame from "at" on, in 1/grid pixels: the first point, then steps.
        const json& d = e["dxy"];
        if (!e.contains("grid") || !e["grid"].is_number_integer() || e["grid"].get<int64_t>() < 1 ||
            e["grid"].get<int64_t>() > 1024)
            throw ScriptError(where + ": grid: expected a count of steps a pixel (1-1024)");
        const int64_t grid = e["grid"].get<int64_t>();
        if (!d.is_array() || d.empty() || d.size() % 2 != 0) throw ScriptError(where + ": dxy: expected an array of x, y pairs");
        if (d.size() / 2 > static_cast<size_t>(kMaxSteppedFrames)) throw ScriptError(where + ": dxy: too many points");
        // The running position is summed in whole grid units and divided only on output, so
        // rounding does not build up along a path. With grid 4, dxy [40, 80, 1, -2] gives the
        // points (10, 20) and (10.25, 19.5).
        int64_t x = 0, y = 0;
        // At the largest grid, 1024, the limit is about 1e12, so adding one more step to a
        // position within it cannot overflow an int64_t.
        const int64_t limit = static_cast<int64_t>(1e9) * grid;
        for (size_t i = 0; i < d.size(); i += 2) {
            for (size_t k = i; k < i + 2; ++k)
                if (!d[k].is_number_integer() || d[k].get<int64_t>() < -limit || d[k].get<int64_t>() > limit)
                    throw ScriptError(where + ": dxy[" + std::to_string(k) + "]: expected a whole number in range");
            x += d[i].get<int64_t>();
            y += d[i + 1].get<int64_t>();
            if (x < -limit || x > limit || y < -limit || y > limit)
                throw ScriptError(where + ": dxy[" + std::to_string(i) + "]: point out of range");
            // Two numbers make one point, so i / 2 is the number of frames after "at". The sum is
            // done in 64 bits because "at" may already be close to the int limit.
            const int64_t frame = static_cast<int64_t>(span.from) + static_cast<int64_t>(i / 2);
            // Goes on instead of stopping, so the remaining points are still checked and a bad one
            // is reported.
            if (span.from == kNever || frame >= kNever) continue;  // beyond any run
            _pointers.push_back({PointerEvent::Move, static_cast<int>(frame), p.id,
                                 static_cast<float>(static_cast<double>(x) / static_cast<double>(grid)),
                                 static_cast<float>(static_cast<double>(y) / static_cast<double>(grid))});
        }
        return;
    }
    if (path) {
        // One move a frame from "at" on: [x1, y1, x2, y2, ...].
        if (!e.contains("xy") || !e["xy"].is_array() || e["xy"].empty() || e["xy"].size() % 2 != 0)
            throw ScriptError(where + ": xy: expected an array of x, y pairs");
        const json& xy = e["xy"];
        if (xy.size() / 2 > static_cast<size_t>(kMaxSteppedFrames)) throw ScriptError(where + ": xy: too many points");
        // All numbers are checked before the first event is added, which is why the loop below may
        // stop at the first frame out of reach.
        for (size_t i = 0; i < xy.size(); ++i) {
            if (!xy[i].is_number()) throw ScriptError(where + ": xy[" + std::to_string(i) + "]: expected a number");
            const double v = xy[i].get<double>();
            if (!std::isfinite(v) || std::fabs(v) > 1e9)
                throw ScriptError(where + ": xy[" + std::to_string(i) + "]: number out of range");
        }
        for (size_t i = 0; i < xy.size(); i += 2) {
            const double x = xy[i].get<double>(), y = xy[i + 1].get<double>();
            const int64_t frame = static_cast<int64_t>(span.from) + static_cast<int64_t>(i / 2);
            if (span.from == kNever || frame >= kNever) break;  // beyond any run
            _pointers.push_back({PointerEvent::Move, static_cast<int>(frame), p.id, static_cast<float>(x), static_cast<float>(y)});
        }
        return;
    }
    // Up and cancel go by the pointer's id alone and need no position. For the other kinds x and y
    // are required.
    if (p.kind != PointerEvent::Up && p.kind != PointerEvent::Cancel) {
        p.x = Coordinate(e, "x", where);
        p.y = Coordinate(e, "y", where);
    }
    _pointers.push_back(p);
}

void InputScript::ParseScreen(const json& e, const Span& span, const std::string& where) {
    const json& s = e["screen"];
    // Refused instead of ignored, so that nobody expects the old size to come back by itself.
    if (span.hasUntil) throw ScriptError(where + ": until: a screen change has no end (it lasts until the next)");
    if (!s.is_array() || s.size() != 2) throw ScriptError(where + ": screen: expected [width, height]");
    for (size_t i = 0; i < 2; ++i)
        if (!s[i].is_number_integer() || s[i].get<int64_t>() < 1 || s[i].get<int64_t>() > kMaxScreenPixels)
            throw ScriptError(where + ": screen[" + std::to_string(i) + "]: expected pixels (1 to " +
                              std::to_string(kMaxScreenPixels) + ")");
    // This comes after the checks, so a bad size is an error even at a time no run reaches.
    if (span.from == kNever) return;  // beyond any run
    _screens.push_back({span.from, s[0].get<int>(), s[1].get<int>()});
}

// The arguments (or the field's value) converted in `scene`, whose ids the references name.
void InputScript::ConvertArgs(CallEvent& ev, Scene& scene) {
    // Reads the event's own copy of its JSON, because this runs again from Rebind long after the
    // parsed document is gone.
    const json& c = *ev.source;
    // Without a component name the reference is to the object itself. An unknown id, an unknown
    // type or a component the object lacks gives null.
    auto resolve = [&](const std::string& id, const std::string& component) -> Object* {
        GameObject* g = scene.FindById(id);
        if (!g || component.empty()) return g;
        const TypeInfo* t = TypeRegistry::Get().Find(component);
        return t ? g->GetComponent(*t) : nullptr;
    };
    auto convert = [&](const ValueType& t, const json& v, const std::string& key) {
        try {
            ev.args.push_back(JsonToAny(t, v, key, resolve));
        } catch (const LoadError& le) {
            throw ScriptError(ev.where + ": " + le.key + ": " + le.what());
        }
    };
    // On a rebind the old arguments may still refer to objects of the previous scene, so they are
    // dropped first.
    ev.args.clear();
    if (ev.method) {
        static const json kNoArgs = json::array();
        const json& args = c.contains("args") ? c["args"] : kNoArgs;
        // Indexing params by argument relies on ParseCall having checked that the two counts are
        // equal.
        for (size_t a = 0; a < args.size(); ++a) convert(*ev.method->params[a], args[a], "args[" + std::to_string(a) + "]");
    } else {
        convert(*ev.field->type, c["value"], "value");
    }
}

// A scene load replaced the component: the same id in the new scene, with the same type,
// takes the call, its references resolved there. Otherwise the event is an error (once).
bool InputScript::Rebind(CallEvent& ev) {
    // Called from ApplyCalls when the target is gone. It returns true when the event can be
    // applied in the current frame.
    GameObject* obj = _scene ? _scene->FindById(ev.objectId) : nullptr;
    Component* comp = obj ? obj->GetComponent(*ev.type) : nullptr;
    if (comp) {
        try {
            ev.target = comp;
            ConvertArgs(ev, *_scene);
            return true;
        } catch (const ScriptError& e) {
            // Clearing the target again makes the next frame come back here, instead of calling
            // the new component with half-converted arguments.
            ev.target = {};
            if (!ev.reported) Log::Error("input script: ", e.what(), " (after the scene changed); not applied");
            ev.reported = true;
            return false;
        }
    }
    // An event may come here in every frame of its span, so the flag limits it to one log line.
    if (!ev.reported)
        Log::Error("input script: ", ev.where, ": '", ev.objectId, "' has no ", ev.type->name,
                   obj ? "" : " (no object with that id)", " in the scene now; not applied");
    ev.reported = true;
    return false;
}

// Shared by "call" and "set", which differ only in their keys and in what they look up. Object,
// component, method or field and arguments are all resolved now, so a wrong name or value fails
// the load instead of a frame in the middle of the run.
void InputScript::ParseCall(const json& e, const Span& span, const std::string& where, Scene& scene, bool isCall) {
    const json& c = isCall ? e["call"] : e["set"];
    std::string cw = where + (isCall ? ": call" : ": set");
    if (!c.is_object()) throw ScriptError(cw + ": expected an object, got " + jsonfile::Describe(c));
    if (isCall) OnlyKeys(c, kCallKeys, cw);
    else OnlyKeys(c, kSetKeys, cw);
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
    CallEvent ev;
    ev.from = span.from;
    // Without "until" the event is applied in one frame; with it, in every frame of the span. An
    // event from frame 30 until frame 33 is applied in 30, 31 and 32.
    ev.to = span.hasUntil ? span.to : FrameAfter(span.from);
    ev.target = comp;
    ev.objectId = objId;
    ev.type = type;
    ev.where = cw;
    // A copy that outlives the document, so that the arguments can be converted again for another
    // scene.
    ev.source = std::make_shared<const json>(c);
    if (isCall) {
        std::string m = str("method");
        ev.method = comp->type()->FindMethod(m);
        if (!ev.method) throw ScriptError(cw + ": method: " + typeName + " has no method \"" + m + "\"");
        static const json kNoArgs = json::array();
        const json& args = c.contains("args") ? c["args"] : kNoArgs;
        if (!args.is_array()) throw ScriptError(cw + ": args: expected an array");
        // The count must match exactly; a method has no optional arguments here.
        if (args.size() != ev.method->params.size())
            throw ScriptError(cw + ": args: \"" + m + "\" takes " + std::to_string(ev.method->params.size()) +
                              " argument(s), got " + std::to_string(args.size()));
    } else {
        std::string f = str("field");
        ev.field = comp->type()->FindField(f);
        if (!ev.field) throw ScriptError(cw + ": field: " + typeName + " has no field \"" + f + "\"");
        if (!c.contains("value")) throw ScriptError(cw + ": value: missing");
        // The "enabled" field is marked because ApplyCalls sets it through SetEnabled and not by
        // writing the field directly.
        ev.setsEnabled = f == "enabled";
    }
    ConvertArgs(ev, scene);
    _calls.push_back(std::move(ev));
}

// Only the result of the lookup matters; the key code is thrown away.
bool ScriptedInputDriver::IsKeyName(const std::string& name) const {
    KeyCode k;
    return Input::KeyFromName(name, k);
}

// Fills in the script's own clock: an optional rate, and optional steps that give the length of
// each of the first frames. Steps are written as microseconds or as [microseconds, frames] for a
// run of equal ones.
void InputScript::ParseClock(const json& doc, const std::string& file) {
    if (doc.contains("fps")) {
        const json& f = doc["fps"];
        if (!f.is_number_integer() || f.get<int64_t>() < 1 || f.get<int64_t>() > 100000)
            throw ScriptError(jsonfile::Message(file, "", "fps", "expected a count of frames per second (1-100000)"));
        _fps = f.get<int>();
    }
    if (!doc.contains("steps")) return;
    const json& steps = doc["steps"];
    if (!steps.is_array()) throw ScriptError(jsonfile::Message(file, "", "steps", "expected an array"));
    auto micro = [&](const json& v, size_t i) {
        if (!v.is_number_integer() || v.get<int64_t>() < 1 || v.get<int64_t>() > kMaxStepUs)
            throw ScriptError(jsonfile::Message(file, "", "steps[" + std::to_string(i) + "]",
                                                "expected a step of 1-1000000 microseconds"));
        return v.get<int>();
    };
    // A first pass only adds up the frames, so a huge repeat count is refused before any memory is
    // reserved for it.
    int64_t total = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const json& s = steps[i];
        int64_t count = 1;
        if (s.is_array()) {
            if (s.size() != 2 || !s[1].is_number_integer() || s[1].get<int64_t>() < 1)
                throw ScriptError(jsonfile::Message(file, "", "steps[" + std::to_string(i) + "]",
                                                    "expected [microseconds, frames]"));
            count = s[1].get<int64_t>();
        }
        // Comparing with what is left, instead of adding first, keeps a count near the int64_t
        // limit from overflowing the sum.
        if (count > kMaxSteppedFrames - total)
            throw ScriptError(jsonfile::Message(file, "", "steps", "more than " + std::to_string(kMaxSteppedFrames) + " frames"));
        total += count;
    }
    _steps.reserve(static_cast<size_t>(total));
    _clock.reserve(static_cast<size_t>(total));
    int64_t clock = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const json& s = steps[i];
        // The length of a step is checked in this second pass; the first one looked only at the
        // counts.
        int us = micro(s.is_array() ? s[0] : s, i);
        int64_t count = s.is_array() ? s[1].get<int64_t>() : 1;
        for (int64_t k = 0; k < count; ++k) {
            // _steps gets the length of each frame and _clock the time at its end, both in
            // microseconds. Steps [[16000, 2], 20000] give the lengths 16000, 16000, 20000 and the
            // clock 16000, 32000, 52000. Whole microseconds keep the sum exact.
            _steps.push_back(us);
            clock += us;
            _clock.push_back(clock);
        }
    }
}

// Seconds that the given frame lasts. Frame 1 is entry 0 of the list; frames outside the list last
// 1 / fps, where the script's own rate goes before the run's.
double InputScript::StepOf(int frame) const {
    if (frame >= 1 && static_cast<size_t>(frame) <= _steps.size()) return _steps[static_cast<size_t>(frame - 1)] / 1e6;
    return 1.0 / (_fps > 0 ? _fps : _runFps);
}

// Time at the end of a frame, in seconds, and 0 before the first. After the listed steps the clock
// goes on at the fixed rate: with steps ending at 0.052 s after 3 frames and 50 frames per second,
// frame 5 ends at 0.052 + 2 / 50 = 0.092 s.
double InputScript::ClockAt(int frame) const {
    if (frame <= 0) return 0;
    const int fps = _fps > 0 ? _fps : _runFps;
    const int stepped = static_cast<int>(_steps.size());
    if (frame <= stepped) return _clock[static_cast<size_t>(frame - 1)] / 1e6;
    const double base = stepped ? _clock.back() / 1e6 : 0.0;
    return base + static_cast<double>(frame - stepped) / fps;
}

// The inverse of ClockAt: the first frame whose end reaches time t.
int InputScript::FirstFrameAt(double t) const {
    const int fps = _fps > 0 ? _fps : _runFps;
    if (_steps.empty()) return FirstFrameAtFps(t, fps);
    // Within the stepped frames: the first whose end on the clock reaches t (a recorded time is
    // that end exactly, so the margin only absorbs a hand-written one).
    auto it = std::lower_bound(_clock.begin(), _clock.end(), t, [](int64_t c, double at) { return c / 1e6 < at - 1e-9; });
    // The entry's index plus one is the frame. With the clock 16000, 32000, 52000, time 0.03 finds
    // entry 1, so frame 2.
    if (it != _clock.end()) return static_cast<int>(it - _clock.begin()) + 1;
    // Past the steps only the remaining time is counted at the fixed rate. With the same clock and
    // 50 frames per second, time 0.092 leaves 0.04 s, which is 2 frames, so frame 3 + 2 = 5.
    int after = FirstFrameAtFps(t - _clock.back() / 1e6, fps);
    const int stepped = static_cast<int>(_steps.size());
    // Compares before adding, so a time far out gives kNever and not an overflowed sum.
    return after >= kNever - stepped ? kNever : stepped + after;
}

void InputScript::Prepare() {
    // Keys: one name table, and the start and end of every span as a change of its hold count.
    _keyEdges.clear();
    // Events refer to a key by its index in the name table, so spans of the same key share one
    // hold count.
    for (const KeyEvent& k : _keys) {
        int index = -1;
        for (size_t i = 0; i < _keyNames.size() && index < 0; ++i)
            if (_keyNames[i] == k.key) index = static_cast<int>(i);
        if (index < 0) {
            index = static_cast<int>(_keyNames.size());
            _keyNames.push_back(k.key);
        }
        if (k.from >= k.to) continue;  // ends before it starts: never held
        // Overlapping spans add up. Spans 10 to 20 and 15 to 30 of one key give the counts 1, 2,
        // 1, 0 at frames 10, 15, 20 and 30, so the key is down from 10 through 29 and the end of
        // the first span does not release it.
        _keyEdges.push_back({k.from, index, +1});
        // A span without an end gets no closing change, so its key is never released.
        if (k.to != kNever) _keyEdges.push_back({k.to, index, -1});
    }
    // The sorts are stable, so events of the same frame keep their script order. For pointers this
    // matters: a down and a move in one frame must arrive as written.
    std::stable_sort(_keyEdges.begin(), _keyEdges.end(), [](const KeyEdge& a, const KeyEdge& b) { return a.frame < b.frame; });
    std::stable_sort(_pointers.begin(), _pointers.end(),
                     [](const PointerEvent& a, const PointerEvent& b) { return a.frame < b.frame; });
    std::stable_sort(_screens.begin(), _screens.end(),
                     [](const ScreenEvent& a, const ScreenEvent& b) { return a.frame < b.frame; });
    // The calls themselves stay where they are and only their indices are sorted by start. A lower
    // index therefore still means earlier in the script, which ApplyCalls relies on.
    _callOrder.resize(_calls.size());
    for (size_t i = 0; i < _calls.size(); ++i) _callOrder[i] = static_cast<int>(i);
    std::stable_sort(_callOrder.begin(), _callOrder.end(), [&](int a, int b) { return _calls[a].from < _calls[b].from; });
    _holds.assign(_keyNames.size(), 0);
    // Room is reserved here so that playing the frames seldom has to allocate.
    _held.reserve(_keyNames.size());
    _released.reserve(_keyNames.size());
    _active.reserve(_calls.size());
}

// Passes the input of one frame to the driver, between its BeginFrame and Commit. Asking for the
// same frame again sets the held keys again but does not repeat its pointer events, since the
// cursor has passed them.
void InputScript::ApplyInput(int frame, InputDriver& input) const {
    input.BeginFrame();
    if (frame < _inputFrame) {  // out of order: walk again from the start
        std::fill(_holds.begin(), _holds.end(), 0);
        _held.clear();
        _edgeAt = _pointerAt = 0;
    }
    _inputFrame = frame;
    // A key is held in a frame when any of its spans covers it.
    _released.clear();
    // Takes in every change up to this frame, so the hold counts are right even when frames were
    // skipped.
    for (; _edgeAt < _keyEdges.size() && _keyEdges[_edgeAt].frame <= frame; ++_edgeAt) {
        const KeyEdge& e = _keyEdges[_edgeAt];
        int& holds = _holds[static_cast<size_t>(e.key)];
        const bool was = holds > 0;
        holds += e.delta;
        // The key may still be in the list when its count fell to zero and rose again within this
        // same loop, so it is looked up first to avoid a second entry.
        if (!was && holds > 0 && std::find(_held.begin(), _held.end(), e.key) == _held.end()) _held.push_back(e.key);
        if (was && holds <= 0) _released.push_back(e.key);
    }
    for (int k : _released) {
        // One span ended and another began at the same time: the key counts as held throughout and
        // no release is sent.
        if (_holds[static_cast<size_t>(k)] > 0) continue;
        input.SetKey(_keyNames[static_cast<size_t>(k)], false);
        _held.erase(std::find(_held.begin(), _held.end(), k));
    }
    // Held keys are set again in every frame, not just when they go down.
    for (int k : _held) input.SetKey(_keyNames[static_cast<size_t>(k)], true);
    // Pointer events happen in their own frame only.
    while (_pointerAt < _pointers.size() && _pointers[_pointerAt].frame < frame) ++_pointerAt;
    for (; _pointerAt < _pointers.size() && _pointers[_pointerAt].frame == frame; ++_pointerAt) {
        const PointerEvent& p = _pointers[_pointerAt];
        switch (p.kind) {
            case PointerEvent::Down: input.PointerDown(p.id, p.x, p.y); break;
            case PointerEvent::Move: input.PointerMove(p.id, p.x, p.y); break;
            case PointerEvent::Up: input.PointerUp(p.id); break;
            case PointerEvent::Cancel: input.PointerCancel(p.id); break;
            case PointerEvent::Place: input.PointerPlace(p.id, p.x, p.y); break;
        }
    }
    input.Commit();
}

// Gives the size set by the latest change at or before the frame. Before the first change it
// returns false and leaves width and height as they were.
bool InputScript::ScreenAt(int frame, int& width, int& height) const {
    if (frame < _screenFrame) _screenAt = 0;  // out of order: walk again from the start
    _screenFrame = frame;
    while (_screenAt < _screens.size() && _screens[_screenAt].frame <= frame) ++_screenAt;
    // The cursor stands one past the last change that applies, so 0 means none has happened yet.
    if (_screenAt == 0) return false;
    width = _screens[_screenAt - 1].width;
    height = _screens[_screenAt - 1].height;
    return true;
}

// Applies every call and set whose span covers the frame, in script order even when they began at
// different times. One whose whole span lies in skipped frames joins the list and leaves it at
// once without being applied. This also keeps old calls from being repeated when a lower frame
// makes the walk start over.
void InputScript::ApplyCalls(int frame) {
    if (frame < _callFrame) {
        _active.clear();
        _callAt = 0;
    }
    _callFrame = frame;
    // Calls whose span began join the running ones, which stay in script order.
    for (; _callAt < _callOrder.size() && _calls[static_cast<size_t>(_callOrder[_callAt])].from <= frame; ++_callAt)
        _active.insert(std::upper_bound(_active.begin(), _active.end(), _callOrder[_callAt]), _callOrder[_callAt]);
    // The running list is packed in place: entries still in their span move down over those that
    // are over, and the rest is cut off after the loop.
    size_t kept = 0;
    for (size_t i = 0; i < _active.size(); ++i) {
        CallEvent& c = _calls[static_cast<size_t>(_active[i])];
        if (frame >= c.to) continue;  // over: leaves the running list
        _active[kept++] = _active[i];
        // The entry has already been kept above, so a target that cannot be found now is looked
        // for again in each later frame of the span.
        if (!c.target.get() && !Rebind(c)) continue;
        Component* comp = c.target.get();
        if (c.method) {
            c.method->Call(comp, c.args);
        } else if (c.setsEnabled) {
            // SetEnabled is called instead of writing the field, so the component takes part in
            // the change.
            if (const bool* b = c.args[0].Get<bool>()) comp->SetEnabled(*b);
        } else if (c.field->type->fromAny) {
            // Writes the converted value straight into the component's field.
            c.field->type->fromAny(c.field->Get(comp), c.args[0]);
        }
    }
    _active.resize(kept);
}

}  // namespace platformer
