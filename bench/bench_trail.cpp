// The ribbon trail's cost per frame: one object moving on a circle at 60 frames per second
// with its trail shown, so every frame records a sample, drops the oldest and rebuilds the
// whole ribbon mesh from the MaxTime worth of samples it holds (0.2 s: about a dozen
// samples; 1 s for a long trail). The scene around it is one object, so the frame is
// almost all trail. Heap allocations are counted over the timed frames, after a warm-up that
// lets the ribbon reach its full length: the sample list and the mesh arrays keep their
// capacity, so a steady frame allocates nothing.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tests/support/alloc_counter.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/mesh_renderer.h"
#include "src/combat/trail.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60.0;

void BM_TrailRebuild(benchmark::State& state) {
    Time::Reset();
    Scene scene;
    scene.MakeActive();
    GameObject& g = scene.CreateGameObject("blade");
    g.AddComponent<MeshRenderer>();
    Trail& trail = g.AddComponent<Trail>();
    trail.MaxTime = static_cast<float>(state.range(0)) / 1000.0f;
    trail.Show();
    long long frame = 0;
    auto step = [&] {
        const float a = static_cast<float>(frame++) * 0.15f;
        g.transform().SetPositionAndRotation(Vector3(std::cos(a), 1 + 0.3f * std::sin(2 * a), 0),
                                             math::Euler(0, 0, a * math::Rad2Deg));
        scene.Step(kFrame);
    };
    for (int i = 0; i < 120; ++i) step();  // longer than MaxTime: the ribbon is full

    const uint64_t allocs = alloc::Count();
    for (auto _ : state) step();
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = static_cast<double>(alloc::Count() - allocs) / frames;
    state.counters["samples"] = static_cast<double>(trail.Points().size());
    state.counters["vertices"] = static_cast<double>(g.GetComponent<MeshRenderer>()->GetMesh().vertexCount());
}

}  // namespace

// MaxTime in milliseconds.
BENCHMARK(BM_TrailRebuild)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
