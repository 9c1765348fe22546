/*
 * Checks how anchored interface elements turn into screen rectangles, with y growing upward from
 * the bottom left. The tests build small canvas trees through the fixture, which starts at
 * 800x600, then change the screen size, canvas scale or element fields and read the result back.
 * No test steps a frame, so a change has to show in the very next read. The expected numbers
 * follow one rule: the size is the parent's anchor span plus the size offset, and the pivot lies
 * at its own fraction of that span plus the position offset, with offsets multiplied by the
 * accumulated scale.
 */
#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"

using namespace engine;
using namespace engine::test;

namespace {

// The tolerance of a thousandth of a pixel absorbs float rounding. EXPECT lets all four fields
// report, and the label names the element that failed.
void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.width, want.width, 1e-3f) << what;
    EXPECT_NEAR(got.height, want.height, 1e-3f) << what;
}

struct LayoutCase {
    const char* name;
    Anchors anchors;
    Rect at800x600;
    Rect at1600x900;
};

using LayoutTest = UIWorld;

TEST_F(LayoutTest, AnchoredRectanglesFollowScreenResizes) {
    // In the first row the anchor point is (400, 300) and the offset puts the pivot at (410, 320);
    // half of 100x50 back from there gives (360, 295). In the last row the anchors span x 200 to
    // 600 at y 300, and a pivot y of 1 hangs the 30 px height below that line, at 270.
    const LayoutCase cases[] = {
        {"centred, fixed size", {{.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {100, 50}, {10, 20}},
         {360, 295, 100, 50}, {760, 445, 100, 50}},
        {"stretched with a 10 px margin", {{0, 0}, {1, 1}, {.5f, .5f}, {-20, -20}, {0, 0}},
         {10, 10, 780, 580}, {10, 10, 1580, 880}},
        {"top right corner, pivot in the corner", {{1, 1}, {1, 1}, {1, 1}, {120, 40}, {-10, -10}},
         {670, 550, 120, 40}, {1470, 850, 120, 40}},
        {"bottom strip, stretched across", {{0, 0}, {1, 0}, {.5f, 0}, {0, 60}, {0, 5}},
         {0, 5, 800, 60}, {0, 5, 1600, 60}},
        {"left half", {{0, 0}, {.5f, 1}, {0, 0}, {0, 0}, {0, 0}},
         {0, 0, 400, 600}, {0, 0, 800, 900}},
        {"pivot off centre on a stretched anchor", {{.25f, .5f}, {.75f, .5f}, {0, 1}, {0, 30}, {0, 0}},
         {200, 270, 400, 30}, {400, 420, 800, 30}},
    };
    GameObject& canvas = MakeCanvas();
    std::vector<RectTransform*> rts;
    // The pointers are held while more elements are created and across the resize, so components
    // must keep their addresses.
    for (auto& c : cases) rts.push_back(MakeElement(canvas, c.name, c.anchors).GetComponent<RectTransform>());
    for (size_t i = 0; i < std::size(cases); ++i) ExpectRect(rts[i]->screenRect(), cases[i].at800x600, cases[i].name);
    Screen::SetSize(1600, 900);
    for (size_t i = 0; i < std::size(cases); ++i) ExpectRect(rts[i]->screenRect(), cases[i].at1600x900, cases[i].name);
}

TEST_F(LayoutTest, ChildrenLayOutInTheirParentsRectangle) {
    GameObject& canvas = MakeCanvas();
    GameObject& panel = MakeElement(canvas, "Panel", {{0, 0}, {1, 1}, {.5f, .5f}, {-20, -20}, {0, 0}});
    GameObject& corner = MakeElement(panel, "Corner", {{0, 0}, {0, 0}, {0, 0}, {10, 10}, {5, 5}});
    // No RectTransform: the object passes its parent's rectangle on.
    GameObject& plain = scene.CreateGameObject("Plain", &panel.transform());
    GameObject& fill = MakeElement(plain, "Fill", {{.5f, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}});
    ExpectRect(corner.GetComponent<RectTransform>()->screenRect(), {15, 15, 10, 10}, "corner");
    ExpectRect(RectTransform::ScreenRectOf(plain), {10, 10, 780, 580}, "plain");
    // The fill starts halfway across the 780 px panel, 10 + 390 = 400, and takes the remaining
    // 390.
    ExpectRect(fill.GetComponent<RectTransform>()->screenRect(), {400, 10, 390, 580}, "fill");
    // The root canvas covers the screen whatever its own RectTransform says.
    canvas.GetComponent<RectTransform>()->sizeDelta = {5, 5};
    ExpectRect(canvas.GetComponent<RectTransform>()->screenRect(), {0, 0, 800, 600}, "canvas");
}

TEST_F(LayoutTest, CanvasScaleWithScreenSize) {
    GameObject& canvasObj = MakeCanvas();
    Canvas& canvas = *canvasObj.GetComponent<Canvas>();
    canvas.scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    canvas.referenceResolution = {800, 600};
    auto& rt = *MakeElement(canvasObj, "Box", {{.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {100, 50}, {10, 20}})
                    .GetComponent<RectTransform>();
    ExpectRect(rt.screenRect(), {360, 295, 100, 50}, "reference size");
    Screen::SetSize(1600, 900);  // width ratio 2, height ratio 1.5
    // The blend is geometric, not linear: halfway between 2 and 1.5 is sqrt(2 x 1.5), about 1.732,
    // where an average would give 1.75.
    struct { float match, scale; } rows[] = {{0, 2}, {1, 1.5f}, {0.5f, std::sqrt(3.0f)}};
    for (auto& r : rows) {
        canvas.matchWidthOrHeight = r.match;
        EXPECT_NEAR(canvas.ScaleNow(), r.scale, 1e-4f) << "match " << r.match;
        Rect got = rt.screenRect();
        EXPECT_NEAR(got.width, 100 * r.scale, 1e-3f);
        // The position offset scales along with the size: at match 1 the centre is 800 + 10 x 1.5
        // = 815.
        EXPECT_NEAR(got.center().x, 800 + 10 * r.scale, 1e-3f);
        EXPECT_NEAR(got.center().y, 450 + 20 * r.scale, 1e-3f);
    }
    // Expand fits the whole reference area (the smaller ratio), Shrink covers the screen with
    // it (the larger), whichever way the screen is turned; the blend is then ignored.
    canvas.matchWidthOrHeight = 0.5f;
    // The portrait rows have ratios 900 / 800 = 1.125 and 1600 / 600, so here the width gives the
    // smaller one.
    struct { int w, h; CanvasScreenMatchMode mode; float scale; } fits[] = {
        {1600, 900, CanvasScreenMatchMode::Expand, 1.5f},  {1600, 900, CanvasScreenMatchMode::Shrink, 2},
        {900, 1600, CanvasScreenMatchMode::Expand, 1.125f}, {900, 1600, CanvasScreenMatchMode::Shrink, 1600 / 600.0f},
    };
    for (auto& f : fits) {
        Screen::SetSize(f.w, f.h);
        canvas.screenMatchMode = f.mode;
        EXPECT_NEAR(canvas.ScaleNow(), f.scale, 1e-4f) << f.w << "x" << f.h;
    }
}

TEST_F(LayoutTest, ScreenPositionAndRectangleCanBeWritten) {
    GameObject& canvasObj = MakeCanvas();
    canvasObj.GetComponent<Canvas>()->scaleFactor = 2;
    GameObject& panel = MakeElement(canvasObj, "Panel", {{.25f, .25f}, {.75f, .75f}, {.5f, .5f}, {0, 0}, {0, 0}});
    auto& rt = *MakeElement(panel, "Knob", {{1, 0}, {1, 1}, {.2f, .7f}, {30, -10}, {3, 4}}).GetComponent<RectTransform>();

    rt.SetPosition({123, 456});
    EXPECT_NEAR(rt.position().x, 123, 1e-3f);
    EXPECT_NEAR(rt.position().y, 456, 1e-3f);

    Rect target(50, 60, 70, 80);
    rt.SetScreenRect(target);
    ExpectRect(rt.screenRect(), target, "after SetScreenRect");
    EXPECT_EQ(rt.anchorMin, Vector2(1, 0));  // anchors and pivot are kept
    EXPECT_EQ(rt.pivot, Vector2(.2f, .7f));

    // Writing keeps the element anchored: after a resize it moves with its anchors.
    Screen::SetSize(1000, 600);
    Rect moved = rt.screenRect();
    EXPECT_NEAR(moved.x - target.x, 150, 1e-3f);  // the panel's right edge: 0.75 x 200 further
    // The panel is still 300 px high, so the vertically stretched knob keeps its 80.
    EXPECT_NEAR(moved.height, target.height, 1e-3f);
}

TEST_F(LayoutTest, AnElementsScaleShrinksItAndItsChildrenAboutItsPivot) {
    // A group of controls in the bottom-right corner, drawn at 3/4 size toward that corner.
    GameObject& canvas = MakeCanvas();
    canvas.GetComponent<Canvas>()->scaleFactor = 2;
    GameObject& group = MakeElement(canvas, "Group", {{1, 0}, {1, 0}, {1, 0}, {200, 100}, {-10, 10}});
    GameObject& button = MakeElement(group, "Button", {{0, 1}, {0, 1}, {0, 1}, {40, 20}, {10, -10}});
    auto& rt = *group.GetComponent<RectTransform>();
    // The pivot corner is at 800 - 10 x 2 = 780, and 200 units at factor 2 reach 400 px left of
    // it.
    ExpectRect(rt.screenRect(), {380, 20, 400, 200}, "unscaled group");
    ExpectRect(RectTransform::ScreenRectOf(button), {400, 160, 80, 40}, "unscaled child");
    rt.scale = 0.75f;
    // The pivot stays on the corner; sizes and the child's offsets shrink with it.
    ExpectRect(rt.screenRect(), {480, 20, 300, 150}, "scaled group");
    // Canvas factor 2 times group scale 0.75 gives 1.5: x is 480 + 15, and y is the group's top,
    // 170, less 15 for the offset and 30 for the height.
    ExpectRect(RectTransform::ScreenRectOf(button), {495, 125, 60, 30}, "scaled child");
    EXPECT_NEAR(RectTransform::SpaceOf(button).scale, 1.5f, 1e-6f);
    // Writing a screen rectangle keeps the scale and lands where asked.
    rt.SetScreenRect({100, 100, 150, 75});
    ExpectRect(rt.screenRect(), {100, 100, 150, 75}, "written");
    EXPECT_EQ(rt.scale, 0.75f);
    // An unusable scale draws at 1.
    rt.scale = 0;
    // The write above left a width of 150 / 1.5 = 100 units, which at factor 2 and scale 1 makes
    // 200.
    EXPECT_NEAR(rt.screenRect().width, 200, 1e-3f);
}

TEST_F(LayoutTest, BadCanvasScaleWarnsAndFallsBackToOne) {
    GameObject& g = scene.CreateGameObject("Canvas");
    g.AddComponent<RectTransform>();
    Canvas& c = g.AddComponent<Canvas>();
    EXPECT_EQ(c.ScaleNow(), 1);
    c.scaleFactor = 0;
    EXPECT_EQ(c.ScaleNow(), 1);
    GameObject& bad = scene.CreateGameObject("Bad");
    // Deactivated first, so that Awake runs only after the bad factor has been set.
    bad.SetActive(false);
    bad.AddComponent<Canvas>().scaleFactor = -2;
    // Counted just before activation, so earlier warnings don't matter.
    size_t before = LoggedWarnings().size();
    bad.SetActive(true);  // Awake checks the designer values
    // ASSERT stops the test here on a wrong count, so back() is never called on an empty list.
    ASSERT_EQ(LoggedWarnings().size(), before + 1);
    EXPECT_NE(LoggedWarnings().back().find("scaleFactor"), std::string::npos);
}

}  // namespace
