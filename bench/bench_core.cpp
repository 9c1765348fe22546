// A frame of 10,000 objects with three components each whose hooks do trivial work: time per
// frame and heap allocations per steady-state frame (which must be 0).
#include <benchmark/benchmark.h>

#include "tests/support/alloc_counter.h"
#include "engine/core/scene.h"

using namespace engine;

namespace {
class Spin : public Component {
public:
    float angle = 0;
    void Update() override { angle += Time::deltaTime(); }
};
class Follow : public Component {
public:
    Vector3 target{0};
    void LateUpdate() override {
        Vector3 p = transform().localPosition();
        transform().SetLocalPosition(p + (target - p) * 0.01f);
    }
};
class Tick : public Component {
public:
    int ticks = 0;
    void FixedUpdate() override { ticks++; }
    void Update() override { ticks--; }
};

void BM_Frame10kObjects(benchmark::State& state) {
    Time::Reset();
    Scene scene;
    for (int i = 0; i < 10000; ++i) {
        GameObject& g = scene.CreateGameObject("o");
        g.AddComponent<Spin>();
        g.AddComponent<Follow>().target = Vector3(static_cast<float>(i), 0, 0);
        g.AddComponent<Tick>();
    }
    for (int i = 0; i < 5; ++i) scene.Step(1.0 / 60);  // warm up: Start, list growth
    long long before = alloc::Count();
    long long frames = 0;
    for (auto _ : state) {
        scene.Step(1.0 / 60);
        frames++;
    }
    long long allocs = alloc::Count() - before;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    state.counters["objects"] = 10000;
}
BENCHMARK(BM_Frame10kObjects)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
