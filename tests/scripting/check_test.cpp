// The level check: a scene with one broken script of each kind reports exactly those lines;
// the shipped scenes report nothing; the runner's --check exit codes.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"
#include "src/scripting/scene_check.h"
#include "tests/support/run_app.h"
#include "tests/support/test_support.h"

namespace {

using json = nlohmann::json;

// The order of the Commands matters, since findings name them by index. Commands 0 to 6 and the
// OnEnter condition are the broken parts; Commands 7 to 9 and the whole OnLeave script must pass
// unreported. The hero carries an Animator and a CharacterInventory, so the animator commands fail
// on their names alone and AddInventory has something to act on.
const char* const kBroken = R"({"objects": [
  {"id": "hero", "name": "Hero", "components": [
     {"type": "Animator", "controller": "animation/character.json"},
     {"type": "CharacterInventory"}]},
  {"id": "door", "name": "Door", "active": false},
  {"id": "lamp", "name": "Lamp"},
  {"id": "scripts", "name": "Scripts", "components": [
     {"type": "OnEnter",
      "Conditions": [{"Condition": "IsInCycleState", "CycleState": "Home", "Target": {"Target": "Self"}}],
      "Commands": [
        {"Command": "Enable", "Object": {"Target": "Tag", "Tag": "NoSuchTag"}},
        {"Command": "Disable", "Object": {"Target": "Specific", "Object": {"ref": "door"}}},
        {"Command": "Custom", "Object": {"Target": "Self"}, "Name": "NobodyHandlesThis"},
        {"Command": "AnimatorBool", "Object": {"Target": "Specific", "Object": {"ref": "hero"}}, "Name": "Walk"},
        {"Command": "AnimatorTrigger", "Object": {"Target": "Specific", "Object": {"ref": "hero"}}, "Name": "Jmup"},
        {"Command": "AnimatorState", "Object": {"Target": "Specific", "Object": {"ref": "hero"}}, "Name": "Nowhere"},
        {"Command": "MoveTo", "Object": {"Target": "Specific", "Object": {"ref": "lamp"}}, "Target": {"Target": "None"}},
        {"Command": "Enable", "Object": {"Target": "Actor"}},
        {"Command": "Wait", "Object": {"Target": "None"}, "Float": 1},
        {"Command": "AddInventory", "Object": {"Target": "Specific", "Object": {"ref": "hero"}}}
      ]},
     {"type": "OnLeave", "Conditions": [{"Condition": "HasInventory", "Target": {"Target": "Other"}}],
      "Commands": [{"Command": "Custom", "Object": {"Target": "Other"}, "Name": "Die"}]}
  ]}
]})";

// Loads the text into a scene and checks it without stepping a frame; comparing the whole vector
// pins order, wording and the absence of further findings.
TEST(SceneCheck, ReportsExactlyTheBrokenPartsOfEachScript) {
    engine::Scene scene;
    engine::LoadResult r = engine::SceneLoader::AddSceneText(scene, kBroken, "broken.json");
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> findings;
    CheckScripts(scene, "broken.json", findings);
    // Seven commands and one condition give eight lines. A command inserted at the front of
    // kBroken would shift the Commands indexes here, so the two lists change together.
    const std::vector<std::string> expected = {
        "broken.json: Scripts: OnEnter.Conditions[0]: tests a Cycle but no object of the scene has one",
        "broken.json: Scripts: OnEnter.Commands[0] (Enable): Object resolves to nothing",
        "broken.json: Scripts: OnEnter.Commands[1] (Disable).Object: refers to 'Door', which is never active",
        "broken.json: Scripts: OnEnter.Commands[2] (Custom): no component type handles the message \"NobodyHandlesThis\"",
        "broken.json: Scripts: OnEnter.Commands[3] (AnimatorBool): 'animation/character.json''s parameter \"Walk\" is of another type",
        "broken.json: Scripts: OnEnter.Commands[4] (AnimatorTrigger): 'animation/character.json' has no parameter \"Jmup\"",
        "broken.json: Scripts: OnEnter.Commands[5] (AnimatorState): 'animation/character.json' has no state \"Nowhere\" in layer 0",
        "broken.json: Scripts: OnEnter.Commands[6] (MoveTo): Target resolves to nothing",
    };
    EXPECT_EQ(findings, expected);
}

TEST(SceneCheck, TheShippedScenesAreClean) {
    for (const char* scene : {"scenes/sandbox.json", "scenes/demo.json", "scenes/game.json"}) {
        SCOPED_TRACE(scene);
        // Loading and findings are judged apart: a scene that fails to load ends the test, while
        // findings mark it failed and let the next scene run.
        const SceneCheck check = CheckSceneFile(scene);
        ASSERT_TRUE(check.loaded) << check.error;
        // Compared with an empty vector instead of calling empty(), so a failure prints the
        // findings themselves.
        EXPECT_EQ(check.findings, std::vector<std::string>{});
        EXPECT_EQ(check.exitCode(), 0);
    }
}

TEST(SceneCheck, TheRunnerExitsByWhatItFound) {
    const std::string broken = engine::test::TempDir() + "/broken.json";
    // The temporary stream closes at the end of the statement, so the file is fully written before
    // the runner opens it.
    std::ofstream(broken) << kBroken;
    const std::string bad = engine::test::TempDir() + "/bad.json";
    // An unknown component type makes the load itself fail, a different outcome from a scene that
    // loads and has findings.
    std::ofstream(bad) << "{\"objects\": [{\"components\": [{\"type\": \"NoSuchType\"}]}]}";
    struct Case { std::string scene; int code; };
    // Exit code 0 stands for no findings, 1 for findings and 2 for a scene that did not load.
    for (const Case& c : {Case{"scenes/sandbox.json", 0}, Case{broken, 1}, Case{bad, 2}}) {
        SCOPED_TRACE(c.scene);
        EXPECT_EQ(engine::test::RunPlatformer({"--check", c.scene}), c.code);
    }
}

}  // namespace
