#include "engine/input/browser_input.h"

#include <gtest/gtest.h>

#include "engine/core/camera.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"

using namespace engine;

namespace {

// A phone's page: 390 × 844 CSS pixels drawn at 2 pixels each.
struct BrowserInputTest : ::testing::Test {
    BrowserInput page;
    void SetUp() override {
        Input::Reset();
        Application::Reset();
        Application::SetMobilePlatform(true);
        Screen::SetSize(780, 1688);
        page.SetScale(2);
    }
    void TearDown() override {
        Input::Reset();
        Application::Reset();
        Screen::SetSize(1280, 720);
    }
    using Phase = BrowserInput::Phase;
};

TEST_F(BrowserInputTest, TwoThumbsAreTwoFingersAndLiftingOneKeepsTheOther) {
    // The browser's identifiers are large and arbitrary; the engine's fingers are 0, 1, ...
    page.Touch(Phase::Start, 5001, 40, 800);  // left thumb on the joystick
    page.Commit();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(80, 1688 - 1600)) << "CSS pixels from the top left, scaled and flipped";

    page.Touch(Phase::Move, 5001, 60, 800);
    page.Touch(Phase::Start, 7, 350, 780);  // right thumb on Jump while the left one stays
    page.Commit();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(40, 0));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);

    page.Touch(Phase::End, 7, 350, 780);
    page.Commit();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Ended);

    // The freed id goes to the next finger; a cancel (the system took the touch) is Canceled.
    page.Commit();
    page.Touch(Phase::Start, 9, 300, 700);
    page.Commit();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    page.Touch(Phase::Cancel, 5001, 60, 800);
    page.Commit();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);

    // Events for a finger never put down, or moved after it ended, change nothing.
    page.Commit();
    page.Touch(Phase::Move, 5001, 0, 0);
    page.Touch(Phase::End, 123, 0, 0);
    page.Commit();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
}

TEST_F(BrowserInputTest, TheMouseIsAFingerOnAMobilePlatformOnly) {
    page.MouseButton(0, true, 100, 100);
    page.Commit();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_TRUE(Input::GetMouseButton(0));
    page.MouseMove(110, 100);
    page.Commit();
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(20, 0));
    page.MouseButton(0, false, 110, 100);
    page.Commit();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);

    // The page's middle and right buttons are the engine's 2 and 1.
    page.MouseButton(2, true, 0, 0);
    page.Commit();
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_FALSE(Input::GetMouseButton(2));

    // Elsewhere touches are ignored and the mouse stays a mouse.
    Application::SetMobilePlatform(false);
    page.Reset();
    Input::Reset();
    page.MouseButton(0, true, 100, 100);
    page.Touch(Phase::Start, 1, 10, 10);
    page.Commit();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_TRUE(Input::GetMouseButton(0));
}

TEST_F(BrowserInputTest, KeysAreNamedByTheirCodeAndReleasedWhenThePageGoesAway) {
    struct Row {
        const char* code;
        KeyCode key;
    };
    for (const Row& r : {Row{"KeyA", KeyCode::A}, Row{"KeyZ", KeyCode::Z}, Row{"Digit1", KeyCode::Alpha1},
                         Row{"Numpad0", KeyCode::Keypad0}, Row{"F1", KeyCode::F1}, Row{"F12", KeyCode::F12},
                         Row{"ArrowLeft", KeyCode::LeftArrow}, Row{"Space", KeyCode::Space},
                         Row{"Enter", KeyCode::Return}, Row{"ShiftRight", KeyCode::RightShift},
                         Row{"F13", KeyCode::None}, Row{"F0", KeyCode::None}, Row{"Fx", KeyCode::None},
                         Row{"Key", KeyCode::None}, Row{"KeyAB", KeyCode::None}, Row{"", KeyCode::None}})
        EXPECT_EQ(BrowserInput::KeyFromCode(r.code), r.key) << r.code;

    EXPECT_FALSE(page.Key("MediaPlayPause", true)) << "unknown keys are left to the page";
    EXPECT_TRUE(page.Key("ArrowRight", true));
    page.Touch(Phase::Start, 3, 10, 10);
    page.Commit();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::RightArrow));
    page.Key("ArrowRight", true, /*repeat=*/true);
    page.Commit();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::RightArrow)) << "a repeat is no new press";
    EXPECT_TRUE(Input::GetKey(KeyCode::RightArrow));

    // Hidden page or lost focus: no key stays held, no finger stays down.
    page.ReleaseAll();
    page.Commit();
    EXPECT_FALSE(Input::GetKey(KeyCode::RightArrow));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    page.Touch(Phase::Start, 3, 10, 10);  // the same finger again is a new touch
    page.Commit();
    page.Commit();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
}

TEST(CanvasPixelRatio, UsesTheDeviceRatioUntilTheBufferWouldExceedTheBudget) {
    struct Row {
        float cssW, cssH, dpr;
        long budget;
        float ratio;
        int w, h;
    };
    const Row rows[] = {
        {390, 844, 3, 0, 3, 1170, 2532},              // no budget: the full ratio
        {390, 844, 2, 1400000, 2, 780, 1688},         // fits the budget
        {390, 844, 3, 1400000, 2.0623f, 804, 1741},   // lowered to fit (1.4 M pixels)
        {844, 390, 3, 1400000, 2.0623f, 1741, 804},   // the same turned to landscape
        {1920, 1080, 2, 1000000, 1, 1920, 1080},      // never below one pixel per CSS pixel
        {390, 844, 0, 1400000, 1, 390, 844},          // no ratio reported: 1
        {0, 0, 3, 1400000, 3, 3, 3},                  // a collapsed canvas still has a buffer
    };
    for (const Row& r : rows) {
        int w = 0, h = 0;
        const float ratio = CanvasPixelRatio(r.cssW, r.cssH, r.dpr, r.budget, w, h);
        EXPECT_NEAR(ratio, r.ratio, 1e-3) << r.cssW << "x" << r.cssH << " at " << r.dpr;
        EXPECT_NEAR(w, r.w, 1) << r.cssW << "x" << r.cssH << " at " << r.dpr;
        EXPECT_NEAR(h, r.h, 1) << r.cssW << "x" << r.cssH << " at " << r.dpr;
        if (r.budget > 0 && ratio > 1) {
            EXPECT_LE(static_cast<long>(w) * h, r.budget + r.cssW + r.cssH + 1);
        }
    }
}

}  // namespace
