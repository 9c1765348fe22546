// Evaluation cost of one character (the character controller: two layers, the full humanoid
// rig) per frame, and heap allocations per steady-state frame (which must be 0).
#include <benchmark/benchmark.h>

#include "tests/support/alloc_counter.h"
#include "engine/animation/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/job_pool.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

using namespace engine;

namespace {

// One frame of parameters for a character that runs, jumps, attacks and climbs a rope in turn,
// so that transitions, blends and both layers are exercised.
void Drive(Animator& a, int frame) {
    const float dt = 1.0f / 60;
    int phase = (frame / 40) % 6;
    a.SetBool("IsGrounded", phase != 2);
    a.SetBool("IsJumping", phase == 1);
    a.SetFloat("Walk", phase == 0 || phase == 3 ? 1.0f : 0.0f, 0.05f, dt);
    a.SetFloat("JumpLeg", phase == 1 ? 1.0f : -1.0f);
    a.SetBool("IsHangingOnRope", phase == 5);
    a.SetBool("IsRopeClimbing", phase == 5 && frame % 40 > 20);
    a.SetFloat("Climb", 1);
    a.SetBool("WasJustHit", phase == 4 && frame % 40 == 5);
    if (frame % 40 == 10 && phase == 3) a.SetTrigger("Attack");
    if (frame % 40 == 10 && phase == 0) a.SetTrigger("StartCombo");
}

Animator& MakeCharacter(Scene& scene, int i) {
    GameObject& g = scene.CreateGameObject("Character" + std::to_string(i));
    Animator& a = g.AddComponent<Animator>();
    if (!a.SetController("animation/character.json")) std::abort();
    return a;
}

// Parameters plus one evaluation of a single character.
void BM_AnimatorEvaluateCharacter(benchmark::State& state) {
    Time::Reset();
    Scene scene;
    Animator& a = MakeCharacter(scene, 0);
    int frame = 0;
    for (; frame < 480; ++frame) {  // every state once: buffers reach their size
        Drive(a, frame);
        a.Advance(1.0f / 60);
    }
    long long before = alloc::Count();
    long long frames = 0;
    for (auto _ : state) {
        Drive(a, frame++);
        a.Advance(1.0f / 60);
        frames++;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(alloc::Count() - before) / static_cast<double>(frames);
    state.counters["channels"] = static_cast<double>(a.Controller()->channels.size());
}
BENCHMARK(BM_AnimatorEvaluateCharacter)->Unit(benchmark::kMicrosecond);

// The animation phase of whole frames with N characters (scene step included), with the job
// pool's worker count as the second argument; wall-clock time.
void BM_SceneFrameWithCharacters(benchmark::State& state) {
    Time::Reset();
    Scene scene;
    const int n = static_cast<int>(state.range(0));
    const int workersBefore = JobPool::Shared().workerCount();
    JobPool::Shared().SetWorkerCount(static_cast<int>(state.range(1)));
    std::vector<Animator*> animators;
    for (int i = 0; i < n; ++i) animators.push_back(&MakeCharacter(scene, i));
    int frame = 0;
    for (; frame < 480; ++frame) {
        for (int i = 0; i < n; ++i) Drive(*animators[static_cast<size_t>(i)], frame + i * 7);
        scene.Step(1.0 / 60);
    }
    long long before = alloc::Count();
    long long frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) Drive(*animators[static_cast<size_t>(i)], frame + i * 7);
        scene.Step(1.0 / 60);
        frame++;
        frames++;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(alloc::Count() - before) / static_cast<double>(frames);
    state.counters["us_per_character"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    JobPool::Shared().SetWorkerCount(workersBefore);
}
BENCHMARK(BM_SceneFrameWithCharacters)
    ->ArgNames({"", "workers"})
    ->Args({1, 0})
    ->Args({20, 0})
    ->Args({200, 0})
    ->Args({200, 3})
    ->Args({1000, 0})
    ->Args({1000, 3})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
