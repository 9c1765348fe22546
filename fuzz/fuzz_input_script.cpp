// The runner's input scripts, checked against a small scene with a player character, then
// played for a few frames.
#include "apps/platformer/input_script.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "fuzz/fuzz_support.h"

namespace {
// Passes the script's input calls straight to an engine ScriptedInput. Key names are checked with
// the engine's own lookup, so a script is accepted or refused by the names the engine knows.
class Driver : public platformer::InputDriver {
public:
    bool IsKeyName(const std::string& name) const override {
        engine::KeyCode k;
        return engine::Input::KeyFromName(name, k);
    }
    void BeginFrame() override { _input.BeginFrame(); }
    void SetKey(const std::string& name, bool held) override { _input.SetKey(name, held); }
    void PointerDown(int id, float x, float y) override { _input.PointerDown(id, x, y); }
    void PointerMove(int id, float x, float y) override { _input.PointerMove(id, x, y); }
    void PointerUp(int id) override { _input.PointerUp(id); }
    void Commit() override { _input.Commit(); }

private:
    engine::ScriptedInput _input;
};

const char* kScene = R"({ "objects": [
    { "name": "Ground", "position": [0, -0.5, 0], "scale": [40, 1, 4], "components": [ { "type": "BoxCollider" } ] },
    { "prefab": "prefabs/player.json", "id": "player", "position": [0, 0, 0] } ] })";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::ResetWorld();
    engine::Scene scene;
    // This scene is fixed, so a failure to load it is a broken set-up and not a result of the
    // fuzzed input.
    if (!engine::SceneLoader::AddSceneText(scene, kScene, "fuzz/input_scene.json").ok) abort();
    Driver driver;
    platformer::InputScript script;
    std::string error = script.Load(fuzz::Text(data, size), "script.json", scene, driver, 60);
    if (!error.empty()) {
        // A refused script is a normal outcome, provided its message fits on one line.
        if (error.find('\n') != std::string::npos) abort();
        return 0;
    }
    int frame = 0;
    // The hook captures frame by reference, so it reads the loop's current value whenever a step
    // runs it. That is why frame is declared outside the loop.
    scene.SetFrameHooks({[&] { script.ApplyInput(frame, driver); }, nullptr});
    for (frame = 1; frame <= 4; ++frame) {
        // The script's calls for a frame are made before the step that simulates it.
        script.ApplyCalls(frame);
        scene.Step(1.0 / 60);
    }
    return 0;
}
