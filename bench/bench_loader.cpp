// Loading and tearing down large scenes: a scene of many empty roots is cleared in one pass
// (linear in the objects), and a file of them loads in time linear in its size.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"

using namespace engine;

namespace {

void BM_ClearEmptyRoots(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        for (int i = 0; i < n; ++i) scene->CreateGameObject("o");
        state.ResumeTiming();
        scene->Clear();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ClearEmptyRoots)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadEmptyRoots(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string text = R"({ "objects": [ )";
    for (int i = 0; i < n; ++i) text += i ? R"(, { "name": "o" })" : R"({ "name": "o" })";
    text += " ] }";
    for (auto _ : state) {
        auto scene = std::make_unique<Scene>();
        LoadResult r = SceneLoader::AddSceneText(*scene, text, "bench.json");
        if (!r) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        state.PauseTiming();  // the teardown is measured above
        scene.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LoadEmptyRoots)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
