// Pixels drawn by the OpenGL device in a headless (EGL surfaceless) context, and the window
// loop on SDL's offscreen video driver. Mesa's llvmpipe is pinned by the test environment.
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/animation/humanoid.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/render/bone_renderer.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/overlay.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot.h"
#include "engine/render/window.h"
#include "tests/render/scene_building.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Every image in the fixture's tests has this size, and the pixel lookups use kW as the row
// stride, so the screen size, the render call and the index arithmetic must all take these two
// values.
constexpr int kW = 192, kH = 128;

struct Rgb {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// Compares in 8-bit steps and ignores alpha. A wanted 0.2 becomes 51, so the default tolerance
// accepts 45 to 57.
bool Near(const Rgb& a, const Color& b, int tolerance = 6) {
    auto ch = [](float f) { return static_cast<int>(std::lround(math::Clamp01(f) * 255)); };
    return std::abs(a.r - ch(b.r)) <= tolerance && std::abs(a.g - ch(b.g)) <= tolerance && std::abs(a.b - ch(b.b)) <= tolerance;
}

// Integer brightness with weights 3, 6 and 1 out of 10: white gives 255, pure yellow 229 and pure
// blue only 25, which lets the overlay test tell white glyphs from a blue background by a
// threshold of 200.
int Luma(const Rgb& c) { return (c.r * 3 + c.g * 6 + c.b) / 10; }

class GlRenderTest : public ::testing::Test {
protected:
    // The context is created once and shared by the suite. A failed creation leaves the pointer
    // null and keeps the message, because a failure is only reported from SetUp, test by test.
    static void SetUpTestSuite() {
        std::string error;
        s_headless = HeadlessRenderer::Create(error).release();
        s_error = error;
    }
    static void TearDownTestSuite() {
        delete s_headless;
        s_headless = nullptr;
    }
    // The fatal assertion keeps a test body from running without a renderer. Setting the screen
    // size here matters because projected screen points are used directly as indices into a kW by
    // kH image.
    void SetUp() override {
        ASSERT_NE(s_headless, nullptr) << "no headless OpenGL context: " << s_error;
        Time::Reset();
        Screen::SetSize(kW, kH);
        scene.MakeActive();
    }

    Camera& AddCamera(const Vector3& position, const Vector3& euler, Color background = {0.2f, 0.3f, 0.4f, 1}) {
        return test::AddMainCamera(scene, position, euler, background);
    }
    MeshRenderer& AddShape(const char* mesh, const Vector3& position, const Vector3& scale, Color color,
                           bool unlit = true) {
        return test::AddMeshShape(scene, mesh, position, scale, color, unlit);
    }
    // Overwrites pixels with the new frame, so a test that compares two frames must copy the first
    // one before calling this again.
    void Render() {
        std::string error;
        ASSERT_TRUE(s_headless->Render(scene, kW, kH, pixels, error)) << error;
    }
    // Four bytes a pixel, with row 0 at the bottom of the image: At(0, 1) starts at byte 192 * 4 =
    // 768. Coordinates are not checked, so callers must pass x below kW and y below kH.
    Rgb At(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // Rounds down to the pixel that contains the point, so 95.9 reads column 95. The depth in z is
    // ignored; the point has to be in front of the camera and on screen.
    Rgb AtScreenPoint(const Vector3& s) const {
        return At(static_cast<int>(std::floor(s.x)), static_cast<int>(std::floor(s.y)));
    }

    static inline HeadlessRenderer* s_headless = nullptr;
    static inline std::string s_error;
    Scene scene;
    std::vector<uint8_t> pixels;
};

TEST_F(GlRenderTest, WorldPointsLandWhereTheCameraProjectsThem) {
    // A tilted, turned camera with a wide aspect: any disagreement between the renderer's
    // matrices and the core's conversions moves the marks off their projected pixels.
    Camera& cam = AddCamera({1.5f, 2.0f, -9.0f}, {12, -8, 0});
    cam.fieldOfView = 50;
    struct Mark {
        Vector3 world;
        Color color;
    };
    const Mark marks[] = {
        {{0, 0, 0}, {1, 0, 0, 1}},      {{-3, 1, 2}, {0, 1, 0, 1}},      {{3, -1, -1}, {0, 0, 1, 1}},
        {{-2.5f, -1.5f, 0}, {1, 1, 0, 1}}, {{2.5f, 2.5f, 4}, {1, 0, 1, 1}}, {{0.5f, 3, 1}, {0, 1, 1, 1}},
    };
    // The marks are unlit, so their pixels can be compared with the exact material colour.
    for (const Mark& m : marks) AddShape("sphere", m.world, Vector3(0.4f), m.color);
    Render();
    for (const Mark& m : marks) {
        Vector3 s = cam.WorldToScreenPoint(m.world);
        ASSERT_GT(s.z, 0);
        // The margin of two pixels also guarantees that the lookup on the next line stays inside
        // the image.
        ASSERT_TRUE(s.x >= 2 && s.x < kW - 2 && s.y >= 2 && s.y < kH - 2) << "mark off screen";
        EXPECT_TRUE(Near(AtScreenPoint(s), m.color)) << "at " << s.x << ", " << s.y << ": " << AtScreenPoint(s);
    }
    // Screen y grows upward: the mark highest in the world is highest in the image.
    Vector3 top = cam.WorldToScreenPoint(marks[5].world), low = cam.WorldToScreenPoint(marks[3].world);
    EXPECT_GT(top.y, low.y + 20);
    EXPECT_TRUE(Near(At(1, kH - 2), cam.backgroundColor));
}

TEST_F(GlRenderTest, ScreenshotOfLitSceneWithShadowTransparencyAndParticles) {
    AddCamera({0, 6, -8}, {35, 0, 0}, {0.5f, 0.7f, 0.9f, 1});
    GameObject& sun = scene.CreateGameObject("Sun");
    sun.transform().SetEulerAngles({90, 0, 0});  // straight down
    Light& light = sun.AddComponent<Light>();
    light.ambientLight = {0.3f, 0.3f, 0.3f, 1};
    light.shadowStrength = 1;
    // Lit ground: white × (ambient 0.3 + light 1) saturates to white, and its shadow keeps
    // only the ambient 0.3.
    AddShape("plane", {0, 0, 0}, {2, 1, 2}, Color::White(), false);
    // The box spans heights 1.25 to 2.75, and the vertical light puts its shadow around (-2, 0,
    // 0). The camera still sees that ground point under the box: at height 1.25 the line of sight
    // is at z = -1.67, in front of the box's near face at z = -0.75.
    AddShape("box", {-2, 2, 0}, {1.5f, 1.5f, 1.5f}, {0.8f, 0.2f, 0.2f, 1}, false);
    // Half-transparent green over the ground, unlit: 50 % green over white.
    MeshRenderer& glass = AddShape("quad", {2.5f, 0.02f, 0}, {1.5f, 1.5f, 1}, {0, 1, 0, 0.5f});
    glass.material.transparent = true;
    // The quad lies 0.02 above the ground, because two surfaces in the same plane would compete at
    // equal depth. Blending gives red and blue 0.5 * 0 + 0.5 * 1 = 0.5 and leaves green at 1.
    glass.transform().SetEulerAngles({90, 0, 0});  // lying flat, facing up
    // A dense ball of red particles floating to the left, frozen in place.
    GameObject& fx = scene.CreateGameObject("fx");
    fx.transform().SetPosition({-4.5f, 3.5f, 0});
    auto& ps = fx.AddComponent<ParticleSystem>();
    // Without speed all twenty particles stay stacked on the emitter, so its projected position is
    // the pixel to sample.
    ps.startSpeed = 0;
    ps.startSize = 0.9f;
    ps.startColor = {1, 0, 0, 1};
    ps.colorOverLifetime = Color::White();
    ps.Emit(20);

    Render();
    Camera& cam = *Camera::main(scene);
    Rgb lit = AtScreenPoint(cam.WorldToScreenPoint({4.0f, 0, -3}));
    Rgb shadow = AtScreenPoint(cam.WorldToScreenPoint({-2, 0, 0}));
    Rgb glassPx = AtScreenPoint(cam.WorldToScreenPoint({2.5f, 0.02f, 0}));
    Rgb boxTop = AtScreenPoint(cam.WorldToScreenPoint({-2, 2.75f, 0}));
    Rgb particles = AtScreenPoint(cam.WorldToScreenPoint({-4.5f, 3.5f, 0}));
    EXPECT_TRUE(Near(lit, {1, 1, 1, 1})) << lit;
    EXPECT_TRUE(Near(shadow, {0.3f, 0.3f, 0.3f, 1}, 10)) << shadow;
    EXPECT_TRUE(Near(glassPx, {0.5f, 1, 0.5f, 1}, 8)) << glassPx;
    EXPECT_GT(boxTop.r, boxTop.g + 100) << boxTop;  // the lit red top of the box
    EXPECT_TRUE(Near(particles, {1, 0, 0, 1}, 12)) << particles;
    EXPECT_TRUE(Near(At(2, kH - 3), {0.5f, 0.7f, 0.9f, 1})) << At(2, kH - 3);

    // The same scene through a screenshot of its own (a second headless context), read back
    // from the PNG, top row first.
    std::string path = test::TempDir() + "/shot.png";
    std::string error;
    ASSERT_TRUE(SaveSceneScreenshot(scene, path, kW, kH, error)) << error;
    int w = 0, h = 0, n = 0;
    unsigned char* png = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    Vector3 s = cam.WorldToScreenPoint({-2, 0, 0});
    // The PNG counts rows from the top while s.y grows upward, hence the flip: a point at y = 10
    // is in row 128 - 1 - 10 = 117.
    size_t i = (static_cast<size_t>(kH - 1 - static_cast<int>(s.y)) * kW + static_cast<size_t>(s.x)) * 4;
    // Exact equality, without a tolerance: both contexts must produce the same byte for the same
    // scene.
    EXPECT_EQ(png[i], shadow.r);
    EXPECT_EQ(png[i + 3], 255);
    stbi_image_free(png);
    // The copy has to come before the next Render, which reuses the same buffer.
    std::vector<uint8_t> first = pixels;
    Render();
    EXPECT_TRUE(first == pixels);  // the first context outlived the second, and drew the same
    EXPECT_FALSE(WritePng(test::TempDir() + "/missing/dir/shot.png", kW, kH, pixels, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
    // A link planted where the shot goes is not followed: the file it names keeps its bytes.
    const std::string victim = test::TempDir() + "/victim.txt", link = test::TempDir() + "/linked_shot.png";
    // The temporary stream closes at the end of this statement, so the four bytes are on file
    // before the size is checked.
    std::ofstream(victim) << "keep";
    // Clears a link left by an earlier run, since create_symlink throws when the path already
    // exists. Removing a link does not touch its target.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(victim, link);
    EXPECT_FALSE(WritePng(link, kW, kH, pixels, error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::file_size(victim), 4u);
}

// A trail's vertex alpha grows with age toward the tail (as the trail writes it at full
// strength); a ribbon material draws it opaque at the young end (u = 0) and clear at the tail.
TEST_F(GlRenderTest, ARibbonIsClearestAtItsYoungEnd) {
    AddCamera({0, 0, -5}, {0, 0, 0}, {0, 0, 0, 1});
    GameObject& g = scene.CreateGameObject("ribbon");
    MeshRenderer& r = g.AddComponent<MeshRenderer>();
    r.material = {.color = Color::White(), .vertexColors = true, .transparent = true, .unlit = true, .ribbon = true};
    const std::vector<Vector3> v = {{-2, -1, 0}, {-2, 1, 0}, {2, -1, 0}, {2, 1, 0}};
    // Alpha runs from 0 at x = -2 to 1 at x = 2, the reverse of the opacity expected on screen. At
    // x = -1.8 the interpolated alpha is 0.05, drawn as about 0.95 or 242; the centre gives about
    // 128, and x = 1.8 about 13.
    const std::vector<Color> c = {{1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    const std::vector<Vector2> uv = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    // Both triangles wind the same way, clockwise as the camera sees them.
    const std::vector<int32_t> tri = {0, 1, 2, 2, 1, 3};
    Mesh& m = r.GetMesh();
    m.SetVertices(v);
    m.SetColors(c);
    m.SetUVs(uv);
    m.SetTriangles(tri);
    Render();
    Camera& cam = *Camera::main(scene);
    const int young = Luma(AtScreenPoint(cam.WorldToScreenPoint({-1.8f, 0, 0})));
    const int middle = Luma(AtScreenPoint(cam.WorldToScreenPoint({0, 0, 0})));
    const int tail = Luma(AtScreenPoint(cam.WorldToScreenPoint({1.8f, 0, 0})));
    EXPECT_GT(young, 200);
    EXPECT_NEAR(middle, 128, 20);
    EXPECT_LT(tail, 30);
}

TEST_F(GlRenderTest, OverlayTextIsDrawnOverTheScene) {
    AddCamera({0, 0, -5}, {0, 0, 0}, {0, 0, 0, 1});
    AddShape("box", {0, 0, 0}, {20, 20, 1}, {0, 0, 1, 1});
    // The callback stays registered until it is removed by this handle, so the removal after
    // Render keeps it out of later tests' frames.
    int h = Overlay::Add([](Scene&) {
        ImDrawList* dl = ImGui::GetForegroundDrawList();
        dl->AddRectFilled(ImVec2(10, 10), ImVec2(60, 30), IM_COL32(255, 255, 0, 255));  // top left, y down
        dl->AddText(Overlay::Font(48), 48, ImVec2(80, 40), IM_COL32_WHITE, "HI");
    });
    Render();
    Overlay::Remove(h);
    // ImGui's y runs down and At's runs up: row 128 - 20 = 108 is 19 rows below the top, inside
    // the rectangle's 10 to 30.
    EXPECT_TRUE(Near(At(30, kH - 20), {1, 1, 0, 1})) << At(30, kH - 20);
    EXPECT_TRUE(Near(At(150, 20), {0, 0, 1, 1}));
    int white = 0;
    // These rows match the text's 48-pixel line starting 40 below the top, and the columns start
    // right of the yellow rectangle, whose brightness of 229 would otherwise count as white.
    for (int y = kH - 90; y < kH - 40; ++y)
        for (int x = 80; x < 140; ++x) white += Luma(At(x, y)) > 200;
    EXPECT_GT(white, 80);  // the glyphs' strokes
}

TEST_F(GlRenderTest, BrokenCodeMeshIsReportedAndSkipped) {
    AddCamera({0, 0, -5}, {0, 0, 0}, {0, 0, 0, 1});
    MeshRenderer& r = AddShape("", {0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1});
    Mesh& m = r.GetMesh();
    const Vector3 v[] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    // With three vertices the valid indices are 0 to 2, so 7 makes the whole mesh undrawable.
    const int32_t bad[] = {0, 1, 7};
    m.SetVertices(v);
    m.SetTriangles(bad);
    {
        test::ExpectLogError expect("a mesh is not drawn: a triangle index is out of range");
        Render();
        Render();
        // Two frames but one message: the error is reported once for the broken mesh, not once per
        // frame.
        EXPECT_EQ(expect.count(), 1);
    }
    EXPECT_TRUE(Near(At(kW / 2, kH / 2), {0, 0, 0, 1}));
    const int32_t good[] = {0, 1, 2};
    // Replacing the indices on the same mesh is enough to have it drawn again; the earlier
    // rejection does not stick.
    m.SetTriangles(good);
    Render();
    EXPECT_TRUE(Near(At(kW / 2, kH / 2), {1, 1, 1, 1}));
}

TEST_F(GlRenderTest, SideViewShowsGroundRigAndInterfaceText) {
    AddCamera({0, 1.4f, -6}, {6, 0, 0}, {0.2f, 0.3f, 0.4f, 1});
    GameObject& sun = scene.CreateGameObject("Sun");
    sun.transform().SetEulerAngles({50, -30, 0});
    sun.AddComponent<Light>();
    const Color grass{0.45f, 0.6f, 0.35f, 1};
    // The top face lies at y = 0 and reaches from z = -2 to 2, so the ground sample at (-4, 0, -1)
    // falls on it.
    AddShape("box", {0, -0.5f, 0}, {40, 1, 4}, grass, false);
    GameObject& hero = scene.CreateGameObject("Hero");
    GenerateHumanoidRig(hero, 1.8f);
    auto& body = hero.AddComponent<BoneRenderer>();
    // With both colours equal, the chest check does not depend on which side of the turned rig
    // faces the camera.
    body.color = body.rightColor = {0.9f, 0.3f, 0.1f, 1};
    hero.transform().SetEulerAngles({0, 90, 0});
    int h = Overlay::Add([](Scene&) {
        ImGui::GetForegroundDrawList()->AddText(Overlay::Font(24), 24, ImVec2(8, 6), IM_COL32_WHITE, "Health 100");
    });
    Render();
    Overlay::Remove(h);
    Camera& cam = *Camera::main(scene);
    Rgb chest = AtScreenPoint(cam.WorldToScreenPoint(FindDescendant(hero.transform(), "Chest")->position()));
    Rgb ground = AtScreenPoint(cam.WorldToScreenPoint({-4, 0, -1}));
    Rgb sky = At(kW - 4, kH - 4);
    // Lighting changes the brightness, so the chest and the ground are checked by the order of
    // their channels and rough gaps, not by exact colours.
    EXPECT_TRUE(chest.r > 120 && chest.r > chest.g + 60 && chest.g > chest.b) << chest;
    EXPECT_TRUE(ground.g > ground.r && ground.g > ground.b && ground.g > 100) << ground;
    EXPECT_TRUE(Near(sky, {0.2f, 0.3f, 0.4f, 1})) << sky;
    int white = 0;
    // The rows cover the 24-pixel text line that starts 6 below the top. The background there has
    // a brightness of about 71, well under the threshold.
    for (int y = kH - 30; y < kH - 6; ++y)
        for (int x = 8; x < 130; ++x) white += Luma(At(x, y)) > 200;
    EXPECT_GT(white, 60);  // the text's strokes
}

TEST(WindowTest, RunsFramesAndWritesAScreenshotOnTheOffscreenDriver) {
    // Must be set before the window loop starts SDL's video, which reads the variable when it
    // picks a driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Both GL paths: the window asks for a desktop or an ES context as chosen.
    for (GlApi api : {GlApi::Desktop, GlApi::ES}) {
        SCOPED_TRACE(api == GlApi::ES ? "OpenGL ES" : "OpenGL");
        SetGlApi(api);
        Time::Reset();
        Scene scene;
        scene.MakeActive();
        GameObject& cam = scene.CreateGameObject("Camera");
        cam.SetTag("MainCamera");
        cam.transform().SetPosition({0, 0, -5});
        cam.AddComponent<Camera>().backgroundColor = {0, 1, 0, 1};
        WindowOptions o;
        o.width = 160;
        o.height = 90;
        // Ends the loop after three frames, which the scene's frame index confirms below.
        o.frames = 3;
        o.vsync = false;
        o.inspector = true;
        o.screenshot = test::TempDir() + "/window.png";
        ASSERT_EQ(RunWindowed(scene, o), kWindowOk);
        EXPECT_EQ(scene.frameIndex(), 3);
        int w = 0, h = 0, n = 0;
        unsigned char* png = stbi_load(o.screenshot.c_str(), &w, &h, &n, 4);
        ASSERT_NE(png, nullptr);
        // The image is measured against the size the loop left in Screen, not against the
        // requested 160 by 90.
        EXPECT_EQ(w, Screen::width());
        EXPECT_EQ(h, Screen::height());
        // Bottom right, clear of the inspector window: the camera's background.
        size_t i = (static_cast<size_t>(h - 2) * w + static_cast<size_t>(w - 2)) * 4;
        EXPECT_LT(png[i], 10);
        EXPECT_GT(png[i + 1], 245);
        stbi_image_free(png);
    }
    // The chosen path is global state that outlives this test, so the default is put back.
    SetGlApi(DefaultGlApi());
}

}  // namespace
