/*
 * Builds SDL events by hand, feeds them to SdlInput and checks the result through Input's static
 * queries. It covers the translation layer: key codes, the flip from SDL's top-left origin to a
 * bottom-left one, scaling from window units to screen pixels, and mapping SDL finger ids to small
 * touch ids. Input, Application and Screen hold global state that the fixture sets before each
 * test and restores after it. Expected positions rest on the 1280 by 720 screen set there. Whether
 * fingers count as touches depends on the mobile platform flag, which a test must set before it
 * feeds any.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/camera.h"
#include "engine/input/input.h"
#include "engine/input/sdl_input.h"
#include "engine/platform/application.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// Synthetic SDL events fed straight to the source: no SDL initialisation or window needed.
struct SdlInputTest : ::testing::Test {
    SdlInput sdl;
    void SetUp() override {
        Input::Reset();
        Application::Reset();
        Screen::SetSize(1280, 720);
    }
    // Some tests turn the mobile platform flag on; without this it would carry over and change how
    // later tests treat fingers.
    void TearDown() override {
        Input::Reset();
        Application::Reset();
        Screen::SetSize(1280, 720);
    }
    // Events go in by list order within one frame, and the order matters: motion ahead of a press
    // counts as movement, while a press alone places the pointer.
    void Frame(std::initializer_list<SDL_Event> events) {
        sdl.BeginFrame();
        for (const SDL_Event& e : events) sdl.FeedSdlEvent(&e);
        sdl.Commit();
    }
    // Only the key symbol is filled in, not the scancode, so the mapping under test is the one by
    // symbol.
    static SDL_Event Key(bool down, SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    // Coordinates are in window units with y growing downward, as SDL reports them. `which` is 0
    // for a real mouse; SDL_TOUCH_MOUSEID marks events SDL makes from a touch.
    static SDL_Event Motion(int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x, e.motion.y = y, e.motion.which = which;
        return e;
    }
    static SDL_Event Button(bool down, Uint8 button, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button, e.button.x = x, e.button.y = y, e.button.which = which;
        return e;
    }
    // Finger coordinates are fractions of the window from 0 to 1, again with y growing downward.
    // The device id is the same by default, so fingers differ by `finger` alone.
    static SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID device = 7) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = device, e.tfinger.fingerId = finger, e.tfinger.x = x, e.tfinger.y = y;
        return e;
    }
    // For a size change, data1 and data2 carry the new width and height in window units. Other
    // window events here leave them 0.
    static SDL_Event Window(Uint8 what, int w = 0, int h = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what, e.window.data1 = w, e.window.data2 = h;
        return e;
    }
};

TEST_F(SdlInputTest, KeysMapToKeyCodesAndRepeatsAreIgnored) {
    struct Case {
        SDL_Keycode sym;
        KeyCode code;
    };
    for (const Case& c : {Case{SDLK_LEFT, KeyCode::LeftArrow}, Case{SDLK_RIGHT, KeyCode::RightArrow},
                          Case{SDLK_UP, KeyCode::UpArrow}, Case{SDLK_DOWN, KeyCode::DownArrow},
                          Case{SDLK_SPACE, KeyCode::Space}, Case{SDLK_1, KeyCode::Alpha1},
                          Case{SDLK_9, KeyCode::Alpha9},
                          Case{SDLK_LCTRL, KeyCode::LeftControl}, Case{SDLK_ESCAPE, KeyCode::Escape},
                          Case{SDLK_a, KeyCode::A}, Case{SDLK_z, KeyCode::Z}, Case{SDLK_RETURN, KeyCode::Return},
                          Case{SDLK_LSHIFT, KeyCode::LeftShift}, Case{SDLK_F1, KeyCode::F1},
                          Case{SDLK_F12, KeyCode::F12},
                          Case{SDLK_KP_5, KeyCode::Keypad5}}) {
        SCOPED_TRACE(Input::KeyName(c.code));
        // Press and release take a frame each, so both edges are seen and no key is still held
        // when the next case starts.
        Frame({Key(true, c.sym)});
        EXPECT_TRUE(Input::GetKeyDown(c.code));
        Frame({Key(false, c.sym)});
        EXPECT_TRUE(Input::GetKeyUp(c.code));
    }
    // An auto-repeat after the key went up must not press it again.
    Frame({Key(true, SDLK_SPACE, true)});
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    // A symbol with no matching KeyCode is dropped and doesn't count as some key being held.
    Frame({Key(true, SDLK_UNKNOWN)});
    EXPECT_FALSE(Input::anyKey());
}

TEST_F(SdlInputTest, MouseIsFlippedToBottomLeftPixels) {
    Frame({Motion(100, 20)});
    // y is measured from the bottom: 720 - 20 = 700.
    EXPECT_EQ(Input::mousePosition(), Vector2(100, 700));
    // A press where no motion led places the pointer: the jump from the last position is no motion.
    Frame({Button(true, SDL_BUTTON_LEFT, 110, 20), Button(true, SDL_BUTTON_RIGHT, 110, 20)});
    EXPECT_EQ(Input::mousePosition(), Vector2(110, 700));
    EXPECT_EQ(Input::mousePositionDelta(), Vector2(0, 0));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // SDL numbers the right button 3 and the middle one 2, whereas Input has right as 1 and middle
    // as 2, so the numbers can't simply be shifted by one.
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    // Motion before a press in the same frame still counts.
    Frame({Motion(130, 20), Button(true, SDL_BUTTON_MIDDLE, 130, 20), Button(false, SDL_BUTTON_LEFT, 130, 20)});
    // From x = 110 to 130 gives 20. The presses happen where the motion ended and so take nothing
    // away from it.
    EXPECT_EQ(Input::mousePositionDelta(), Vector2(20, 0));
    EXPECT_TRUE(Input::GetMouseButton(2));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // A window half the screen's pixel size (high-density display) scales up.
    Frame({Window(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 360), Motion(50, 10)});
    // The scale is 1280 / 640 = 2, so (50, 10) becomes x = 100 and y = 720 - 20 = 700. The screen
    // itself keeps its pixel size.
    EXPECT_EQ(Input::mousePosition(), Vector2(100, 700));
    // Desktop: fingers are not touches (SDL also reports them as the mouse).
    Frame({Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f)});
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(SdlInputTest, FingersBecomeTouchesOnAMobilePlatform) {
    Application::SetMobilePlatform(true);
    // One touch as SDL delivers it: the finger event plus a mouse copy at the same point. The
    // finger lands at 0.25 * 1280 = 320 and (1 - 0.75) * 720 = 180, and gets id 0 in place of
    // SDL's 9001.
    Frame({Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.75f), Motion(320, 540, SDL_TOUCH_MOUSEID),
           Button(true, SDL_BUTTON_LEFT, 320, 540, SDL_TOUCH_MOUSEID)});
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(320, 180));
    EXPECT_FALSE(Input::GetMouseButton(0)) << "the mouse SDL makes from a touch must be ignored";

    // The finger goes from 0.75 to 0.5 of the height, which is up by a quarter: 0.25 * 720 = 180,
    // positive because y now grows upward.
    Frame({Finger(SDL_FINGERDOWN, 42, 0.5f, 0.5f), Finger(SDL_FINGERMOTION, 9001, 0.25f, 0.5f)});
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(0, 180));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);

    // A freed id is given to the next finger.
    Frame({Finger(SDL_FINGERUP, 9001, 0.25f, 0.5f)});
    Frame({Finger(SDL_FINGERDOWN, 77, 0.1f, 0.1f)});
    ASSERT_EQ(Input::touchCount(), 2);
    // The new finger reuses id 0 but stands at index 1, behind the older finger with id 1. Index
    // and id are separate things.
    EXPECT_EQ(Input::GetTouch(1).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);

    // The real mouse's left button acts as one more finger.
    Frame({Button(true, SDL_BUTTON_LEFT, 640, 360)});
    // Ids 0 and 1 are taken by fingers, so the mouse gets the lowest free one, 2.
    ASSERT_EQ(Input::touchCount(), 3);
    EXPECT_EQ(Input::GetTouch(2).fingerId, 2);
    EXPECT_EQ(Input::GetTouch(2).position, Vector2(640, 360));
    Frame({Motion(650, 360)});
    EXPECT_EQ(Input::GetTouch(2).deltaPosition, Vector2(10, 0));
    Frame({Button(false, SDL_BUTTON_LEFT, 650, 360)});
    EXPECT_EQ(Input::GetTouch(2).phase, TouchPhase::Ended);
}

TEST_F(SdlInputTest, LosingFocusReleasesEverything) {
    // Needed for the finger below to become a touch at all.
    Application::SetMobilePlatform(true);
    Frame({Key(true, SDLK_RIGHT), Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f)});
    Frame({Window(SDL_WINDOWEVENT_FOCUS_LOST)});
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::RightArrow));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    // The key-up and finger-up that arrive later find nothing to release.
    Frame({Key(false, SDLK_RIGHT), Finger(SDL_FINGERUP, 5, 0.5f, 0.5f)});
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::RightArrow));
}

}  // namespace
