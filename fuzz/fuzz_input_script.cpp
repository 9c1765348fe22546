// The runner's input scripts, checked against a small scene with a player character, then
// played for a few frames.
#include "apps/platformer/input_script.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"
#include "fuzz/fuzz_support.h"

namespace {
const char* kScene = R"({ "objects": [
    { "name": "Ground", "position": [0, -0.5, 0], "scale": [40, 1, 4], "components": [ { "type": "BoxCollider" } ] },
    { "prefab": "prefabs/player.json", "id": "player", "position": [0, 0, 0] } ] })";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::ResetWorld();
    engine::Scene scene;
    // The scene text is constant, so failing to load it cannot be the input's doing and stops the
    // run.
    if (!engine::SceneLoader::AddSceneText(scene, kScene, "fuzz/input_scene.json").ok) abort();
    platformer::ScriptedInputDriver driver;
    platformer::InputScript script;
    std::string error = script.Load(fuzz::Text(data, size), "script.json", scene, driver, 60);
    if (!error.empty()) {
        // Refusing a script is a normal outcome, provided the message is non-empty and stays on
        // one line.
        if (error.find('\n') != std::string::npos) abort();
        return 0;
    }
    int frame = 0;
    // The hook holds `frame` by reference, so each call applies the input of the loop's current
    // frame, not of frame 0.
    scene.SetFrameHooks({[&] { script.ApplyInput(frame, driver); }, nullptr});
    // Script frames count from 1 to 4; a frame's calls run before its step.
    for (frame = 1; frame <= 4; ++frame) {
        script.ApplyCalls(frame);
        scene.Step(script.StepOf(frame));
    }
    return 0;
}
