#pragma once
// The designer's check of a level: loads a scene without running it and reports, one line
// each, what would make the level silently not work: script commands and conditions whose
// objects resolve to nothing or lack the component they act on, tags no object carries,
// Custom messages no component handles, references to objects that are never active,
// animator parameters and states the controller lacks, trigger scripts without a trigger
// volume, camera commands in a scene without a main camera, looping cyclers that cannot move,
// checkpoint lists that do not fit the checkpoints, ledges whose climb cannot end standing,
// and action scripts that switch their own volume off.
//
// Each line reads "file: object path: where: what is wrong; what to do", the object path
// always the second colon-separated field, so tools can map a line back to its object.
//
// The scene's start-up (Awake, OnEnable) runs on private, fresh data: the saved preferences
// are neither read nor written, analytics events go nowhere, and the game's log lines are
// kept off the standard error stream.
#include <string>
#include <vector>

namespace engine {
class Scene;
}

struct SceneCheck {
    bool loaded = false;
    std::string error;                  // the load error when not loaded
    std::vector<std::string> findings;  // "file: object path: where: what is wrong; what to do"

    // 0 clean, 1 findings, 2 the scene did not load.
    int exitCode() const { return !loaded ? 2 : findings.empty() ? 0 : 1; }
};

// Checks a loaded scene; `file` names it in the findings.
void CheckScripts(engine::Scene& scene, const std::string& file, std::vector<std::string>& findings);
// Loads `path` (an asset path or file) into a scene of its own, on private data, and checks it.
SceneCheck CheckSceneFile(const std::string& path);
