// Level scripts: target descriptions, condition lists, the command runner and the five
// script kinds, on small scenes built from JSON.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/scene_loader.h"
#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "src/ai/ai_controller.h"
#include "src/hud/move_towards_ui.h"
#include "src/level/move_towards.h"
#include "src/level/scale.h"
#include "src/companions/character_health.h"
#include "src/motor/characters.h"
#include "src/motor/motor.h"
#include "src/scripting/executable.h"
#include "tests/support/test_support.h"

namespace {

using engine::GameObject;
using engine::Ref;
using engine::Vector3;
using json = nlohmann::json;

// Brace-initialised JSON reads a one-element list as the element itself; the list keys of
// scene data are turned back into lists here.
void Lists(json& j) {
    // A key outside this list keeps whatever shape the braces gave it, so scene data with another
    // list-valued key needs that key added here.
    static const char* const kLists[] = {"components", "children", "Commands", "Conditions", "Items"};
    if (j.is_array()) {
        for (json& e : j) Lists(e);
        return;
    }
    if (!j.is_object()) return;
    for (const char* key : kLists)
        if (j.contains(key) && j[key].is_object()) j[key] = json::array({j[key]});
    for (auto& [k, v] : j.items()) Lists(v);
}

// Time, Characters and the active scene are reached through static calls and so are shared between
// tests. Both are therefore reset before and after a test, and each test builds its own scene.
class Scripting : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        Characters::Reset();
        // On the Null backend the audio system still keeps its list of voices, which the sound
        // test below reads back.
        engine::Audio::Init(engine::AudioBackendKind::Null);
        scene = std::make_unique<engine::Scene>();
        scene->MakeActive();
    }
    void TearDown() override {
        // The scene goes first, so anything its objects change in Characters while they are being
        // destroyed is wiped by the reset that follows.
        scene.reset();
        Characters::Reset();
        engine::Time::Reset();
    }
    // Takes one object or a list, repairs the lists, and passes the result through the loader as
    // text, so the tests cover the parsing of scene data too. ASSERT_TRUE returns from Load alone:
    // after a failed load the test body still goes on.
    void Load(json objects) {
        if (objects.is_object()) objects = json::array({objects});
        Lists(objects);
        json doc = {{"objects", objects}};
        engine::LoadResult r = engine::SceneLoader::AddSceneText(*scene, doc.dump(), "test_scripts.json");
        ASSERT_TRUE(r.ok) << r.error;
    }
    GameObject& Object(const std::string& id) {
        GameObject* g = scene->FindById(id);
        EXPECT_NE(g, nullptr) << id;
        return *g;
    }
    // The object must exist and carry a T, because the pointer is dereferenced at once. Tests that
    // expect a component or an object to be absent call GetComponent or FindById themselves and
    // compare with nullptr.
    template <class T> T& Get(const std::string& id) { return *Object(id).GetComponent<T>(); }
    // Sixty steps make one second of unscaled time, so Frames(180) is three seconds.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene->Step(1.0 / 60.0);
    }
    static std::string HolderId(size_t i) {
        std::string id = std::to_string(i);
        id.insert(id.begin(), 'c');
        return id;
    }
    // Scene objects plus one holder object per condition list (ids "c0", "c1", ...), whose
    // script carries the list as scene data writes it.
    void LoadWithConditions(json objects, const std::vector<json>& lists) {
        // The list's index becomes the holder's id, which is how Validate finds it again. The
        // objects must come in as a JSON list, since push_back adds one more element to it. The
        // holders have no collider; their OnEnter serves just to have the loader turn the JSON
        // into condition descriptions.
        for (size_t i = 0; i < lists.size(); ++i)
            objects.push_back({{"id", HolderId(i)},
                               {"components", {{{"type", "OnEnter"}, {"Conditions", lists[i]}}}}});
        Load(objects);
    }
    // Calls the validator directly with the holder's conditions, so no script runs. The object
    // "self" stands in as the script's owner, not the holder, and the any/all choice comes from
    // the argument, not from the holder's script. An empty name for other passes a null pointer.
    // The scene must therefore contain "self", and also "other" unless another name is given.
    bool Validate(size_t list, bool any, const std::string& other = "other") {
        const auto& conditions = Get<OnEnter>(HolderId(list)).Conditions;
        return Validator::Validate(&Object("self"), other.empty() ? nullptr : &Object(other), conditions, any);
    }

    std::unique_ptr<engine::Scene> scene;
};

// The name defaults to the id, and extra is laid over both: a key it repeats replaces the default.
// The Find test relies on this to give several objects the name "door" while their ids stay
// distinct.
json Obj(const std::string& id, const json& extra = json::object()) {
    json o = {{"id", id}, {"name", id}};
    o.update(extra);
    return o;
}

json Specific(const std::string& id) { return {{"Target", "Specific"}, {"Object", {{"ref", id}}}}; }

// --- conditions ---------------------------------------------------------------------------

TEST_F(Scripting, ConditionListsCombineByAnyAndByOrder) {
    auto enabled = [](const json& target) { return json{{"Condition", "IsEnabled"}, {"Target", target}}; };
    const json on = enabled(Specific("on1"));
    const json off = enabled(Specific("off"));
    // The target kind None resolves to no objects, yet IsObject is expected to hold, because it
    // compares the Object reference itself with other.
    const json isOther = {{"Condition", "IsObject"}, {"Target", {{"Target", "None"}, {"Object", {{"ref", "other"}}}}}};
    json notOther = isOther;
    notOther["Not"] = true;
    struct Case {
        const char* name;
        json conditions;
        bool any;
        bool expected;
    };
    // An empty list passes in both modes. A condition whose target resolves to nothing is
    // different: it fails even with Not set, so negation does not turn "no objects" into a pass.
    // The "off" object is the single inactive one, which makes IsEnabled fail and IsDisabled hold
    // on it.
    const std::vector<Case> cases = {
        {"EmptyAll", json::array(), false, true},
        {"EmptyAny", json::array(), true, true},
        {"NotOnAnEmptyListIsFalse", {{{"Condition", "IsEnabled"}, {"Not", true}, {"Target", {{"Target", "None"}}}}}, false, false},
        {"AllHold", {on, enabled(Specific("on2"))}, false, true},
        {"OneFailsAll", {on, off}, false, false},
        {"OneHoldsAny", {off, on}, true, true},
        {"NoneHoldAny", {off, off}, true, false},
        {"Disabled", {{{"Condition", "IsDisabled"}, {"Target", Specific("off")}}}, false, true},
        {"DisabledNot", {{{"Condition", "IsDisabled"}, {"Not", true}, {"Target", Specific("off")}}}, false, false},
        {"IsObjectIgnoresTheKind", {isOther}, false, true},
        {"IsObjectNot", {notOther}, false, false},
        {"ActorIsOther", {{{"Condition", "IsEnabled"}, {"Target", {{"Target", "Actor"}}}}}, false, true},
    };
    std::vector<json> lists;
    // The lists keep the order of the cases, so case i is read back from holder "c" plus i:
    // AllHold, at index 3, is checked through "c3".
    for (const Case& c : cases) lists.push_back(c.conditions);
    LoadWithConditions({Obj("self"), Obj("other"), Obj("on1"), Obj("on2"), Obj("off", {{"active", false}})}, lists);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(Validate(i, cases[i].any), cases[i].expected);
    }
}

TEST_F(Scripting, AListConditionNeedsAllObjectsFirstAndOneObjectLater) {
    // The tag finds two objects; only one of them holds the key.
    const json allEnabled = {{"Condition", "IsEnabled"}, {"Target", {{"Target", "Tag"}, {"Tag", "Pair"}}}};
    const json mixedKey = {{"Condition", "HasInventory"},
                           {"Target", {{"Target", "Tag"}, {"Tag", "Pair"}}},
                           {"Item", {{"Name", "key"}, {"Count", 1}}}};
    LoadWithConditions({Obj("self"), Obj("other"),
                        Obj("a", {{"tag", "Pair"}, {"components", {{{"type", "CharacterInventory"}, {"Items", {{{"Name", "key"}, {"Count", 1}}}}}}}}),
                        Obj("b", {{"tag", "Pair"}, {"components", {{{"type", "CharacterInventory"}}}}})},
                       {{allEnabled, mixedKey}, {mixedKey, allEnabled}, {mixedKey}});
    // In the first list allEnabled comes first and must hold for both a and b, which it does.
    // mixedKey comes second, where one holder of the key, a, is enough. Swapping the two makes
    // mixedKey the strict one, and b without a key fails the list.
    EXPECT_TRUE(Validate(0, false));
    EXPECT_FALSE(Validate(1, false));
    // Any mode does not loosen the first condition: alone in its list, mixedKey still needs the
    // key on both objects.
    EXPECT_FALSE(Validate(2, true));
}

TEST_F(Scripting, MissingComponentsPassOnlyWhenNegated) {
    const json key = {{"Name", "key"}, {"Count", 1}};
    // Negated, this passes for a Cycle whose Target is anything but Home. The Cycle components in
    // this scene are disabled, and the condition still reads their state.
    auto notHome = [](const std::string& id) {
        return json{{"Condition", "IsInCycleState"}, {"CycleState", "Home"}, {"Not", true}, {"Target", Specific(id)}};
    };
    LoadWithConditions(
        {Obj("self"), Obj("other"), Obj("bare"),
         Obj("home", {{"components", {{{"type", "Cycle"}, {"Target", "Home"}, {"enabled", false}}}}}),
         Obj("out", {{"components", {{{"type", "Cycle"}, {"Target", "Out"}, {"enabled", false}}}}})},
        {{{{"Condition", "HasInventory"}, {"Not", true}, {"Item", key}, {"Target", Specific("bare")}}},
         {{{"Condition", "HasInventory"}, {"Item", key}, {"Target", Specific("bare")}}},
         {notHome("home")},
         {notHome("out")},
         // Enumerations may be stored by number: 5 is IsInCycleState, 1 is Home.
         {{{"Condition", 5}, {"CycleState", 1}, {"Target", Specific("home")}}}});
    // "bare" has no inventory at all. That counts as not having the key, so the negated condition
    // passes and the plain one fails.
    EXPECT_TRUE(Validate(0, false));
    EXPECT_FALSE(Validate(1, false));
    EXPECT_FALSE(Validate(2, false));
    EXPECT_TRUE(Validate(3, false));
    EXPECT_TRUE(Validate(4, false));
}

// A condition on the Actor tests the object that set the script off.
TEST_F(Scripting, AConditionOnTheActorTestsTheObjectThatEntered) {
    const json actor = {{"Target", "Actor"}};
    LoadWithConditions({Obj("self"), Obj("other", {{"active", false}}), Obj("awake")},
                       {{{{"Condition", "IsDisabled"}, {"Target", actor}}}});
    EXPECT_TRUE(Validate(0, false));
    EXPECT_FALSE(Validate(0, false, "awake"));
    // Naming "self" as the one who entered makes the Actor the script's own object. It is active,
    // so IsDisabled fails: the result follows the object passed in, not the inactive "other" that
    // also stands in the scene.
    EXPECT_FALSE(Validate(0, false, "self"));
}

// The condition names no target at all: HasTag looks at other whatever its Target says by default.
// With a null other the result is false, not an error.
TEST_F(Scripting, HasTagTestsOtherAndAnAbsentOtherCarriesNoTag) {
    LoadWithConditions({Obj("self"), Obj("other", {{"tag", "Player"}})}, {{{{"Condition", "HasTag"}, {"Tag", "Player"}}}});
    EXPECT_TRUE(Validate(0, false));
    EXPECT_FALSE(Validate(0, false, ""));
}

// --- targets ------------------------------------------------------------------------------

TEST_F(Scripting, FindSearchesEveryDepthFirstChildPerParentNeverTheRoot) {
    // The root is called "door" too and must not turn up. d1 and d2 are both direct children with
    // the name; d1 comes first, so d2 is left out, but its own child d2a is still found. "box"
    // does not match and is searched all the same, which gives d3.
    Load({Obj("self", {{"name", "door"},
                       {"children",
                        {Obj("d1", {{"name", "door"}, {"children", {Obj("d1a", {{"name", "door"}})}}}),
                         Obj("d2", {{"name", "door"}, {"active", false}, {"children", {Obj("d2a", {{"name", "door"}})}}}),
                         Obj("box", {{"children", {Obj("d3", {{"name", "door"}}), Obj("lid")}}})}}})});
    TargetDesc find;
    find.Target = Target::Find;
    find.FindTarget = FindTarget::Self;
    find.Name = "door";
    const ObjectList found = find.Get(&Object("self"), nullptr, {});
    std::vector<std::string> ids;
    for (const Ref<GameObject>& g : found) ids.push_back(g->sceneId());
    // Among self's children only the first "door" counts; the search then visits every child
    // (inactive ones too), depth first.
    EXPECT_EQ(ids, (std::vector<std::string>{"d1", "d1a", "d2a", "d3"}));

    // A name with a slash is followed as a path of child names from the root: the child "box",
    // then its child "lid". It gives a single object.
    find.Name = "box/lid";
    const ObjectList path = find.Get(&Object("self"), nullptr, {});
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0]->sceneId(), "lid");
}

TEST_F(Scripting, TargetKindsResolveInTheirContext) {
    Load({Obj("self"), Obj("other"), Obj("t1", {{"tag", "T"}}), Obj("t2", {{"tag", "T"}}),
          Obj("hidden", {{"tag", "T"}, {"active", false}})});
    GameObject* self = &Object("self");
    GameObject* other = &Object("other");
    // The second actor is a null reference, as when whoever set the script off is gone or was
    // never known.
    const Ref<GameObject> actors[] = {Ref<GameObject>(&Object("t1")), Ref<GameObject>()};
    // Resolves a description against the same self, other and actors and returns scene ids. The
    // description d below is changed step by step, so fields set for an earlier check, such as an
    // emptied Tag, are still in place for later ones.
    auto ids = [&](TargetDesc d) {
        std::vector<std::string> out;
        for (const Ref<GameObject>& g : d.Get(self, other, actors)) out.push_back(g->sceneId());
        return out;
    };
    TargetDesc d;
    d.Target = Target::Self;
    EXPECT_EQ(ids(d), std::vector<std::string>{"self"});
    d.Target = Target::Other;
    EXPECT_EQ(ids(d), std::vector<std::string>{"other"});
    // Absent actors (a death script's) are skipped.
    d.Target = Target::Actor;
    EXPECT_EQ(ids(d), std::vector<std::string>{"t1"});
    d.Target = Target::Tag;
    d.Tag = "T";
    // "hidden" has the same tag but is inactive, so a Tag target does not find it. Find, by
    // contrast, does go through inactive children.
    EXPECT_EQ(ids(d), (std::vector<std::string>{"t1", "t2"}));
    d.Tag = "";
    EXPECT_TRUE(ids(d).empty());
    d.Target = Target::Specific;
    EXPECT_TRUE(ids(d).empty());
    // None gives no objects even with Object filled in. IsObject conditions depend on that field
    // staying readable beside a None target.
    d.Target = Target::None;
    d.Object = Ref<GameObject>(other);
    EXPECT_TRUE(ids(d).empty());
}

// --- commands and runs ----------------------------------------------------------------------

json Script(const std::string& kind, const json& commands, const json& conditions = json::array()) {
    return {{"type", kind}, {"Commands", commands}, {"Conditions", conditions}};
}
// The object argument says what the command acts on. A "Target" in extra is a second description,
// the command's destination or opponent, and is not the "Target" key inside object that names the
// kind of lookup.
json Cmd(const std::string& command, const json& object, const json& extra = json::object()) {
    json c = {{"Command", command}, {"Object", object}};
    c.update(extra);
    return c;
}

// At 60 frames a second the wait of 2 takes 120 frames. The 180 frames at time scale 0 must count
// for nothing. After 115 more the run has waited about 1.92 seconds and the lamp is still off; 10
// further frames bring it to about 2.08. The five frames on either side keep the test independent
// of the exact frame on which the run resumes.
TEST_F(Scripting, AWaitSuspendsTheRunInScaledTime) {
    Load({Obj("script", {{"components", {Script("Executable", {Cmd("Disable", Specific("lamp")),
                                                                Cmd("Wait", {{"Target", "None"}}, {{"Float", 2}}),
                                                                Cmd("Enable", Specific("lamp"))})}}}),
          Obj("lamp")});
    Get<Executable>("script").Execute({});
    // Everything before the wait happens inside Execute.
    EXPECT_FALSE(Object("lamp").activeSelf());
    engine::Time::SetTimeScale(0);
    Frames(180);
    EXPECT_FALSE(Object("lamp").activeSelf()) << "a wait runs on scaled time";
    engine::Time::SetTimeScale(1);
    Frames(115);
    EXPECT_FALSE(Object("lamp").activeSelf());
    Frames(10);
    EXPECT_TRUE(Object("lamp").activeSelf());
}

TEST_F(Scripting, RunsEndWithTheirObjectButNotWithTheScriptComponent) {
    for (const bool deactivateObject : {true, false}) {
        SCOPED_TRACE(deactivateObject);
        // SetUp and TearDown are called by hand so that both rounds start from a new scene. gtest
        // calls them once more around the whole test, which works because SetUp replaces the scene
        // and TearDown accepts one that is already gone.
        SetUp();
        Load({Obj("script", {{"components", {Script("Executable", {Cmd("Wait", {{"Target", "None"}}, {{"Float", 0.5}}),
                                                                    Cmd("Disable", Specific("lamp"))})}}}),
              Obj("lamp")});
        Get<Executable>("script").Execute({});
        if (deactivateObject) {
            Object("script").SetActive(false);
        } else {
            Get<Executable>("script").SetEnabled(false);
        }
        Frames(60);
        // One second has passed, twice the wait. With the object inactive the run ended during the
        // wait and the lamp is still on. With just the component disabled the run went on and
        // switched it off, so the expected lamp state equals deactivateObject.
        EXPECT_EQ(Object("lamp").activeSelf(), deactivateObject);
        TearDown();
    }
}

// Clone replaces the run's actors with the copies it made, so the Enable that follows no longer
// reaches the object given to Execute. "other" is passed in inactive to show this: it has to stay
// inactive, as does the template.
TEST_F(Scripting, CloneThenEnableActsOnTheCopies) {
    Load({Obj("script", {{"components", {Script("Executable", {Cmd("Clone", Specific("template")),
                                                                Cmd("Enable", {{"Target", "Actor"}})})}}}),
          Obj("spawn", {{"position", {5, 0, 0}},
                        {"children", {Obj("template", {{"active", false}, {"position", {1, 2, 0}}, {"scale", {2, 2, 2}}})}}}),
          Obj("other", {{"active", false}})});
    Get<Executable>("script").Execute(Ref<GameObject>(&Object("other")));
    EXPECT_FALSE(Object("other").activeSelf());
    EXPECT_FALSE(Object("template").activeSelf());
    engine::Transform& spawn = Object("spawn").transform();
    ASSERT_EQ(spawn.childCount(), 2);
    GameObject& copy = spawn.GetChild(1)->gameObject();
    EXPECT_TRUE(copy.activeSelf());
    // The copy is a sibling of the template under "spawn" and takes its place in the world: 5 + 1
    // on x and 2 on y. Applying the parent's offset twice would give 11 on x.
    EXPECT_LT(glm::length(copy.transform().position() - Vector3(6, 2, 0)), 1e-5f);
    EXPECT_LT(glm::length(copy.transform().localScale() - Vector3(2)), 1e-5f);
}

// One run goes through nine commands, and the checks follow their order. "bare" has no Cycle, so
// that command has nothing to act on, and the later ones must still take effect. Toggling turns
// Loop into Home and Home into Out; health goes from 50 to 60; the bag ends with 3 - 1 = 2 coins.
// Scale adds the missing component and fills its speed from Float and its target from Vector.
TEST_F(Scripting, CommandsOnComponentsActAndSkipObjectsWithout) {
    Load({Obj("script", {{"components", {Script("Executable",
                                                {Cmd("CycleTargetToggle", Specific("loop")),
                                                 Cmd("CycleTargetToggle", Specific("home")),
                                                 Cmd("Cycle", Specific("bare"), {{"CycleTarget", "Out"}}),
                                                 Cmd("Health", Specific("hurt"), {{"Float", 10}}),
                                                 Cmd("AddInventory", Specific("bag"), {{"Item", {{"Name", "coin"}, {"Count", 3}}}}),
                                                 Cmd("RemoveInventory", Specific("bag"), {{"Item", {{"Name", "coin"}, {"Count", 1}}}}),
                                                 Cmd("Scale", Specific("bare"), {{"Float", 4}, {"Vector", {2, 2, 2}}}),
                                                 Cmd("SetParent", Specific("bare"), {{"Target", Specific("loop")}}),
                                                 Cmd("Destroy", Specific("doomed"))})}}}),
          Obj("loop", {{"position", {1, 0, 0}}, {"components", {{{"type", "Cycle"}, {"Target", "Loop"}, {"enabled", false}}}}}),
          Obj("home", {{"components", {{{"type", "Cycle"}, {"Target", "Home"}, {"enabled", false}}}}}),
          Obj("bare", {{"position", {3, 0, 0}}}),
          Obj("hurt", {{"components", {{{"type", "CharacterHealth"}, {"Health", 50}, {"MaxHealth", 100}}}}}),
          Obj("bag", {{"components", {{{"type", "CharacterInventory"}}}}}),
          Obj("doomed")});
    Get<Executable>("script").Execute({});
    EXPECT_EQ(Get<Cycle>("loop").Target, CycleTarget::Home);
    EXPECT_EQ(Get<Cycle>("home").Target, CycleTarget::Out);
    EXPECT_FLOAT_EQ(Get<CharacterHealth>("hurt").Health, 60);
    EXPECT_EQ(Get<CharacterInventory>("bag").Count("coin"), 2);
    ::Scale* scale = Object("bare").GetComponent<::Scale>();
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(scale->Speed, 4);
    EXPECT_EQ(scale->Target, Vector3(2));
    EXPECT_EQ(Object("bare").transform().parent(), &Object("loop").transform());
    // SetParent keeps the world position: under "loop" at x = 1 the object still stands at x = 3.
    EXPECT_LT(glm::length(Object("bare").transform().position() - Vector3(3, 0, 0)), 1e-5f);
    // Destroy is checked after a frame has been stepped, by which time the object must have left
    // the scene.
    Frames(1);
    EXPECT_EQ(scene->FindById("doomed"), nullptr);
}

// "counter" has a RectTransform, so "item" gets the UI mover and no plain one; "spot" has none, so
// the others get MoveTowards. A mover the command adds starts at the given speed. The one "cart"
// already has is switched on, keeps its Speed of 0.5 and gets 3 as the speed to reach.
TEST_F(Scripting, MoveToPicksTheMoverByDestinationAndKeepsAnExistingSpeed) {
    Load({Obj("script", {{"components", {Script("Executable", {Cmd("MoveTo", Specific("item"), {{"Float", 3}, {"Target", Specific("counter")}}),
                                                                Cmd("MoveTo", Specific("crate"), {{"Float", 3}, {"Target", Specific("spot")}}),
                                                                Cmd("MoveTo", Specific("cart"), {{"Float", 3}, {"Target", Specific("spot")}})})}}}),
          Obj("canvas", {{"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}},
                         {"children", {Obj("counter", {{"components", {{{"type", "RectTransform"}}}}})}}}),
          Obj("item"), Obj("crate"), Obj("spot", {{"position", {10, 0, 0}}}),
          Obj("cart", {{"components", {{{"type", "MoveTowards"}, {"Speed", 0.5}, {"enabled", false}}}}})});
    Get<Executable>("script").Execute({});
    MoveTowardsUI* ui = Object("item").GetComponent<MoveTowardsUI>();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(Object("item").GetComponent<MoveTowards>(), nullptr);
    EXPECT_EQ(ui->Target.get(), &Object("counter"));
    EXPECT_FLOAT_EQ(ui->Speed, 3);
    MoveTowards* added = Object("crate").GetComponent<MoveTowards>();
    ASSERT_NE(added, nullptr);
    EXPECT_FLOAT_EQ(added->Speed, 3);
    MoveTowards& existing = Get<MoveTowards>("cart");
    EXPECT_TRUE(existing.enabled());
    EXPECT_FLOAT_EQ(existing.Speed, 0.5f);
    // The member is named by a string, so the compiler will not notice here if it is renamed.
    EXPECT_FLOAT_EQ(engine::test::Field<float>(existing, "_targetSpeed"), 3);
    EXPECT_EQ(existing.Target.get(), &Object("spot"));
}

// The Attack command's Target is Other, which is the object handed to Execute. The controllers are
// disabled, so the commands must reach disabled components too. CalmDown runs with nobody passed
// in and has to set the state back and clear the target.
TEST_F(Scripting, AttackAndCalmDownSetEnemies) {
    Load({Obj("script", {{"components", {Script("Executable", {Cmd("Attack", {{"Target", "Tag"}, {"Tag", "Enemy"}}, {{"Target", {{"Target", "Other"}}}})})}}}),
          Obj("calm", {{"components", {Script("Executable", {Cmd("CalmDown", {{"Target", "Tag"}, {"Tag", "Enemy"}})})}}}),
          Obj("e1", {{"tag", "Enemy"}, {"components", {{{"type", "AIController"}, {"enabled", false}}}}}),
          Obj("e2", {{"tag", "Enemy"}, {"components", {{{"type", "AIController"}, {"enabled", false}}}}}),
          Obj("player")});
    Get<Executable>("script").Execute(Ref<GameObject>(&Object("player")));
    for (const char* id : {"e1", "e2"}) {
        EXPECT_EQ(Get<AIController>(id).State, AIState::Attack);
        EXPECT_EQ(Get<AIController>(id).Target.get(), &Object("player"));
    }
    Get<Executable>("calm").Execute({});
    EXPECT_EQ(Get<AIController>("e1").State, AIState::Patrol);
    EXPECT_EQ(Get<AIController>("e2").Target.get(), nullptr);
}

TEST_F(Scripting, ASoundAtTheListenerUsesWhereTheListenerStoodWhenTheRunStarted) {
    Load({Obj("script", {{"position", {-4, 0, 0}}}), Obj("ear", {{"position", {1, 2, 3}}, {"components", {{{"type", "AudioListener"}}}}})});
    Executable& script = Object("script").AddComponent<Executable>();
    CommandDesc wait;
    wait.Command = Command::Wait;
    wait.Object.Target = Target::None;
    wait.Float = 0.5f;
    CommandDesc sound;
    sound.Command = Command::Sound;
    sound.Object.Target = Target::None;
    sound.Clip = engine::AudioClip::Tone(440, 2);
    // With Bool set the sound plays at the listener; without it, at the script's own object.
    sound.Bool = true;
    CommandDesc atSelf = sound;
    atSelf.Bool = false;
    script.Commands = {wait, sound, atSelf};
    script.Execute({});
    // The move falls within the wait, after Execute has started the run. The half second is 30
    // frames, so 40 are enough for both sounds to start. The first must be at (1, 2, 3), where the
    // listener stood earlier, and not at x = 50.
    Object("ear").transform().SetPosition(Vector3(50, 0, 0));
    Frames(40);
    engine::AudioSystem& audio = scene->GetModule<engine::AudioSystem>();
    ASSERT_EQ(audio.pointVoiceCount(), 2u);
    EXPECT_EQ(audio.pointVoicePosition(0), Vector3(1, 2, 3));
    EXPECT_EQ(audio.pointVoicePosition(1), Vector3(-4, 0, 0));
}

TEST_F(Scripting, CustomRequiresAReceiver) {
    Load({Obj("script", {{"components", {Script("Executable", {Cmd("Custom", {{"Target", "Self"}}, {{"Name", "Open"}})})}}})});
    // Has to be in place before Execute, because the command runs inside that call and logs its
    // error there.
    engine::test::ExpectLogError expect("Open");
    Get<Executable>("script").Execute({});
}

// --- the script kinds ---------------------------------------------------------------------

TEST_F(Scripting, EnterAndLeaveScriptsRunForTheCollidersObject) {
    const json playerOnly = {{{"Condition", "HasTag"}, {"Tag", "Player"}}};
    Load({Obj("zone", {{"components", {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {2, 2, 2}}},
                                       Script("OnEnter", {Cmd("Disable", Specific("lampIn"))}, playerOnly),
                                       Script("OnLeave", {Cmd("Disable", Specific("lampOut"))}, playerOnly)}}}),
          Obj("walker", {{"tag", "Player"}, {"position", {-5, 0, 0}},
                         {"components", {{{"type", "Rigidbody"}, {"isKinematic", true}}, {{"type", "SphereCollider"}, {"radius", 0.3}}}}}),
          Obj("lampIn"), Obj("lampOut")});
    Frames(3);
    EXPECT_TRUE(Object("lampIn").activeSelf());
    Object("walker").transform().SetPosition(Vector3(0, 0, 0));
    Frames(3);
    EXPECT_FALSE(Object("lampIn").activeSelf());
    EXPECT_TRUE(Object("lampOut").activeSelf());
    Object("walker").transform().SetPosition(Vector3(5, 0, 0));
    Frames(3);
    EXPECT_FALSE(Object("lampOut").activeSelf());
}

TEST_F(Scripting, DeathAndArrivalScriptsRunOnTheirMessages) {
    // Die arrives without an argument, so the death script has no actor and its Enable finds
    // nothing to act on. The lift's message carries the stop, which the script sees as Other.
    Load({Obj("guard", {{"components", {Script("OnDeath", {Cmd("Disable", Specific("lampDeath")), Cmd("Enable", {{"Target", "Actor"}})})}}}),
          Obj("lift", {{"components", {Script("OnArrive", {Cmd("Disable", {{"Target", "Other"}})})}}}),
          Obj("lampDeath"), Obj("stop")});
    Object("guard").SendMessage("Die");
    EXPECT_FALSE(Object("lampDeath").activeSelf());
    Object("lift").SendMessage("OnFinishMove", Ref<GameObject>(&Object("stop")));
    EXPECT_FALSE(Object("stop").activeSelf());
}

TEST_F(Scripting, TheActionControlRunsTheFirstEnteredScriptThatValidates) {
    const json heroMotor = {{"type", "CharacterMotor"}};
    auto zone = [](const std::string& lamp, const json& conditions) {
        return json{{"components", {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {3, 3, 3}}},
                                    Script("OnAction", {Cmd("Disable", Specific(lamp))}, conditions)}}};
    };
    // None resolves to no objects and IsEnabled fails on that, so this list cannot validate.
    const json never = {{{"Condition", "IsEnabled"}, {"Target", {{"Target", "None"}}}}};
    // The three zones lie over one another and the hero stands in them from the start. "blocked"
    // comes first but never validates, so the choice falls on "first", ahead of "second", which
    // would validate as well. The floor's top is at -0.5 + 0.5 = 0, and the capsule, 1.8 high
    // around 0.9, ends exactly there.
    Load({Obj("floor", {{"position", {0, -0.5, 0}}, {"components", {{{"type", "BoxCollider"}, {"size", {40, 1, 4}}}}}}),
          Obj("blocked", zone("lamp0", never)), Obj("first", zone("lamp1", json::array())),
          Obj("second", zone("lamp2", json::array())),
          Obj("hero", {{"layer", 8},
                       {"components", {{{"type", "Rigidbody"}, {"useGravity", false}, {"freezeRotation", true}},
                                       {{"type", "CapsuleCollider"}, {"radius", 0.3}, {"height", 1.8}, {"center", {0, 0.9, 0}}},
                                       {{"type", "Animator"}, {"controller", "animation/character.json"}},
                                       heroMotor}}}),
          Obj("lamp0"), Obj("lamp1"), Obj("lamp2")});
    Frames(3);
    CharacterMotor& motor = Get<CharacterMotor>("hero");
    OnAction* action = motor.Action();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(&action->gameObject(), &Object("first"));
    // Action() just names the script; the lamps change when the test executes it. That the other
    // two lamps stay lit shows that neither of their scripts ran.
    action->Execute(Ref<GameObject>(&Object("hero")));
    EXPECT_FALSE(Object("lamp1").activeSelf());
    EXPECT_TRUE(Object("lamp2").activeSelf());
    EXPECT_TRUE(Object("lamp0").activeSelf());
}

}  // namespace
