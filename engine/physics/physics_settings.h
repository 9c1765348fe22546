#pragma once
// The "physics" section of scene files:
//   { "fixedDeltaTime": 0.02, "gravity": [0, -9.81, 0], "ignoreLayerCollisions": [[9, 9], [8, 2]] }
// Every key is optional. Values are checked before anything is applied; a bad one throws
// std::runtime_error("key: message") and changes nothing.
#include <functional>
#include <nlohmann/json_fwd.hpp>

namespace engine {

class Scene;

// Checks the section and returns what applies it (the loader reads every section before it
// clears the old scene).
std::function<void(Scene&)> ReadPhysicsSettings(const nlohmann::json& section);
void ApplyPhysicsSettings(Scene& scene, const nlohmann::json& section);

}  // namespace engine
