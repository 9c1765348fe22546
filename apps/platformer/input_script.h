#pragma once
// The headless runner's input script: keys held or tapped over spans of the run's clock,
// pointer presses, and calls of reflected methods or sets of reflected fields. The whole
// script is checked against the loaded scene before the first frame.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/any.h"
#include "engine/core/object.h"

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
    virtual void Commit() = 0;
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
    // Calls and sets of frame n, at the start of its frame step. A call whose component went
    // away with a scene load is bound again to the same object id and component type in the
    // scene now loaded; when there is none, the event logs an error (once) and is skipped.
    void ApplyCalls(int frame);

private:
    struct Span;
    // One parser per event kind; each throws a one-line error.
    void ParseKey(const nlohmann::json& e, const Span& span, const std::string& where, const InputDriver& input);
    void ParsePointer(const nlohmann::json& e, const Span& span, const std::string& where);
    void ParseCall(const nlohmann::json& e, const Span& span, const std::string& where, engine::Scene& scene,
                   bool isCall);

    struct KeyEvent {
        std::string key;
        int from, to;  // held for frames in [from, to)
    };
    struct PointerEvent {
        enum Kind { Down, Move, Up } kind;
        int frame, id;
        float x, y;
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
};

}  // namespace platformer
