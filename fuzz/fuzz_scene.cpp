// Scene and prefab files: any text either loads or fails with one line naming the file; a
// loaded scene runs a few frames. An input holding "\n#PREFAB\n" splits into a scene and a
// prefab file "p.json" beside it, which the scene may instance.
#include <fstream>

#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::Setup();
    std::string text = fuzz::Text(data, size);
    static const std::string kSplit = "\n#PREFAB\n";
    if (size_t p = text.find(kSplit); p != std::string::npos) {
        std::ofstream(dir + "/p.json", std::ios::binary | std::ios::trunc) << text.substr(p + kSplit.size());
        text.erase(p);
    }
    fuzz::ResetWorld();
    {
        engine::Scene scene;
        engine::LoadResult r = engine::SceneLoader::AddSceneText(scene, text, dir + "/scene.json");
        if (r.ok) {
            for (int i = 0; i < 3; ++i) scene.Step(1.0 / 60);
        } else if (r.error.empty() || r.error.find('\n') != std::string::npos) {
            abort();  // every failure is one line
        }
    }
    return 0;
}
