// The interface drawn by the renderer's overlay into a headless OpenGL image (Mesa's
// llvmpipe, pinned by the test environment).
#include <gtest/gtest.h>

#include "engine/render/screenshot.h"
#include "engine/ui/gui.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"

using namespace engine;
using namespace engine::test;

namespace {

class UiShotLabel : public Component {
public:
    void OnGUI() override { GUI::Label(Rect(0, 0, 160, 30), "FPS", GUIStyle{24, TextAnchor::UpperLeft, Color::White()}); }
};

}  // namespace

REFLECT_COMPONENT(UiShotLabel) {}

namespace {

constexpr int kW = 160, kH = 120;

struct UiScreenshotTest : UIWorld {
    std::vector<uint8_t> rgba;
    void Shoot() {
        std::string error;
        auto headless = HeadlessRenderer::Create(error);
        ASSERT_TRUE(headless) << "no headless OpenGL context: " << error;
        ASSERT_TRUE(headless->Render(scene, kW, kH, rgba, error)) << error;
    }
    // Pixel (x, y) from the bottom left.
    Color At(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * kW + x) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
    }
    // How many pixels of a rectangle are brighter than `luma`.
    int Bright(Rect r, float luma) const {
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.yMax()); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.xMax()); ++x) {
                Color c = At(x, y);
                n += (c.r + c.g + c.b) / 3 > luma;
            }
        return n;
    }
};

void ExpectColor(Color got, Color want, const char* where) {
    EXPECT_NEAR(got.r, want.r, 0.03f) << where;
    EXPECT_NEAR(got.g, want.g, 0.03f) << where;
    EXPECT_NEAR(got.b, want.b, 0.03f) << where;
}

TEST_F(UiScreenshotTest, CanvasesAndLabelsAppearWhereTheyAreLaidOut) {
    Screen::SetSize(kW, kH);
    GameObject& canvas = MakeCanvas();
    MakeBox(canvas, "Backdrop", {0, 0, 160, 60}).GetComponent<Image>()->color = Color::Black();
    MakeBox(canvas, "Red", {10, 10, 40, 30}).GetComponent<Image>()->color = {1, 0, 0, 1};
    GameObject& faded = MakeBox(canvas, "Faded", {100, 10, 40, 30});
    faded.GetComponent<Image>()->color = {0, 0, 1, 1};
    faded.AddComponent<CanvasGroup>().SetAlpha(0.5f);
    GameObject& caption = MakeElement(canvas, "Caption", {{0, 0}, {0, 0}, {0, 0}, {100, 40}, {60, 20}});
    auto& text = caption.AddComponent<Text>();
    text.text = "HI";
    text.fontSize = 32;
    text.alignment = TextAnchor::MiddleCenter;
    scene.CreateGameObject("Label").AddComponent<UiShotLabel>();
    Frame();  // the GUI pass records the label
    Shoot();
    ASSERT_EQ(rgba.size(), static_cast<size_t>(kW * kH * 4));

    ExpectColor(At(30, 25), {1, 0, 0, 1}, "red box");
    ExpectColor(At(120, 25), {0, 0, 0.5f, 1}, "half-transparent blue over black");
    ExpectColor(At(5, 5), {0, 0, 0, 1}, "backdrop");
    EXPECT_GT(Bright({85, 25, 50, 30}, 0.6f), 20) << "caption text";
    EXPECT_EQ(Bright({55, 45, 5, 10}, 0.6f), 0) << "nothing between the caption and the red box";
    EXPECT_GT(Bright({0, 90, 60, 30}, 0.6f), 10) << "the label in the top left corner";
}

}  // namespace

namespace {

TEST_F(UiScreenshotTest, CirclesOutlinesAndIconsFillTheirShapesOnly) {
    Screen::SetSize(kW, kH);
    GameObject& canvas = MakeCanvas();
    MakeBox(canvas, "Backdrop", {0, 0, 160, 120}).GetComponent<Image>()->color = Color::Black();
    // A filled red disc with a white ring: the corners of its box stay black.
    Image& disc = *MakeBox(canvas, "Disc", {10, 10, 60, 60}).GetComponent<Image>();
    disc.color = {1, 0, 0, 1};
    disc.shape = ImageShape::Circle;
    disc.outline = 6;
    disc.outlineColor = Color::White();
    // An upward chevron on a box of its own, and a sword.
    GameObject& up = MakeElement(canvas, "Up", {{0, 0}, {0, 0}, {0, 0}, {40, 40}, {100, 20}});
    up.AddComponent<Icon>().glyph = IconGlyph::ArrowUp;
    GameObject& sword = MakeElement(canvas, "Sword", {{0, 0}, {0, 0}, {0, 0}, {40, 40}, {100, 70}});
    sword.AddComponent<Icon>().glyph = IconGlyph::Sword;
    Frame();
    Shoot();
    ExpectColor(At(40, 40), {1, 0, 0, 1}, "the disc's middle");
    ExpectColor(At(40, 67), {1, 1, 1, 1}, "the ring at the top");
    ExpectColor(At(12, 12), {0, 0, 0, 1}, "the box corner outside the disc");
    ExpectColor(At(68, 68), {0, 0, 0, 1}, "the other corner");
    // The chevron's apex is at the middle, its arms run down and out; below its middle is empty.
    EXPECT_GT(Bright({117, 42, 6, 6}, 0.6f), 5) << "chevron apex";
    EXPECT_GT(Bright({107, 32, 6, 6}, 0.6f), 5) << "chevron's left arm";
    EXPECT_EQ(Bright({116, 22, 8, 6}, 0.6f), 0) << "under the chevron";
    // The sword runs corner to corner: blade up right, pommel down left, nothing at the other corners.
    EXPECT_GT(Bright({128, 98, 6, 6}, 0.6f), 5) << "blade";
    EXPECT_GT(Bright({104, 74, 6, 6}, 0.6f), 5) << "pommel";
    EXPECT_EQ(Bright({102, 100, 6, 6}, 0.6f), 0) << "top left";
    EXPECT_EQ(Bright({130, 72, 6, 6}, 0.6f), 0) << "bottom right";
}

}  // namespace
