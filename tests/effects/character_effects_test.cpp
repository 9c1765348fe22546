// CharacterEffects: which effect each message spawns, where, and for how long; the one slide
// effect that follows a slide and is let go after it.
#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/render/particle_system.h"
#include "engine/render/mesh_renderer.h"
#include "src/combat/character_effects.h"
#include "src/combat/trail.h"
#include "tests/effects/effects_fixture.h"

namespace {

using namespace effects_test;

// A bare object carrying CharacterEffects over the real effect templates (no motor: the tests
// send the motor's messages themselves).
class CharacterFx : public EffectsWorld {
protected:
    // Must run before hero or effects_ is used. With templates set to false, the component's
    // effect references stay unset and the hero has no children.
    void Build(bool templates = true) {
        json fx = {{"type", "CharacterEffects"}};
        json children = json::array();
        if (templates) {
            // Each ref must match the id given to a Template below; the ids, not the display
            // names, connect the component to its children.
            fx.update({{"BigLand", {{"ref", "big"}}}, {"SmallLand", {{"ref", "small"}}}, {"Step", {{"ref", "step"}}},
                       {"Slide", {{"ref", "slide"}}}, {"Hit", {{"ref", "hit"}}}});
            children = {Template("big", "land_big"), Template("small", "land_small"), Template("step", "step"),
                        Template("slide", "slide"), Template("hit", "hit_body")};
        }
        objects.push_back({{"id", "hero"}, {"name", "hero"}, {"position", {3, 1, -2}},
                           {"components", json::array({fx})}, {"children", children}});
        Load();
        hero = &Object("hero");
        effects_ = hero->GetComponent<CharacterEffects>();
    }
    // Both pointers refer to things owned by the loaded scene and are null until Build has run.
    GameObject* hero = nullptr;
    CharacterEffects* effects_ = nullptr;
};

// The speed is sent as the OnLand payload. The limit of 10 belongs to the big landing: 9.99 raises
// the small dust and 10 the big one.
struct LandCase {
    const char* name;
    float speed;
    bool big;
};
class Landing : public CharacterFx, public ::testing::WithParamInterface<LandCase> {};

TEST_P(Landing, HardLandingsFromTheThresholdOn) {
    Build();
    hero->SendMessage("OnLand", GetParam().speed);
    const char* shown = GetParam().big ? "Big Land Dust" : "Small Land Dust";
    const char* other = GetParam().big ? "Small Land Dust" : "Big Land Dust";
    // Stops the test here when nothing was spawned, since the next lines index the first entry of
    // Roots.
    ASSERT_EQ(Count(shown), 1);
    EXPECT_EQ(Count(other), 0);
    GameObject& dust = *Roots(shown)[0];
    EXPECT_TRUE(dust.activeInHierarchy());
    // OnLand carries only a speed, so the dust appears at the character's own position, the one
    // set in Build.
    EXPECT_EQ(dust.transform().position(), Vector3(3, 1, -2));
    // The copy plays; the template stays an inactive child of the character.
    Frames(1);
    EXPECT_GT(dust.GetComponent<engine::ParticleSystem>()->particleCount(), 0);
    EXPECT_FALSE(Object(GetParam().big ? "big" : "small").activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Cases, Landing,
                         ::testing::Values(LandCase{"JustBelowTheThreshold", 9.99f, false},
                                           LandCase{"ExactlyAtTheThreshold", 10, true},
                                           LandCase{"WellAbove", 25, true}, LandCase{"Gentle", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterFx, StepsAndHitsAppearWhereTheyHappenAndLastThreeSeconds) {
    Build();
    // The point differs from the hero's position (3, 1, -2), so the check below shows that the
    // place comes from the message.
    hero->SendMessage("OnStep", Vector3(3.2f, 0, -2));
    hero->SendMessage("OnHit", Hit(Vector3(3.4f, 1.3f, -2), Vector3(1, 0, 0), 10, nullptr, 0.1f, 0.05f));
    ASSERT_EQ(Count("Step Dust"), 1);
    ASSERT_EQ(Count("Body Hit"), 1);
    EXPECT_EQ(Roots("Step Dust")[0]->transform().position(), Vector3(3.2f, 0, -2));
    EXPECT_EQ(Roots("Body Hit")[0]->transform().position(), Vector3(3.4f, 1.3f, -2));
    // The two waits bracket the lifetime: the effects are still there at 2.9 seconds and gone at
    // 3.1.
    Seconds(2.9);
    EXPECT_EQ(Count("Step Dust"), 1);
    EXPECT_EQ(Count("Body Hit"), 1);
    Seconds(0.2);
    EXPECT_EQ(Count("Step Dust"), 0);
    EXPECT_EQ(Count("Body Hit"), 0);
}

TEST_F(CharacterFx, ARecycledEffectPlaysAgainFromItsStart) {
    Build();
    engine::AudioSystem& audio = scene->GetModule<engine::AudioSystem>();
    const size_t voices = audio.pointVoiceCount();
    hero->SendMessage("OnStep", Vector3(1, 0, 0));
    ASSERT_EQ(Count("Step Dust"), 1);
    GameObject* first = Roots("Step Dust")[0];
    EXPECT_EQ(audio.pointVoiceCount(), voices + 1) << "the step sounds";
    // Goes past the three seconds, so the copy is no longer counted. It is kept for reuse, which
    // the pointer comparison below relies on.
    Seconds(3.1);
    ASSERT_EQ(Count("Step Dust"), 0);
    // The same copy comes back for the next step, where it happens, with its burst and its
    // sound started again.
    hero->SendMessage("OnStep", Vector3(5, 0, 0));
    ASSERT_EQ(Count("Step Dust"), 1);
    GameObject* second = Roots("Step Dust")[0];
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->transform().position(), Vector3(5, 0, 0));
    EXPECT_GE(audio.pointVoiceCount(), 1u);
    auto& particles = *second->GetComponent<engine::ParticleSystem>();
    // Playing again is visible at once, but the particles of the burst need a frame to appear.
    EXPECT_TRUE(particles.isPlaying());
    Frames(1);
    EXPECT_GT(particles.particleCount(), 0);
}

TEST_F(CharacterFx, WithoutTemplatesNothingIsSpawned) {
    Build(false);
    // Counting all roots catches a spawned object whatever its name, even an empty one.
    const size_t roots = scene->roots().size();
    // The payload is written as a float because messages are matched by exact type; a plain 20
    // would be an int.
    hero->SendMessage("OnLand", 20.0f);
    hero->SendMessage("OnStep", Vector3(0));
    hero->SendMessage("OnSlide", Vector3(0));
    hero->SendMessage("OnHit", Hit());
    Frames(5);
    EXPECT_EQ(scene->roots().size(), roots);
}

TEST_F(CharacterFx, ASlideOfOneFrameIsLetGoTwoFramesLater) {
    Build();
    hero->SendMessage("OnSlide", Vector3(1, 0, 0));
    ASSERT_EQ(Count("Slide Dust"), 1);
    GameObject* dust = Roots("Slide Dust")[0];
    EXPECT_EQ(dust->transform().position(), Vector3(1, 0, 0));
    // Reads the private _slide by its reflected name on every call, so each check sees the current
    // value and not one taken at the start.
    auto held = [&] { return Field<engine::Ref<GameObject>>(*effects_, "_slide").get(); };
    // After a single message the effect is still held for two frames and is let go in the third.
    // That tolerance keeps a short gap between slide messages from ending the effect.
    Frames(2);
    EXPECT_EQ(held(), dust);
    EXPECT_TRUE(dust->GetComponent<engine::ParticleSystem>()->isEmitting());
    EXPECT_TRUE(dust->GetComponent<engine::AudioSource>()->isPlaying());
    Frames(1);
    EXPECT_EQ(held(), nullptr);
    // Let go: its dust and its sound stop, and it stays for its afterlife only.
    EXPECT_FALSE(dust->GetComponent<engine::ParticleSystem>()->isEmitting());
    EXPECT_FALSE(dust->GetComponent<engine::AudioSource>()->isPlaying());
    // The afterlife counts from the moment of letting go, not from the spawn: still there after
    // 3.9 seconds, gone after 4.1.
    Seconds(3.9);
    EXPECT_EQ(Count("Slide Dust"), 1);
    Seconds(0.2);
    EXPECT_EQ(Count("Slide Dust"), 0);
}

TEST_F(CharacterFx, ALongSlideKeepsOneEffectFollowingTheCharacter) {
    Build();
    for (int i = 0; i < 300; ++i) {
        const Vector3 at(0.05f * static_cast<float>(i), -0.02f * static_cast<float>(i), 0);
        // A message before every frame keeps the effect held, so the same copy moves to each new
        // point. Over 300 frames, a copy per message would pile up and fail the count at once.
        hero->SendMessage("OnSlide", at);
        ASSERT_EQ(Count("Slide Dust"), 1) << "frame " << i;
        EXPECT_EQ(Roots("Slide Dust")[0]->transform().position(), at);
        Frames(1);
    }
    GameObject* first = Roots("Slide Dust")[0];
    // Three frames without a message let the old effect go, as in the one-frame slide. It remains
    // in the scene while it settles, so the next slide brings the count to 2.
    Frames(3);
    // A new slide while the old one settles gets an effect of its own.
    hero->SendMessage("OnSlide", Vector3(0));
    EXPECT_EQ(Count("Slide Dust"), 2);
    EXPECT_NE(Field<engine::Ref<GameObject>>(*effects_, "_slide").get(), first);
}

TEST_F(CharacterFx, ACharacterSwitchedOffMidSlideLetsItsSlideEffectGo) {
    Build();
    hero->SendMessage("OnSlide", Vector3(1, 0, 0));
    Frames(1);
    GameObject* dust = Roots("Slide Dust")[0];
    ASSERT_TRUE(dust->GetComponent<engine::AudioSource>()->isPlaying());
    // No frame runs between this call and the checks, so switching the character off must itself
    // release the effect and stop its sound.
    hero->SetActive(false);
    EXPECT_EQ(Field<engine::Ref<GameObject>>(*effects_, "_slide").get(), nullptr);
    EXPECT_FALSE(dust->GetComponent<engine::AudioSource>()->isPlaying());
    // The dust is a root object and not a child of the hero, so it stays active after the hero is
    // switched off and still has to run out its afterlife.
    Seconds(4.1);
    EXPECT_EQ(Count("Slide Dust"), 0);
}

// The character prefab: a real landing from a height raises the big dust, a hop the small one.
TEST_F(EffectsWorld, TheCharacterPrefabRaisesDustWhereItLands) {
    Floor();
    objects.push_back({{"prefab", "prefabs/character.json"}, {"id", "high"}, {"position", {0, 9, 0}}});
    objects.push_back({{"prefab", "prefabs/character.json"}, {"id", "low"}, {"position", {6, 0.3, 0}}});
    Load();
    // Long enough for the fall from 9 units to end, and short enough that the dust of the early
    // landing from 0.3 can still be counted.
    Seconds(2.5);
    ASSERT_EQ(Count("Big Land Dust"), 1);
    ASSERT_EQ(Count("Small Land Dust"), 1);
    // The x positions tell the characters apart: the big dust must lie under the high one at 0 and
    // the small dust under the low one at 6.
    EXPECT_NEAR(Roots("Big Land Dust")[0]->transform().position().x, 0, 0.05);
    EXPECT_NEAR(Roots("Small Land Dust")[0]->transform().position().x, 6, 0.05);
    // Sped up and running, the character leaves its speed trail.
    Trail* speed = Motor("low").SpeedTrail.get();
    ASSERT_NE(speed, nullptr);
    Motor("low").SpeedUp(2, 1);
    // The movement input is given again through the callback while the frames run, so the
    // character keeps running and has a path to draw a trail along.
    Frames(20, [&] { Motor("low").InputMovement(1); });
    EXPECT_TRUE(speed->IsShown());
    // Being shown isn't enough: the trail's mesh must also have triangles, or there would be
    // nothing to draw.
    EXPECT_FALSE(speed->GetComponent<engine::MeshRenderer>()->GetMesh().triangles().empty());
}

}  // namespace
