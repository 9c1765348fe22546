// Level scripts: the input is the list of script components ("OnEnter", "OnLeave", "OnAction",
// "OnArrive", "OnDeath", with their conditions and commands) put on the trigger volume of a
// small level: a walker that passes through the volume again and again, an enemy, a lamp, a
// lift, an interface counter and the camera. Whatever the scripts say, the level either refuses
// them with one line or runs, within the scene's object limit and the scripts' bounds.
#include "engine/assets/json_report.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"
#include "fuzz/fuzz_support.h"
#include "src/motor/characters.h"
#include "src/scripting/executable.h"

namespace {
using json = nlohmann::json;

const char* const kLevel = R"({
  "physics": {"fixedDeltaTime": 0.02},
  "objects": [
    {"id": "camera", "name": "Camera", "tag": "MainCamera", "position": [0, 2, -12],
     "components": [{"type": "Camera"}, {"type": "PlatformerCamera", "Target": {"ref": "walker"}}]},
    {"id": "ground", "name": "Ground", "position": [0, -0.5, 0], "scale": [40, 1, 4], "components": [{"type": "BoxCollider"}]},
    {"id": "zone", "name": "Zone", "position": [0, 1, 0],
     "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 3, 3]}]},
    {"id": "walker", "name": "Walker", "tag": "Player", "position": [-4, 1, 0],
     "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.4},
                    {"type": "CharacterInventory"}, {"type": "CharacterHealth", "Health": 10, "MaxHealth": 10},
                    {"type": "Cycle", "Shift": [8, 0, 0], "Target": "Loop", "ForwardDuration": 0.3, "BackwardDuration": 0.3}]},
    {"id": "enemy", "prefab": "prefabs/enemy.json", "position": [6, 0, 0]},
    {"id": "lamp", "name": "Lamp", "position": [2, 3, 0], "components": [{"type": "CharacterInventory"}]},
    {"id": "lift", "name": "Lift", "position": [-2, 0, 0],
     "components": [{"type": "Cycle", "Shift": [0, 2, 0]}, {"type": "Animator", "controller": "animation/character.json"}]},
    {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}],
     "children": [{"id": "counter", "name": "Counter", "components": [{"type": "RectTransform"}]}]}
  ]
})";

bool IsScriptKind(const json& component) {
    if (!component.is_object() || !component.contains("type") || !component["type"].is_string()) return false;
    const std::string t = component["type"].get<std::string>();
    return t == "OnEnter" || t == "OnLeave" || t == "OnAction" || t == "OnArrive" || t == "OnDeath";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::Setup();
    json scripts;
    try {
        scripts = engine::jsonfile::Parse(fuzz::Text(data, size), "scripts.json");
    } catch (const engine::jsonfile::ParseFailure&) {
        return 0;
    }
    if (!scripts.is_array() || scripts.size() > 16) return 0;
    for (const json& s : scripts)
        if (!IsScriptKind(s)) return 0;
    json level = json::parse(kLevel);
    json& zone = level["objects"][2]["components"];
    for (const json& s : scripts) zone.push_back(s);

    fuzz::ResetWorld();
    Characters::Reset();
    {
        engine::Scene scene;
        scene.MakeActive();
        engine::LoadResult r = engine::SceneLoader::AddSceneText(scene, level.dump(), dir + "/level.json");
        if (!r.ok) {
            if (r.error.empty() || r.error.find('\n') != std::string::npos) abort();  // one line
        } else {
            for (int i = 0; i < 40; ++i) scene.Step(1.0 / 30);
            if (engine::GameObject* z = scene.FindById("zone")) {
                engine::Ref<engine::GameObject> zoneRef(z);
                z->SendMessage("Die");
                if (engine::GameObject* lamp = scene.FindById("lamp"))
                    if (engine::GameObject* zz = zoneRef.get())
                        zz->SendMessage("OnFinishMove", engine::Ref<engine::GameObject>(lamp));
            }
            for (int i = 0; i < 20; ++i) scene.Step(1.0 / 30);
            if (scene.objectCount() > engine::Scene::objectLimit()) abort();
        }
    }
    Characters::Reset();
    return 0;
}
