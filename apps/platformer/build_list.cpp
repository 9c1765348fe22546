#include "apps/platformer/build_list.h"

#include "engine/assets/assets.h"

namespace platformer {

const std::vector<std::string> kBuildList = {"scenes/loading.json", "scenes/game.json"};

std::string DefaultScene() {
    // The loading screen once it exists, else the newest playable scene.
    if (engine::Assets::Resolve(kBuildList[0])) return kBuildList[0];
    if (engine::Assets::Resolve("scenes/sandbox.json")) return "scenes/sandbox.json";
    return "scenes/demo.json";
}

}  // namespace platformer
