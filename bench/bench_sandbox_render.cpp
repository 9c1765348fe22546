// The sandbox level at 1280 × 720 on the software renderer (Mesa's llvmpipe): the simulation of
// a frame (physics, motor, animation, camera; nothing drawn) measured apart from drawing it, and
// the drawing on the desktop OpenGL path and the OpenGL ES path, each with and without
// multisampling (which llvmpipe makes about 2.5 times as dear). A drawn frame is the shadow
// pass, the sky, the level, the character and the interface, read back at the end (which waits
// for the software renderer to finish). Counters: draw calls and triangles per frame.
//
//     LIBGL_ALWAYS_SOFTWARE=1 build/release/bench/bench_sandbox_render
#include <benchmark/benchmark.h>

#include <cstdio>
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
    const int samples = static_cast<int>(state.range(1));
    state.SetLabel(std::string(api == GlApi::ES ? "OpenGL ES 3.0" : "OpenGL 3.3 core") +
                   (samples > 1 ? ", " + std::to_string(samples) + "x multisampled" : ", not multisampled"));
    std::string error;
    const int previous = Multisampling();
    SetMultisampling(samples);
    std::unique_ptr<HeadlessRenderer> headless = HeadlessRenderer::Create(api, error);
    SetMultisampling(previous);
    if (!headless) {
        state.SkipWithError(error.c_str());
        return;
    }
    Sandbox s(state);
    std::vector<uint8_t> rgba;
    // One frame first: meshes are uploaded and the shaders warmed.
    headless->Render(s.scene, kW, kH, rgba, error);
    for (auto _ : state) {
        if (!headless->Render(s.scene, kW, kH, rgba, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    const RenderStats stats = headless->renderer().device().stats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["triangles"] = stats.triangles;
}
// Real time: llvmpipe draws on threads of its own.
BENCHMARK(BM_SandboxRender)
    ->ArgsProduct({{0, 1}, {4, 0}})
    ->ArgNames({"es", "samples"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
