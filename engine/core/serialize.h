#pragma once
// Reading and writing reflected values as JSON: the scene loader, Instantiate's field copy,
// the state dump and the runner's script calls all go through these.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/reflection.h"

namespace engine {

// A data error at `key` (a dotted path below the object, e.g. "CharacterMotor.Walk.Speed").
class LoadError : public std::runtime_error {
public:
    LoadError(std::string key, const std::string& message)
        : std::runtime_error(message), key(std::move(key)) {}
    std::string key;
};

// A reference read from data, resolved once every object exists.
struct RefFixup {
    void* dst;                 // the Ref<T> value
    const ValueType* type;     // its value type
    std::string id;
    std::string component;     // optional component type name
    std::string key;
    const void* scope;         // the loader's id scope
    // For event bindings: the binding whose target this is, and its raw argument.
    struct EventBinding* binding = nullptr;
    const nlohmann::json* arg = nullptr;
};

struct ReadContext {
    std::vector<RefFixup>* fixups = nullptr;  // null: references are not allowed here
    const void* scope = nullptr;
};

// Throws LoadError naming `key` when `j` does not fit the type.
void ReadValue(const ValueType& type, void* dst, const nlohmann::json& j, ReadContext& ctx, const std::string& key);
// Fields of an object (component) from a JSON object; `skip` names keys handled by the caller.
void ReadFields(const TypeInfo& type, Object* obj, const nlohmann::json& j, ReadContext& ctx,
                const std::string& keyPrefix, const std::vector<std::string>& skip);

struct WriteContext {
    bool includeState = true;
};
nlohmann::json WriteValue(const ValueType& type, const void* src, const WriteContext& ctx = {});
// Every reflected field of a component (designer and state), keyed by reflected name.
nlohmann::json WriteFields(const TypeInfo& type, Object* obj, const WriteContext& ctx = {});

// Converts JSON to an Any of the given type (runner calls, bound arguments). Throws LoadError.
Any JsonToAny(const ValueType& type, const nlohmann::json& j, const std::string& key,
              const std::function<Object*(const std::string& id, const std::string& component)>& resolve = {});

// Finds the method an event binding names on its target (component, GameObject, or the first
// component of a GameObject that has it). `self` receives the object to call it on.
const MethodInfo* FindBindingMethod(Object* target, std::string_view method, Object*& self);

}  // namespace engine
