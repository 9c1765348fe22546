#include <cstdio>

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "src/ads/simulated_ad_view.h"
#include "src/camera/platformer_camera.h"
#include "src/input/touch_movement.h"
#include "tests/game/game_fixture.h"

using namespace engine;
using namespace game_test;

namespace {
bool Overlap(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}
std::string Describe(const Rect& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.0f, %.0f, %.0f x %.0f)", r.x, r.y, r.width, r.height);
    return buf;
}
std::string Name(int w, int h) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d x %d", w, h);
    return buf;
}

struct Size {
    int w, h;
};
// Phones and windows, both ways round, down to 480 pixels on the short side.
const Size kSizes[] = {{1280, 720}, {720, 1280}, {2400, 1080}, {1080, 2400}, {800, 600}, {600, 800},
                       {854, 480},  {480, 854},  {640, 480},   {720, 720},   {1024, 768}};

struct ScreenLayoutTest : GameWorld {
    // Everything the player can press on the game scene's screens: buttons, sliders and the
    // joystick, shown or not.
    std::vector<GameObject*> Controls() {
        std::vector<GameObject*> out;
        scene.ForEachObject([&](GameObject& g) {
            if (g.GetComponent<Selectable>() || g.GetComponent<TouchMovement>())
                if (g.transform().IsChildOf(Obj("canvas").transform())) out.push_back(&g);
        });
        return out;
    }
    // The controls of play itself (the on-screen pad, the buttons and pause).
    std::vector<GameObject*> PlayControls() {
        std::vector<GameObject*> out;
        for (GameObject* g : Controls())
            if (g->transform().IsChildOf(Obj("gamePlay").transform())) out.push_back(g);
        return out;
    }
};
}  // namespace

TEST_F(ScreenLayoutTest, NoAdViewCoversAControlOnAnyScreen) {
    Load("scenes/game.json");
    auto* view = Obj("adManager").GetComponent<SimulatedAdView>();
    ASSERT_NE(view, nullptr);
    std::vector<GameObject*> controls = Controls();
    ASSERT_GT(controls.size(), 20u);
    for (Size s : kSizes) {
        Screen::SetSize(s.w, s.h);
        Frame();
        SCOPED_TRACE(Name(s.w, s.h));
        Rect banner = RectTransform::ScreenRectOf(*view->banner());
        Rect mrec = RectTransform::ScreenRectOf(*view->mrec());
        // The views keep one size in both orientations, at the top centre.
        const float unit = std::min(s.w, s.h) / 720.0f;
        EXPECT_NEAR(banner.width, 320 * unit, 0.5f);
        EXPECT_NEAR(mrec.height, 250 * unit, 0.5f);
        EXPECT_NEAR(banner.center().x, s.w / 2.0f, 0.5f);
        EXPECT_NEAR(banner.yMax(), s.h, 0.5f);
        // The full-screen ad's texts wrap inside the screen (a portrait screen included).
        scene.ForEachObject([&](GameObject& g) {
            if (g.GetComponent<Text>() && g.transform().IsChildOf(view->fullScreen()->transform())) {
                Rect r = RectTransform::ScreenRectOf(g);
                EXPECT_GE(r.xMin(), 0) << g.path();
                EXPECT_LE(r.xMax(), s.w) << g.path();
            }
        });
        for (GameObject* c : controls) {
            Rect r = RectTransform::ScreenRectOf(*c);
            EXPECT_FALSE(Overlap(r, banner)) << c->path() << " " << Describe(r) << " under the banner " << Describe(banner);
            EXPECT_FALSE(Overlap(r, mrec)) << c->path() << " " << Describe(r) << " under the medium rectangle "
                                           << Describe(mrec);
        }
    }
}

TEST_F(ScreenLayoutTest, PlayControlsStayOutOfTheCamerasWindowAndKeepAUsableSize) {
    Load("scenes/game.json");
    const CameraBorders b = Comp<PlatformerCamera>("camera").Borders;
    std::vector<GameObject*> controls = PlayControls();
    ASSERT_GE(controls.size(), 5u);
    for (Size s : kSizes) {
        Screen::SetSize(s.w, s.h);
        Frame();
        SCOPED_TRACE(Name(s.w, s.h));
        // Where the camera keeps the character: its feet never go below the bottom border.
        Rect window = Rect::MinMax({b.Left * s.w, b.Bottom * s.h}, {(1 - b.Right) * s.w, (1 - b.Top) * s.h});
        for (GameObject* c : controls) {
            Rect r = RectTransform::ScreenRectOf(*c);
            EXPECT_FALSE(Overlap(r, window)) << c->path() << " " << Describe(r) << " in the play window "
                                             << Describe(window);
        }
        // Shrunk no further than a thumb can still hit: the jump button at least a tenth of
        // the short side across.
        EXPECT_GE(RectTransform::ScreenRectOf(Obj("jumpButton")).width, 0.1f * std::min(s.w, s.h));
    }
    // On the wide screen the layout was drawn for, nothing shrinks.
    Screen::SetSize(1280, 720);
    Frame();
    EXPECT_NEAR(RectTransform::ScreenRectOf(Obj("jumpButton")).width, 150, 0.01f);
    EXPECT_NEAR(RectTransform::ScreenRectOf(Obj("joystick")).width, 220, 0.01f);
}
