// Trail: the pieces of its ribbon, the mesh it rebuilds from its samples, its fade and how it
// empties once hidden.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/time.h"
#include "engine/render/mesh_renderer.h"
#include "src/combat/trail.h"
#include "tests/effects/effects_fixture.h"

namespace {

using namespace effects_test;

class TrailWorld : public EffectsWorld {
protected:
    // A trail object `id` with its renderer; `trail` is merged over the Trail defaults.
    void Build(const json& trail = json::object(), const Vector3& rotation = Vector3(0)) {
        json t = {{"type", "Trail"}};
        t.update(trail);
        objects.push_back({{"id", "ribbon"}, {"name", "ribbon"}, {"rotation", {rotation.x, rotation.y, rotation.z}},
                           {"components", json::array({{{"type", "MeshRenderer"}}, t})}});
        Load();
        trail_ = Object("ribbon").GetComponent<Trail>();
        renderer = Object("ribbon").GetComponent<engine::MeshRenderer>();
    }
    // The object's position on a bent path at frame i (so the pieces are real curves).
    static Vector3 PathAt(int i) {
        const float s = static_cast<float>(i);
        return Vector3(0.3f * s, 0.02f * s * s, 0.1f * std::sin(s));
    }
    // One frame with the object moved to the next point of the path first.
    void Move() {
        Object("ribbon").transform().SetPosition(PathAt(step++));
        Frames(1);
    }
    const engine::Mesh& Mesh() { return renderer->GetMesh(); }
    Trail* trail_ = nullptr;
    engine::MeshRenderer* renderer = nullptr;
    int step = 0;
};

struct PieceCase {
    int samples;
    std::vector<int> pieces;
    int vertices, indices;
};
class TrailPieces : public TrailWorld, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(TrailPieces, SamplesAreCutIntoCubicAndQuadraticPieces) {
    const PieceCase& c = GetParam();
    std::vector<int> pieces;
    Trail::Pieces(c.samples, pieces);
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(Trail::VertexCount(c.samples), c.vertices);
    EXPECT_EQ(Trail::IndexCount(c.samples), c.indices);

    // The rebuilt mesh has exactly those sizes, every triangle in range.
    Build({{"FadeSpeed", 1000}, {"MaxTime", 10}});
    trail_->Show();
    for (int i = 0; i < c.samples; ++i) Move();
    ASSERT_EQ(trail_->Points().size(), static_cast<size_t>(c.samples));
    const engine::Mesh& m = Mesh();
    EXPECT_EQ(m.vertexCount(), c.vertices);
    EXPECT_EQ(static_cast<int>(m.colors().size()), c.vertices);
    EXPECT_EQ(static_cast<int>(m.uv().size()), c.vertices);
    ASSERT_EQ(static_cast<int>(m.triangles().size()), c.indices);
    EXPECT_TRUE(m.Validate());
    if (c.indices > 0) {
        EXPECT_EQ(std::vector<int32_t>(m.triangles().begin(), m.triangles().begin() + 6),
                  (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));
        EXPECT_EQ(m.triangles().back(), c.vertices - 1);
    }
}

// 3 (n - 1) cross-sections of two vertices; 2 triangles between neighbours.
INSTANTIATE_TEST_SUITE_P(Cases, TrailPieces,
                         ::testing::Values(PieceCase{2, {}, 0, 0}, PieceCase{3, {3}, 12, 30}, PieceCase{4, {4}, 18, 48},
                                           PieceCase{5, {3, 3}, 24, 66}, PieceCase{6, {4, 3}, 30, 84},
                                           PieceCase{7, {4, 4}, 36, 102}, PieceCase{8, {4, 3, 3}, 42, 120}),
                         [](const auto& info) { return std::to_string(info.param.samples) + "Samples"; });

TEST_F(TrailWorld, CrossSectionsFollowTheCurveInTheObjectsOwnSpace) {
    // Turned a quarter about z, so the object's up is world -x: the ribbon's edge follows it.
    Build({{"FadeSpeed", 1000}, {"MaxTime", 10}, {"Height", 2}}, Vector3(0, 0, 90));
    trail_->Show();
    for (int i = 0; i < 3; ++i) Move();
    const engine::Mesh& m = Mesh();
    const uint64_t uid = m.uid();
    ASSERT_EQ(m.vertexCount(), 12);
    const engine::Transform& t = Object("ribbon").transform();
    const Vector3 p0 = PathAt(2), p1 = PathAt(1), p2 = PathAt(0);  // newest first
    auto near = [](const Vector3& a, const Vector3& b) { return glm::length(a - b) < 1e-4f; };
    // Cross-section 0 is the newest sample: the object itself and its up axis times Height.
    EXPECT_TRUE(near(m.vertices()[0], Vector3(0)));
    EXPECT_TRUE(near(m.vertices()[1], Vector3(0, 2, 0)));
    // Cross-section 3 is the quadratic piece at t = 1/2.
    const Vector3 mid = 0.25f * p0 + 0.5f * p1 + 0.25f * p2;
    EXPECT_TRUE(near(m.vertices()[6], t.InverseTransformPoint(mid)));
    EXPECT_TRUE(near(m.vertices()[7], t.InverseTransformPoint(mid + Vector3(-2, 0, 0))));
    // Age along the ribbon: u is 0 at the newest sample and 1/2 halfway (samples one frame
    // apart); fully shown, the opacity is u.
    EXPECT_FLOAT_EQ(m.uv()[0].x, 0);
    EXPECT_FLOAT_EQ(m.uv()[1].y, 1);
    EXPECT_NEAR(m.uv()[6].x, 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(m.colors()[0].a, 0);
    EXPECT_NEAR(m.colors()[6].a, 0.5f, 1e-3f);
    EXPECT_EQ(m.colors()[6].r, 1);
    // The last drawn cross-section is short of the oldest sample.
    EXPECT_LT(m.uv()[10].x, 1);
    EXPECT_GT(m.uv()[10].x, 0.5f);
    // Rebuilt in place, frame after frame.
    Move();
    EXPECT_EQ(Mesh().uid(), uid);
    EXPECT_EQ(Mesh().vertexCount(), 18);
}

// Between samples whose up axes differ, the blended up axis is normalised: every cross-section
// is Height long.
TEST_F(TrailWorld, EveryCrossSectionIsHeightLongWhileTheObjectTurns) {
    Build({{"FadeSpeed", 1000}, {"MaxTime", 10}, {"Height", 2}});
    trail_->Show();
    for (int i = 0; i < 4; ++i) {
        Object("ribbon").transform().SetEulerAngles(Vector3(0, 0, 60.0f * static_cast<float>(i)));
        Move();
    }
    const engine::Mesh& m = Mesh();
    ASSERT_EQ(m.vertexCount(), 18);
    for (int j = 0; j < 9; ++j)
        EXPECT_NEAR(glm::length(m.vertices()[2 * j + 1] - m.vertices()[2 * j]), 2, 1e-3f) << "cross-section " << j;
}

TEST_F(TrailWorld, FadesInAndOutAtFadeSpeedWithoutOvershooting) {
    Build({{"FadeSpeed", 10}});
    trail_->Show();
    Frames(1);
    EXPECT_NEAR(trail_->Fade(), 10.0f / 60, 1e-5f);
    Frames(6);  // 0.1 s and a frame: all the way, no further
    EXPECT_EQ(trail_->Fade(), 1);
    trail_->Hide();
    Frames(3);
    EXPECT_NEAR(trail_->Fade(), 0.5f, 1e-5f);
    // Half faded, the newest cross-section's opacity is fade x (1 - fade).
    ASSERT_GT(Mesh().vertexCount(), 0);
    EXPECT_NEAR(Mesh().colors()[0].a, 0.25f, 1e-4f);
    Frames(4);
    EXPECT_EQ(trail_->Fade(), 0);
}

TEST_F(TrailWorld, AHiddenTrailStopsGrowingAndIsEmptyMaxTimeAfterItFadedOut) {
    Build({{"FadeSpeed", 10}, {"MaxTime", 0.2}});
    trail_->Show();
    for (int i = 0; i < 30; ++i) Move();
    const size_t shownCount = trail_->Points().size();
    EXPECT_GE(shownCount, 12u);  // samples within 0.2 s at 60 frames a second
    EXPECT_LE(shownCount, 13u);
    trail_->Hide();
    int faded = -1;
    for (int i = 0; i < 10 && faded < 0; ++i) {
        Move();
        EXPECT_LE(trail_->Points().size(), shownCount);
        if (trail_->Fade() == 0) faded = i;
    }
    ASSERT_GE(faded, 0);
    for (int i = 0; i < 6; ++i) Move();
    EXPECT_FALSE(Mesh().triangles().empty()) << "the last samples are still young";
    for (int i = 0; i < 6; ++i) Move();  // MaxTime after the fade reached 0
    EXPECT_TRUE(trail_->Points().empty());
    EXPECT_TRUE(Mesh().triangles().empty());
    EXPECT_EQ(Mesh().vertexCount(), 0);
}

TEST_F(TrailWorld, MaterialOverridesComeAndGoBackToTheRenderersOwn) {
    Build();
    engine::Material own;
    own.color = engine::Color(0.2f, 0.4f, 0.6f, 0.8f);
    own.transparent = true;
    renderer->material = own;
    engine::Material gold, red;
    gold.color = engine::Color(1, 0.8f, 0.2f, 1);
    red.color = engine::Color(1, 0, 0, 1);
    trail_->SetMaterialOverride(&gold);
    EXPECT_EQ(renderer->material, gold);
    trail_->SetMaterialOverride(&red);
    EXPECT_EQ(renderer->material, red);
    trail_->SetMaterialOverride(nullptr);
    EXPECT_EQ(renderer->material, own) << "the first material, not the previous override";
    trail_->SetMaterialOverride(nullptr);
    EXPECT_EQ(renderer->material, own);
}

TEST_F(TrailWorld, WithoutARendererTheTrailStillKeepsItsSamples) {
    objects.push_back({{"id", "bare"}, {"name", "bare"}, {"components", json::array({{{"type", "Trail"}}})}});
    Load();
    Trail& t = *Object("bare").GetComponent<Trail>();
    t.Show();
    engine::Material m;
    t.SetMaterialOverride(&m);
    Frames(5);
    EXPECT_EQ(t.Points().size(), 5u);
    EXPECT_EQ(Object("bare").GetComponent<engine::MeshRenderer>(), nullptr);
}

}  // namespace
