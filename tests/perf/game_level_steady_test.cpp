// A steady frame of the game level in play allocates nothing, Bullet's allocations included:
// the player stands in the level with the HUD, the enemies, the banner and medium rectangle
// and a full-screen ad with its countdown showing; and a recorded play (the input tape, the
// track) beside the ghost of the best one, running and drawn. First uses (the ad's views, the
// effects, the interface's draw lists) happen in the warm-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/platform/ads.h"
#include "engine/platform/ads_simulated.h"
#include "engine/platform/analytics.h"
#include "engine/platform/application.h"
#include "engine/platform/prefs.h"
#include "engine/render/renderer.h"
#include "src/ads/ad_manager.h"
#include "src/combat/hit_pause_manager.h"
#include "src/game/game_settings.h"
#include "src/game/ghost.h"
#include "src/game/pop_up.h"
#include "src/game/runs.h"
#include "src/game/ui_controller.h"
#include "src/level/checkpoint.h"
#include "src/motor/characters.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/game_level.h"
#include "tests/support/test_support.h"

namespace {

using namespace engine;

// A frame as the window runs it, on a 1280x720 screen with no device behind the drawing: the
// scene's step (as the run's recorder hands it out, when recording), the world, the overlays.
struct DrawnFrame {
    Scene& scene;
    bool recorded = false;
    Renderer renderer{std::make_unique<NullRenderDevice>()};
    void operator()() {
        scene.Step(recorded ? Runs::recorder().Step(1.0 / 60) : 1.0 / 60);
        renderer.DrawScene(scene, 1280, 720);
        renderer.DrawOverlays(scene, 1.0f / 60);
    }
};

void ResetStatics() {
    game_level::ResetGameStatics();
    Ads::SetMediation(nullptr);
}

TEST(GameLevelSteadyFrame, PlayWithHudAndAdsShowingAllocatesNothing) {
    ResetStatics();
    Prefs::ResetForTests();
    Prefs::DeleteAll();
    Analytics::SetSink(std::make_unique<game_level::QuietServices::NullAnalytics>());
    Screen::SetSize(1280, 720);
    {
        Scene scene;
        ASSERT_EQ(game_level::StartPlay(scene, game_level::ScaledGameScene(1)), "");
        DrawnFrame frame{scene};
        auto showAd = [&] {
            ASSERT_NE(AdManager::Instance, nullptr);
            AdManager::Instance->ShowInterstitial();
        };
        for (int i = 0; i < 600; ++i) frame();  // the app-open ad comes and goes, views load
        showAd();                               // the interstitial's first showing
        for (int i = 0; i < 600; ++i) frame();
        showAd();
        for (int i = 0; i < 10; ++i) frame();
        const auto* sim = dynamic_cast<const SimulatedAdMediation*>(Ads::mediation());
        ASSERT_NE(sim, nullptr);
        ASSERT_NE(sim->showing(), nullptr) << "an interstitial shows while the frames are counted";
        const uint64_t bulletBefore = alloc::BulletCount();
        alloc::Scope counted;
        for (int i = 0; i < 120; ++i) frame();  // two seconds of its countdown
        EXPECT_EQ(counted.allocations(), 0u) << "of which Bullet's: " << alloc::BulletCount() - bulletBefore;
        EXPECT_NE(sim->showing(), nullptr);
        scene.Clear();
    }
    Analytics::SetSink(nullptr);
    ResetStatics();
}

// Long enough for the level's periodic work (the resume button's check every 30 s of game
// time, the ads' refreshes) to come round inside the counted frames.
TEST(GameLevelSteadyFrame, TwoMinutesOfPlayAllocateNothing) {
    ResetStatics();
    game_level::QuietServices services;
    Prefs::DeleteAll();
    Screen::SetSize(1280, 720);
    {
        Scene scene;
        ASSERT_EQ(game_level::StartPlay(scene, game_level::ScaledGameScene(1)), "");
        DrawnFrame frame{scene};
        for (int i = 0; i < 600; ++i) frame();
        const uint64_t bulletBefore = alloc::BulletCount();
        alloc::Scope counted;
        for (int i = 0; i < 130 * 60; ++i) frame();
        EXPECT_EQ(counted.allocations(), 0u) << "of which Bullet's: " << alloc::BulletCount() - bulletBefore;
        scene.Clear();
    }
    ResetStatics();
}

TEST(GameLevelSteadyFrame, ARecordedPlayBesideItsGhostAllocatesNothing) {
    using json = nlohmann::json;
    ResetStatics();
    game_level::QuietServices services;
    Prefs::DeleteAll();
    Screen::SetSize(1280, 720);
    const std::string text = game_level::ScaledGameScene(1);
    ScriptedInput input;  // a player's device: one frame published a frame, nothing pressed
    auto record = [&](Scene& scene) {
        Runs::Begin(Runs::StartOf("scenes/game.json", 1280, 720, false), 0);
        Runs::SetStore(services.dir);
        scene.SetFrameHooks({[&] { input.Commit(); }, nullptr});
        return game_level::StartPlay(scene, text);
    };
    {
        // A first play, of which a best to checkpoint 0 is made: its track, moved along so that
        // the ghost runs, and a time.
        Scene scene;
        ASSERT_EQ(record(scene), "");
        for (int i = 0; i < 1800; ++i) scene.Step(Runs::recorder().Step(1.0 / 60));
        json best = json::parse(Runs::RunText());
        json& samples = best["track"]["samples"];
        ASSERT_GT(samples.size(), 2000u) << "half a minute of samples";
        for (size_t k = 0; k + 11 <= samples.size(); k += 11) samples[k + 1] = samples[k + 1].get<double>() + samples[k].get<double>();
        Runs::Result result;
        result.checkpoints.push_back({0, 600, 10.0, 10.0, {0, 0, 0}});
        best["result"] = Runs::ResultJson(result);
        Runs::Finish(scene);
        // Beside the last run, where the level's runs are kept.
        std::filesystem::path folder;
        for (const auto& e : std::filesystem::recursive_directory_iterator(services.dir / "runs"))
            if (e.path().filename() == "last.json") folder = e.path().parent_path();
        ASSERT_FALSE(folder.empty());
        std::ofstream(folder / "best-0.json") << best.dump();
        scene.Clear();
    }
    ResetStatics();
    Prefs::DeleteAll();
    {
        Scene scene;
        ASSERT_EQ(record(scene), "");
        DrawnFrame frame{scene, true};
        for (int i = 0; i < 600; ++i) frame();
        std::vector<Ghost*> ghosts;
        scene.FindObjectsOfType(ghosts);
        ASSERT_EQ(ghosts.size(), 1u) << "the best play is raced";
        const Vector3 before = ghosts[0]->drawn().position;
        ASSERT_TRUE(Runs::recorder().recording());
        const uint64_t bulletBefore = alloc::BulletCount();
        alloc::Scope counted;
        for (int i = 0; i < 120; ++i) frame();
        EXPECT_EQ(counted.allocations(), 0u) << "of which Bullet's: " << alloc::BulletCount() - bulletBefore;
        EXPECT_GT(ghosts[0]->drawn().position.x, before.x + 1) << "the ghost ran while the frames were counted";
        EXPECT_EQ(Runs::recorder().frames(), 720) << "every frame was recorded";
        Runs::Finish(scene);
        scene.Clear();
    }
    Runs::ResetForTests();
    ResetStatics();
}

}  // namespace
