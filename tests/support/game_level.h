#pragma once
// The game scene (menu and demo level) with its static blocks repeated: copy k of every block
// prefab instance under "Level" and "Backdrop" stands k × kRepeatSpan further along x, so a
// level of `repeat` × its blocks has the same view, characters and scripts as the shipped one
// and only more scenery off screen. Used by the frame, loading and drawing benchmarks and the steady-frame test.
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/assets/assets.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/ads.h"
#include "engine/platform/analytics.h"
#include "engine/platform/application.h"
#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"
#include "src/ads/ad_manager.h"
#include "src/combat/hit_pause_manager.h"
#include "src/game/game_settings.h"
#include "src/game/pop_up.h"
#include "src/game/ui_controller.h"
#include "src/level/checkpoint.h"
#include "src/motor/characters.h"

namespace game_level {

constexpr float kRepeatSpan = 700;  // wider than the level and its backdrop

inline std::string ReadAsset(const std::string& path) {
    std::ifstream in(engine::Assets::Resolve(path).value_or(path));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of scenes/game.json with its blocks repeated `repeat` times in all.
inline std::string ScaledGameScene(int repeat) {
    using json = nlohmann::json;
    json scene = json::parse(ReadAsset("scenes/game.json"));
    for (json& root : scene["objects"]) {
        const std::string name = root.value("name", "");
        if (name != "Level" && name != "Backdrop") continue;
        json copies = json::array();
        for (const json& child : root["children"]) {
            const std::string prefab = child.value("prefab", "");
            if (prefab.rfind("prefabs/blocks/", 0) != 0 || child.contains("components")) continue;
            for (int k = 1; k < repeat; ++k) {
                json c = child;
                c.erase("id");
                c["position"][0] = c["position"][0].get<float>() + kRepeatSpan * static_cast<float>(k);
                copies.push_back(c);
            }
        }
        for (json& c : copies) root["children"].push_back(std::move(c));
    }
    return scene.dump();
}

// Loads `text` (the game scene, as ScaledGameScene gives it) into `scene`, runs its first frame
// and starts play as the menu's Play button does. Returns an error, or nothing.
inline std::string StartPlay(engine::Scene& scene, const std::string& text) {
    scene.MakeActive();
    engine::SceneLoader::InstallAsLoader(scene);
    engine::LoadResult r = engine::SceneLoader::AddSceneText(scene, text, "scenes/game.json");
    if (!r) return r.error;
    scene.Step(1.0 / 60);
    if (!UIController::Instance) return "the game scene has no UIController";
    UIController::Instance->Play(false);
    return {};
}

inline void ResetGameStatics() {
    using namespace engine;
    Time::Reset();
    Input::Reset();
    Application::Reset();
    UIController::ResetStatics();
    PopUp::ResetStatics();
    AdManager::ResetStatics();
    CheckPointManager::ResetStatics();
    GameSettings::Reset();
    Characters::Reset();
    HitPauseManager::Reset();
}

// Analytics go nowhere and preferences into a folder of the run's own.
struct QuietServices {
    struct NullAnalytics : engine::AnalyticsSink {
        void CustomEvent(std::string_view) override {}
        void ProgressionEvent(engine::ProgressionStatus, std::string_view, std::string_view) override {}
    };
    std::filesystem::path dir;
    QuietServices() {
        dir = std::filesystem::temp_directory_path() / ("game_level_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::Paths::SetDataDirOverride(dir);
        engine::Prefs::ResetForTests();
        engine::Analytics::SetSink(std::make_unique<NullAnalytics>());
        engine::Application::SetURLLauncher([](const std::string&) { return true; });
    }
    ~QuietServices() {
        engine::Analytics::SetSink(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace game_level
