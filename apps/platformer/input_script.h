#pragma once
// The headless runner's input script: keys held or tapped over spans of the run's clock,
// pointer presses, changes of the screen's size ({"at", "screen": [width, height]}, from that
// frame on), and calls of reflected methods or sets of reflected fields. The whole script is
// checked against the loaded scene before the first frame.
//
// A script may carry its own frame clock: "fps" (the step of every frame, else the runner's
// --fps) and "steps" (the time step of each frame from frame 1, in whole microseconds; an entry
// [us, n] stands for n frames of us). A recorded run is such a script, so it replays with the
// live frame times it was played at. Applying a frame costs in proportion to that frame's own
// events (keys held, pointer events, calls running), whatever the length of the script.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/any.h"
#include "engine/core/object.h"
#include "engine/input/scripted_input.h"

namespace engine {
class Scene;
struct MethodInfo;
struct FieldInfo;
struct TypeInfo;
class Component;
}  // namespace engine

namespace platformer {

// Where the script's keys and pointers go (the engine's scripted input source).
class InputDriver {
public:
    virtual ~InputDriver() = default;
    virtual bool IsKeyName(const std::string& name) const = 0;
    virtual void BeginFrame() = 0;
    virtual void SetKey(const std::string& name, bool held) = 0;
    virtual void PointerDown(int id, float x, float y) = 0;
    virtual void PointerMove(int id, float x, float y) = 0;
    virtual void PointerUp(int id) = 0;
    // The system took the touch away (Canceled), and "put here without motion".
    virtual void PointerCancel(int id) { PointerUp(id); }
    virtual void PointerPlace(int id, float x, float y) { PointerDown(id, x, y); }
    virtual void Commit() = 0;
};

// Feeds a script's keys and pointers into the engine's scripted input source.
class ScriptedInputDriver : public InputDriver {
public:
    bool IsKeyName(const std::string& name) const override;
    void BeginFrame() override { _input.BeginFrame(); }
    void SetKey(const std::string& name, bool held) override { _input.SetKey(name, held); }
    void PointerDown(int id, float x, float y) override { _input.PointerDown(id, x, y); }
    void PointerMove(int id, float x, float y) override { _input.PointerMove(id, x, y); }
    void PointerUp(int id) override { _input.PointerUp(id); }
    void PointerCancel(int id) override { _input.PointerCancel(id); }
    void PointerPlace(int id, float x, float y) override {
        if (id == -1) _input.PlaceMouse({x, y});
        else _input.PointerDown(id, x, y);
    }
    void Commit() override { _input.Commit(); }

private:
    engine::ScriptedInput _input;
};

class InputScript {
public:
    // Parses and checks the script. Returns an empty string or a one-line error.
    std::string Load(const std::string& text, const std::string& file, engine::Scene& scene, const InputDriver& input,
                     int fps);
    // Times beyond the run are valid: an "at" there never happens, an "until" there lasts to the
    // end.
    // Keys and pointers of frame n (numbered from 1), applied when the frame polls input.
    void ApplyInput(int frame, InputDriver& input) const;
    // The screen's size in frame n as the script's last change at or before n gave it; false
    // when no change came yet (the run's own screen). The caller sizes the screen with it before
    // the frame's input.
    bool ScreenAt(int frame, int& width, int& height) const;
    // Calls and sets of frame n, at the start of its frame step. A call whose component went
    // away with a scene load is bound again to the same object id and component type in the
    // scene now loaded; when there is none, the event logs an error (once) and is skipped.
    void ApplyCalls(int frame);

    // The script's calls and sets as JSON objects separated by commas (a recorded run keeps
    // them beside the input it records).
    const std::string& callEventsText() const { return _callText; }

    // The script's own clock: the time step of frame n (its "steps", else 1 / its "fps", else
    // 1 / the runner's fps), and whether it gives one.
    double StepOf(int frame) const;
    bool hasClock() const { return _fps > 0 || !_steps.empty(); }
    int fps() const { return _fps; }
    // Frames the "steps" list covers (0 without one).
    int steppedFrames() const { return static_cast<int>(_steps.size()); }
    // The clock at the end of frame n (0 for n = 0).
    double ClockAt(int frame) const;

private:
    struct Span;
    // One parser per event kind; each throws a one-line error.
    void ParseKey(const nlohmann::json& e, const Span& span, const std::string& where, const InputDriver& input);
    void ParsePointer(const nlohmann::json& e, const Span& span, const std::string& where);
    void ParseScreen(const nlohmann::json& e, const Span& span, const std::string& where);
    void ParseCall(const nlohmann::json& e, const Span& span, const std::string& where, engine::Scene& scene,
                   bool isCall);

    // First frame whose end on the script's clock is at or after t.
    int FirstFrameAt(double t) const;
    void ParseClock(const nlohmann::json& doc, const std::string& file);
    void Prepare();

    struct KeyEvent {
        std::string key;
        int from, to;  // held for frames in [from, to)
    };
    struct PointerEvent {
        enum Kind { Down, Move, Up, Cancel, Place } kind;
        int frame, id;
        float x, y;
    };
    struct ScreenEvent {
        int frame, width, height;
    };
    // A key's hold count changes by `delta` at `frame` (the start or the end of a span).
    struct KeyEdge {
        int frame, key, delta;  // key: index into _keyNames
    };
    struct CallEvent {
        int from, to;
        engine::Ref<engine::Component> target;
        std::string objectId;                   // to bind again after a scene load
        const engine::TypeInfo* type = nullptr;
        std::string where;                      // "event 3: call", for messages
        std::shared_ptr<const nlohmann::json> source;
        bool reported = false;
        const engine::MethodInfo* method = nullptr;
        const engine::FieldInfo* field = nullptr;
        std::vector<engine::Any> args;  // method arguments, or the field value
        bool setsEnabled = false;
    };
    void ConvertArgs(CallEvent& ev, engine::Scene& scene);
    bool Rebind(CallEvent& ev);

    engine::Scene* _scene = nullptr;
    std::vector<KeyEvent> _keys;
    std::vector<PointerEvent> _pointers;
    std::vector<CallEvent> _calls;
    std::vector<ScreenEvent> _screens;  // by frame

    int _runFps = 60, _fps = 0;
    std::string _callText;
    std::vector<int> _steps;       // microseconds per frame, from frame 1
    std::vector<int64_t> _clock;   // microseconds at the end of each stepped frame

    // Per-frame application walks these in frame order from cursors, so a frame touches only
    // its own events; a frame out of order starts the walk again from the beginning.
    std::vector<std::string> _keyNames;
    std::vector<KeyEdge> _keyEdges;      // by frame
    std::vector<int> _callOrder;         // call indices by their first frame
    mutable std::vector<int> _holds;     // per key name: spans covering the current frame
    mutable std::vector<int> _held;      // key indices held now, and released this frame
    mutable std::vector<int> _released;
    mutable std::vector<int> _active;    // running calls, in script order
    mutable int _inputFrame = 0, _callFrame = 0, _screenFrame = 0;
    mutable size_t _edgeAt = 0, _pointerAt = 0, _callAt = 0, _screenAt = 0;
};

}  // namespace platformer
