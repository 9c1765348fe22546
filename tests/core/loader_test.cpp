/*
 * Writes small scene and prefab files to the temp folder, loads them and checks either the objects
 * that result or the one-line error. The Holder component gives the files something to fill in: a
 * number, references to an object and to a component, and an event list bound to methods.
 * Successful loads are checked through ids, failed ones also by the count of live objects, which
 * must not change. The last test goes through SceneManager, where a load waits for the end of the
 * frame.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/assets/scene_loader.h"
#include "engine/core/event_list.h"
#include "engine/core/scene.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
class Holder : public Component {
public:
    float speed = 1;
    EventList onDone;
    // Adds instead of assigning, so a binding that ran twice or with the wrong argument would give
    // a different speed.
    void Boost(float v) { speed += v; }
    Ref<GameObject> target;
    Ref<Holder> peer;
    // -1 means Awake has not run, 0 that it ran with the target still unset, 1 that the target was
    // already resolved.
    int awakeSawTarget = -1;
    void Awake() override { awakeSawTarget = target ? 1 : 0; }
};
}  // namespace
// The strings are the names the scene files use. Registering Boost as a method lets an "onDone"
// entry call it by name.
REFLECT_COMPONENT(Holder) {
    t.Field("speed", &Holder::speed);
    t.Field("target", &Holder::target);
    t.Field("peer", &Holder::peer);
    t.Field("onDone", &Holder::onDone);
    t.Method("Boost", &Holder::Boost);
}

namespace {
// Creates folders as needed and overwrites an existing file, which lets a test correct a scene and
// load it again from the same path.
std::string WriteFile(const std::string& name, const std::string& text) {
    auto path = std::filesystem::path(test::TempDir()) / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path.string();
}
}  // namespace

TEST(SceneLoader, LoadsTreeReferencesAndPrefabOverrides) {
    // The reference to "eye" is local to the prefab. Each instance must resolve it to its own
    // child, known outside as "u/eye" or "u2/eye".
    WriteFile("prefabs/unit.json", R"({
        "name": "Unit", "id": "self",
        "components": [ { "type": "Holder", "speed": 2, "target": { "ref": "eye" } } ],
        "children": [ { "id": "eye", "name": "Eye", "position": [0, 1.5, 0] } ] })");
    std::string scenePath = WriteFile("scene.json", R"({
        "objects": [
          { "id": "a", "name": "A", "position": [1, 0, 0], "rotation": [0, 90, 0],
            "children": [ { "id": "b", "name": "B", "position": [0, 0, 1], "tag": "Player", "layer": 8,
                            "components": [ { "type": "Holder", "peer": { "ref": "u", "component": "Holder" },
                                              "onDone": [ { "target": { "ref": "u" }, "method": "Boost", "arg": 10 },
                                                          { "target": { "ref": "a" }, "method": "SetActive", "arg": false } ] } ] } ] },
          { "prefab": "prefabs/unit.json", "id": "u", "name": "Grunt", "position": [3, 0, 0],
            "components": [ { "type": "Holder", "speed": 4 } ] },
          { "prefab": "prefabs/unit.json", "id": "u2" }
        ] })");
    Scene scene;
    LoadResult r = SceneLoader::AddScene(scene, scenePath);
    ASSERT_TRUE(r.ok) << r.error;
    GameObject* b = scene.FindById("b");
    ASSERT_NE(b, nullptr);
    // A stands at x = 1 and is turned 90 degrees about y, which swings B's local offset (0, 0, 1)
    // to (1, 0, 0). B therefore ends up at (2, 0, 0).
    EXPECT_NEAR(b->transform().position().x, 2, 1e-5);
    EXPECT_NEAR(b->transform().position().z, 0, 1e-5);
    EXPECT_EQ(b->layer(), 8);
    GameObject* u = scene.FindById("u");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->name(), "Grunt");
    // The scene entry lists a Holder as well, and its fields are laid over the prefab's: speed
    // changes from 2 to 4 while the target set in the prefab survives.
    auto* h = u->GetComponent<Holder>();
    EXPECT_FLOAT_EQ(h->speed, 4);                   // overridden
    EXPECT_EQ(h->target.get(), scene.FindById("u/eye"));  // prefab-internal reference, per instance
    EXPECT_EQ(h->awakeSawTarget, 1);                // Awake after references resolve
    EXPECT_EQ(scene.FindById("u2")->GetComponent<Holder>()->target.get(), scene.FindById("u2/eye"));
    // The second instance overrides nothing and keeps the prefab's 2, so the first one's override
    // has not leaked into the shared prefab.
    EXPECT_FLOAT_EQ(scene.FindById("u2")->GetComponent<Holder>()->speed, 2);
    EXPECT_EQ(b->GetComponent<Holder>()->peer.get(), h);
    // Event bindings resolve their target and method, and convert the argument once.
    b->GetComponent<Holder>()->onDone.Invoke();
    // The bound argument is added to the overridden speed: 4 + 10 = 14.
    EXPECT_FLOAT_EQ(h->speed, 14);
    // The second binding calls SetActive, which belongs to the object and not to Holder, so
    // bindings reach object methods too.
    EXPECT_FALSE(scene.FindById("a")->activeSelf());
}

TEST(SceneLoader, ReferencesReachIntoPrefabInstancesByTheirExposedIds) {
    WriteFile("prefabs/post.json", R"({ "name": "Post", "children": [ { "id": "lamp", "name": "Lamp" } ] })");
    // "post.json" is looked up beside street.json, in prefabs/, although the scene that includes
    // the street lies one folder higher.
    WriteFile("prefabs/street.json", R"({ "name": "Street",
        "children": [ { "prefab": "post.json", "id": "p1" }, { "prefab": "post.json", "id": "p2" } ] })");
    std::string scenePath = WriteFile("streets.json", R"({
        "objects": [
          { "prefab": "prefabs/street.json", "id": "main" },
          { "id": "h", "components": [ { "type": "Holder", "target": { "ref": "main/p2/lamp" },
                                         "peer": { "ref": "u/none", "component": "Holder" } } ] }
        ] })");
    Scene scene;
    LoadResult bad = SceneLoader::AddScene(scene, scenePath);
    ASSERT_FALSE(bad.ok);
    // The file's other reference, "main/p2/lamp", is valid, so the message must name the one that
    // cannot be found.
    EXPECT_NE(bad.error.find("no object with id 'u/none'"), std::string::npos) << bad.error;
    WriteFile("streets.json", R"({
        "objects": [
          { "prefab": "prefabs/street.json", "id": "main" },
          { "id": "h", "components": [ { "type": "Holder", "target": { "ref": "main/p2/lamp" } } ] }
        ] })");
    // Loads into the same scene as the failed attempt, so the ids looked up below must lead to the
    // objects of this load.
    LoadResult r = SceneLoader::AddScene(scene, scenePath);
    ASSERT_TRUE(r.ok) << r.error;
    // The id has one part per level: the street instance, the post instance inside it, and the
    // lamp inside that. Both posts contain a lamp, and the middle part tells them apart.
    GameObject* lamp = scene.FindById("main/p2/lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(scene.FindById("h")->GetComponent<Holder>()->target.get(), lamp);
}

struct BadCase {
    const char* name;
    const char* text;
    const char* expected;  // a piece of the one-line message
};

TEST(SceneLoader, MalformedFilesFailWithPlaceAndLeaveNothing) {
    // Lies in bad/, the folder the case files are written to, so the "recursive prefab" case can
    // name it as plain "self.json".
    WriteFile("bad/self.json", R"({ "name": "Loop", "children": [ { "prefab": "self.json" } ] })");
    // The messages give the path of objects, then the component and field, so "A/C: position" is
    // the child C of A. Columns count from 1: in the first case, column 31 is the closing brace
    // that follows the trailing comma. For a duplicate id the second holder, B, is blamed.
    BadCase cases[] = {
        {"bad json", R"({ "objects": [ { "name": "A", } ] })", "invalid JSON at line 1, column 31"},
        {"unknown type", R"({ "objects": [ { "name": "A", "components": [ { "type": "Nope" } ] } ] })",
         "A: components[0].type: unknown component type 'Nope'"},
        {"unknown field", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "sped": 1 } ] } ] })",
         "A: Holder.sped: unknown field of Holder"},
        {"wrong value type", R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "speed": "fast" } ] } ] })",
         "A: Holder.speed: expected a number, got a string"},
        {"unknown object key", R"({ "objects": [ { "name": "A", "colour": 1 } ] })", "A: colour: unknown object key"},
        {"dangling reference",
         R"({ "objects": [ { "name": "A", "components": [ { "type": "Holder", "target": { "ref": "ghost" } } ] } ] })",
         "A: Holder.target: no object with id 'ghost'"},
        {"duplicate id", R"({ "objects": [ { "id": "x", "name": "A" }, { "id": "x", "name": "B" } ] })",
         "B: id: duplicate id 'x'"},
        {"missing prefab", R"({ "objects": [ { "name": "A", "prefab": "prefabs/none.json" } ] })",
         "A: prefab: file 'prefabs/none.json' does not exist"},
        {"recursive prefab", R"({ "objects": [ { "name": "A", "prefab": "self.json" } ] })", "includes itself"},
        {"bad layer", R"({ "objects": [ { "name": "A", "layer": 40 } ] })", "A: layer: expected an integer from 0 to 31"},
        {"bad vector", R"({ "objects": [ { "name": "A", "children": [ { "name": "C", "position": [1, 2] } ] } ] })",
         "A/C: position: expected an array of 3 numbers"},
        {"unknown section", R"({ "lighting": {}, "objects": [] })", "lighting: unknown scene section"},
        {"state field", R"({ "objects": [ { "name": "A", "components": [ { "type": "Camera", "enabled": 3 } ] } ] })",
         "A: Camera.enabled: expected a boolean"},
        {"binding to a missing method",
         R"({ "objects": [ { "id": "x", "name": "A", "components": [ { "type": "Holder", "onDone": [ { "target": { "ref": "x" }, "method": "Fly" } ] } ] } ] })",
         "A: Holder.onDone[0].method: no method \"Fly\" on 'x'"},
        {"binding argument of the wrong type",
         R"({ "objects": [ { "id": "x", "name": "A", "components": [ { "type": "Holder", "onDone": [ { "target": { "ref": "x" }, "method": "Boost", "arg": "lots" } ] } ] } ] })",
         "A: Holder.onDone[0].arg: expected a number"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteFile(std::string("bad/") + c.name + ".json", c.text);
        Scene scene;
        GameObject& keep = scene.CreateGameObject("keep");
        // Taken after "keep" was created, so it includes that object.
        size_t before = detail::LiveObjectCount();
        LoadResult r = SceneLoader::AddScene(scene, path);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
        EXPECT_EQ(r.error.rfind(test::TempDir(), 0), 0u) << r.error;  // starts with the file
        // Looks beyond the root list, so it also catches objects that were built but never
        // attached to the scene.
        EXPECT_EQ(detail::LiveObjectCount(), before);       // nothing half-built remains
        EXPECT_EQ(scene.roots().size(), 1u);
        EXPECT_EQ(scene.roots()[0], &keep.transform());
    }
}

TEST(SceneLoader, SceneManagerLoadsAtEndOfFrameKeepingPersistentObjects) {
    std::string first = WriteFile("flow/first.json", R"({ "objects": [ { "id": "m", "name": "Menu" } ] })");
    std::string second = WriteFile("flow/second.json", R"({ "objects": [ { "id": "l", "name": "Level" } ] })");
    // The position in this list is the build index: first.json is 0 and second.json is 1.
    SceneManager::SetBuildList({first, second});
    Scene scene;
    // Connects SceneManager's requests to this scene; the LoadScene call by name below is carried
    // out here at the end of the Step.
    SceneLoader::InstallAsLoader(scene);
    // A direct load between frames takes effect at once, and the active build index below already
    // matches its path.
    ASSERT_TRUE(SceneLoader::LoadScene(scene, first).ok);
    GameObject& keeper = scene.CreateGameObject("Keeper");
    DontDestroyOnLoad(keeper);
    EXPECT_EQ(SceneManager::activeBuildIndex(), 0);
    // The scene is named by its file name without folder or extension.
    SceneManager::LoadScene("second");
    EXPECT_NE(scene.FindById("m"), nullptr);  // not before the end of the frame
    // The swap happens within this call: Menu goes, Level arrives, and Keeper stays because it was
    // marked persistent.
    scene.Step(0.02);
    EXPECT_EQ(scene.FindById("m"), nullptr);
    EXPECT_NE(scene.FindById("l"), nullptr);
    EXPECT_NE(scene.Find("Keeper"), nullptr);
    EXPECT_EQ(SceneManager::activeBuildIndex(), 1);
    // Declared before the call, so that it is in place when the error is logged. LoadScene returns
    // no result here, and index 7 is past the end of the two-entry list.
    test::ExpectLogError e("no scene with build index 7");
    SceneManager::LoadScene(7);
}
