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
// The scripts' target. It keeps the last value and the number of calls, so a test can tell a call
// that never ran from one that ran with another argument.
class Dial : public Component {
public:
    float value = 0;
    int calls = 0;
    // Gives the reference case below a field whose value must be an object reference.
    Ref<GameObject> target;
    void Turn(float v) {
        value = v;
        calls++;
    }
};

// Takes the place of real input and records what a script does to it. Two key names are known;
// moves, releases and commits are ignored because no test here looks at them.
class RecordingDriver : public InputDriver {
public:
    std::map<std::string, bool> keys;
    int downs = 0;
    bool IsKeyName(const std::string& name) const override { return name == "Right" || name == "Space"; }
    // Forgets the keys of the frame before, so a key in the map was set since the last BeginFrame.
    // Reading a key nobody set gives false, since operator[] inserts the default.
    void BeginFrame() override { keys.clear(); }
    void SetKey(const std::string& name, bool held) override { keys[name] = held; }
    void PointerDown(int, float, float) override { downs++; }
    void PointerMove(int, float, float) override {}
    void PointerUp(int) override {}
    void Commit() override {}
};

struct ScriptTest : ::testing::Test {
    Scene scene;
    Dial* dial = nullptr;
    RecordingDriver driver;
    void SetUp() override {
        GameObject& g = scene.CreateGameObject("D");
        g.SetSceneId("dial");
        dial = &g.AddComponent<Dial>();
    }
    // Returns the error text, empty on success. The last argument is the frame rate: at 60 a time
    // of 0.5 s falls on frame 30.
    std::string Load(InputScript& s, const std::string& text) { return s.Load(text, "s.json", scene, driver, 60); }
};
}  // namespace

// Registers the names by which the scripts below reach the fields and the method.
REFLECT_COMPONENT(Dial) {
    t.Field("value", &Dial::value);
    t.Field("target", &Dial::target);
    t.Method("Turn", &Dial::Turn);
}

TEST_F(ScriptTest, ValuesBeyondTheirTypeAreRefusedNamingEventAndKey) {
    // The numbers sit just past different limits. 1e308 fits a double but not a float, while 1e400
    // fits neither, so it is refused with a path of another form (events[0].call.args[0]).
    // 18446744073709551615 is 2^64 - 1, far above any int.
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
        {"unknown key lists the valid ones", R"({ "at": 0, "key": "Right", "hold": true })",
         "s.json: events[0]: hold: unknown key (valid: at, until, key, tap, pointer, id, x, y, call, set)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputScript s;
        // Each event is wrapped as the sole entry of the list, which is why each expected text
        // says events[0].
        std::string error = Load(s, R"({ "events": [ )" + c.event + " ] }");
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // An error has to stay on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST_F(ScriptTest, TimesBeyondTheRunMeanNeverOrToTheEnd) {
    InputScript s;
    ASSERT_EQ(Load(s, R"({ "events": [
        { "at": 1e10, "key": "Space" },
        { "at": 1e300, "key": "Space", "tap": true },
        { "at": 0, "until": 1e10, "key": "Right" },
        { "at": 1e10, "pointer": "down", "x": 1, "y": 1 },
        { "at": 1e10, "call": { "object": "dial", "component": "Dial", "method": "Turn", "args": [1] } },
        { "at": 0.5, "until": 1e300, "call": { "object": "dial", "component": "Dial", "method": "Turn", "args": [2] } } ] })"),
              "");
    // Frames 29 to 31 lie around the 0.5 s start. The last one lies next to the largest int, while
    // 1e10 s at 60 fps would be frame 6e11, so a time converted to int without a limit would show
    // up here.
    for (int frame : {1, 29, 30, 31, 1000000, INT_MAX - 1}) {
        SCOPED_TRACE(frame);
        s.ApplyInput(frame, driver);
        EXPECT_TRUE(driver.keys["Right"]) << "held until 1e10 s: to the end of any run";
        EXPECT_FALSE(driver.keys["Space"]) << "pressed at 1e10 s: never";
    }
    EXPECT_EQ(driver.downs, 0);
    // Frame 29 is one before 0.5 s * 60 = 30, so neither call is due yet.
    s.ApplyCalls(29);
    EXPECT_EQ(dial->calls, 0);
    // Each of these three frames runs the repeating call once, which gives 3 calls with the value
    // 2. The frames skipped between them are not made up for.
    for (int frame : {30, 1000000, INT_MAX - 1}) s.ApplyCalls(frame);
    EXPECT_EQ(dial->calls, 3) << "the call from 0.5 s to 1e300 s runs in every later frame";
    EXPECT_EQ(dial->value, 2.0f) << "the call at 1e10 s never runs";
}
