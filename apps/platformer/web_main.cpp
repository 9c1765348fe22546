// The game's web page: the same scenes as the desktop program, opened on the loading screen,
// with the assets from the page's bundle and the preferences in the browser's storage.
#include <memory>

#include "apps/platformer/build_list.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/render/render_device.h"
#include "engine/platform/application.h"
#include "engine/platform/paths.h"
#include "engine/web/browser.h"
#include "src/game/runs.h"

int main() {
    using namespace engine;
    Browser::Prepare("/assets", "/data");
    SetGlApi(GlApi::ES);
    SceneManager::SetBuildList(platformer::kBuildList);
    Time::Reset();
    Input::Reset();
    auto scene = std::make_unique<Scene>();
    SceneLoader::InstallAsLoader(*scene);
    const std::string first = platformer::DefaultScene();
    // Every play is recorded like the desktop's: the run starts from this scene, screen and
    // the preferences restored from the browser's storage.
    const nlohmann::json start = Runs::StartOf(first, Screen::width(), Screen::height(), Application::isMobilePlatform());
    LoadResult r = SceneLoader::LoadScene(*scene, first);
    if (!r) {
        Log::Error("platformer: ", r.error);
        return 1;
    }
    Runs::SetStore(Paths::DataDir());
    // Stored runs outlive the page as the preferences do: in the browser's storage, put back by
    // Prepare, so the best runs are raced as ghosts after a reload.
    Runs::SetStoreMirror([](const std::string& relative, const std::string* content) {
        Browser::StoreDataFile(relative, content);
    });
    BrowserOptions options;
    options.recorder = &Runs::recorder();
    if (!Browser::Run(std::move(scene), options)) return 1;
    // Run has sized the canvas (the first frame comes after main returns): the run starts on
    // the screen the player sees.
    auto begin = start;
    begin["width"] = Screen::width();
    begin["height"] = Screen::height();
    Runs::Begin(begin, 0);
    return 0;
}
