// RandomAudio and EffectSound pick among their clips; AutoShoot attacks only when the nearest
// thing ahead within reach is flesh.
#include <gtest/gtest.h>

#include <set>

#include "engine/audio/audio_source.h"
#include "src/combat/auto_shoot.h"
#include "src/combat/random_audio.h"
#include "tests/effects/effects_fixture.h"

namespace {

using namespace effects_test;

TEST_F(EffectsWorld, RandomAudioPlaysEachOfItsClipsThroughTheSource) {
    const json clips = json::array({{{"path", "tone:440:0.1"}}, {{"path", "tone:660:0.1"}}, {{"path", "tone:880:0.1"}}});
    objects.push_back({{"id", "speaker"}, {"name", "speaker"},
                       {"components", json::array({{{"type", "AudioSource"}, {"playOnAwake", false}},
                                                   {{"type", "RandomAudio"}, {"Clips", clips}}})}});
    // Has clips but no AudioSource to play them, whereas "empty" below has a source and no clips.
    // Play must cope with both.
    objects.push_back({{"id", "mute"}, {"name", "mute"},
                       {"components", json::array({{{"type", "RandomAudio"}, {"Clips", clips}}})}});
    objects.push_back({{"id", "empty"}, {"name", "empty"},
                       {"components", json::array({{{"type", "AudioSource"}, {"playOnAwake", false},
                                                    {"clip", {{"path", "tone:220:0.1"}}}},
                                                   {{"type", "RandomAudio"}, {"PlayOnAwake", false}}})}});
    Load();
    auto& source = *Object("speaker").GetComponent<engine::AudioSource>();
    auto& random = *Object("speaker").GetComponent<RandomAudio>();
    // Played once when created.
    EXPECT_FALSE(source.clip.path.empty());
    // Play leaves its pick in source.clip, so reading the path after each call shows what was
    // chosen. If the three clips are equally likely, 60 draws miss one of them only about once in
    // ten billion runs.
    std::set<std::string> heard;
    for (int i = 0; i < 60; ++i) {
        random.Play();
        heard.insert(source.clip.path);
    }
    EXPECT_EQ(heard, (std::set<std::string>{"tone:440:0.1", "tone:660:0.1", "tone:880:0.1"}));
    // No clips, or no source: nothing changes.
    Object("mute").GetComponent<RandomAudio>()->Play();
    Object("empty").GetComponent<RandomAudio>()->Play();
    // With nothing to pick from, Play must leave the clip that the source was loaded with.
    EXPECT_EQ(Object("empty").GetComponent<engine::AudioSource>()->clip.path, "tone:220:0.1");
}

TEST_F(EffectsWorld, ASpawnedEffectSoundsOnceWhereItAppears) {
    objects.push_back({{"id", "owner"}, {"name", "owner"}, {"children", {Template("step", "step")}}});
    Load();
    // One frame passes before the voices are counted, so anything that starts with the scene is
    // already in the baseline.
    Frames(1);
    auto& audio = scene->GetModule<engine::AudioSystem>();
    const size_t before = audio.pointVoiceCount();
    effects::Spawn(engine::Ref<GameObject>(&Object("step")), Vector3(2, 0, 0));
    EXPECT_EQ(audio.pointVoiceCount(), before + 1);
    // The template itself never sounds, and the copy only once.
    Frames(1);
    // An upper bound, since the voice may have ended by now; a second start, or a sounding
    // template, would push the count above it.
    EXPECT_LE(audio.pointVoiceCount(), before + 1);
}

struct ShootCase {
    const char* name;
    int reach;
    const char* tag;     // of the thing ahead at 1.5 units
    bool wallBetween;    // a plain wall at 0.8 units
    bool attacks;
};
// Joins the scene-building fixture with a table row, so each row runs as a test in a fresh world.
class Shooting : public EffectsWorld, public ::testing::WithParamInterface<ShootCase> {};

TEST_P(Shooting, AttacksWhenFleshIsTheFirstThingAheadWithinReach) {
    const ShootCase& c = GetParam();
    Floor(-5);
    // The shooter stands well away from the eye's line of sight; AutoShoot reaches its motor
    // through the reference below, not by being on the same object.
    Hero("shooter", Vector3(-10, -5, 0));
    objects.push_back({{"id", "eye"}, {"name", "eye"}, {"position", {0, 1, 0}},
                       {"components", json::array({{{"type", "AutoShoot"}, {"PointValue", c.reach},
                                                    {"Motor", {{"ref", "shooter"}, {"component", "CharacterMotor"}}}}})}});
    // At 1.5 units the thing is inside a reach of 2 but outside a reach of 1.
    Box("thing", Vector3(0, 1, 1.5f), Vector3(1, 1, 0.2f));
    objects.back()["tag"] = c.tag;
    // Touching the eye as well, so that a zero reach has something at distance 0 in front.
    Box("close", Vector3(0, 1, 0.3f), Vector3(0.4f, 0.4f, 0.2f));
    // objects.back() is the box just added, so its tag and active flag must be set before the next
    // Box call.
    objects.back()["tag"] = c.reach == 0 ? "Flesh" : "Untagged";
    // With a positive reach this box would be the first thing hit and hide the one the case is
    // about.
    if (c.reach > 0) objects.back()["active"] = false;
    // The wall has no flesh tag and stands nearer than the thing. A reach of 3 covers both, so
    // only their order prevents the attack.
    if (c.wallBetween) Box("wall", Vector3(0, 1, 0.8f), Vector3(1, 1, 0.1f));
    Load();
    // Update is called directly and no frame runs, so the motor has had no frame in which to act
    // on the request before it is read.
    Object("eye").GetComponent<AutoShoot>()->Update();
    EXPECT_EQ(Field<bool>(Motor("shooter"), "_wantsToAttack"), c.attacks);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Shooting,
                         ::testing::Values(ShootCase{"FleshWithinReach", 2, "Flesh", false, true},
                                           ShootCase{"FleshOutOfReach", 1, "Flesh", false, false},
                                           ShootCase{"SomethingElseAhead", 2, "Enemy", false, false},
                                           ShootCase{"FleshBehindAWall", 3, "Flesh", true, false},
                                           ShootCase{"ReachZero", 0, "Flesh", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
