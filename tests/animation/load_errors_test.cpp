// Malformed controllers and clips are reported with file and key; the animator stays without
// a controller and keeps working as an inert component.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/animation/animation_fixture.h"

namespace engine::test {
namespace {

// Gives the Animator broken controllers and clips and checks the error that is logged, then checks
// that it can still be used without a controller. The fixture writes each JSON text to a file, and
// the resulting path is joined with the expected key path to form the message to match. An error
// expectation has to exist before the call that logs. The later tests cover how often a problem is
// reported, parameters that are missing or of another type, and the sharing of one loaded
// controller between animators.
const char* kClipOk = R"({ "length": 1, "tracks": [ { "bone": "Arm", "rotation": [[0, [0, 0, 0]]] } ] })";

// `state` goes unchanged between the brackets of the states array, so it may hold several states
// separated by commas, as the duplicate-name row does. The condition and blend rows rely on the
// two parameters declared here, the bool "Go" and the float "Speed".
std::string WithState(const std::string& state) {
    return R"({ "parameters": [ { "name": "Go", "type": "bool" }, { "name": "Speed", "type": "float" } ],
        "layers": [ { "name": "Base", "states": [ )" + state + " ] } ] }";
}

// Number limits are tested at two levels: 1e308 fits a double but not a float, while 1e400 fits
// neither, and the two are refused with different messages.
TEST_F(AnimationTest, MalformedControllersNameTheFileAndTheKey) {
    struct Row {
        // `expected` starts at the key path, or at the parser's message, because the file path in
        // front of it is known only after the file is written.
        std::string json, expected;
    };
    // Indices in key paths count from zero: conditions[0][1] is the mode of the first condition.
    // When the mode is left out, as in ["Speed"], the message still points at [1] and names the
    // default mode "if". The first row's text is 14 characters long, so its error is at column 15,
    // just past the end.
    const std::vector<Row> rows = {
        {R"({ "layers": [ )", "invalid JSON at line 1, column 15"},
        {R"({ "layers": [ { "name": "Base", "wieght": 1, "states": [ { "name": "A" } ] } ] })",
         "layers[0].wieght: unknown key"},
        {R"({ "layers": [] })", "layers: needs at least one layer"},
        {WithState(R"({ "name": "A", "transitions": [ { "to": "A", "conditions": [["Gone"]] } ] })"),
         "layers[0].states[0].transitions[0].conditions[0][0]: unknown parameter \"Gone\""},
        {WithState(R"({ "name": "A", "transitions": [ { "to": "A", "conditions": [["Go", "greater", 1]] } ] })"),
         "layers[0].states[0].transitions[0].conditions[0][1]: mode \"greater\" does not apply to the bool parameter \"Go\""},
        {WithState(R"({ "name": "A", "transitions": [ { "to": "A", "conditions": [["Speed"]] } ] })"),
         "layers[0].states[0].transitions[0].conditions[0][1]: mode \"if\" does not apply to the float parameter \"Speed\""},
        {WithState(R"({ "name": "A", "transitions": [ { "to": "Jmup", "conditions": [["Go"]] } ] })"),
         "layers[0].states[0].transitions[0].to: no state \"Jmup\" in layer \"Base\""},
        {WithState(R"({ "name": "A", "transitions": [ { "to": "A" } ] })"),
         "layers[0].states[0].transitions[0]: a transition needs conditions or an exit time"},
        {WithState(R"({ "name": "A" }, { "name": "A" })"), "layers[0].states[1].name: duplicate state \"A\""},
        {WithState(R"({ "name": "A", "clip": "missing.json" })"),
         "layers[0].states[0].clip: clip \"missing.json\" did not load"},
        {WithState(R"({ "name": "A", "clip": { "length": 1, "tracks": [ { "bone": "Arm",
            "rotation": [[0.5, [0, 0, 0]], [0.2, [1, 0, 0]]] } ] } })"),
         "layers[0].states[0].clip.tracks[0].rotation[1][0]: key times must increase"},
        {WithState(R"({ "name": "A", "clip": { "length": 0 } })"), "layers[0].states[0].clip.length: must be positive"},
        {WithState(R"({ "name": "A", "blend": { "parameter": "Go", "motions": [] } })"),
         "layers[0].states[0].blend.parameter: a blend needs a float or int parameter"},
        {R"({ "layers": [ { "name": "Base", "mask": ["Tail"], "states": [ { "name": "A" } ] } ] })",
         "layers[0].mask[0]: no clip animates the bone \"Tail\""},
        // Values beyond their type (they used to abort the process or turn into inf and NaN).
        {WithState(R"({ "name": "A", "speed": 1e308 })"), "layers[0].states[0].speed: number out of range for a float"},
        {WithState(R"({ "name": "A", "speed": 1e400 })"), "layers[0].states[0].speed: number 1e400 is out of range"},
        {R"({ "parameters": [ { "name": "I", "type": "int", "default": 18446744073709551615 } ], "layers": [] })",
         "parameters[0].default: integer out of range"},
        {WithState(R"({ "name": "A", "clip": { "length": 1e39 } })"), "layers[0].states[0].clip.length: number out of range"},
        {R"({ "layers": [ { "name": "Base", "weigth": 1 } ] })",
         "layers[0].weigth: unknown key (valid: name, weight, mask, defaultState, states, anyState)"},
        {WithState(R"({ "name": "A", "clip": "../../../../../../../../../etc/passwd" })"),
         "layers[0].states[0].clip: clip \"../../../../../../../../../etc/passwd\" leads outside the assets folder"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].expected);
        // The index gives each row its own path. Controllers are cached per path, so a reused name
        // might not be read again.
        std::string path = Write("bad" + std::to_string(i) + ".json", rows[i].json);
        // Created inside the loop and before SetController, so each expectation covers the
        // messages of its own row.
        ExpectLogError error(path + ": " + rows[i].expected);
        GameObject& g = scene->CreateGameObject("Bad" + std::to_string(i));
        Animator& a = g.AddComponent<Animator>();
        EXPECT_FALSE(a.SetController(path));
        EXPECT_EQ(a.Controller(), nullptr);
        a.SetBool("Go", true);  // inert without a controller: nothing to report
        a.Advance(0.1f);
        // Without a controller there is no layer 0, so the query must answer with an invalid info
        // instead of indexing into a layer list.
        EXPECT_FALSE(a.GetCurrentAnimatorStateInfo(0).IsValid());
    }
}

TEST_F(AnimationTest, ClipFilesReportTheirOwnPath) {
    std::string clip = Write("clips/broken.json", R"({ "length": 1, "tracks": [ { "bone": "Arm" } ] })");
    std::string path = Write("c.json", WithState(R"({ "name": "A", "clip": "clips/broken.json" })"));
    // The key path starts at the root of the clip file. An inline clip is reported differently,
    // with the controller's path and a prefix such as layers[0].states[0].clip.
    ExpectLogError error(clip + ": tracks[0]: a track needs rotation or position keys");
    GameObject& g = scene->CreateGameObject("Broken");
    EXPECT_FALSE(g.AddComponent<Animator>().SetController(path));
}

TEST_F(AnimationTest, AMissingControllerFileIsReportedAtAwakeAndTheAnimatorStaysInert) {
    std::string path = dir + "/none.json";
    ExpectLogError error(path + ": cannot read the file");
    GameObject& g = scene->CreateGameObject("Lost");
    Animator& a = g.AddComponent<Animator>();
    a.controller = path;  // picked up at the next evaluation, like a field set after creation
    // The path stays set through all three frames, so a load that was retried and reported on each
    // would raise the count to 3.
    Frames(3);
    EXPECT_EQ(error.count(), 1) << "one report, not one per frame";
    EXPECT_EQ(a.Controller(), nullptr);
}

TEST_F(AnimationTest, ParametersTheControllerLacksAreReportedOncePerName) {
    Animator& a = Make(WithState(R"({ "name": "A" })"));
    {
        // The inner scope ends this expectation before the one for the wrong type begins. The
        // second call passes another value under the same name, which must not lead to a second
        // report.
        ExpectLogError missing("no parameter \"IsFlying\"");
        a.SetBool("IsFlying", true);
        a.SetBool("IsFlying", false);
        EXPECT_EQ(missing.count(), 1);
    }
    ExpectLogError wrongType("a float use of the bool parameter \"Go\"");
    a.SetFloat("Go", 1);
    // The mismatched write must leave the bool at false; a stored 1 would read as true.
    EXPECT_FALSE(a.GetBool("Go"));
}

TEST_F(AnimationTest, ControllersAreCachedPerPathAndFoundThroughTheAssetsFolder) {
    Write("assets/animation/c.json", WithState(R"({ "name": "A", "clip": "clips/ok.json" })"));
    Write("assets/animation/clips/ok.json", kClipOk);
    // Needed before SetController, which resolves the relative path through it. The environment
    // belongs to the whole process, so the variable is removed once both animators have loaded, or
    // later tests would look for their assets in this folder.
    setenv("PLATFORMER_ASSETS", (dir + "/assets").c_str(), 1);
    GameObject& g1 = scene->CreateGameObject("One");
    GameObject& g2 = scene->CreateGameObject("Two");
    Animator& a1 = g1.AddComponent<Animator>();
    Animator& a2 = g2.AddComponent<Animator>();
    EXPECT_TRUE(a1.SetController("animation/c.json"));
    EXPECT_TRUE(a2.SetController("animation/c.json"));
    unsetenv("PLATFORMER_ASSETS");
    ASSERT_NE(a1.Controller(), nullptr);
    // Comparing pointers rather than contents shows that both animators hold the same controller
    // object.
    EXPECT_EQ(a1.Controller(), a2.Controller());
    // The controller names its clip "clips/ok.json", and the source shows that this was resolved
    // against the controller's own folder, not against the assets root.
    EXPECT_EQ(a1.Controller()->layers[0].states[0].motions[0].clip->source, dir + "/assets/animation/clips/ok.json");
}

}  // namespace
}  // namespace engine::test
