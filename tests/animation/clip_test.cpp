// Clip sampling, root motion and animation events.
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "tests/animation/animation_fixture.h"

namespace engine::test {

// Receives animation events through its reflected methods.
struct EventSink : Component {
    // Arguments in the order of arrival, so a test can check both how often Hit ran and with what
    // value.
    std::vector<float> hits;
    int pings = 0;
    void Hit(float strength) { hits.push_back(strength); }
    void Ping() { ++pings; }
};

}  // namespace engine::test

// Clips name their receiver by string, so the names given here must match the "method" values in
// the JSON. The macro stands outside the namespace, hence the full class names.
REFLECT_COMPONENT(engine::test::EventSink) {
    t.Method("Hit", &engine::test::EventSink::Hit);
    t.Method("Ping", &engine::test::EventSink::Ping);
}

namespace engine::test {
namespace {

// A single state without transitions, so only the clip's own clock and Play move the time. `clip`
// is pasted in as a JSON object.
std::string OneState(const std::string& clip, const std::string& extra = "") {
    return R"({ "parameters": [ { "name": "Mix", "type": "float" } ], "layers": [ { "name": "Base", "states": [
        { "name": "S", )" + extra + R"("clip": )" + clip + " } ] } ] }";
}

TEST(ClipSampling, KeysInterpolateLinearlyOrSmoothlyAndHoldOutsideTheirRange) {
    std::string error;
    auto clip = AnimationClip::Parse(R"({ "length": 2, "tracks": [
        { "bone": "A", "rotation": [[0.5, [0, 0, 0]], [1.5, [0, 90, 0]]] },
        { "bone": "B", "interpolation": "smooth", "position": [[0, [0, 0, 0]], [2, [4, 0, 0]]] } ] })",
                                     "inline", error);
    ASSERT_TRUE(clip) << error;
    // These point into the clip, which has to stay alive while they are used.
    const ClipTrack& a = clip->tracks[0];
    const ClipTrack& b = clip->tracks[1];
    // Track A's keys run from 0.5 to 1.5. Time 0 holds the first key, time 1 is halfway at 45
    // degrees, and time 2 holds the last.
    EXPECT_NEAR(AngleOf(a.SampleRotation(0)), 0, 1e-3f);
    EXPECT_NEAR(AngleOf(a.SampleRotation(1)), 45, 1e-2f);
    EXPECT_NEAR(AngleOf(a.SampleRotation(2)), 90, 1e-2f);
    // A quarter of the way along 0 to 4, where a linear track would give 1. The midpoint below is
    // 2 with either kind, so this is the line that tells them apart.
    EXPECT_NEAR(b.SamplePosition(0.5f).x, 4 * math::SmoothStep01(0.25f), 1e-5f);
    EXPECT_NEAR(b.SamplePosition(1).x, 2, 1e-5f);
}

// Whatever time a sampler is given (NaN from an overflowing speed, infinities), it reads only
// its own keys: NaN holds the first key, the infinities the ends.
TEST(ClipSampling, TimesOutsideAnyRangeNeverReadPastTheKeys) {
    std::string error;
    // The third rotation key in the middle gives a search for the segment an inner key to stop at
    // by mistake.
    auto clip = AnimationClip::Parse(R"({ "length": 2, "tracks": [
        { "bone": "A", "rotation": [[0.5, [0, 0, 0]], [1, [0, 45, 0]], [1.5, [0, 90, 0]]],
          "position": [[0, [1, 0, 0]], [2, [3, 0, 0]]] } ], "root": [[0, [0, 0, 0]], [2, [0, 0, 8]]] })",
                                     "inline", error);
    ASSERT_TRUE(clip) << error;
    const ClipTrack& a = clip->tracks[0];
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Comparisons with NaN are false, so a search built on them can end anywhere unless NaN is
    // dealt with.
    EXPECT_NEAR(AngleOf(a.SampleRotation(nan)), 0, 1e-3f);
    EXPECT_NEAR(AngleOf(a.SampleRotation(inf)), 90, 1e-2f);
    EXPECT_NEAR(AngleOf(a.SampleRotation(-inf)), 0, 1e-3f);
    EXPECT_EQ(a.SamplePosition(nan).x, 1.0f);
    EXPECT_EQ(a.SamplePosition(inf).x, 3.0f);
    // The root curve is held to the same rule as the bone tracks.
    EXPECT_EQ(clip->RootAt(nan).z, 0.0f);
    EXPECT_EQ(clip->RootAt(inf).z, 8.0f);
}

// The spans a loaded track keeps give the very bits of the spherical blend computed from the
// keys alone: every track of every clip the character controller plays, at times all over each
// segment, plus keys a hair apart (the linear blend), opposite hemispheres and a half turn.
TEST(ClipSampling, PreparedSpansSampleTheSameBitsAsTheKeysAlone) {
    // Pointers into `character` and `edge`, both of which must outlive the loop below.
    std::vector<const ClipTrack*> tracks;
    std::string error;
    auto character = AnimatorController::Load(Assets::Resolve("animation/character.json").value_or(""), error);
    ASSERT_TRUE(character) << error;
    for (const AnimatorLayer& layer : character->layers)
        for (const AnimatorState& state : layer.states)
            for (const AnimatorMotion& motion : state.motions)
                for (const ClipTrack& track : motion.clip->tracks) tracks.push_back(&track);
    auto edge = AnimationClip::Parse(R"({ "length": 4, "interpolation": "smooth", "tracks": [
        { "bone": "A", "rotation": [[0, [0, 0, 0]], [1, [0, 0.0001, 0]], [2, [0, 179, 0]], [3, [170, -20, 5]], [4, [0, 0, 0]]] },
        { "bone": "B", "interpolation": "linear", "rotation": [[0, [0, 0, 0]], [4, [0, 180, 0]]] } ] })",
                                    "inline", error);
    ASSERT_TRUE(edge) << error;
    for (const ClipTrack& track : edge->tracks) tracks.push_back(&track);
    // Keeps the test from passing with next to nothing to compare if the character's clips were to
    // shrink.
    ASSERT_GT(tracks.size(), 100u);
    // Compares bit patterns because == on floats takes 0 and -0 as equal.
    auto bits = [](const Quaternion& q) {
        return std::vector<uint32_t>{std::bit_cast<uint32_t>(q.w), std::bit_cast<uint32_t>(q.x),
                                     std::bit_cast<uint32_t>(q.y), std::bit_cast<uint32_t>(q.z)};
    };
    int sampled = 0;
    for (const ClipTrack* track : tracks) {
        // With fewer than two keys there is no segment to blend over.
        if (track->rotation.size() < 2) continue;
        // One span per pair of neighbouring keys: the edge track with five keys has four.
        ASSERT_EQ(track->spans.size() + 1, track->rotation.size()) << track->bone;
        // A copy without spans, so its sampler has only the keys to work from while the loaded
        // track stays untouched.
        ClipTrack bare = *track;
        bare.spans.clear();
        const float end = track->rotation.back().time;
        // 998 times from 0 up to and including the last key.
        for (int k = 0; k <= 997; ++k) {
            const float t = end * static_cast<float>(k) / 997.0f;
            ASSERT_EQ(bits(track->SampleRotation(t)), bits(bare.SampleRotation(t))) << track->bone << " at " << t;
            ++sampled;
        }
    }
    // At 998 samples a track this takes at least 101 tracks with two or more keys, so skipped
    // tracks cannot hollow out the test.
    EXPECT_GT(sampled, 100000);
}

TEST_F(AnimationTest, RootMotionOverWholePlaysEqualsTheCurveInWorldSpace) {
    // A bent curve: the sum of per-frame displacements must follow it exactly, across loops.
    const std::string clip = R"({ "length": 1, "loop": true,
        "root": [[0, [0, 0, 0]], [0.3, [0.5, 0.2, 0]], [1, [1, 1, 0]]] })";
    Animator& a = Make(OneState(clip));
    a.transform().SetRotation(math::YawRotation(90));  // local +x points along world -z
    Vector3 sum(0);
    for (int i = 0; i < 120; ++i) {
        // 120 steps are 2 s, two plays of a curve ending at (1, 1, 0). The total of (2, 2, 0),
        // turned by the yaw, is (0, 2, -2) in the world.
        scene->Step(1.0 / 60);
        // DeltaPosition covers the latest step only, so it has to be added up after each one.
        sum += a.DeltaPosition();
    }
    EXPECT_NEAR(sum.x, 0, 1e-3f);
    EXPECT_NEAR(sum.y, 2, 1e-3f);
    EXPECT_NEAR(sum.z, -2, 1e-3f);
    EXPECT_EQ(a.transform().position(), Vector3(0)) << "root motion is reported, never applied";

    // A clip that plays once stops adding at its end; a half-weight blend gives half.
    Animator& once = Make(OneState(R"({ "length": 0.5, "root": [[0, [0, 0, 0]], [0.5, [0, 0, 3]]] })"), "Once");
    Vector3 onceSum(0);
    // Ten steps make 1 s, twice the clip's length. The steps after 0.5 s must add nothing to the 3
    // units.
    for (int i = 0; i < 10; ++i) {
        once.Advance(0.1f);
        onceSum += once.DeltaPosition();
    }
    EXPECT_NEAR(onceSum.z, 3, 1e-4f);

    // Mix starts at 0.5, midway between the thresholds, so each motion weighs half. Only the
    // second has a root curve, rising by 1 per play, which leaves 0.5.
    Animator& half = Make(R"({ "parameters": [ { "name": "Mix", "type": "float", "default": 0.5 } ],
        "layers": [ { "name": "Base", "states": [ { "name": "S", "blend": { "parameter": "Mix", "motions": [
          { "clip": { "length": 1, "loop": true }, "threshold": 0 },
          { "clip": { "length": 1, "loop": true, "root": [[0, [0, 0, 0]], [1, [0, 1, 0]]] }, "threshold": 1 } ] } } ] } ] })",
                          "Half");
    float up = 0;
    for (int i = 0; i < 10; ++i) {
        half.Advance(0.1f);
        up += half.DeltaPosition().y;
    }
    EXPECT_NEAR(up, 0.5f, 1e-4f);
}

TEST_F(AnimationTest, EventsCallReflectedMethodsOncePerPassWithTheirArgument) {
    Animator& a = Make(OneState(R"({ "length": 1, "loop": true, "events": [
        { "time": 0, "method": "Ping" }, { "time": 0.5, "method": "Hit", "arg": 2.5 } ] })"));
    auto& sink = a.gameObject().AddComponent<EventSink>();
    // Ping is due at 0, 1 and 2. The two expected hits are those at 0.5 and 1.5; the one at 2.5,
    // where the run ends, is not among them.
    for (int i = 0; i < 25; ++i) a.Advance(0.1f);  // 2.5 plays
    EXPECT_EQ(sink.hits, (std::vector<float>{2.5f, 2.5f}));
    EXPECT_EQ(sink.pings, 3) << "an event at the very start fires on entering, then at each loop";

    Animator& lonely = Make(OneState(R"({ "length": 1, "events": [ { "time": 0.2, "method": "Nobody" } ] })"), "Lonely");
    ExpectLogError noReceiver("has no receiver \"Nobody\"");
    for (int i = 0; i < 5; ++i) lonely.Advance(0.1f);
    // Starts the state over so that playback passes the event at 0.2 a second time, again without
    // a receiver.
    lonely.Play("S", 0, 0);
    for (int i = 0; i < 5; ++i) lonely.Advance(0.1f);
    EXPECT_EQ(noReceiver.count(), 1) << "reported once per animator";
}

}  // namespace
}  // namespace engine::test
