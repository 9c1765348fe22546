// The "physics" section of scene files.
#include "engine/physics/physics_settings.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/scene_loader.h"
#include "engine/core/time.h"
#include "engine/physics/physics_world.h"

namespace engine {

namespace {

using nlohmann::json;

// Turns a "physics" JSON object into a function that changes a scene, keeping the checking apart
// from the applying. ReadPhysicsSettings parses each key into locals, throwing through Fail or
// ReadLayer at the first bad value, and returns a closure that holds the parsed results. Time and
// the PhysicsWorld are first touched when that closure runs. SceneLoader receives the reader
// during static initialisation, while ApplyPhysicsSettings does both halves in one go.
constexpr double kMinFixedDelta = 0.0001;

[[noreturn]] void Fail(const std::string& key, const std::string& message) {
    throw std::runtime_error(key + ": " + message);
}

// Range-checks the 64-bit value before narrowing it, so 4294967296 is reported as outside 0-31
// instead of wrapping to layer 0. A layer written as 3.0 counts as a float and is refused.
int ReadLayer(const json& j, const std::string& key) {
    if (!j.is_number_integer()) Fail(key, "expected a layer number 0-31");
    auto v = j.get<int64_t>();
    if (v < 0 || v > 31) Fail(key, "layer " + std::to_string(v) + " is outside 0-31");
    return static_cast<int>(v);
}

const bool g_registered = [] {
    SceneLoader::RegisterSectionReader("physics", &ReadPhysicsSettings);
    return true;
}();

}  // namespace

std::function<void(Scene&)> ReadPhysicsSettings(const json& section) {
    if (!section.is_object())
        throw std::runtime_error("expected an object with \"fixedDeltaTime\", \"gravity\" or \"ignoreLayerCollisions\"");
    std::optional<float> fixedDelta;
    std::optional<Vector3> gravity;
    std::vector<std::pair<int, int>> ignored;
    for (auto it = section.begin(); it != section.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        if (key == "fixedDeltaTime") {
            if (!v.is_number()) Fail(key, "expected a number of seconds");
            double d = v.get<double>();
            if (!std::isfinite(d) || d < kMinFixedDelta)
                Fail(key, "must be at least " + std::to_string(kMinFixedDelta) + " seconds");
            fixedDelta = static_cast<float>(d);
        } else if (key == "gravity") {
            if (!v.is_array() || v.size() != 3)
                Fail(key, "expected an array of 3 numbers, got " +
                              (v.is_array() ? "an array of " + std::to_string(v.size()) + " values" : std::string(v.type_name())));
            Vector3 g;
            for (size_t i = 0; i < 3; ++i) {
                // The type test comes first because get<double> on a string would throw the JSON
                // library's own error. The FLT_MAX bound refuses numbers like 1e39, finite as a
                // double but too large for a float.
                if (!v[i].is_number() || !std::isfinite(v[i].get<double>()) || std::fabs(v[i].get<double>()) > FLT_MAX)
                    Fail(key + "[" + std::to_string(i) + "]", "expected a finite number");
                g[static_cast<int>(i)] = v[i].get<float>();
            }
            gravity = g;
        } else if (key == "ignoreLayerCollisions") {
            if (!v.is_array()) Fail(key, "expected an array of layer pairs [a, b]");
            for (size_t i = 0; i < v.size(); ++i) {
                std::string k = key + "[" + std::to_string(i) + "]";
                if (!v[i].is_array() || v[i].size() != 2) Fail(k, "expected a layer pair [a, b]");
                ignored.emplace_back(ReadLayer(v[i][0], k + "[0]"), ReadLayer(v[i][1], k + "[1]"));
            }
        } else {
            Fail(key, "unknown physics setting (known: fixedDeltaTime, gravity, ignoreLayerCollisions)");
        }
    }
    // Captures by value, so the closure does not depend on the JSON staying alive. An absent key
    // leaves its setting as it stands, and pairs are only added to the ignored ones.
    return [fixedDelta, gravity, ignored](Scene& scene) {
        PhysicsWorld& world = scene.GetModule<PhysicsWorld>();
        if (fixedDelta) Time::SetFixedDeltaTime(*fixedDelta);
        if (gravity) world.SetGravity(*gravity);
        for (auto [a, b] : ignored) world.IgnoreLayerCollision(a, b, true);
    };
}

void ApplyPhysicsSettings(Scene& scene, const json& section) { ReadPhysicsSettings(section)(scene); }

}  // namespace engine
