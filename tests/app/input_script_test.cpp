// Input scripts from outside: values beyond their parameter's type are refused with the event
// and key; times beyond any run are valid and mean "never" (a start) or "to the end" (an end).
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "apps/platformer/input_script.h"
#include "engine/core/scene.h"
#include "tests/support/test_support.h"

using namespace engine;
using platformer::InputDriver;
using platformer::InputScript;

namespace {
// Target of the scripted calls and sets. Turn keeps its latest argument and counts its runs, so a
// test can tell which call ran and how often.
class Dial : public Component {
public:
    float value = 0;
    int calls = 0;
    Ref<GameObject> target;
    void Turn(float v) {
        value = v;
        calls++;
    }
};

// Records what a script sends to the input side. BeginFrame empties keys, so a key held in one
// frame does not carry past it, while downs is never reset and counts presses over a whole test.
class RecordingDriver : public InputDriver {
public:
    // Tests read this with operator[], which adds a missing name as false, so a key that was not
    // set reads as released.
    std::map<std::string, bool> keys;
    int downs = 0;
    // A script may name just these two keys, so another key name in a test needs adding here
    // first.
    bool IsKeyName(const std::string& name) const override { return name == "Right" || name == "Space"; }
    void BeginFrame() override { keys.clear(); }
    void SetKey(const std::string& name, bool held) override { keys[name] = held; }
    void PointerDown(int, float, float) override { downs++; }
    void PointerMove(int, float, float) override {}
    void PointerUp(int) override {}
    void Commit() override {}
};

// Gives each test a fresh scene with one Dial in it. The dial pointer refers to a component the
// scene holds, so it must not be used once that object is gone.
struct ScriptTest : ::testing::Test {
    Scene scene;
    Dial* dial = nullptr;
    RecordingDriver driver;
    void SetUp() override {
        GameObject& g = scene.CreateGameObject("D");
        // The scene id, not the name "D", is what the scripts give as "object". It must be set
        // before Load, which checks calls and sets against this scene.
        g.SetSceneId("dial");
        dial = &g.AddComponent<Dial>();
    }
    // Returns the error text, or an empty string when the script is accepted. The 60 is the frame
    // rate used unless the script has its own "fps", so 0.5 s falls on frame 30.
    std::string Load(InputScript& s, const std::string& text) { return s.Load(text, "s.json", scene, driver, 60); }
};
}  // namespace

// Scripts find members by these names and types: the float type of value and of Turn's parameter
// is what sets the range being checked. The calls counter is left out, as only the tests read it.
REFLECT_COMPONENT(Dial) {
    t.Field("value", &Dial::value);
    t.Field("target", &Dial::target);
    t.Method("Turn", &Dial::Turn);
}

TEST_F(ScriptTest, ValuesBeyondTheirTypeAreRefusedNamingEventAndKey) {
    // The limits differ by layer. 1e308 fits a double but not a float, so the parameter's type
    // refuses it, while 1e400 fits no double and is refused with a plain path to the number. Path
    // steps are checked by their running sum: at grid 16, a step of 16000000000 is 1e9 pixels, so
    // the second one brings x to 2e9, and dxy[4], the x of the third pair, is named.
    const struct {
        const char* name;
        std::string event;
        std::string expected;
    } cases[] = {
        {"set a float to 1e308", R"({ "at": 0, "set": { "object": "dial", "component": "Dial", "field": "value", "value": 1e308 } })",
         "s.json: events[0]: set: value: number out of range for a float"},
        {"call with 1e308", R"({ "at": 0, "call": { "object": "dial", "component": "Dial", "method": "Turn", "args": [1e308] } })",
         "s.json: events[0]: call: args[0]: number out of range for a float"},
        {"a number beyond a double", R"({ "at": 0, "call": { "object": "dial", "component": "Dial", "method": "Turn", "args": [1e400] } })",
         "s.json: events[0].call.args[0]: number 1e400 is out of range"},
        {"a reference whose component is not a name",
         R"({ "at": 0, "set": { "object": "dial", "component": "Dial", "field": "target", "value": { "ref": "dial", "component": 1 } } })",
         "s.json: events[0]: set: value.component: expected a type name, got an integer"},
        {"pointer id beyond an int", R"({ "at": 0, "pointer": "down", "id": 18446744073709551615, "x": 1, "y": 2 })",
         "s.json: events[0]: id: integer out of range"},
        {"pointer far off screen", R"({ "at": 0, "pointer": "down", "x": 1e300, "y": 2 })",
         "s.json: events[0]: x: number out of range"},
        {"a path with half a point", R"({ "at": 0, "pointer": "path", "id": 1, "xy": [1, 2, 3] })",
         "s.json: events[0]: xy: expected an array of x, y pairs"},
        {"a path point far off screen", R"({ "at": 0, "pointer": "path", "id": 1, "xy": [1, 2, 3, 1e300] })",
         "s.json: events[0]: xy[3]: number out of range"},
        {"path steps without a grid", R"({ "at": 0, "pointer": "path", "id": 1, "dxy": [16, 16] })",
         "s.json: events[0]: grid: expected a count of steps a pixel (1-1024)"},
        {"path steps that add up past any screen",
         R"({ "at": 0, "pointer": "path", "id": 1, "grid": 16, "dxy": [0, 0, 16000000000, 0, 16000000000, 0] })",
         "s.json: events[0]: dxy[4]: point out of range"},
        {"unknown key lists the valid ones", R"({ "at": 0, "key": "Right", "hold": true })",
         "s.json: events[0]: hold: unknown key (valid: at, until, key, tap, pointer, id, x, y, xy, grid, dxy, screen, call, set)"},
        {"a screen of one number", R"({ "at": 1, "screen": [640] })", "s.json: events[0]: screen: expected [width, height]"},
        {"a screen wider than any", R"({ "at": 1, "screen": [16385, 720] })",
         "s.json: events[0]: screen[0]: expected pixels (1 to 16384)"},
        {"a screen of no height", R"({ "at": 1, "screen": [640, 0] })",
         "s.json: events[0]: screen[1]: expected pixels (1 to 16384)"},
        {"a screen change with an end", R"({ "at": 1, "until": 2, "screen": [640, 480] })",
         "s.json: events[0]: until: a screen change has no end"},
        {"a screen beside a key", R"({ "at": 1, "key": "Space", "screen": [640, 480] })",
         "s.json: events[0]: needs exactly one of key, pointer, screen, call or set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputScript s;
        // The event is the sole element of the array, which is why the expected texts speak of
        // events[0].
        std::string error = Load(s, R"({ "events": [ )" + c.event + " ] }");
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // The message has to stay on one line, also when it lists the valid keys.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST_F(ScriptTest, TimesBeyondTheRunMeanNeverOrToTheEnd) {
    InputScript s;
    // At 60 frames a second, 1e10 s would be frame 6e11, far above INT_MAX, so a plain conversion
    // to an int frame number would overflow.
    ASSERT_EQ(Load(s, R"({ "events": [
        { "at": 1e10, "key": "Space" },
        { "at": 1e300, "key": "Space", "tap": true },
        { "at": 0, "until": 1e10, "key": "Right" },
        { "at": 1e10, "pointer": "down", "x": 1, "y": 1 },
        { "at": 1e10, "call": { "object": "dial", "component": "Dial", "method": "Turn", "args": [1] } },
        { "at": 0.5, "until": 1e300, "call": { "object": "dial", "component": "Dial", "method": "Turn", "args": [2] } } ] })"),
              "");
    // Covers both sides of frame 30 and ends one short of INT_MAX, where arithmetic on frame
    // numbers has the least room left.
    for (int frame : {1, 29, 30, 31, 1000000, INT_MAX - 1}) {
        SCOPED_TRACE(frame);
        s.ApplyInput(frame, driver);
        EXPECT_TRUE(driver.keys["Right"]) << "held until 1e10 s: to the end of any run";
        EXPECT_FALSE(driver.keys["Space"]) << "pressed at 1e10 s: never";
    }
    EXPECT_EQ(driver.downs, 0);
    // The repeating call starts at 0.5 s * 60 = frame 30, so frame 29 must still run nothing.
    s.ApplyCalls(29);
    EXPECT_EQ(dial->calls, 0);
    // One call is due in each of these three frames. The frames between them are skipped, and
    // their calls are not made up for.
    for (int frame : {30, 1000000, INT_MAX - 1}) s.ApplyCalls(frame);
    EXPECT_EQ(dial->calls, 3) << "the call from 0.5 s to 1e300 s runs in every later frame";
    EXPECT_EQ(dial->value, 2.0f) << "the call at 1e10 s never runs";
}

TEST_F(ScriptTest, AScriptsOwnClockPlacesEventsOnItsFrames) {
    InputScript s;
    // Frames 1-5 end at 0.01, 0.03, 0.05, 0.07 and 0.075 s; later frames take 1/50 s each.
    ASSERT_EQ(Load(s, R"({ "fps": 50, "steps": [10000, [20000, 3], 5000], "events": [
        { "at": 0.03, "until": 0.031, "key": "Space" },
        { "at": 0.075, "until": 0.095, "key": "Right" },
        { "at": 0.0951, "pointer": "down", "x": 1, "y": 1 } ] })"),
              "");
    // An event lands on the first frame whose end time reaches it, and its end frame is excluded.
    // Space at 0.03 s is down in frame 2 and up in frame 3, which ends at 0.05 s. The pointer at
    // 0.0951 s just misses frame 6, ending at 0.095 s, and goes to frame 7.
    const struct {
        int frame;
        double step, clock;
        bool space, right;
        int downs;
    } frames[] = {
        {1, 0.01, 0.01, false, false, 0}, {2, 0.02, 0.03, true, false, 0}, {3, 0.02, 0.05, false, false, 0},
        {5, 0.005, 0.075, false, true, 0}, {6, 0.02, 0.095, false, false, 0}, {7, 0.02, 0.115, false, false, 1},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.frame);
        EXPECT_NEAR(s.StepOf(f.frame), f.step, 1e-12);
        EXPECT_NEAR(s.ClockAt(f.frame), f.clock, 1e-12);
        s.ApplyInput(f.frame, driver);
        EXPECT_EQ(driver.keys["Space"], f.space);
        EXPECT_EQ(driver.keys["Right"], f.right);
        EXPECT_EQ(driver.downs, f.downs);
    }
    // The frames given by "steps": 1 + 3 + 1. After them the script's rate of 50 applies, not the
    // 60 passed to Load.
    EXPECT_EQ(s.steppedFrames(), 5);
}

// A screen change holds from its frame until the next; before the first the run keeps its own
// screen. Frames asked out of order give the same answers.
TEST_F(ScriptTest, ScreenChangesHoldFromTheirFrameUntilTheNext) {
    InputScript s;
    // The change at 1 s is listed before the one at 0.5 s, so time has to decide the order, not
    // the place in the list.
    ASSERT_EQ(Load(s, R"({ "events": [
        { "at": 1, "screen": [720, 1280] },
        { "at": 0.5, "screen": [1280, 720] },
        { "at": 1e10, "screen": [10, 10] } ] })"),
              "");
    // At 60 fps the changes fall on frames 30 and 60. The last two rows step back in time, so an
    // answer must not depend on the frame asked before.
    const struct {
        int frame;
        bool changed;
        int width, height;
    } frames[] = {{1, false, 0, 0}, {29, false, 0, 0}, {30, true, 1280, 720}, {59, true, 1280, 720},
                  {60, true, 720, 1280}, {1000000, true, 720, 1280}, {45, true, 1280, 720}, {2, false, 0, 0}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.frame);
        // Reset for each frame: when ScreenAt reports no change, both sizes must still be zero
        // afterwards.
        int w = 0, h = 0;
        EXPECT_EQ(s.ScreenAt(f.frame, w, h), f.changed);
        EXPECT_EQ(w, f.width);
        EXPECT_EQ(h, f.height);
    }
}

TEST_F(ScriptTest, ABadClockIsRefusedNamingItsKey) {
    // The frame limit applies to the sum: 9000000 frames pass alone, but two such entries make
    // 18000000, above 10368000. In that case the error names the whole "steps" key and not one
    // entry.
    const struct {
        const char* clock;
        const char* expected;
    } cases[] = {
        {R"("fps": 0)", "s.json: fps: expected a count of frames per second (1-100000)"},
        {R"("fps": 29.97)", "s.json: fps: expected a count of frames per second"},
        {R"("steps": 16667)", "s.json: steps: expected an array"},
        {R"("steps": [16667, 0])", "s.json: steps[1]: expected a step of 1-1000000 microseconds"},
        {R"("steps": [1000001])", "s.json: steps[0]: expected a step of 1-1000000 microseconds"},
        {R"("steps": [[16667]])", "s.json: steps[0]: expected [microseconds, frames]"},
        {R"("steps": [[16667, 0]])", "s.json: steps[0]: expected [microseconds, frames]"},
        {R"("steps": [[16667, 9000000], [16667, 9000000]])", "s.json: steps: more than 10368000 frames"},
        {R"("step": [1])", "s.json: step: unknown key (valid: events, fps, steps)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        InputScript s;
        // The empty event list keeps the clock as the one thing that can be refused.
        std::string error = Load(s, std::string("{ ") + c.clock + R"(, "events": [] })");
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}
