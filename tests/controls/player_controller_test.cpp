// The player controller: keys and the joystick turned into the motor's inputs, the knocked-down
// character, presses acted on once, the on-screen buttons, the action prompt and boats.
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "src/level/cycle.h"
#include "tests/controls/controls_fixture.h"

namespace controls_test {
namespace {

using engine::KeyCode;

// Everything a test adds to `objects` must be queued before Build, which loads the list and leaves
// it empty.
class Controller : public ControlsWorld {
protected:
    // The player on a floor, with the jump and attack buttons on the right of the screen.
    void Build(const json& player = json::array()) {
        Floor();
        Player(Vector3(0, 0, 0), player);
        // The canvas has scale 1, so these are screen pixels. The two centres are 150 apart
        // vertically and each button is 100 high, which leaves a gap of 50: a pointer on one
        // cannot hit the other. Both find the motor through the id "player".
        Canvas(json::array(
            {Element("jump", {700, 100}, {100, 100},
                     json::array({{{"type", "TouchJump"}, {"Motor", {{"ref", "player"}, {"component", "CharacterMotor"}}}}})),
             Element("attack", {700, 250}, {100, 100},
                     json::array({{{"type", "TouchAttack"}, {"Motor", {{"ref", "player"}, {"component", "CharacterMotor"}}}}}))}));
        Load();
        Frames(30);  // settled on the floor
    }
    PlayerController& Controls() { return *Object("player").GetComponent<PlayerController>(); }
    // Only scripts the keys: the scene sees them when the next Frame commits the input, and they
    // stay down until a call with `held` false.
    void Hold(std::initializer_list<KeyCode> keys, bool held = true) {
        for (KeyCode k : keys) input.SetKey(k, held);
    }
};

struct InputCase {
    const char* name;
    std::vector<KeyCode> keys;
    // False with a non-zero `movement` checks that the flag, not the vector, decides whether the
    // stick counts.
    bool stick;  // HasMovement
    Vector2 movement;
    float expectMovement, expectClimb;
    CharacterDirection expectDirection;
};
// WithParamInterface rather than TestWithParam, because Controller already derives from
// ::testing::Test and a second such base would be ambiguous.
class ControllerInputs : public Controller, public ::testing::WithParamInterface<InputCase> {};

TEST_P(ControllerInputs, KeysAndTheJoystickBecomeDigitalMotorInputs) {
    const InputCase& c = GetParam();
    Build();
    for (int i = 0; i < 3; ++i) {
        for (KeyCode k : c.keys) input.SetKey(k, true);
        // This world has no joystick widget, so the test writes the two fields that one would
        // deliver.
        Controls().HasMovement = c.stick;
        Controls().Movement = c.movement;
        Frame();
    }
    const MotorInputs& got = Probe().last;
    EXPECT_EQ(got.movement, c.expectMovement);
    EXPECT_EQ(got.climb, c.expectClimb);
    EXPECT_EQ(got.direction, c.expectDirection);
}

using D = CharacterDirection;
// The rows also fix who wins a conflict: right over left, down over up, and a key over the stick
// (RightArrow with the stick at -1 gives 1). A stick diagonal gives full steps on both axes, while
// a deflection of 0.05 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerInputs,
    ::testing::Values(
        InputCase{"Nothing", {}, false, {0, 0}, 0, 0, D::Right},
        InputCase{"Left", {KeyCode::LeftArrow}, false, {0, 0}, -1, 0, D::Left},
        InputCase{"LeftAndRightWalkRight", {KeyCode::LeftArrow, KeyCode::RightArrow}, false, {0, 0}, 1, 0, D::Right},
        InputCase{"Up", {KeyCode::UpArrow}, false, {0, 0}, 0, 1, D::Right},
        InputCase{"UpAndDownClimbDown", {KeyCode::UpArrow, KeyCode::DownArrow}, false, {0, 0}, 0, -1, D::Right},
        InputCase{"StickDiagonal", {}, true, {-1, 1}, -1, 1, D::Left},
        InputCase{"StickBelowThreshold", {}, true, {-0.05f, 0.05f}, 0, 0, D::Right},
        InputCase{"StickNotDeflected", {}, false, {-1, -1}, 0, 0, D::Right},
        InputCase{"KeyRightStickLeft", {KeyCode::RightArrow}, true, {-1, 0}, 1, 0, D::Right}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Controller, OnUnwalkableGroundTheInputArrivesButTheFacingStays) {
    // A 40-degree slope rising toward +x through the origin: the character faces uphill.
    const float r = 40 * engine::math::Deg2Rad;
    // The box is 1 thick, so its centre lies half a unit below the top face along the tilted
    // normal: about (0.32, -0.38) at 40 degrees. That puts the top face exactly through the
    // origin, where the character is dropped.
    objects.push_back({{"id", "slope"},
                       {"position", {0.5f * std::sin(r), -0.5f * std::cos(r), 0}},
                       {"rotation", {0, 0, 40}},
                       {"scale", {8, 1, 6}},
                       {"components", json::array({{{"type", "BoxCollider"}}})}});
    Player(Vector3(0, 0.05f, 0));
    Load();
    Frames(30);
    // Both conditions have to hold first: in the air or on walkable ground, the facing checked
    // below would say nothing about steep slopes.
    ASSERT_TRUE(Motor().IsGrounded());
    ASSERT_FALSE(Motor().IsOnWalkableSurface());
    for (int i = 0; i < 3; ++i) {
        input.SetKey(KeyCode::LeftArrow, true);
        Frame();
    }
    EXPECT_EQ(Probe().last.movement, -1);
    EXPECT_EQ(Motor().Direction, CharacterDirection::Right);
}

TEST_F(Controller, AKnockedDownCharacterOnlyGetsUp) {
    Build();
    // Knocked out before any key goes down, so the presses arrive while the character is already
    // falling.
    Motor().KnockOut(false);
    Hold({KeyCode::RightArrow, KeyCode::UpArrow});
    input.SetKey(KeyCode::Space, true);
    input.SetKey(KeyCode::Alpha1, true);
    Frame();
    int down = 0;
    // Each pass checks the frame already stepped, then steps the next. The cap of 600 frames (10
    // seconds) ends the loop if the character stays down.
    while (Motor().IsFalling() && down < 600) {
        const MotorInputs& got = Probe().last;
        ASSERT_EQ(got.movement, 0) << "frame " << down;
        ASSERT_EQ(got.climb, 0);
        ASSERT_FALSE(got.jump);
        ASSERT_FALSE(got.attack);
        ASSERT_TRUE(got.wantsToStandUp);  // asked every frame, even while the fall begins
        Frame();
        ++down;
    }
    ASSERT_FALSE(Motor().IsFalling()) << "never stood up";
    // Without this, a knock-out that never took hold would skip the loop and its checks unnoticed.
    EXPECT_GT(down, 10);
    // Standing again, the held keys reach it (the presses are long past).
    Frames(2);
    EXPECT_EQ(Probe().last.movement, 1);
    EXPECT_EQ(Probe().last.climb, 1);
    EXPECT_EQ(Probe().jumps, 0);
    EXPECT_EQ(Probe().attacks, 0);
}

TEST_F(Controller, KeysAndButtonsActOnThePressNotWhileHeld) {
    Build();
    int infos = 0;
    // Counts the line that the attack button logs. The keys leave the count at 0, so it tells the
    // button's route from the key's. The sink captures a local by reference and must be removed
    // before the test returns.
    int sink = engine::Log::AddSink([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Info && text == "All is Well") ++infos;
    });
    Hold({KeyCode::Space, KeyCode::Alpha1});
    Frames(30);
    Hold({KeyCode::Space, KeyCode::Alpha1}, false);
    Frames(30);
    EXPECT_EQ(Probe().jumps, 1);
    EXPECT_EQ(Probe().attacks, 1);
    EXPECT_EQ(infos, 0);

    // The buttons, held down by the mouse for half a second each.
    for (const char* button : {"jump", "attack"}) {
        const Vector2 at = ScreenPosition(button);
        // Moving in a frame of its own keeps motion out of the press frame; pointer -1 is the
        // mouse.
        input.MoveMouse(at);
        Frame();
        input.PointerDown(-1, at.x, at.y);
        Frames(30);
        input.PointerUp(-1);
        Frames(30);
    }
    // Running totals: one from the key and one from the button.
    EXPECT_EQ(Probe().jumps, 2);
    EXPECT_EQ(Probe().attacks, 2);
    EXPECT_EQ(infos, 1);
    engine::Log::RemoveSink(sink);
}

TEST_F(Controller, TheCarrierIsTheMainPlayer) {
    Floor();
    objects.push_back({{"prefab", "prefabs/character.json"}, {"id", "other"}, {"position", {3, 0, 0}}});
    Player(Vector3(0, 0, 0));
    Load();
    Frame();
    // Overwritten after a frame has already run, so the next frame passes only if the controller
    // claims the role again, not just at start-up.
    Characters::MainPlayer = Characters::Get(&Object("other"));
    Frame();
    EXPECT_EQ(Characters::MainPlayer.Object.get(), &Object("player"));
}

TEST_F(Controller, TheActionPromptIsShownExactlyWhileThereIsAnAction) {
    objects.push_back({{"id", "prompt"}});
    objects.push_back({{"id", "lever"}, {"components", json::array({{{"type", "OnAction"}}})}});
    Build(json::array({{{"type", "PlayerController"}, {"ActionUI", {{"ref", "prompt"}}}}}));
    EXPECT_FALSE(Object("prompt").activeSelf());
    engine::Ref<OnAction> lever = Object("lever").GetComponent<OnAction>();
    // The action is entered and left directly on the motor, with no trigger volume involved; a
    // frame must follow each change before the prompt reflects it.
    Motor().EnterAction(lever);
    Frame();
    EXPECT_TRUE(Object("prompt").activeSelf());
    Motor().LeaveAction(lever);
    Frame();
    EXPECT_FALSE(Object("prompt").activeSelf());
}

TEST_F(Controller, LandingOnABoatSetsItMoving) {
    // The top lies at y 0 (centre -0.5, height 1) and the player starts at y 1, so it really falls
    // and lands.
    objects.push_back({{"id", "boat"},
                       {"tag", "boat"},
                       {"position", {0, -0.5f, 0}},
                       {"scale", {4, 1, 4}},
                       {"components", json::array({{{"type", "BoxCollider"}}, {{"type", "Cycle"}, {"enabled", false}}})}});
    objects.push_back({{"id", "raft"},
                       {"position", {8, -0.5f, 0}},
                       {"scale", {4, 1, 4}},
                       {"components", json::array({{{"type", "BoxCollider"}}, {{"type", "Cycle"}, {"enabled", false}}})}});
    Player(Vector3(0, 1, 0));
    Load();
    Cycle& boat = *Object("boat").GetComponent<Cycle>();
    // Checked before the first step, so that the enabled state seen later can only come from the
    // frames in between.
    ASSERT_FALSE(boat.enabled());
    Frames(60);
    EXPECT_TRUE(boat.enabled());
    EXPECT_FALSE(Object("raft").GetComponent<Cycle>()->enabled());  // untagged: left alone
}

}  // namespace
}  // namespace controls_test
