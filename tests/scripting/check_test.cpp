// The level check: a scene with one broken script of each kind reports exactly those lines; a
// small correct level passes, and each of its broken copies reports its mistake on the right
// object; the shipped scenes report nothing; the check runs on private data; the runner's
// --check exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/assets/assets.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"
#include "engine/platform/paths.h"
#include "engine/platform/prefs.h"
#include "src/scripting/scene_check.h"
#include "tests/support/run_app.h"
#include "tests/support/test_support.h"

namespace {

using json = nlohmann::json;

// The expected lines name conditions and commands by their index, so a command inserted in the
// middle renumbers everything after it. Some entries must stay silent: Commands[7] aims at Actor,
// [8] is a Wait with no object, [9] is an AddInventory without an Item on a hero that has an
// inventory, and the whole OnLeave script works on Other. Door is inactive and no Enable aims at
// it, which is what makes the Disable in [1] a mistake. The scene has no camera at all, so the
// MoveTo in [6] is wrong in two ways.
const char* const kBroken = R"({"objects": [
  {"id": "hero", "name": "Hero", "components": [
     {"type": "Animator", "controller": "animation/character.json"},
     {"type": "CharacterInventory"}]},
  {"id": "door", "name": "Door", "active": false},
  {"id": "lamp", "name": "Lamp"},
  {"id": "scripts", "name": "Scripts", "components": [
     {"type": "BoxCollider", "isTrigger": true},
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

TEST(SceneCheck, ReportsExactlyTheBrokenPartsOfEachScript) {
    engine::Scene scene;
    engine::LoadResult r = engine::SceneLoader::AddSceneText(scene, kBroken, "broken.json");
    // Fatal on failure, because findings from a scene that did not load would prove nothing.
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::string> findings;
    CheckScripts(scene, "broken.json", findings);
    // The order is part of the expectation: the condition first, then the commands by rising
    // index. One condition and seven commands give nine lines, since Commands[6] appears twice,
    // once for its empty Target and once for the camera.
    const std::vector<std::string> expected = {
        "broken.json: Scripts: OnEnter.Conditions[0]: tests a Cycle on 'Scripts', which has none; add a Cycle to it "
        "or aim it at an object that has one",
        "broken.json: Scripts: OnEnter.Commands[0] (Enable): Object resolves to nothing; no object carries the tag "
        "\"NoSuchTag\"; tag the objects meant or fix the spelling",
        "broken.json: Scripts: OnEnter.Commands[1] (Disable).Object: refers to 'Door', which is never active; make it "
        "active in the scene, or switch it on with an Enable command first",
        "broken.json: Scripts: OnEnter.Commands[2] (Custom): no component type handles the message "
        "\"NobodyHandlesThis\"; name a message a component handles (see docs/components.md)",
        "broken.json: Scripts: OnEnter.Commands[3] (AnimatorBool): 'animation/character.json''s parameter \"Walk\" is "
        "of another type; use the command of the parameter's type",
        "broken.json: Scripts: OnEnter.Commands[4] (AnimatorTrigger): 'animation/character.json' has no parameter "
        "\"Jmup\"; name one of its parameters",
        "broken.json: Scripts: OnEnter.Commands[5] (AnimatorState): 'animation/character.json' has no state "
        "\"Nowhere\" in layer 0; name a state of that layer",
        "broken.json: Scripts: OnEnter.Commands[6] (MoveTo): Target resolves to nothing; choose the objects it names",
        "broken.json: Scripts: OnEnter.Commands[6] (MoveTo): needs the main camera, but no camera of the scene is "
        "tagged \"MainCamera\"; tag the scene's camera \"MainCamera\"",
    };
    // Comparing the whole vector fixes count, order and full wording, so a finding on one of the
    // silent entries fails the test just as a missing one does.
    EXPECT_EQ(findings, expected);
}

// A small correct level: a block with a ledge, the player, a key and a lock, a lift, a clone
// template, an object a trigger binding switches on, a guarded action script, two checkpoints.
const char* const kLevel = R"({"objects": [
  {"id": "camera", "name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -15],
   "components": [{"type": "Camera"}]},
  {"prefab": "prefabs/blocks/ground.json", "id": "ground", "name": "Ground", "position": [0, 0, 0], "scale": [30, 6, 4]},
  {"prefab": "prefabs/blocks/wall.json", "id": "block", "name": "Block", "position": [8, 0, 0], "scale": [4, 4, 4]},
  {"id": "ledge", "name": "Ledge", "position": [5.7, 3.25, 0],
   "components": [{"type": "BoxCollider", "isTrigger": true, "size": [0.6, 1.5, 0.5]}, {"type": "Edge"}]},
  {"prefab": "prefabs/player.json", "id": "player", "position": [-4, 0, 0],
   "components": [{"type": "CharacterInventory"}]},
  {"id": "door", "name": "Door", "position": [12, 1, 0], "components": [{"type": "BoxCollider"}]},
  {"id": "lift", "name": "Lift", "position": [-8, 1, 0], "components": [{"type": "Cycle", "Target": "Home"}]},
  {"id": "spark", "name": "Spark", "active": false},
  {"id": "banner", "name": "Banner", "active": false},
  {"id": "switch", "name": "Switch", "position": [2, 0.5, 0], "components": [
     {"type": "BoxCollider", "isTrigger": true},
     {"type": "OnTriggerAction", "onTriggerEnter": [{"target": {"ref": "banner"}, "method": "SetActive", "arg": true}]}]},
  {"id": "key", "name": "Key", "position": [-2, 0.5, 0], "components": [
     {"type": "BoxCollider", "isTrigger": true},
     {"type": "OnEnter",
      "Conditions": [{"Condition": "HasTag", "Tag": "Player"},
                     {"Condition": "HasInventory", "Target": {"Target": "Other"}, "Item": {"Name": "key", "Count": 1}, "Not": true}],
      "Commands": [{"Command": "AddInventory", "Object": {"Target": "Other"}, "Item": {"Name": "key", "Count": 1}},
                   {"Command": "Disable", "Object": {"Target": "Self"}}]}]},
  {"id": "lock", "name": "Lock", "position": [11, 0.5, 0], "components": [
     {"type": "BoxCollider", "isTrigger": true},
     {"type": "OnEnter",
      "Conditions": [{"Condition": "HasInventory", "Target": {"Target": "Specific", "Object": {"ref": "player"}},
                      "Item": {"Name": "key", "Count": 1}},
                     {"Condition": "IsInCycleState", "Target": {"Target": "Specific", "Object": {"ref": "lift"}}, "CycleState": "Home"}],
      "Commands": [{"Command": "Disable", "Object": {"Target": "Specific", "Object": {"ref": "door"}}},
                   {"Command": "Disable", "Object": {"Target": "Specific", "Object": {"ref": "banner"}}},
                   {"Command": "Cycle", "Object": {"Target": "Specific", "Object": {"ref": "lift"}}, "CycleTarget": "Out"},
                   {"Command": "Clone", "Object": {"Target": "Specific", "Object": {"ref": "spark"}}},
                   {"Command": "Enable", "Object": {"Target": "Actor"}},
                   {"Command": "MoveTo", "Object": {"Target": "Specific", "Object": {"ref": "lift"}},
                    "Target": {"Target": "Tag", "Tag": "Player"}, "Float": 2}]}]},
  {"id": "lever", "name": "Lever", "position": [-6, 0.5, 0], "components": [
     {"type": "BoxCollider", "isTrigger": true},
     {"type": "OnAction", "Conditions": [{"Condition": "IsEnabled", "Target": {"Target": "Self"}}],
      "Commands": [{"Command": "Disable", "Object": {"Target": "Self"}}]}]},
  {"id": "flow", "name": "Flow", "children": [
     {"id": "manager", "name": "Manager", "components": [{"type": "CheckPointManager", "checkPointEnemy": [0, 0],
      "checkPoint_Pos": [{"ref": "start0"}, {"ref": "start1"}], "Player": {"ref": "player"}}]},
     {"id": "start0", "name": "Start 0", "position": [0, 0, 0]},
     {"id": "start1", "name": "Start 1", "position": [14, 0, 0]},
     {"id": "cp0", "name": "Checkpoint 0", "position": [4, 1, 0],
      "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "CheckPointTrigger", "CheckPoint": 0}]},
     {"id": "cp1", "name": "Checkpoint 1", "position": [14, 1, 0],
      "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "CheckPointTrigger", "CheckPoint": 1}]}]}
]})";

// The object with `id` among the level's objects (one level of children searched).
json& Object(json& level, const std::string& id) {
    // Returns a reference into `level`, so the caller's edits change the level itself. Adding to
    // or erasing from the array that holds the object can invalidate that reference, so fetch it
    // anew for each edit rather than keep it.
    for (json& o : level["objects"]) {
        // An object without an id, such as the Overhang one case adds, reads as "" here and is
        // passed over instead of throwing.
        if (o.value("id", "") == id) return o;
        // `contains` is asked first because operator[] on a mutable json adds a missing key with a
        // null value, which would write "children": null into the level under test.
        if (o.contains("children"))
            for (json& c : o["children"])
                if (c.value("id", "") == id) return c;
    }
    // ASSERT macros return without a value and so cannot be used in a function that returns a
    // reference. The failure is recorded, the test runs on, and the static json gives the caller
    // something that outlives this call.
    ADD_FAILURE() << "no object " << id;
    static json none;
    return none;
}
// Finds the first component of the given type, so a second one of the same type on an object
// cannot be reached this way. The result refers into `level`, with the same limits as in Object.
json& Component(json& level, const std::string& id, const std::string& type) {
    // For an unknown id, Object hands back its empty json, the loop has nothing to visit and a
    // second failure follows, so a wrong id is reported both as a missing object and as a missing
    // component.
    for (json& c : Object(level, id)["components"])
        if (c["type"] == type) return c;
    ADD_FAILURE() << "no " << type << " on " << id;
    static json none;
    return none;
}

// Turns the edited json back into text and loads it into a new scene, so a mistake passes through
// the scene loader as level text would, and no call sees objects left by an earlier one.
std::vector<std::string> Check(const json& level) {
    engine::Scene scene;
    engine::LoadResult r = engine::SceneLoader::AddSceneText(scene, level.dump(), "level.json");
    // Not fatal, since this function returns a value. A level that fails to load gives an empty
    // list, but the failure recorded here keeps that from counting as a pass.
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::string> findings;
    if (r.ok) CheckScripts(scene, "level.json", findings);
    return findings;
}

// Puts one finding on each line for the failure message when the number of findings is wrong.
std::string Lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// The baseline for the cases below: each of them breaks a copy of this level and counts all
// findings, so one stray finding here would upset every case as well.
TEST(SceneCheck, ACorrectLevelPasses) {
    const json level = json::parse(kLevel);
    // Compared with an empty vector rather than tested with empty(), so that a failure prints the
    // findings.
    EXPECT_EQ(Check(level), std::vector<std::string>{});
}

// Runs a table of single mistakes against kLevel. Each must give its own finding and no other,
// which also shows that one mistake does not set off complaints about the objects that refer to
// the broken one, except where `also` says so.
TEST(SceneCheck, EachMistakeIsFoundOnItsObject) {
    struct Case {
        const char* name;
        // Edits the parsed level in place; the loop hands it a fresh copy.
        std::function<void(json&)> breakIt;
        std::string line;  // the start of the finding expected: file, object path, place, what
        // Empty means exactly one finding is expected. When set, it must come after `line` in the
        // order the check reports them.
        std::string also = {};  // the start of a second one, where the mistake shows twice
    };
    // The return type has to be spelled out: a lambda with a deduced type would return a copy of
    // the json, and the edits would never reach the level.
    auto onLock = [](json& l) -> json& { return Component(l, "lock", "OnEnter"); };
    // The edits and the expected places both count positions in kLevel. In Lock's script,
    // Conditions[0] tests the player's inventory and [1] the lift's state, while Commands[0]
    // disables the door, [2] drives the lift and [5] is the MoveTo. Lock's collider must also stay
    // its first component, because one case removes it with erase(0). Reordering kLevel therefore
    // means changing this table.
    const std::vector<Case> cases = {
        {"inventory test on an object without one",
         [&](json& l) { onLock(l)["Conditions"][0]["Target"]["Object"]["ref"] = "door"; },
         "level.json: Lock: OnEnter.Conditions[0]: tests a CharacterInventory on 'Door', which has none"},
        {"cycle state of an object without a Cycle",
         [&](json& l) { onLock(l)["Conditions"][1]["Target"] = {{"Target", "Self"}}; },
         "level.json: Lock: OnEnter.Conditions[1]: tests a Cycle on 'Lock', which has none"},
        {"condition target on a tag no object has",
         [&](json& l) { onLock(l)["Conditions"][0]["Target"] = {{"Target", "Tag"}, {"Tag", "player"}}; },
         "level.json: Lock: OnEnter.Conditions[0]: Target resolves to nothing, so the condition never holds; no object "
         "carries the tag \"player\"; did you mean \"Player\"?"},
        {"misspelt Find name",
         [&](json& l) {
             // Replaces the whole target: the search starts at "flow", whose child is called
             // "Manager", so the name is wrong only in its first letter. That near miss is what
             // brings out the "did you mean" hint. A braced list made up of pairs that each begin
             // with a string becomes a json object, hence the double braces around "ref".
             onLock(l)["Commands"][0]["Object"] = {
                 {"Target", "Find"}, {"FindTarget", "Specific"}, {"Object", {{"ref", "flow"}}}, {"Name", "manager"}};
         },
         "level.json: Lock: OnEnter.Commands[0] (Disable): Object resolves to nothing; no child is called \"manager\"; "
         "did you mean \"Manager\"?"},
        {"tag compared that no object carries",
         [](json& l) { Component(l, "key", "OnEnter")["Conditions"][0]["Tag"] = "player"; },
         "level.json: Key: OnEnter.Conditions[0]: tests the tag \"player\", which no object carries; tags are compared "
         "exactly: write \"Player\""},
        {"trigger script without a collider",
         [](json& l) { Object(l, "lock")["components"].erase(0); },
         "level.json: Lock: OnEnter: its object has no collider"},
        {"trigger script on a solid collider",
         [](json& l) { Component(l, "lock", "BoxCollider")["isTrigger"] = false; },
         "level.json: Lock: OnEnter: its collider is solid"},
        {"Cycle command on an object without a Cycle",
         [&](json& l) { onLock(l)["Commands"][2]["Object"]["Object"]["ref"] = "door"; },
         "level.json: Lock: OnEnter.Commands[2] (Cycle): acts on a Cycle on 'Door', which has none"},
        {"looping Cycle without durations",
         [](json& l) {
             // update() overwrites or adds just these keys and leaves "type" alone. Both durations
             // are written out as 0, so the case does not depend on the component's defaults.
             Component(l, "lift", "Cycle").update({{"Target", "Loop"}, {"ForwardDuration", 0}, {"BackwardDuration", 0}});
         },
         "level.json: Lift: Cycle: loops, but all its durations are 0"},
        {"MoveTo without a main camera",
         [](json& l) { Object(l, "camera")["tag"] = "Untagged"; },
         "level.json: Lock: OnEnter.Commands[5] (MoveTo): needs the main camera, but no camera of the scene is tagged "
         "\"MainCamera\""},
        {"placed mover without a main camera",
         [](json& l) {
             // Untagging the camera also breaks Lock's MoveTo, as in the case before, so this case
             // expects two findings. Door stands before Lock in the level and its line comes
             // first.
             Object(l, "camera")["tag"] = "Untagged";
             Object(l, "door")["components"].push_back({{"type", "MoveTowards"}, {"Target", {{"ref", "lift"}}}});
         },
         "level.json: Door: MoveTowards: moves only with a main camera",
         "level.json: Lock: OnEnter.Commands[5] (MoveTo): needs the main camera"},
        {"checkpoint lists of different lengths",
         [](json& l) { Component(l, "manager", "CheckPointManager")["checkPointEnemy"] = {0, 0, 3}; },
         "level.json: Flow/Manager: CheckPointManager: checkPointEnemy has 3 entries and checkPoint_Pos 2"},
        {"fewer start positions than checkpoints",
         [](json& l) {
             // Both lists shrink to one entry, so their lengths still agree and only the shortage
             // shows. The two triggers keep the numbers 0 and 1: the manager is one position
             // short, and number 1 is past a list whose last index is 0. The additional braces
             // keep checkPoint_Pos an array holding one object.
             Component(l, "manager", "CheckPointManager").update({{"checkPoint_Pos", {{{"ref", "start0"}}}}, {"checkPointEnemy", {0}}});
         },
         "level.json: Flow/Manager: CheckPointManager: 2 checkpoints need 2 start positions, checkPoint_Pos has 1",
         "level.json: Flow/Checkpoint 1: CheckPointTrigger: CheckPoint 1 is past the 1 start positions"},
        {"checkpoint number past the lists",
         [](json& l) { Component(l, "cp1", "CheckPointTrigger")["CheckPoint"] = 5; },
         "level.json: Flow/Checkpoint 1: CheckPointTrigger: CheckPoint 5 is past the 2 start positions"},
        {"checkpoint number used twice",
         [](json& l) { Component(l, "cp1", "CheckPointTrigger")["CheckPoint"] = 0; },
         "level.json: Flow/Checkpoint 1: CheckPointTrigger: CheckPoint 0 is also used by 'Flow/Checkpoint 0'"},
        {"empty start position",
         [](json& l) { Component(l, "manager", "CheckPointManager")["checkPoint_Pos"][1] = nullptr; },
         "level.json: Flow/Manager: CheckPointManager: checkPoint_Pos[1] is empty"},
        {"no player set",
         [](json& l) { Component(l, "manager", "CheckPointManager").erase("Player"); },
         "level.json: Flow/Manager: CheckPointManager: Player is not set"},
        {"ledge volume that lets go below the lip",
         [](json& l) { Component(l, "ledge", "BoxCollider")["size"] = {0.2, 1.5, 0.5}; },
         "level.json: Ledge: Edge: its volume releases the climbing character before it is over the block"},
        {"ledge climb ending in a wall",
         [](json& l) {
             // Adds a wall at x 7, a little past the ledge at x 5.7 on the side where Block
             // stands, so the climb would end inside it. It needs a name because the finding
             // quotes it.
             l["objects"].push_back({{"prefab", "prefabs/blocks/wall.json"}, {"name", "Overhang"},
                                     {"position", {7, 4, 0}}, {"scale", {1, 3, 4}}});
         },
         "level.json: Ledge: Edge: the place one unit over the lip is inside 'Overhang'"},
        {"action script switching its own object off",
         [](json& l) { Component(l, "lever", "OnAction")["Conditions"] = json::array(); },
         "level.json: Lever: OnAction.Commands[0] (Disable): warning: switches its own object off while the player "
         "stands in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parsed again for each case, so that mistakes do not pile up from one case to the next.
        json level = json::parse(kLevel);
        c.breakIt(level);
        const std::vector<std::string> findings = Check(level);
        std::vector<std::string> lines{c.line};
        if (!c.also.empty()) lines.push_back(c.also);
        // Fatal, because the loop below indexes both vectors with the same `i`. It also ends the
        // whole test, so the cases after a wrong count do not run.
        ASSERT_EQ(findings.size(), lines.size()) << Lines(findings);
        for (size_t i = 0; i < findings.size(); ++i) {
            // rfind with position 0 can match only at the very start, so this is a starts-with
            // test: it gives 0 on a match and npos otherwise. The advice later in the line may be
            // reworded without touching the table.
            EXPECT_EQ(findings[i].rfind(lines[i], 0), 0u) << findings[i];
            // Every line says what to do after what is wrong.
            EXPECT_NE(findings[i].find("; "), std::string::npos) << findings[i];
        }
    }
}

TEST(SceneCheck, TheShippedScenesAreClean) {
    std::vector<std::string> scenes;
    // Looks at the folder itself, not at folders below it. The iteration order is unspecified,
    // which does no harm because each scene is checked by itself.
    for (const auto& e : std::filesystem::directory_iterator(engine::Assets::Root() + "/scenes"))
        if (e.path().extension() == ".json") scenes.push_back("scenes/" + e.path().filename().string());
    // Without a lower bound, an empty folder would let the loop below pass without checking
    // anything.
    ASSERT_GE(scenes.size(), 4u);
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        const SceneCheck check = CheckSceneFile(scene);
        // Checked before the findings, since an empty list means something only for a scene that
        // loaded.
        ASSERT_TRUE(check.loaded) << check.error;
        EXPECT_EQ(check.findings, std::vector<std::string>{});
        EXPECT_EQ(check.exitCode(), 0);
    }
}

// Reads in binary mode so that two readings compare byte for byte, with no line-end conversion. A
// file that cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A resumed checkpoint switches its own volume off when play starts; the check must not see
// that, nor change the saved progress, nor send the events of the game scene's start of play.
TEST(SceneCheck, RunsOnPrivateFreshData) {
    json level = json::parse(kLevel);
    // Points Lock's Disable command at Checkpoint 1 instead of the door. If the check saw that
    // checkpoint already switched off by a resumed game, the command would refer to an object that
    // is never active and would be reported, as Door is in kBroken.
    Component(level, "lock", "OnEnter")["Commands"][0]["Object"]["Object"]["ref"] = "cp1";
    const std::string file = engine::test::TempDir() + "/resumed.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is checked.
    std::ofstream(file) << level.dump();

    // The first check runs without saved progress and gives the result the later one has to match.
    engine::Prefs::DeleteAll();
    const SceneCheck fresh = CheckSceneFile(file);
    ASSERT_TRUE(fresh.loaded) << fresh.error;
    EXPECT_EQ(fresh.findings, std::vector<std::string>{});

    // 1 is the number of the checkpoint that Lock's command now disables, so resuming from this
    // progress would affect exactly that object.
    engine::Prefs::SetInt("start_checkpoint", 1);
    engine::Prefs::SetInt("saved_checkpoint", 1);
    engine::Prefs::SetInt("nextlevel", 1);  // the game scene starts play at once
    const std::filesystem::path data = engine::Paths::DataDir();
    // Read after the three settings above and before any further check, so a difference later on
    // can only come from the checks.
    const std::string prefs = ReadAll(data / "prefs.json");
    // The listing compares names and not contents, so an analytics file already there would hide
    // newly sent events. With it gone, a single event would show up as a new name. Removing a file
    // that does not exist is not an error.
    std::filesystem::remove(data / "analytics.jsonl");
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(data)) names.push_back(e.path().filename().string());
        // Directory order is unspecified, so two listings of the same folder are comparable only
        // once sorted.
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();

    // Same file, now with saved progress in place: the result must equal the one found without it.
    EXPECT_EQ(CheckSceneFile(file).findings, fresh.findings);
    // The game scene goes through the runner, so its command-line path is held to the same rule as
    // the direct call above.
    EXPECT_EQ(engine::test::RunPlatformer({"--check", "scenes/game.json"}), 0);
    EXPECT_EQ(ReadAll(data / "prefs.json"), prefs);
    EXPECT_EQ(listing(), before);
    engine::Prefs::ResetForTests();
    // The fallback of 0 differs from the stored 1, so a lost value cannot pass for a kept one.
    EXPECT_EQ(engine::Prefs::GetInt("start_checkpoint", 0), 1);
    // Clears the progress so that later tests do not resume at checkpoint 1.
    engine::Prefs::DeleteAll();
}

// Covers the three outcomes of --check: 0 for a scene without findings, 1 for one that loads but
// has findings, 2 for one that does not load.
TEST(SceneCheck, TheRunnerExitsByWhatItFound) {
    const std::string broken = engine::test::TempDir() + "/broken.json";
    std::ofstream(broken) << kBroken;
    const std::string bad = engine::test::TempDir() + "/bad.json";
    // Well-formed JSON with an unknown component type, so it is the loader that rejects the scene,
    // before any script could be checked.
    std::ofstream(bad) << "{\"objects\": [{\"components\": [{\"type\": \"NoSuchType\"}]}]}";
    // Holds a std::string because two of the paths are put together at run time.
    struct Case { std::string scene; int code; };
    for (const Case& c : {Case{"scenes/sandbox.json", 0}, Case{broken, 1}, Case{bad, 2}}) {
        SCOPED_TRACE(c.scene);
        EXPECT_EQ(engine::test::RunPlatformer({"--check", c.scene}), c.code);
    }
}

}  // namespace
