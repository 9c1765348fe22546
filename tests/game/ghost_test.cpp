// The ghost draws the recorded track: at each frame its place, facing and animator states are
// the track's at the game time since play started, and its rig takes the pose the controller
// gives those states (compared with a reference animator played to the same states).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/animation/animator.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/bone_renderer.h"
#include "src/game/ghost.h"
#include "src/game/run_track.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
RunTrack::Sample S(float t, Vector3 p, float yaw, int s0, float n0, int s1, float n1, float w1) {
    RunTrack::Sample s;
    s.time = t;
    s.position = p;
    s.yaw = yaw;
    s.state[0] = static_cast<int16_t>(s0);
    s.normalizedTime[0] = n0;
    s.state[1] = static_cast<int16_t>(s1);
    s.normalizedTime[1] = n1;
    s.weight[1] = w1;
    return s;
}

GameObject& Character(Scene& scene, const char* name) {
    GameObject& g = scene.CreateGameObject(name);
    g.SetActive(false);
    auto& a = g.AddComponent<Animator>();
    a.controller = "animation/character.json";
    a.speed = 0;
    a.sendEvents = false;
    g.AddComponent<BoneRenderer>();
    g.SetActive(true);
    return g;
}
}  // namespace

TEST(Ghost, DrawsTheTracksPlacePoseAndStatesAtEachFrame) {
    Time::Reset();
    Scene scene;
    auto track = std::make_shared<RunTrack>();
    track->states = {"Locomotion", "Jump", "Empty", "Attack", "No Such State"};
    track->samples = {S(0.0f, {0, 0, 0}, 90, 0, 0.0f, 2, 0, 0), S(0.1f, {1, 0, 0}, 90, 0, 0.4f, 3, 0.2f, 1),
                      S(0.2f, {2, 1, 0}, 350, 1, 0.1f, 3, 0.6f, 1), S(0.3f, {3, 2, 0}, 10, 4, 0.5f, 2, 0, 0)};
    GameObject& player = Character(scene, "Player");
    GameObject& g = scene.CreateGameObject("Ghost");
    g.SetActive(false);
    Ghost& ghost = g.AddComponent<Ghost>();
    ghost.Setup(track, 0, player);
    g.SetActive(true);
    GameObject& reference = Character(scene, "Reference");
    auto* drawn = g.GetComponent<Animator>();
    ASSERT_NE(drawn, nullptr);
    EXPECT_FALSE(drawn->sendEvents) << "the copy calls nothing";
    ASSERT_LT(g.GetComponent<BoneRenderer>()->color.a, 1.0f) << "see-through";

    const struct {
        int frames;  // of 0.05 s since play started
        Vector3 position;
        const char* base;
        float baseTime;
        const char* upper;
    } cases[] = {
        {2, {1, 0, 0}, "Locomotion", 0.4f, "Attack"},  // on a sample
        {3, {1.5f, 0.5f, 0}, "Locomotion", 0.4f, "Attack"},  // between: the earlier state; places blend
        {5, {2.5f, 1.5f, 0}, "Jump", 0.1f, "Attack"},
        {8, {3, 2, 0}, "Jump", 0.1f, "Empty"},  // past the end: the last sample; its unknown state leaves the pose
    };
    int frame = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        while (frame < c.frames) {
            scene.Step(0.05);
            ++frame;
        }
        const RunTrack::Sample want = track->At(static_cast<float>(Time::timeAsDouble()));
        EXPECT_NEAR(g.transform().position().x, c.position.x, 1e-5f);
        EXPECT_NEAR(g.transform().position().y, c.position.y, 1e-5f);
        EXPECT_EQ(ghost.drawn().position, want.position);
        const AnimatorStateInfo base = drawn->GetCurrentAnimatorStateInfo(0), upper = drawn->GetCurrentAnimatorStateInfo(1);
        EXPECT_TRUE(base.IsName(c.base)) << base.name;
        EXPECT_NEAR(base.normalizedTime, c.baseTime, 1e-5f);
        EXPECT_TRUE(upper.IsName(c.upper)) << upper.name;
        // The rig's pose is the controller's for those states.
        auto& ref = *reference.GetComponent<Animator>();
        ref.Play(base.name, 0, base.normalizedTime);
        ref.Play(upper.name, 1, upper.normalizedTime);
        ref.SetLayerWeight(1, drawn->GetLayerWeight(1));
        ref.Advance(0);
        for (const char* bone : {"Hips", "RightUpperLeg", "LeftLowerArm", "Chest"}) {
            Transform* a = drawn->GetBoneTransform(std::string_view(bone));
            Transform* b = ref.GetBoneTransform(std::string_view(bone));
            ASSERT_TRUE(a && b) << bone;
            EXPECT_NEAR(glm::dot(a->localRotation(), b->localRotation()), 1.0f, 1e-5f) << bone;
        }
    }
    // Facing turned the short way from 350 to 10 degrees.
    EXPECT_NEAR(math::DeltaAngle(track->At(0.25f).yaw, 0.0f), 0.0f, 1e-3f);
}

TEST(RunTrack, ReadsBackWhatItWritesAndRefusesWhatIsNotATrack) {
    RunTrack t;
    t.Clear(2);
    t.states = {"Locomotion", "Jump"};
    t.samples = {S(0, {1.25f, 0, -15}, 90, 0, 0.5f, -1, 0, 0), S(0.1f, {1.5f, 0.1f, -15}, 90, 1, 0.25f, -1, 0, 0)};
    RunTrack back;
    ASSERT_TRUE(RunTrack::FromJson(t.ToJson(), back));
    EXPECT_EQ(back.from, 2);
    ASSERT_EQ(back.samples.size(), 2u);
    EXPECT_EQ(back.samples[1].position, t.samples[1].position);
    EXPECT_EQ(back.samples[1].state[0], 1);

    const char* bad[] = {
        R"({"from": 0, "states": [], "samples": [0, 0, 0, 0, 0, 0, 0, 1, -1, 0, 0]})",        // a state beyond the names
        R"({"from": 0, "states": ["A"], "samples": [0, 0, 0, 0, 0, 0, 0, 1]})",               // a cut sample
        R"({"from": 0, "states": ["A"], "samples": [1, 0, 0, 0, 0, 0, 0, 1, -1, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 1, -1, 0, 0]})",  // back in time
        R"({"from": -3, "states": [], "samples": []})",
        R"({"from": 0, "states": [7], "samples": []})",
        R"([1, 2])",
    };
    for (const char* b : bad) {
        SCOPED_TRACE(b);
        EXPECT_FALSE(RunTrack::FromJson(nlohmann::json::parse(b), back));
        EXPECT_TRUE(back.samples.empty());
    }
}
