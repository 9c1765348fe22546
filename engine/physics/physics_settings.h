#pragma once
// The "physics" section of scene files:
//   { "fixedDeltaTime": 0.02, "gravity": [0, -9.81, 0], "ignoreLayerCollisions": [[9, 9], [8, 2]] }
// Every key is optional. Values are checked before anything is applied; a bad one throws
// std::runtime_error("key: message") and changes nothing.
#include <nlohmann/json_fwd.hpp>

namespace engine {

class Scene;

void ApplyPhysicsSettings(Scene& scene, const nlohmann::json& section);

}  // namespace engine
