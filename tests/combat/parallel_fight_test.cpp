// A crowd of enemies fighting in pairs plays the same with the animators evaluated on three
// workers as on the main thread alone: every bone's local pose, every body's position and
// every health, frame by frame, bit for bit, while the fights land blows and kill.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/job_pool.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "src/combat/effect_spawn.h"
#include "src/combat/hit_pause_manager.h"
#include "src/companions/character_health.h"
#include "src/motor/characters.h"
#include "tests/support/test_support.h"

namespace {

using json = nlohmann::json;
using namespace engine;

constexpr int kFighters = 40;

std::string Id(int i) {
    std::string id = "e";
    id += std::to_string(i);
    return id;
}

// Pairs 0.8 apart facing each other on one floor, in two rows (each a fight between two
// sides of its own, so that the other row screens no one), each set on its partner; the
// second row has little health, so that some of them fall.
std::string Crowd() {
    json objects = json::array();
    objects.push_back({{"position", {0, -0.5, 0}}, {"components", json::array({{{"type", "BoxCollider"}, {"size", {200, 1, 30}}}})}});
    for (int i = 0; i < kFighters; ++i) {
        const int pair = i / 2;
        const bool second = (i & 1) != 0;
        const float x = -40.0f + 4.0f * static_cast<float>(pair % 10) + (second ? 0.8f : 0.0f);
        const float z = -3.0f + 6.0f * static_cast<float>(pair / 10);
        const double health = pair / 10 == 1 ? 12 : 1e6;
        objects.push_back({{"prefab", "prefabs/enemy.json"},
                           {"id", Id(i)},
                           {"position", {x, 0.05, z}},
                           {"components",
                            {{{"type", "AIController"}, {"State", "Attack"}, {"Target", {{"ref", Id(second ? i - 1 : i + 1)}}}},
                             {{"type", "CharacterSleep"}, {"enabled", false}},
                             {{"type", "CharacterSide"}, {"Side", 2 * (pair / 10) + (second ? 2 : 1)}},
                             {{"type", "CharacterHealth"}, {"Health", health}, {"MaxHealth", health}},
                             {{"type", "CharacterMotor"}, {"Direction", second ? "Left" : "Right"}}}}});
    }
    return json{{"physics", {{"fixedDeltaTime", 0.02}}}, {"objects", objects}}.dump();
}

void Append(std::vector<uint32_t>& out, float v) { out.push_back(std::bit_cast<uint32_t>(v)); }

void AppendPoses(std::vector<uint32_t>& out, const Transform& t) {
    const Quaternion q = t.localRotation();
    const Vector3 p = t.localPosition();
    for (float v : {q.w, q.x, q.y, q.z, p.x, p.y, p.z}) Append(out, v);
    for (const Transform* c : t.children()) AppendPoses(out, *c);
}

struct Recording {
    std::vector<uint32_t> bits;  // per frame: each fighter's health, position and poses
    uint64_t taken = 0;
    double damage = 0;
    int fallen = 0;
};

Recording Fight(int workers) {
    const int before = JobPool::Shared().workerCount();
    JobPool::Shared().SetWorkerCount(workers);
    Time::Reset();
    Characters::Reset();
    HitPauseManager::Reset();
    effects::ResetRandom();
    Recording rec;
    {
        Scene scene;
        scene.MakeActive();
        LoadResult r = SceneLoader::AddSceneText(scene, Crowd(), "crowd.json");
        EXPECT_TRUE(r.ok) << r.error;
        std::vector<Ref<GameObject>> fighters;
        for (int i = 0; i < kFighters; ++i) fighters.emplace_back(scene.FindById(Id(i)));
        for (int f = 0; f < 420; ++f) {
            scene.Step(1.0 / 60);
            for (const Ref<GameObject>& g : fighters) {
                if (!g) {
                    rec.bits.push_back(0xdeadu);
                    continue;
                }
                Append(rec.bits, g->GetComponent<CharacterHealth>()->Health);
                const Vector3 p = g->transform().position();
                for (float v : {p.x, p.y, p.z}) Append(rec.bits, v);
                AppendPoses(rec.bits, g->transform());
            }
        }
        for (int i = 0; i < kFighters; ++i) {
            const GameObject* g = fighters[static_cast<size_t>(i)].get();
            const CharacterHealth* h = g ? g->GetComponent<CharacterHealth>() : nullptr;
            if (!h || h->Health <= 0) ++rec.fallen;
            else rec.damage += h->MaxHealth - h->Health;
        }
        rec.taken = scene.GetModule<AnimationSystem>().speculationsTaken();
    }
    Characters::Reset();
    HitPauseManager::Reset();
    Time::Reset();
    JobPool::Shared().SetWorkerCount(before);
    return rec;
}

TEST(ParallelFight, FightersPlayTheSameOnThreeWorkersAsOnOneThread) {
    const Recording one = Fight(0);
    const Recording many = Fight(3);
    EXPECT_GT(one.damage, 0) << "they fight";
    EXPECT_GT(one.fallen, 0) << "some fall";
    ASSERT_EQ(one.bits.size(), many.bits.size());
    size_t first = 0;
    while (first < one.bits.size() && one.bits[first] == many.bits[first]) ++first;
    EXPECT_EQ(first, one.bits.size()) << "first difference at word " << first << " of " << one.bits.size();
    EXPECT_EQ(one.fallen, many.fallen);
    if (JobPool::ThreadsAvailable()) {
        EXPECT_GT(many.taken, 0u) << "the pool evaluated them";
    }
}

}  // namespace
