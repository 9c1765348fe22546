// A steady frame of the game level in play allocates nothing, Bullet's allocations included:
// the player stands in the level with the HUD, the enemies, the banner and medium rectangle
// and a full-screen ad with its countdown showing. First uses (the ad's views, the effects,
// the interface's draw lists) happen in the warm-up.
#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/ads.h"
#include "engine/platform/ads_simulated.h"
#include "engine/platform/analytics.h"
#include "engine/platform/application.h"
#include "engine/platform/prefs.h"
#include "engine/render/renderer.h"
#include "src/ads/ad_manager.h"
#include "src/combat/hit_pause_manager.h"
#include "src/game/game_settings.h"
#include "src/game/pop_up.h"
#include "src/game/ui_controller.h"
#include "src/level/checkpoint.h"
#include "src/motor/characters.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/game_level.h"
#include "tests/support/test_support.h"

namespace {

using namespace engine;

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
        Renderer renderer(std::make_unique<NullRenderDevice>());
        auto frame = [&] {
            scene.Step(1.0 / 60);
            renderer.DrawScene(scene, 1280, 720);
            renderer.DrawOverlays(scene, 1.0f / 60);
        };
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

}  // namespace
