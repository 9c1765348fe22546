// The on-screen joystick: where a touch may take it, its dead zone, the centre dragged after
// the finger, and which pointer (mouse or finger) drives it on which platform.
#include "tests/controls/controls_fixture.h"

namespace controls_test {
namespace {

// On an 800 x 600 screen the dead zone is 30 pixels on each axis and the finger stays at most
// 60 pixels from the centre; the joystick's strip is the left half (x <= 400).
constexpr float kDeadZone = 30, kReach = 60;
const Vector2 kWidget{150, 150};

class JoystickWorld : public ControlsWorld {
protected:
    void SetUp() override {
        ControlsWorld::SetUp();
        objects.push_back({{"id", "controller"}, {"components", json::array({{{"type", "PlayerController"}}})}});
        // A button inside the joystick's strip, and the joystick itself.
        Canvas(json::array({Joystick(kWidget, "controller"), Element("button", {300, 450}, {100, 100}, json::array())}));
        Load();
        Frame();
    }
    PlayerController& Controller() { return *Object("controller").GetComponent<PlayerController>(); }
    // Presses the pointer at `p` (the mouse is moved there in a frame of its own first, so the
    // press itself brings no motion), then steps the press frame.
    void Press(int id, Vector2 p) {
        if (id == TouchMovement::kMouseId) {
            input.MoveMouse(p);
            Frame();
        }
        input.PointerDown(id, p.x, p.y);
        Frame();
    }
    void Move(int id, Vector2 p) {
        input.PointerMove(id, p.x, p.y);
        Frame();
    }
    void Lift(int id) {
        input.PointerUp(id);
        Frame();
    }
    // Holds the joystick at its widget and starts it steering with a small first motion.
    void Grab(int id = TouchMovement::kMouseId) {
        Press(id, kWidget);
        Move(id, kWidget + Vector2(2, 0));
        ASSERT_TRUE(Field<bool>(Stick(), "_isActive"));
    }
};

struct DeadZoneCase {
    const char* name;
    Vector2 offset;  // finger offset from the centre
    Vector2 delta;
};
class JoystickDeadZone : public JoystickWorld, public ::testing::WithParamInterface<DeadZoneCase> {};

TEST_P(JoystickDeadZone, EachAxisHasItsOwnDeadZone) {
    const DeadZoneCase& c = GetParam();
    Grab();
    // The first steering frame takes its direction from the 2-pixel motion: inside the zone.
    EXPECT_EQ(Stick().Delta(), Vector2(0, 0));
    EXPECT_FALSE(Controller().HasMovement);
    Move(TouchMovement::kMouseId, kWidget + c.offset);
    Move(TouchMovement::kMouseId, kWidget + c.offset);  // held still: the same answer
    EXPECT_EQ(Stick().Delta(), c.delta);
    EXPECT_EQ(Controller().HasMovement, c.delta != Vector2(0, 0));
    if (c.delta != Vector2(0, 0)) {
        EXPECT_EQ(Controller().Movement, c.delta);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoystickDeadZone,
    ::testing::Values(DeadZoneCase{"InsideOnBothAxes", {20, -25}, {0, 0}},
                      DeadZoneCase{"OnTheEdgeIsInside", {kDeadZone, -kDeadZone}, {0, 0}},
                      DeadZoneCase{"RightOnly", {45, 20}, {1, 0}},
                      DeadZoneCase{"UpOnly", {-10, 40}, {0, 1}},
                      DeadZoneCase{"DiagonalBeyondBoth", {-40, -40}, {-1, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JoystickWorld, TheCentreIsDraggedAfterTheFingerSoReversingIsQuick) {
    Grab();
    Move(TouchMovement::kMouseId, kWidget + Vector2(200, 0));
    EXPECT_EQ(Stick().Delta(), Vector2(1, 0));
    const Vector2 centre = Field<Vector2>(Stick(), "_center");
    EXPECT_NEAR(centre.x, kWidget.x + 200 - kReach, 1e-3);
    EXPECT_NEAR(centre.y, kWidget.y, 1e-3);
    // Markers while steering: the knob and selection under the finger, the centre marker on
    // the centre, both markers shown.
    EXPECT_EQ(ScreenPosition("knob"), kWidget + Vector2(200, 0));
    EXPECT_EQ(ScreenPosition("selection"), kWidget + Vector2(200, 0));
    EXPECT_EQ(ScreenPosition("center"), centre);
    EXPECT_TRUE(Object("selection").activeSelf());
    EXPECT_TRUE(Object("center").activeSelf());

    // Coming back, the direction reverses once the finger has travelled back by more than
    // the reach plus the dead zone, pixel by pixel.
    int travel = 0;
    while (Stick().Delta().x >= 0 && travel < 200) {
        ++travel;
        Move(TouchMovement::kMouseId, kWidget + Vector2(200.0f - static_cast<float>(travel), 0));
    }
    EXPECT_EQ(travel, static_cast<int>(kReach + kDeadZone) + 1);
    EXPECT_EQ(Stick().Delta(), Vector2(-1, 0));

    // Let go: no direction, the knob back on the widget, the markers hidden.
    Lift(TouchMovement::kMouseId);
    EXPECT_EQ(Stick().Delta(), Vector2(0, 0));
    EXPECT_FALSE(Controller().HasMovement);
    EXPECT_EQ(Field<int32_t>(Stick(), "_touchId"), TouchMovement::kNoTouch);
    EXPECT_EQ(ScreenPosition("knob"), kWidget);
    EXPECT_FALSE(Object("selection").activeSelf());
    EXPECT_FALSE(Object("center").activeSelf());
}

struct BeginCase {
    const char* name;
    Vector2 at;  // where the finger goes down
    bool takes;
};
class JoystickBegin : public JoystickWorld, public ::testing::WithParamInterface<BeginCase> {};

TEST_P(JoystickBegin, ATouchTakesTheJoystickOnlyInItsStripAndOffOtherElements) {
    const BeginCase& c = GetParam();
    engine::Application::SetMobilePlatform(true);
    Press(3, c.at);
    Move(3, c.at + Vector2(5, 0));
    Move(3, c.at + Vector2(10, 0));
    EXPECT_EQ(Field<bool>(Stick(), "_isPressed"), c.takes);
    EXPECT_EQ(Field<int32_t>(Stick(), "_touchId"), c.takes ? 3 : TouchMovement::kNoTouch);
    if (!c.takes) {
        EXPECT_EQ(Stick().Delta(), Vector2(0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JoystickBegin,
                         ::testing::Values(BeginCase{"InTheStripOffTheInterface", {300, 80}, true},
                                           BeginCase{"OnTheJoystickItself", kWidget, true},
                                           BeginCase{"OnTheStripsEdge", {400, 300}, true},
                                           BeginCase{"OverAButtonInTheStrip", {300, 450}, false},
                                           BeginCase{"BeyondTheStrip", {401, 300}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JoystickWorld, ATouchThatBeganOutsideCannotTakeItLater) {
    engine::Application::SetMobilePlatform(true);
    Press(3, {600, 300});
    Move(3, {300, 300});  // slides into the strip: it did not begin there
    Move(3, {290, 300});
    EXPECT_FALSE(Field<bool>(Stick(), "_isPressed"));
}

TEST_F(JoystickWorld, ASecondFingerDoesNotDisturbTheFirst) {
    engine::Application::SetMobilePlatform(true);
    Grab(1);
    Move(1, kWidget + Vector2(100, 0));
    ASSERT_EQ(Stick().Delta(), Vector2(1, 0));
    // A second finger in the strip, off the interface, moving about.
    Press(2, {250, 420});
    Move(2, {200, 480});
    Move(2, {150, 520});
    EXPECT_EQ(Stick().Delta(), Vector2(1, 0));
    EXPECT_EQ(Field<int32_t>(Stick(), "_touchId"), 1);
    // The first finger lifts: the joystick is free, and the second finger, which did not
    // begin in this frame, does not take it over.
    Lift(1);
    Move(2, {100, 520});
    EXPECT_FALSE(Field<bool>(Stick(), "_isPressed"));
    EXPECT_EQ(Stick().Delta(), Vector2(0, 0));
    EXPECT_EQ(Field<int32_t>(Stick(), "_touchId"), TouchMovement::kNoTouch);
}

TEST_F(JoystickWorld, HeldButNotMovedKeepsTheLastDirection) {
    Grab();
    Move(TouchMovement::kMouseId, kWidget + Vector2(0, 100));
    ASSERT_EQ(Stick().Delta(), Vector2(0, 1));
    // Still steering while held still: the offset from the centre keeps the direction.
    Frames(10);
    EXPECT_EQ(Stick().Delta(), Vector2(0, 1));
    EXPECT_TRUE(Controller().HasMovement);
}

TEST_F(JoystickWorld, TheMouseDrivesItOffMobileAndFingersOnMobile) {
    for (bool mobile : {false, true}) {
        SCOPED_TRACE(mobile ? "mobile" : "desktop");
        engine::Application::SetMobilePlatform(mobile);
        // The pointer of the other platform is ignored.
        const int ignored = mobile ? TouchMovement::kMouseId : 4;
        Press(ignored, {300, 80});
        Move(ignored, {310, 80});
        EXPECT_FALSE(Field<bool>(Stick(), "_isPressed"));
        Lift(ignored);
        const int used = mobile ? 4 : TouchMovement::kMouseId;
        Press(used, {300, 80});
        Move(used, {310, 80});
        EXPECT_TRUE(Field<bool>(Stick(), "_isActive"));
        EXPECT_EQ(Field<int32_t>(Stick(), "_touchId"), used);
        Lift(used);
        Frame();
        EXPECT_FALSE(Field<bool>(Stick(), "_isPressed"));
    }
}

}  // namespace
}  // namespace controls_test
