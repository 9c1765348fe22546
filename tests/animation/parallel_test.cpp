// Animators evaluated on the job pool pose every bone as one Advance after another does, also
// when an earlier animator's event changes a later one before its turn.
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/job_pool.h"
#include "tests/animation/animation_fixture.h"
#include "tests/support/alloc_counter.h"

namespace engine::test {

// Receives the source animator's "Poke" event.
struct Poker : Component {
    std::function<void()> act;
    void Poke() {
        if (act) act();
    }
};

}  // namespace engine::test

REFLECT_COMPONENT(engine::test::Poker) { t.Method("Poke", &engine::test::Poker::Poke); }

namespace engine::test {
namespace {

// Sets the shared pool's worker count for a scope.
struct Workers {
    int before = JobPool::Shared().workerCount();
    explicit Workers(int n) { JobPool::Shared().SetWorkerCount(n); }
    ~Workers() { JobPool::Shared().SetWorkerCount(before); }
};

// A state blending two bone swings by "Mix", and a trigger "Go" to a second state.
const char* kTarget = R"({ "parameters": [ { "name": "Mix", "type": "float" }, { "name": "Go", "type": "trigger" } ],
    "layers": [ { "name": "Base", "states": [
      { "name": "Idle", "blend": { "parameter": "Mix", "motions": [
          { "clip": { "length": 1, "loop": true, "tracks": [ { "bone": "Bone",
              "rotation": [[0, [0, 0, 0]], [0.5, [0, 70, 0]], [1, [0, 0, 0]]] } ] }, "threshold": 0 },
          { "clip": { "length": 1.5, "loop": true, "tracks": [ { "bone": "Bone",
              "rotation": [[0, [30, 0, 0]], [0.75, [0, 0, 50]], [1.5, [30, 0, 0]]],
              "position": [[0, [0, 0, 0]], [1.5, [0, 1, 0]]] } ] }, "threshold": 1 } ] },
        "transitions": [ { "to": "Jump", "conditions": [["Go"]], "duration": 0.3 } ] },
      { "name": "Jump", "clip": { "length": 0.8, "loop": true, "tracks": [ { "bone": "Bone",
          "rotation": [[0, [80, 0, 0]], [0.8, [0, 0, 80]]] } ] },
        "transitions": [ { "to": "Idle", "exitTime": 1, "duration": 0.2 } ] } ] } ] })";

// Plays a loop whose event "Poke" fires at 0.35 of every play.
const char* kSource = R"({ "layers": [ { "name": "Base", "states": [ { "name": "S", "clip": { "length": 1, "loop": true,
    "tracks": [ { "bone": "Bone", "rotation": [[0, [0, 0, 0]], [1, [0, 90, 0]]] } ],
    "events": [ { "time": 0.35, "method": "Poke" } ] } } ] } ] })";

constexpr int kCrowd = 24;  // enough for the animation system to use the pool

struct Recording {
    std::vector<uint32_t> bits;  // every frame: each animator's bone pose and state
    uint64_t taken = 0, redone = 0;
};

void Append(std::vector<uint32_t>& out, float v) { out.push_back(std::bit_cast<uint32_t>(v)); }

class ParallelAnimation : public AnimationTest {
protected:
    // The source first, then the target, then a crowd like the target; `poke` acts on the
    // target from the source's event. Each animator's "Mix" follows its own curve.
    Recording Play(int workers, const std::function<void(Animator& target)>& poke) {
        Workers w(workers);
        scene = std::make_unique<Scene>();
        scene->MakeActive();
        std::vector<Animator*> all;
        for (int i = 0; i < kCrowd; ++i) {
            GameObject& g = scene->CreateGameObject(Numbered("A", i));
            AddBone(g, "Bone");
            Animator& a = g.AddComponent<Animator>();
            EXPECT_TRUE(a.SetController(Write(i == 0 ? "source.json" : "target.json", i == 0 ? kSource : kTarget)));
            all.push_back(&a);
        }
        Animator& target = *all[1];
        all[0]->gameObject().AddComponent<Poker>().act = [&] { poke(target); };
        Recording run;
        for (int f = 0; f < 90; ++f) {
            for (int i = 1; i < kCrowd; ++i)
                all[static_cast<size_t>(i)]->SetFloat("Mix", 0.5f + 0.5f * std::sin(0.1f * static_cast<float>(f + 7 * i)));
            scene->Step(1.0f / 30);
            for (Animator* a : all) {
                Transform* bone = a->GetBoneTransform("Bone");
                const Quaternion q = bone->localRotation();
                const Vector3 p = bone->localPosition();
                for (float v : {q.w, q.x, q.y, q.z, p.x, p.y, p.z, a->GetCurrentAnimatorStateInfo(0).normalizedTime,
                                a->GetNextAnimatorStateInfo(0).normalizedTime})
                    Append(run.bits, v);
            }
        }
        auto& system = scene->GetModule<AnimationSystem>();
        run.taken = system.speculationsTaken();
        run.redone = system.speculationsRedone();
        scene.reset();
        return run;
    }

    static std::string Numbered(std::string name, int i) {
        name += std::to_string(i);  // not `prefix + ...`: a spurious -Wrestrict of GCC 12
        return name;
    }
};

TEST_F(ParallelAnimation, PosesMatchOneThreadAlsoWhenAnEarlierEventChangesALaterAnimator) {
    if (!JobPool::ThreadsAvailable()) GTEST_SKIP() << "no threads in this build";
    struct Case {
        const char* what;
        std::function<void(Animator&)> poke;
        bool redoes;  // the target's evaluation must run again on the main thread
    };
    const Case cases[] = {
        {"nothing", [](Animator&) {}, false},
        {"a trigger", [](Animator& t) { t.SetTrigger("Go"); }, true},
        {"the blend parameter", [](Animator& t) { t.SetFloat("Mix", 0.9f); }, true},
        {"Play", [](Animator& t) { t.Play("Jump", 0, 0.4f); }, true},
        {"the speed field", [](Animator& t) { t.speed = t.speed == 1 ? 1.7f : 1.0f; }, true},
        {"an extra Advance", [](Animator& t) { t.Advance(0.05f); }, true},
        {"playback", [](Animator& t) { t.IsInPlayback() ? t.StopPlayback() : t.StartPlayback(); }, true},
        {"switching it off", [](Animator& t) { t.gameObject().SetActive(!t.gameObject().activeSelf()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Recording one = Play(0, c.poke);
        const Recording many = Play(3, c.poke);
        EXPECT_EQ(one.taken + one.redone, 0u) << "no workers: plain Advance";
        ASSERT_EQ(one.bits.size(), many.bits.size());
        size_t first = 0;
        while (first < one.bits.size() && one.bits[first] == many.bits[first]) ++first;
        EXPECT_EQ(first, one.bits.size()) << "first difference in frame " << first / (kCrowd * 9) << ", animator "
                                          << first / 9 % kCrowd;
        EXPECT_GT(many.taken, 0u);
        if (c.redoes) {
            EXPECT_GT(many.redone, 0u);
        }
    }
}

TEST_F(ParallelAnimation, SteadyFramesOnThePoolAllocateNothing) {
    Workers w(3);
    std::vector<Animator*> crowd;
    for (int i = 0; i < 40; ++i) {
        GameObject& g = scene->CreateGameObject(Numbered("Hero", i));
        Animator& a = g.AddComponent<Animator>();
        ASSERT_TRUE(a.SetController("animation/character.json"));
        a.SetFloat("Walk", i % 2 ? 1.0f : 0.0f);
        crowd.push_back(&a);
    }
    Frames(60, 1.0f / 60);
    const uint64_t taken = scene->GetModule<AnimationSystem>().speculationsTaken();
    alloc::Scope counted;
    Frames(120, 1.0f / 60);
    EXPECT_EQ(counted.allocations(), 0u);
    if (JobPool::ThreadsAvailable()) {
        EXPECT_GT(scene->GetModule<AnimationSystem>().speculationsTaken(), taken);
    }
}

}  // namespace
}  // namespace engine::test
