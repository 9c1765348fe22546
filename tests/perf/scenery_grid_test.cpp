// Scenery that keeps coming to rest somewhere a little farther each time (pieces moved about in
// play) makes the renderer's grid of still renderers rebuild at a slightly larger size each time;
// after the first rebuilds those frames allocate nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/mesh_renderer_index.h"
#include "engine/render/renderer.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace engine;

TEST(SceneryGrid, RebuildsAtGrowingSizesAllocateNothingOnceWarm) {
    Scene scene;
    scene.MakeActive();
    Renderer renderer(std::make_unique<NullRenderDevice>());
    GameObject& camera = scene.CreateGameObject("Camera");
    camera.SetTag("MainCamera");
    camera.transform().SetPosition(Vector3(0, 1, -5));
    camera.AddComponent<Camera>();
    std::vector<GameObject*> pieces;
    for (int i = 0; i < 300; ++i) {
        GameObject& g = scene.CreateGameObject("piece");
        g.transform().SetPosition(Vector3(static_cast<float>(i % 20), 0, static_cast<float>(i / 20)));
        g.AddComponent<MeshRenderer>().mesh = "box";
        pieces.push_back(&g);
    }
    const MeshRendererIndex& index = scene.GetModule<MeshRendererIndex>();
    auto settle = [&] {
        for (uint32_t f = 0; f < 2 * MeshRendererIndex::kStillFrames + 2; ++f) renderer.DrawScene(scene, 320, 180);
    };
    // Each round most pieces move and come to rest spread 3 % wider than the round before.
    auto round = [&](int r) {
        const float spread = 1.0f + 0.03f * static_cast<float>(r);
        for (size_t i = 0; i < pieces.size(); i += 1 + (i % 7 == 0))
            pieces[i]->transform().SetPosition(
                Vector3(spread * static_cast<float>(i % 20), 0, spread * static_cast<float>(i / 20)));
        settle();
    };
    settle();
    for (int r = 1; r <= 3; ++r) round(r);
    const uint32_t rebuilds = index.rebuilds();
    const alloc::Scope scope;
    for (int r = 4; r <= 12; ++r) round(r);
    EXPECT_GE(index.rebuilds(), rebuilds + 9) << "every round rebuilt the grid";
    EXPECT_EQ(scope.allocations(), 0u);
}

}  // namespace
