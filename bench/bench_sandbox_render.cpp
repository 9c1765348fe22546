// The sandbox level at 1280 × 720 on the software renderer (Mesa's llvmpipe): the simulation of
// a frame (physics, motor, animation, camera; nothing drawn) measured apart from drawing it, and
// the drawing on the desktop OpenGL path and the OpenGL ES path, each with 4x multisampling
// (aa:0), the edge filter (aa:1, what a software renderer gets by default) and no
// anti-aliasing (aa:2). A drawn frame is the shadow pass, the level, the character, the sky,
// the anti-aliasing and the interface, read back at the end (which waits for the software
// renderer to finish). Counters: draw calls and triangles per frame, and the processor time of
// all threads per frame.
//
//     LIBGL_ALWAYS_SOFTWARE=1 build/release/bench/bench_sandbox_render
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot.h"
#include "src/motor/characters.h"

using namespace engine;

namespace {

constexpr int kW = 1280, kH = 720;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Sandbox {
    Scene scene;
    explicit Sandbox(benchmark::State& state) {
        Screen::SetSize(kW, kH);
        Time::Reset();
        SceneLoader::InstallAsLoader(scene);
        LoadResult r = SceneLoader::LoadScene(scene, "scenes/sandbox.json");
        if (!r) state.SkipWithError(r.error.c_str());
        // Past the first landing, so steady frames are measured.
        for (int i = 0; i < 60; ++i) scene.Step(1.0 / 60);
    }
    ~Sandbox() { Characters::Reset(); }
};

void BM_SandboxSimulation(benchmark::State& state) {
    Sandbox s(state);
    for (auto _ : state) s.scene.Step(1.0 / 60);
}
BENCHMARK(BM_SandboxSimulation)->Unit(benchmark::kMicrosecond);

void BM_SandboxRender(benchmark::State& state) {
    const GlApi api = state.range(0) == 0 ? GlApi::Desktop : GlApi::ES;
    const AntialiasMode modes[] = {AntialiasMode::Multisample, AntialiasMode::EdgeFilter, AntialiasMode::None};
    const AntialiasMode aa = modes[state.range(1)];
    const char* names[] = {", 4x multisampled", ", edge filter", ", no anti-aliasing"};
    state.SetLabel(std::string(api == GlApi::ES ? "OpenGL ES 3.0" : "OpenGL 3.3 core") + names[state.range(1)]);
    std::string error;
    const int previousSamples = Multisampling();
    const AntialiasMode previousMode = Antialiasing();
    SetMultisampling(4);
    SetAntialiasing(aa);
    std::unique_ptr<HeadlessRenderer> headless = HeadlessRenderer::Create(api, error);
    SetMultisampling(previousSamples);
    SetAntialiasing(previousMode);
    if (!headless) {
        state.SkipWithError(error.c_str());
        return;
    }
    Sandbox s(state);
    std::vector<uint8_t> rgba;
    // One frame first: meshes are uploaded and the shaders warmed.
    headless->Render(s.scene, kW, kH, rgba, error);
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        if (!headless->Render(s.scene, kW, kH, rgba, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // The work of every thread (llvmpipe's included) per frame: steadier than the real time on
    // a machine shared with other jobs.
    state.counters["cpu_ms_all_threads"] =
        benchmark::Counter((ProcessCpuSeconds() - cpuStart) * 1e3 / static_cast<double>(state.iterations()));
    const RenderStats stats = headless->renderer().device().stats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["triangles"] = stats.triangles;
}
// Real time: llvmpipe draws on threads of its own.
BENCHMARK(BM_SandboxRender)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"es", "aa"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
