// The game's web page: the same scenes as the desktop program, opened on the loading screen,
// with the assets from the page's bundle and the preferences in the browser's storage.
#include <memory>

#include "apps/platformer/build_list.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/render_device.h"
#include "engine/web/browser.h"

int main() {
    using namespace engine;
    Browser::Prepare("/assets", "/data");
    SetGlApi(GlApi::ES);
    SceneManager::SetBuildList(platformer::kBuildList);
    Time::Reset();
    Input::Reset();
    auto scene = std::make_unique<Scene>();
    SceneLoader::InstallAsLoader(*scene);
    LoadResult r = SceneLoader::LoadScene(*scene, platformer::DefaultScene());
    if (!r) {
        Log::Error("platformer: ", r.error);
        return 1;
    }
    return Browser::Run(std::move(scene)) ? 0 : 1;
}
