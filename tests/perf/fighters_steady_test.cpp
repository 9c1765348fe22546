// A steady frame of 200 enemies fighting in pairs with swords allocates nothing, Bullet's
// allocations included: swings, hits, hit reactions, the swing flashes and sparks, the swords'
// trails rebuilt every frame, the footstep dust, and the frame drawn (null device). Effect
// copies are made when the characters start, not on first use.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/job_pool.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/renderer.h"
#include "src/combat/hit_pause_manager.h"
#include "src/companions/character_health.h"
#include "src/motor/characters.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/test_support.h"

namespace {

using json = nlohmann::json;
using namespace engine;

constexpr int kFighters = 200;

std::string Id(const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); }

// 150 floor tiles; pair k stands in one of two rows, its fighters 0.8 apart facing each other,
// each set on the other.
json Fighters() {
    json objects = json::array();
    for (int i = 0; i < 150; ++i)
        objects.push_back({{"position", {-149 + 2 * i, -0.5, 0}},
                           {"components", json::array({{{"type", "BoxCollider"}, {"size", {2, 1, 30}}}})}});
    objects.push_back({{"name", "Camera"}, {"tag", "MainCamera"}, {"position", {0, 3, -20}},
                       {"components", json::array({{{"type", "Camera"}}})}});
    for (int i = 0; i < kFighters; ++i) {
        const int pair = i / 2;
        const bool second = (i & 1) != 0;
        const float x = -100.0f + 4.0f * static_cast<float>(pair % 50) + (second ? 0.8f : 0.0f);
        const float z = -3.0f + 6.0f * static_cast<float>(pair / 50);
        objects.push_back(
            {{"prefab", "prefabs/character.json"},
             {"id", Id("e", i)},
             {"tag", "Enemy"},
             {"position", {x, 0.05, z}},
             {"components",
              {{{"type", "CharacterMotor"},
                {"Direction", second ? "Left" : "Right"},
                {"Weapon", {{"ref", Id("s", i)}, {"component", "Weapon"}}}},
               {{"type", "AIController"}, {"State", "Attack"}, {"Target", {{"ref", Id("e", second ? i - 1 : i + 1)}}}},
               {{"type", "CharacterHealth"}, {"Health", 1e6}, {"MaxHealth", 1e6}},
               {{"type", "CharacterSleep"}, {"enabled", false}},
               {{"type", "CharacterSide"}, {"Side", second ? 2 : 1}}}},
             {"children", json::array({{{"prefab", "prefabs/sword.json"}, {"id", Id("s", i)}}})}});
    }
    return {{"physics", {{"fixedDeltaTime", 0.02}}}, {"objects", objects}};
}

TEST(FightersSteadyFrame, TwoHundredSwordFightersWithEffectsAndTrailsAllocateNothing) {
    // The animators are evaluated on the job pool's workers.
    const int workers = JobPool::Shared().workerCount();
    JobPool::Shared().SetWorkerCount(3);
    Time::Reset();
    Characters::Reset();
    HitPauseManager::Reset();
    Screen::SetSize(1280, 720);
    {
        Scene scene;
        scene.MakeActive();
        LoadResult r = SceneLoader::AddSceneText(scene, Fighters().dump(), "fighters.json");
        ASSERT_TRUE(r.ok) << r.error;
        Renderer renderer(std::make_unique<NullRenderDevice>());
        auto frame = [&] {
            HitPauseManager::Reset();  // a hit pause would freeze the crowd
            scene.Step(1.0 / 60);
            renderer.DrawScene(scene, 1280, 720);
        };
        auto damage = [&] {
            double d = 0;
            for (int i = 0; i < kFighters; ++i)
                d += 1e6 - scene.FindById(Id("e", i))->GetComponent<CharacterHealth>()->Health;
            return d;
        };
        for (int i = 0; i < 1200; ++i) frame();
        const double damageBefore = damage();
        const uint64_t bulletBefore = alloc::BulletCount();
        alloc::Scope counted;
        for (int i = 0; i < 300; ++i) frame();
        EXPECT_EQ(counted.allocations(), 0u) << "of which Bullet's: " << alloc::BulletCount() - bulletBefore;
        // They did fight while counted.
        EXPECT_GT(damage() - damageBefore, 0);
    }
    Characters::Reset();
    HitPauseManager::Reset();
    Time::Reset();
    JobPool::Shared().SetWorkerCount(workers);
}

}  // namespace
