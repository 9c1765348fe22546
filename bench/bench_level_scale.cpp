// What a frame of the game level costs as the level grows: the shipped game scene in play,
// with its blocks repeated 1, 10 and 100 times off screen (tests/support/game_level.h). A frame is the
// simulation, the renderer's frame on the null device and the interface. The counters give the
// objects in the scene and the heap allocations per frame; the time per frame should not grow
// with blocks that are neither seen nor touched.
#include <benchmark/benchmark.h>

#include "tests/support/game_level.h"
#include "engine/render/renderer.h"
#include "tests/support/alloc_counter.h"

using namespace engine;

namespace {

// The measured frames go through here, so that an instruction count can be limited to them:
//     valgrind --tool=callgrind --toggle-collect='*MeasuredFrame*' bench_level_scale ...
template <class F> [[gnu::noinline]] void MeasuredFrame(F& frame) { frame(); }

void BM_GameLevelFrame(benchmark::State& state) {
    game_level::QuietServices services;
    game_level::ResetGameStatics();
    Screen::SetSize(1280, 720);
    const std::string text = game_level::ScaledGameScene(static_cast<int>(state.range(0)));
    {
        Scene scene;
        if (const std::string error = game_level::StartPlay(scene, text); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        Renderer renderer(std::make_unique<NullRenderDevice>());
        auto frame = [&] {
            scene.Step(1.0 / 60);
            renderer.DrawScene(scene, 1280, 720);
            renderer.DrawOverlays(scene, 1.0f / 60);
        };
        for (int i = 0; i < 180; ++i) frame();  // the play-time tree is live and settled
        uint64_t allocs = 0;
        for (auto _ : state) {
            const uint64_t before = alloc::Count();
            MeasuredFrame(frame);
            allocs += alloc::Count() - before;
        }
        size_t objects = 0;
        scene.ForEachObject([&](GameObject&) { ++objects; });
        state.counters["objects"] = static_cast<double>(objects);
        state.counters["draws"] =
            static_cast<double>(renderer.lastFrame().opaque.size() + renderer.lastFrame().transparent.size());
        state.counters["allocs_per_frame"] =
            benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
        scene.Clear();
    }
    game_level::ResetGameStatics();
}
BENCHMARK(BM_GameLevelFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Loading the same scenes: every prefab file should be read and parsed once per load, so the
// time per object stays flat as the level grows.
void BM_GameLevelLoad(benchmark::State& state) {
    game_level::QuietServices services;
    const std::string text = game_level::ScaledGameScene(static_cast<int>(state.range(0)));
    size_t objects = 0;
    for (auto _ : state) {
        game_level::ResetGameStatics();
        Scene scene;
        scene.MakeActive();
        LoadResult r = SceneLoader::AddSceneText(scene, text, "scenes/game.json");
        if (!r) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        state.PauseTiming();  // the teardown is not the load
        objects = 0;
        scene.ForEachObject([&](GameObject&) { ++objects; });
        scene.Clear();
        state.ResumeTiming();
    }
    game_level::ResetGameStatics();
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["per_object"] = benchmark::Counter(
        static_cast<double>(objects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GameLevelLoad)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
