#pragma once
// The designer's check of a level's scripts: loads a scene without running it and reports,
// one line each naming the file, the object and the script, what would silently do nothing
// when the level runs: commands whose objects or targets resolve to nothing, conditions on a
// component that no object of the scene carries, Custom messages that no component type
// handles, references to objects that are never active, and animator parameters and states
// that the referenced controller lacks.
#include <string>
#include <vector>

namespace engine {
class Scene;
}

struct SceneCheck {
    bool loaded = false;
    std::string error;                  // the load error when not loaded
    std::vector<std::string> findings;  // "file: object path: Script.Commands[i] (Kind): what"

    // 0 clean, 1 findings, 2 the scene did not load.
    int exitCode() const { return !loaded ? 2 : findings.empty() ? 0 : 1; }
};

// Checks the scripts of a loaded scene; `file` names it in the findings.
void CheckScripts(engine::Scene& scene, const std::string& file, std::vector<std::string>& findings);
// Loads `path` (an asset path or file) into a scene of its own and checks it.
SceneCheck CheckSceneFile(const std::string& path);
