// The game scene (the demo level behind the main menu) drawn as the phone's page draws it, on
// the desktop's software renderer (Mesa's llvmpipe), for the record beside the web build's
// frame time in a headless browser (docs/web.md): the OpenGL ES path at the page's canvas
// sizes for a 390 × 844 phone (pixel ratio 1, and 2.06 under the page's pixel budget), with
// 4x multisampling (aa:0, what the page picks on a graphics processor) and the edge filter
// (aa:1, what it picks on a software rasteriser). A drawn frame is read back at the end.
//
//     LIBGL_ALWAYS_SOFTWARE=1 build/release/bench/bench_phone_render
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/platform/application.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot.h"
#include "src/motor/characters.h"

using namespace engine;

namespace {

void BM_PhoneRender(benchmark::State& state) {
    const int sizes[][2] = {{390, 844}, {804, 1741}};
    const int w = sizes[state.range(0)][0], h = sizes[state.range(0)][1];
    const AntialiasMode aa = state.range(1) == 0 ? AntialiasMode::Multisample : AntialiasMode::EdgeFilter;
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + (state.range(1) == 0 ? ", 4x multisampled" : ", edge filter"));
    const AntialiasMode previousMode = Antialiasing();
    SetAntialiasing(aa);
    std::string error;
    std::unique_ptr<HeadlessRenderer> headless = HeadlessRenderer::Create(GlApi::ES, error);
    SetAntialiasing(previousMode);
    if (!headless) {
        state.SkipWithError(error.c_str());
        return;
    }
    Screen::SetSize(w, h);
    Time::Reset();
    Application::SetMobilePlatform(true);
    {
        Scene scene;
        SceneLoader::InstallAsLoader(scene);
        LoadResult r = SceneLoader::LoadScene(scene, "scenes/game.json");
        if (!r) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        for (int i = 0; i < 120; ++i) scene.Step(1.0 / 60);  // the menu faded in
        std::vector<uint8_t> rgba;
        headless->Render(scene, w, h, rgba, error);  // meshes uploaded, shaders warmed
        for (auto _ : state) {
            scene.Step(1.0 / 60);
            if (!headless->Render(scene, w, h, rgba, error)) {
                state.SkipWithError(error.c_str());
                break;
            }
        }
    }
    Characters::Reset();
    Application::Reset();
}
BENCHMARK(BM_PhoneRender)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"size", "aa"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
