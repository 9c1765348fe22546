/*
 * Checks when an AudioSource counts as playing, and how positioned sound is mixed, in a real scene
 * stepped at 60 frames a second. The tests make a speaker with Source, let time pass with Run and
 * then ask isPlaying; the null backend needs no sound device, and clips still end on time. Time,
 * the audio backend and the listener volume are shared by the whole process, so the fixture sets
 * them anew around each test. The last test switches to the loopback backend, which renders into
 * memory, and compares the energy of the two channels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/assets/scene_loader.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace engine::test;

namespace {

struct AudioWorld : ::testing::Test {
    Scene scene;
    void SetUp() override {
        Time::Reset();
        Audio::Init(AudioBackendKind::Null);
        scene.MakeActive();
    }
    void TearDown() override { AudioListener::SetVolume(1); }
    // Runs frames for `seconds` of real time at 60 fps.
    void Run(double seconds) {
        // Rounds to the nearest whole frame, since a product such as 0.1 * 60 may come out
        // slightly below 6 and would lose a frame if cut off.
        for (int i = 0, n = static_cast<int>(std::lround(seconds * 60)); i < n; ++i) scene.Step(1.0 / 60);
    }
    AudioSource& Source(AudioClip clip, bool playOnAwake = true, bool loop = false) {
        GameObject& g = scene.CreateGameObject("Speaker");
        // The object stays inactive until clip and flags are set, because play on awake acts on
        // them as soon as it is activated. The scene owns the source, and the reference is good
        // while its object lives.
        g.SetActive(false);
        auto& s = g.AddComponent<AudioSource>();
        s.clip = std::move(clip);
        s.playOnAwake = playOnAwake;
        s.loop = loop;
        g.SetActive(true);
        return s;
    }
};

TEST_F(AudioWorld, SourcePlaysItsClipForItsLength) {
    AudioSource& s = Source(AudioClip::Tone(440, 0.5f));
    EXPECT_TRUE(s.isPlaying()) << "play on awake";
    // 0.4 s is inside the 0.5 s clip; the further 0.2 s passes its end.
    Run(0.4);
    EXPECT_TRUE(s.isPlaying());
    Run(0.2);
    EXPECT_FALSE(s.isPlaying());

    s.Play();
    Time::SetTimeScale(0);  // sound runs on real time
    Run(0.3);
    EXPECT_TRUE(s.isPlaying());
    // The time scale is shared, so it goes back to 1 before the test continues.
    Time::SetTimeScale(1);
    s.Stop();
    EXPECT_FALSE(s.isPlaying());

    s.loop = true;
    s.Play();
    // Four times the length of the clip, so only looping can keep it playing.
    Run(2);
    EXPECT_TRUE(s.isPlaying()) << "a looping clip goes on";
}

TEST_F(AudioWorld, EnablingPlaysOnAwakeAndDisablingStops) {
    AudioSource& music = Source(AudioClip::Tone(220, 5), true, true);
    AudioSource& quiet = Source(AudioClip::Tone(220, 5), false);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_FALSE(quiet.isPlaying());

    music.SetEnabled(false);
    EXPECT_FALSE(music.isPlaying());
    music.SetEnabled(true);
    EXPECT_TRUE(music.isPlaying()) << "enabled again, it starts again";
    music.gameObject().SetActive(false);
    EXPECT_FALSE(music.isPlaying());

    quiet.SetEnabled(false);
    // The list may already hold warnings, so the test counts from here.
    size_t warnings = LoggedWarnings().size();
    quiet.Play();
    EXPECT_FALSE(quiet.isPlaying());
    EXPECT_EQ(LoggedWarnings().size(), warnings + 1) << "playing a disabled source is refused with a warning";

    AudioSource& none = Source(AudioClip(), true);
    EXPECT_FALSE(none.isPlaying()) << "no clip: nothing plays, nothing is reported";
}

TEST_F(AudioWorld, SceneDataNamesClipsByPath) {
    // The data does not mention play on awake, and the check below still expects the music to
    // play, so a loaded source starts by default.
    LoadResult r = SceneLoader::AddSceneText(scene, R"({ "objects": [
      { "id": "music", "name": "Music", "components": [
          { "type": "AudioSource", "clip": { "path": "tone:220:0.5" }, "loop": true, "volume": 0.4 } ] },
      { "id": "ear", "name": "Ear", "components": [ { "type": "AudioListener" } ] } ] })", "music.json");
    ASSERT_TRUE(r) << r.error;
    auto& music = *scene.FindById("music")->GetComponent<AudioSource>();
    EXPECT_FLOAT_EQ(music.clip.length(), 0.5f);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(AudioListener::main(), scene.FindById("ear")->GetComponent<AudioListener>());
    // The copy gets the clip by its path and starts by itself. Stopping the original afterwards
    // shows that the two do not share a voice.
    GameObject* copy = scene.Instantiate(music.gameObject());
    auto& copied = *copy->GetComponent<AudioSource>();
    EXPECT_EQ(copied.clip.path, "tone:220:0.5");
    EXPECT_TRUE(copied.isPlaying()) << "the copy plays on its own voice";
    music.Stop();
    EXPECT_TRUE(copied.isPlaying());
}

TEST_F(AudioWorld, OneShotsOverlapAndPointSoundsReleaseTheirVoices) {
    // Play on awake is off, so whatever isPlaying reports here comes from the one-shots. Both last
    // 0.1 s and are over after 0.2 s.
    AudioSource& s = Source(AudioClip::Tone(440, 1), false);
    AudioClip blip = AudioClip::Tone(880, 0.1f);
    s.PlayOneShot(blip);
    s.PlayOneShot(blip, 0.5f);
    EXPECT_TRUE(s.isPlaying());
    Run(0.2);
    EXPECT_FALSE(s.isPlaying());
    for (int i = 0; i < 40; ++i) s.PlayOneShot(blip);  // more than the voices kept: the oldest are cut
    EXPECT_TRUE(s.isPlaying());

    AudioSource::PlayClipAtPoint(AudioClip::Tone(300, 0.25f), {3, 0, 0});
    // A sound at a point has no source to ask, so the scene's audio system is asked for its count
    // of voices. The 0.25 s clip still holds its voice after 0.1 s and has given it back after 0.3
    // s.
    AudioSystem& sys = scene.GetModule<AudioSystem>();
    EXPECT_EQ(sys.pointVoiceCount(), 1u);
    Run(0.1);
    EXPECT_EQ(sys.pointVoiceCount(), 1u);
    Run(0.2);
    EXPECT_EQ(sys.pointVoiceCount(), 0u);
    // An empty clip must not take a voice, as nothing would ever finish and release it.
    AudioSource::PlayClipAtPoint(AudioClip(), {0, 0, 0});
    EXPECT_EQ(sys.pointVoiceCount(), 0u);
}

TEST_F(AudioWorld, WithoutADeviceTheGameRunsSilentAndSaysSoOnce) {
    // SetUp has already started the null backend; the reset puts audio back to its state before
    // Init.
    Audio::Reset();
    auto silentNotices = [] {
        int n = 0;
        // Adds 1 for each warning with this text. Two failed starts must leave just one.
        for (auto& w : LoggedWarnings()) n += w.find("runs silent") != std::string::npos;
        return n;
    };
    EXPECT_FALSE(Audio::Init(AudioBackendKind::OpenAL, "no such device"));
    EXPECT_TRUE(Audio::silent());
    EXPECT_FALSE(Audio::Init(AudioBackendKind::OpenAL, "no such device"));
    EXPECT_EQ(silentNotices(), 1);

    AudioSource& s = Source(AudioClip::Tone(440, 0.5f));
    EXPECT_TRUE(s.isPlaying()) << "sources behave the same without sound";
    Run(0.6);
    EXPECT_FALSE(s.isPlaying());
}

// Energy of the left and right channels of interleaved stereo.
std::pair<double, double> Energy(const std::vector<float>& mix) {
    double l = 0, r = 0;
    // Takes samples in pairs, left then right, and sums their squares. The condition i + 1 < size
    // leaves out an unpaired last sample.
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
        l += mix[i] * mix[i];
        r += mix[i + 1] * mix[i + 1];
    }
    return {l, r};
}

TEST_F(AudioWorld, PositionedSoundIsLouderOnItsSide) {
    // Loopback depends on the installed OpenAL, so the test is skipped where it cannot be opened.
    if (!Audio::Init(AudioBackendKind::Loopback)) GTEST_SKIP() << "no OpenAL loopback device";
    GameObject& ear = scene.CreateGameObject("Ear");
    ear.AddComponent<AudioListener>();
    // Looping keeps the tone going through all the measurements, however many frames are rendered.
    AudioSource& s = Source(AudioClip::Tone(440, 2), true, true);
    s.spatialBlend = 1;
    // 4096 frames of two samples each; Render is given the number of frames, not of floats.
    std::vector<float> mix(2 * 4096);
    // Places the source, turns the listener by a yaw in degrees and returns the energy of the next
    // block. The step has to come before Render, or the mix would still use the previous
    // positions.
    auto measure = [&](Vector3 sourceAt, float listenerYaw) {
        s.transform().SetPosition(sourceAt);
        ear.transform().SetRotation(math::YawRotation(listenerYaw));
        scene.Step(1.0 / 60);  // the audio system moves the voice
        Audio::Render(mix.data(), 4096);
        return Energy(mix);
    };
    auto [l1, r1] = measure({5, 0, 0}, 0);
    // Energy goes with the square of the amplitude, so a factor of 4 means at least twice the
    // amplitude on the near side.
    EXPECT_GT(r1, 4 * l1) << "a source at +x is on the right";
    auto [l2, r2] = measure({-5, 0, 0}, 0);
    EXPECT_GT(l2, 4 * r2);
    auto [l3, r3] = measure({5, 0, 0}, 180);
    EXPECT_GT(l3, 4 * r3) << "turned around, +x is on the left";
    auto [l4, r4] = measure({50, 0, 0}, 0);
    EXPECT_LT(l4 + r4, 0.5 * (l1 + r1)) << "further away is quieter";

    // With a blend of 0 the position must no longer matter: the same place that was clearly on the
    // right now gives equal channels.
    s.spatialBlend = 0;
    auto [l5, r5] = measure({5, 0, 0}, 0);
    EXPECT_NEAR(l5 / r5, 1, 0.05) << "flat sound is centred";
    Audio::Init(AudioBackendKind::Null);
}

}  // namespace
