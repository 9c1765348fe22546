// A steady frame of a level full of whole characters (body, capsule, motor, animator with the
// rig, bone renderer: the character prefab) allocates nothing, Bullet's allocations included.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/rigidbody.h"
#include "src/combat/hit_pause_manager.h"
#include "src/motor/characters.h"
#include "src/motor/motor.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/test_support.h"


namespace {

using json = nlohmann::json;
using namespace engine;

constexpr int kCharacters = 200;

std::string Id(int i) { return std::string("c").append(std::to_string(i)); }

// 150 floor tiles and 50 low blocks the walkers run into and jump over; the characters stand in
// four rows of 50.
json Level() {
    json objects = json::array();
    auto box = [&](float x, float y, float sx, float sy) {
        objects.push_back({{"position", {x, y, 0}},
                           {"components", json::array({{{"type", "BoxCollider"}, {"size", {sx, sy, 30}}}})}});
    };
    for (int i = 0; i < 150; ++i) box(-149 + 2.0f * static_cast<float>(i), -0.5f, 2, 1);
    for (int i = 0; i < 50; ++i) box(-147 + 6.0f * static_cast<float>(i), 0.2f, 0.5f, 0.4f);
    for (int i = 0; i < kCharacters; ++i)
        objects.push_back({{"prefab", "prefabs/character.json"},
                           {"id", Id(i)},
                           {"position", {-100 + 4 * (i % 50), 0.05, -12 + 2.4 * (i / 50)}}});
    return {{"physics", {{"fixedDeltaTime", 0.02}}}, {"objects", objects}};
}

class SteadyFrame : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Characters::Reset();
        HitPauseManager::Reset();
        scene = std::make_unique<Scene>();
        scene->MakeActive();
        LoadResult r = SceneLoader::AddSceneText(*scene, Level().dump(), "steady_frame.json");
        ASSERT_TRUE(r.ok) << r.error;
        for (int i = 0; i < kCharacters; ++i)
            motors.push_back(scene->FindById(Id(i))->GetComponent<CharacterMotor>());
    }
    void TearDown() override {
        scene.reset();
        Characters::Reset();
        Time::Reset();
    }
    // One frame at 60 fps: every character walks right for 2 s, left for 2 s, then stands for
    // 6 s (its body falls asleep after 2 s of rest), jumping every 1.7 s while it walks, each
    // on its own phase. Returns how many bodies sleep.
    int Frame(int f) {
        int sleeping = 0;
        for (int i = 0; i < kCharacters; ++i) {
            CharacterMotor& m = *motors[static_cast<size_t>(i)];
            const int phase = (f + i * 13) % 600;
            const float input = phase < 120 ? 1.0f : phase < 240 ? -1.0f : 0.0f;
            if (input != 0) m.Direction = input > 0 ? CharacterDirection::Right : CharacterDirection::Left;
            m.InputMovement(input);
            if (input != 0 && (f + i * 7) % 100 == 0) m.InputJump();
            sleeping += m.GetComponent<Rigidbody>()->IsSleeping();
        }
        scene->Step(1.0 / 60);
        return sleeping;
    }

    std::unique_ptr<Scene> scene;
    std::vector<CharacterMotor*> motors;
};

TEST_F(SteadyFrame, TwoHundredWalkingJumpingAndRestingCharactersAllocateNothing) {
    int frame = 0;
    // 30 s of play: every buffer reaches its working size. The engine sizes Bullet's solver
    // pools and its own buffers ahead; Bullet's island lists cannot be, and grow to their
    // high-water mark a few times in the first 26 s of this crowd.
    for (; frame < 1800; ++frame) Frame(frame);
    const uint64_t bulletBefore = alloc::BulletCount();
    int mostAsleep = 0;
    alloc::Scope counted;
    for (; frame < 2400; ++frame) mostAsleep = std::max(mostAsleep, Frame(frame));
    // Bodies that fall asleep and wake up again included: a resting body must not churn
    // Bullet's broadphase nodes.
    EXPECT_EQ(counted.allocations(), 0u) << "of which Bullet's: " << alloc::BulletCount() - bulletBefore;

    // The frames did what they claim: characters are spread along the level, some in the air,
    // some asleep.
    int airborne = 0;
    float minX = 1e9f, maxX = -1e9f;
    for (CharacterMotor* m : motors) {
        airborne += !m->IsGrounded();
        minX = std::min(minX, m->transform().position().x);
        maxX = std::max(maxX, m->transform().position().x);
    }
    EXPECT_GT(airborne, 0);
    EXPECT_LT(airborne, kCharacters);
    EXPECT_GT(maxX - minX, 150);
    EXPECT_GT(mostAsleep, 20);
}

}  // namespace
