// The shipped game level in play drawn by the software renderer (Mesa's llvmpipe) into a
// headless target, in landscape (1280 × 720) and portrait (720 × 1280): the shadow pass, the
// level, the characters, the sky, the anti-aliasing the device picks by default (the edge
// filter on a software renderer) and the interface, read back at the end. The scene steps
// between frames (not timed). Besides the default frame, the same frame without anti-aliasing
// and without shadows shows what those two cost. Counters: median and 99th percentile of the
// drawn frame, draw calls, and the processor time of all threads per frame (steadier than the
// real time on a shared machine). A phone's budget: run again with LP_NUM_THREADS=4.
//
//     LIBGL_ALWAYS_SOFTWARE=1 build/release/bench/bench_game_render
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "tests/support/game_level.h"
#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot.h"

using namespace engine;

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_GameRender(benchmark::State& state) {
    const bool portrait = state.range(0) == 1;
    const int variant = static_cast<int>(state.range(1));  // 0 as shipped, 1 no anti-aliasing, 2 no shadows
    const int w = portrait ? 720 : 1280, h = portrait ? 1280 : 720;
    const char* variants[] = {"default anti-aliasing", "no anti-aliasing", "no shadows"};
    state.SetLabel(std::string(portrait ? "720x1280, " : "1280x720, ") + variants[variant]);
    game_level::QuietServices services;
    game_level::ResetGameStatics();
    Screen::SetSize(w, h);
    const AntialiasMode previousMode = Antialiasing();
    SetAntialiasing(variant == 1 ? AntialiasMode::None : AntialiasMode::Auto);
    std::string error;
    std::unique_ptr<HeadlessRenderer> headless = HeadlessRenderer::Create(GlApi::Desktop, error);
    SetAntialiasing(previousMode);
    if (!headless) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        Scene scene;
        if (const std::string error = game_level::StartPlay(scene, game_level::ScaledGameScene(1)); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<uint8_t> rgba;
        for (int i = 0; i < 180; ++i) scene.Step(1.0 / 60);  // the play-time tree is live and settled
        if (variant == 2) {
            std::vector<Light*> lights;
            scene.FindObjectsOfType<Light>(lights);
            for (Light* l : lights) l->shadows = false;
        }
        headless->Render(scene, w, h, rgba, error);  // meshes uploaded, shaders linked
        std::vector<double> times;
        times.reserve(4096);
        double cpu = 0;
        for (auto _ : state) {
            scene.Step(1.0 / 60);
            const double cpuStart = ProcessCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            if (!headless->Render(scene, w, h, rgba, error)) {
                state.SkipWithError(error.c_str());
                break;
            }
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            cpu += ProcessCpuSeconds() - cpuStart;
            state.SetIterationTime(s);
            times.push_back(s * 1e3);
        }
        if (!times.empty()) {
            std::sort(times.begin(), times.end());
            state.counters["median_ms"] = times[times.size() / 2];
            state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
            state.counters["cpu_ms_all_threads"] = cpu * 1e3 / static_cast<double>(times.size());
        }
        state.counters["draw_calls"] = headless->renderer().device().stats().drawCalls;
        scene.Clear();
    }
    game_level::ResetGameStatics();
}
BENCHMARK(BM_GameRender)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"portrait", "variant"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
