// The renderer's frame for a level-sized scene: 300 boxes, 4 rigged characters, 3 particle
// systems and a ribbon mesh rebuilt every frame. The scene walk and draw lists with the null
// device (time and heap allocations per steady-state frame, which must be 0), and the same
// frame drawn by llvmpipe into a headless 1280 × 720 target.
#include <benchmark/benchmark.h>

#include "tests/support/alloc_counter.h"
#include "engine/animation/humanoid.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/render/bone_renderer.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot.h"

using namespace engine;

namespace {

// Rebuilds a ribbon of 24 cross-sections every frame, as a trail does.
class Ribbon : public Component {
public:
    void Update() override {
        Mesh& m = GetComponent<MeshRenderer>()->GetMesh();
        _v.clear();
        _t.clear();
        float t = Time::time();
        for (int j = 0; j < 24; ++j) {
            float x = static_cast<float>(j) * 0.1f;
            _v.push_back({x, std::sin(t + x), 0});
            _v.push_back({x, std::sin(t + x) + 0.3f, 0});
            if (j > 0) {
                int b = 2 * (j - 1);
                _t.insert(_t.end(), {b, b + 1, b + 2, b + 2, b + 1, b + 3});
            }
        }
        m.Clear();
        m.SetVertices(_v);
        m.SetTriangles(_t);
    }

private:
    std::vector<Vector3> _v;
    std::vector<int32_t> _t;
};

void BuildLevel(Scene& scene) {
    GameObject& cam = scene.CreateGameObject("Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({0, 3, -14});
    cam.AddComponent<Camera>();
    GameObject& sun = scene.CreateGameObject("Sun");
    sun.transform().SetEulerAngles({50, -30, 0});
    sun.AddComponent<Light>();
    for (int i = 0; i < 300; ++i) {
        GameObject& g = scene.CreateGameObject("Block");
        g.transform().SetPosition({static_cast<float>(i % 60) - 30, static_cast<float>(i / 60), 2});
        g.AddComponent<MeshRenderer>().mesh = "box";
    }
    for (int i = 0; i < 4; ++i) {
        GameObject& c = scene.CreateGameObject("Character");
        c.transform().SetPosition({static_cast<float>(i) * 3 - 4, 0, 0});
        GenerateHumanoidRig(c);
        c.AddComponent<BoneRenderer>();
    }
    for (int i = 0; i < 3; ++i) {
        GameObject& g = scene.CreateGameObject("Dust");
        g.transform().SetPosition({static_cast<float>(i) * 4, 0, 0});
        auto& ps = g.AddComponent<ParticleSystem>();
        ps.rateOverTime = 60;
        ps.gravityModifier = 0.3f;
    }
    GameObject& trail = scene.CreateGameObject("Trail");
    auto& r = trail.AddComponent<MeshRenderer>();
    r.material.transparent = true;
    trail.AddComponent<Ribbon>();
}

void BM_RenderFrameNullDevice(benchmark::State& state) {
    Time::Reset();
    Screen::SetSize(1280, 720);
    Scene scene;
    BuildLevel(scene);
    Renderer renderer(std::make_unique<NullRenderDevice>());
    auto frame = [&] {
        scene.Step(1.0 / 60);
        renderer.DrawScene(scene, 1280, 720);
        renderer.DrawOverlays(scene, 1.0f / 60);
    };
    for (int i = 0; i < 120; ++i) frame();  // warm up: particle counts and buffers reach their size
    // Counted around the frames only: the benchmark library allocates in its own loop.
    uint64_t allocs = 0;
    long long frames = 0;
    for (auto _ : state) {
        const uint64_t before = alloc::Count();
        frame();
        allocs += alloc::Count() - before;
        frames++;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    state.counters["draws"] = static_cast<double>(renderer.lastFrame().opaque.size() + renderer.lastFrame().transparent.size());
}
BENCHMARK(BM_RenderFrameNullDevice)->Unit(benchmark::kMicrosecond);

void BM_RenderFrameHeadlessGl(benchmark::State& state) {
    std::string error;
    std::unique_ptr<HeadlessRenderer> h = HeadlessRenderer::Create(error);
    if (!h) {
        state.SkipWithError(error.c_str());
        return;
    }
    Time::Reset();
    Screen::SetSize(1280, 720);
    Scene scene;
    BuildLevel(scene);
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        scene.Step(1.0 / 60);
        h->Render(scene, 1280, 720, pixels, error);
    }
}
BENCHMARK(BM_RenderFrameHeadlessGl)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
