// What the OpenGL device adds to a plain lit frame, measured on pixels: colours per face
// direction, the sky, distance fog, multisampled edges, shadows without acne or a gap at their
// caster's foot, the rim; and the same frame on the desktop and the ES path.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <memory>

#include "engine/animation/humanoid.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/render/bone_renderer.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/overlay.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot.h"
#include "engine/render/sky.h"
#include "tests/render/scene_building.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

constexpr int kW = 240, kH = 160;

struct Rgb {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

int Channel(float f) { return static_cast<int>(std::lround(math::Clamp01(f) * 255)); }
bool Near(const Rgb& a, const Color& b, int tolerance = 6) {
    return std::abs(a.r - Channel(b.r)) <= tolerance && std::abs(a.g - Channel(b.g)) <= tolerance &&
           std::abs(a.b - Channel(b.b)) <= tolerance;
}
int Luma(const Rgb& c) { return (c.r * 3 + c.g * 6 + c.b) / 10; }

// One headless renderer per GL path, made on first use and kept for the suite.
HeadlessRenderer* Headless(GlApi api, std::string& error) {
    static std::unique_ptr<HeadlessRenderer> made[2];
    static std::string errors[2];
    const int i = api == GlApi::ES ? 1 : 0;
    if (!made[i] && errors[i].empty()) made[i] = HeadlessRenderer::Create(api, errors[i]);
    error = errors[i];
    return made[i].get();
}

class GlLookTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::Reset();
        Screen::SetSize(kW, kH);
        scene.MakeActive();
    }
    Camera& AddCamera(const Vector3& position, const Vector3& euler, Color background = {0, 0, 0, 1}) {
        return test::AddMainCamera(scene, position, euler, background);
    }
    MeshRenderer& AddShape(const char* mesh, const Vector3& position, const Vector3& scale, Color color,
                           bool unlit = true) {
        return test::AddMeshShape(scene, mesh, position, scale, color, unlit);
    }
    Light& AddSun(const Vector3& euler) {
        GameObject& g = scene.CreateGameObject("Sun");
        g.transform().SetEulerAngles(euler);
        return g.AddComponent<Light>();
    }
    void Render(GlApi api = GlApi::Desktop) { Render(api, pixels); }
    void Render(GlApi api, std::vector<uint8_t>& out) {
        std::string error;
        HeadlessRenderer* h = Headless(api, error);
        ASSERT_NE(h, nullptr) << "no headless context: " << error;
        ASSERT_TRUE(h->Render(scene, kW, kH, out, error)) << error;
    }
    Rgb At(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    Rgb AtWorld(const Vector3& p) const {
        Vector3 s = Camera::main(scene)->WorldToScreenPoint(p);
        return At(static_cast<int>(std::floor(s.x)), static_cast<int>(std::floor(s.y)));
    }

    Scene scene;
    std::vector<uint8_t> pixels;
};

TEST_F(GlLookTest, FacesTakeTheirDirectionsColourAndTheTopBandPaintsTheFrontsTop) {
    // Seen from the front, the right and above: the top, the +x side and the -z front.
    AddCamera({4, 4, -6}, {30, -32, 0});
    MeshRenderer& block = AddShape("box", {0, 0, 0}, {2, 2, 2}, {0, 1, 0, 1});
    block.material.topColor = {1, 0, 0, 1};
    block.material.sideColor = {0, 0, 1, 1};
    block.material.topBand = 0.5f;
    Render();
    EXPECT_TRUE(Near(AtWorld({0, 1, 0}), {1, 0, 0, 1})) << AtWorld({0, 1, 0});
    EXPECT_TRUE(Near(AtWorld({1, 0, 0}), {0, 0, 1, 1})) << AtWorld({1, 0, 0});
    EXPECT_TRUE(Near(AtWorld({0, -0.5f, -1}), {0, 1, 0, 1})) << AtWorld({0, -0.5f, -1});
    // The band: the top half unit of the front and the side in the top colour.
    EXPECT_GT(AtWorld({0, 0.85f, -1}).r, 150) << AtWorld({0, 0.85f, -1});
    EXPECT_LT(AtWorld({0, 0.3f, -1}).r, 20) << AtWorld({0, 0.3f, -1});
    // A transparent top colour keeps the base colour on every face.
    block.material.topColor = {1, 0, 0, 0};
    block.material.sideColor = {0, 0, 1, 0};
    Render();
    EXPECT_TRUE(Near(AtWorld({0, 1, 0}), {0, 1, 0, 1})) << AtWorld({0, 1, 0});
    EXPECT_TRUE(Near(AtWorld({1, 0, 0}), {0, 1, 0, 1})) << AtWorld({1, 0, 0});
}

TEST_F(GlLookTest, TilesDarkenTheSeamsAndTheEdgesOfTheirFaces) {
    AddCamera({0, 0, -6}, {0, 0, 0});
    MeshRenderer& wall = AddShape("box", {0, 0, 0}, {4, 3, 1}, {1, 1, 1, 1});
    wall.material.pattern = MaterialPattern::Tiles;
    wall.material.patternScale = 1;
    Render();
    // Seams run at whole units from the face's corner (x = -1, 0, 1 and y = -0.5, 0.5 on this
    // 4 × 3 face); tile middles keep the plain colour.
    const Rgb middle = AtWorld({0.5f, 0, -0.5f});
    const Rgb seam = AtWorld({0, 0, -0.5f});
    EXPECT_TRUE(Near(middle, {1, 1, 1, 1}, 3)) << middle;
    EXPECT_LT(Luma(seam), Luma(middle) - 12) << seam;
}

TEST_F(GlLookTest, TheSkyIsAGradientAndDistanceFadesIntoTheHorizon) {
    AddCamera({0, 0, 0}, {0, 0, 0}, {1, 0, 1, 1});
    Sky& sky = scene.CreateGameObject("Sky").AddComponent<Sky>();
    sky.zenithColor = {0.1f, 0.2f, 0.8f, 1};
    sky.horizonColor = {0.9f, 0.9f, 0.9f, 1};
    sky.groundColor = {0.4f, 0.4f, 0.4f, 1};
    sky.sunGlow = 0;
    sky.fogStart = 20;
    sky.fogEnd = 120;
    sky.fogMaximum = 0.8f;
    AddShape("box", {3, 0, 10}, {1, 1, 1}, {0, 0, 0, 1});   // nearer than the fog's start
    AddShape("box", {-30, 0, 100}, {10, 10, 1}, {0, 0, 0, 1});  // 104 away: 0.84 of the way
    Render();
    // No pixel keeps the clear colour; the middle row is the horizon, the top is bluer.
    const Rgb top = At(kW / 2, kH - 1), horizon = At(kW - 2, kH / 2), bottom = At(kW / 2, 0);
    EXPECT_TRUE(Near(horizon, sky.horizonColor, 8)) << horizon;
    EXPECT_GT(top.b - top.r, horizon.b - horizon.r + 25) << top;
    EXPECT_LT(Luma(bottom), Luma(horizon) - 30) << bottom;
    EXPECT_TRUE(Near(AtWorld({3, 0, 9.5f}), {0, 0, 0, 1}, 3)) << AtWorld({3, 0, 9.5f});
    const float distance = glm::length(Vector3(-30, 0, 99.5f));
    const float f = 0.8f * (distance - 20) / 100;
    EXPECT_TRUE(Near(AtWorld({-30, 0, 99.5f}), {0.9f * f, 0.9f * f, 0.9f * f, 1}, 6)) << AtWorld({-30, 0, 99.5f});
}

TEST_F(GlLookTest, EdgesAreAntialiasedByMultisamplingOrTheEdgeFilter) {
    // A white square turned 20 degrees on black: a hard edge has only black and white pixels,
    // a smoothed one has blends along it. The software renderer filters by default.
    std::string error;
    EXPECT_EQ(Headless(GlApi::Desktop, error)->renderer().device().antialiasing(), AntialiasMode::EdgeFilter);
    AddCamera({0, 0, -5}, {0, 0, 0});
    MeshRenderer& square = AddShape("quad", {0, 0, 0}, {2, 2, 1}, Color::White());
    square.transform().SetEulerAngles({0, 0, 20});
    const struct {
        AntialiasMode mode;
        int minBlends, maxBlends;
    } cases[] = {{AntialiasMode::Multisample, 80, kW * kH}, {AntialiasMode::EdgeFilter, 80, kW * kH},
                 {AntialiasMode::None, 0, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        for (GlApi api : {GlApi::Desktop, GlApi::ES}) {
            SetAntialiasing(c.mode);
            std::unique_ptr<HeadlessRenderer> h = HeadlessRenderer::Create(api, error);
            SetAntialiasing(AntialiasMode::Auto);
            ASSERT_NE(h, nullptr) << error;
            EXPECT_EQ(h->renderer().device().antialiasing(), c.mode);
            ASSERT_TRUE(h->Render(scene, kW, kH, pixels, error)) << error;
            int blends = 0, white = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    int l = Luma(At(x, y));
                    blends += l > 30 && l < 225;
                    white += l >= 225;
                }
            EXPECT_GT(white, 1000);
            EXPECT_GE(blends, c.minBlends);
            EXPECT_LE(blends, c.maxBlends);
        }
    }
}

TEST_F(GlLookTest, ShadowsHaveNoAcneAndMeetTheirCastersFoot) {
    AddCamera({0, 5, -7}, {35, 0, 0});
    Light& sun = AddSun({35, 200, 0});  // low, slanted and toward the camera: acne shows first at grazing light
    sun.ambientLight = {0.2f, 0.2f, 0.2f, 1};
    sun.intensity = 0.7f;
    sun.shadowStrength = 1;
    sun.shadowDistance = 30;
    AddShape("box", {0, -0.5f, 0}, {30, 1, 30}, {0.8f, 0.8f, 0.8f, 1}, false);
    AddShape("box", {0, 1, 0}, {1, 2, 1}, {0.8f, 0.2f, 0.2f, 1}, false);
    Render();
    // The open ground away from the post is evenly lit: no speckles of self-shadow.
    const Rgb lit = AtWorld({-2.5f, 0, -1.5f});
    int darker = 0, samples = 0;
    for (float x = -4; x <= -1.5f; x += 0.25f)
        for (float z = -2; z <= 2; z += 0.25f, ++samples) darker += Luma(AtWorld({x, 0, z})) < Luma(lit) - 6;
    EXPECT_EQ(darker, 0) << "of " << samples << " lit ground samples";
    // The shadow falls away from the light (toward the camera here) and starts at the post's foot: no lit
    // gap between the post and its shadow.
    const Vector3 away = glm::normalize(Vector3(sun.direction().x, 0, sun.direction().z));
    const Rgb foot = AtWorld(Vector3(0, 0, 0) + away * 0.62f);
    const Rgb further = AtWorld(Vector3(0, 0, 0) + away * 1.5f);
    EXPECT_LT(Luma(foot), Luma(lit) - 60) << foot << " lit " << lit;
    EXPECT_LT(Luma(further), Luma(lit) - 60) << further;
}

TEST_F(GlLookTest, ARimLightsTheSilhouetteOfCharacters) {
    AddCamera({0, 0, -5}, {0, 0, 0});
    Light& sun = AddSun({0, 0, 0});  // from behind the camera
    sun.shadows = false;
    MeshRenderer& ball = AddShape("sphere", {0, 0, 0}, {2, 2, 2}, {0.2f, 0.2f, 0.6f, 1}, false);
    Render();
    const Rgb plainEdge = AtWorld({0.93f, 0, -0.2f}), plainMiddle = AtWorld({0, 0, -1});
    ball.material.rim = 1;
    Render();
    const Rgb rimEdge = AtWorld({0.93f, 0, -0.2f}), rimMiddle = AtWorld({0, 0, -1});
    EXPECT_GT(Luma(rimEdge), Luma(plainEdge) + 40) << rimEdge << " " << plainEdge;
    EXPECT_LE(std::abs(Luma(rimMiddle) - Luma(plainMiddle)), 3) << "the rim stays on the outline";
    // Characters drawn as rigs get it by default.
    GameObject& hero = scene.CreateGameObject("Hero");
    GenerateHumanoidRig(hero, 1.8f);
    EXPECT_GT(hero.AddComponent<BoneRenderer>().rim, 0);
}

TEST_F(GlLookTest, TheDesktopAndTheEsPathDrawTheSameFrame) {
    // A little of everything: sky and fog, shadows, face colours, a pattern, a wedge, a rig.
    AddCamera({1, 3, -8}, {15, -5, 0});
    Sky& sky = scene.CreateGameObject("Sky").AddComponent<Sky>();
    sky.fogStart = 5;
    sky.fogEnd = 40;
    Light& sun = AddSun({45, -25, 0});
    sun.fill = 0.3f;
    MeshRenderer& ground = AddShape("box", {0, -1, 0}, {12, 2, 4}, {0.55f, 0.4f, 0.27f, 1}, false);
    ground.material.topColor = {0.4f, 0.62f, 0.27f, 1};
    ground.material.topBand = 0.3f;
    ground.material.pattern = MaterialPattern::Tiles;
    MeshRenderer& ramp = AddShape("wedge", {3, 0.75f, 0}, {3, 1.5f, 4}, {0.6f, 0.6f, 0.65f, 1}, false);
    ramp.material.pattern = MaterialPattern::Crate;
    AddShape("box", {-8, 2, 20}, {6, 6, 1}, {0.3f, 0.5f, 0.3f, 1}, false);
    GameObject& hero = scene.CreateGameObject("Hero");
    GenerateHumanoidRig(hero, 1.8f);
    hero.AddComponent<BoneRenderer>().color = {0.95f, 0.35f, 0.12f, 1};
    hero.transform().SetEulerAngles({0, 90, 0});

    // The interface on top goes through each path's own overlay backend.
    int overlay = Overlay::Add([](Scene&) {
        ImDrawList* dl = ImGui::GetForegroundDrawList();
        dl->AddCircleFilled(ImVec2(40, 120), 24, IM_COL32(60, 140, 255, 220));
        dl->AddText(Overlay::Font(20), 20, ImVec2(8, 6), IM_COL32_WHITE, "Jump");
    });
    std::vector<uint8_t> desktop, es;
    Render(GlApi::Desktop, desktop);
    Render(GlApi::ES, es);
    Overlay::Remove(overlay);
    ASSERT_EQ(desktop.size(), es.size());
    std::string error;
    EXPECT_STREQ(Headless(GlApi::ES, error)->renderer().device().name(), "OpenGL ES offscreen");
    EXPECT_STREQ(Headless(GlApi::Desktop, error)->renderer().device().name(), "OpenGL offscreen");
    // Both paths give the same image up to rounding: no channel off by more than 3, and all
    // but a few pixels equal.
    int worst = 0, differing = 0;
    for (size_t i = 0; i < desktop.size(); i += 4) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(desktop[i + c]) - int(es[i + c])));
        worst = std::max(worst, d);
        differing += d > 0;
    }
    EXPECT_LE(worst, 3);
    EXPECT_LT(differing, kW * kH / 100);
    // And the frame is not trivially empty: the ground, the character and the sky are in it.
    pixels = desktop;
    EXPECT_GT(AtWorld({-3, 0, -1.5f}).g, AtWorld({-3, 0, -1.5f}).b) << AtWorld({-3, 0, -1.5f});
    EXPECT_GT(At(kW / 2, kH - 2).b, At(kW / 2, kH - 2).r) << At(kW / 2, kH - 2);
    pixels = es;
    EXPECT_GT(At(40, kH - 120).b, 200) << "the overlay's disc on the ES path: " << At(40, kH - 120);
}

}  // namespace
