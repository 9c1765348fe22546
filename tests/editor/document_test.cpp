#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/assets/assets.h"
#include "engine/core/scene.h"
#include "src/editor/scene_document.h"
#include "tests/support/test_support.h"

namespace {

using editor::Json;
using editor::SceneDocument;
using engine::Vector3;

std::string ReadAsset(const std::string& path) {
    auto resolved = engine::Assets::Resolve(path);
    EXPECT_TRUE(resolved) << path;
    return resolved ? engine::Assets::ReadText(*resolved).value_or("") : "";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The lines that differ between two texts of the same line count (-1 lines: counts differ).
std::vector<std::string> ChangedLines(const std::string& a, const std::string& b) {
    auto la = Lines(a), lb = Lines(b);
    if (la.size() != lb.size()) return {"(line counts differ: " + std::to_string(la.size()) + " and " + std::to_string(lb.size()) + ")"};
    std::vector<std::string> out;
    for (size_t i = 0; i < la.size(); ++i)
        if (la[i] != lb[i]) out.push_back(lb[i]);
    return out;
}

// A small level in a hand-written style: prefab instances with overrides, a plain object
// with components, a script reference and nested children.
const char* kFixture = R"({
  "objects": [
    { "id": "ground", "prefab": "prefabs/blocks/ground.json", "name": "Ground", "position": [0, 0, 0], "scale": [20, 10, 4] },
    { "id": "ledge", "prefab": "prefabs/blocks/platform.json", "position": [4.5, 2, 0] },
    { "id": "crate", "prefab": "prefabs/blocks/crate.json", "position": [-2, 0.5, 0],
      "components": [ { "type": "Rigidbody", "mass": 5 } ] },
    { "id": "switch", "name": "Switch", "position": [6, 1, 0],
      "components": [
        { "type": "BoxCollider", "isTrigger": true, "size": [1, 1, 1] },
        { "type": "Note", "Text": "opens the gate" }
      ],
      "children": [ { "id": "lamp", "name": "Lamp", "position": [0, 0.5, 0] } ] },
    { "id": "watcher", "name": "Watcher",
      "components": [ { "type": "PlatformerCamera", "Target": { "ref": "switch" }, "Distance": 15 } ] }
  ]
}
)";

SceneDocument Fixture() {
    SceneDocument doc;
    std::string error;
    EXPECT_TRUE(doc.LoadText(kFixture, "scenes/editor_fixture.json", error)) << error;
    return doc;
}

TEST(SceneDocument, LoadingAndWritingWithoutEditsGivesTheSameBytes) {
    // The project's levels in their styles, and a file with unusual spacing and
    // number spellings that a rewrite would normalise.
    const std::string odd = "{\"objects\":[\n\t{\"name\" :\"A\",  \"position\":[ 2.50,1e1 , -0.0 ]},\r\n\t{}\n]}   \n";
    std::vector<std::pair<std::string, std::string>> files = {
        {"scenes/game.json", ReadAsset("scenes/game.json")},
        {"scenes/sandbox.json", ReadAsset("scenes/sandbox.json")},
        {"scenes/level2.json", ReadAsset("scenes/level2.json")},
        {"fixture", kFixture},
        {"odd", odd},
    };
    for (auto& [name, text] : files) {
        SceneDocument doc;
        std::string error;
        ASSERT_TRUE(doc.LoadText(text, name, error)) << error;
        EXPECT_EQ(doc.Text(), text) << name;
    }
    // Saving, then loading the saved file and saving again, also keeps every byte.
    SceneDocument doc = Fixture();
    ASSERT_TRUE(doc.Move("/objects/1", {5, 2, 0}));
    const std::string file = engine::test::TempDir() + "/roundtrip.json";
    std::ofstream(file) << kFixture;
    std::string error;
    SceneDocument onDisk;
    ASSERT_TRUE(onDisk.Load(file, error)) << error;
    ASSERT_TRUE(onDisk.Move("/objects/1", {5, 2, 0}));
    ASSERT_TRUE(onDisk.Save(error)) << error;
    EXPECT_FALSE(onDisk.dirty());
    const std::string saved = ReadAsset(file);
    EXPECT_EQ(saved, doc.Text());
    SceneDocument again;
    ASSERT_TRUE(again.Load(file, error)) << error;
    ASSERT_TRUE(again.Save(error)) << error;
    EXPECT_EQ(ReadAsset(file), saved);
}

TEST(SceneDocument, MovingOneObjectChangesOneLineInEitherStyle) {
    struct Case {
        const char* file;
        const char* id;
        Vector3 by;
        const char* line;
    };
    // The expanded style writes one number a line, so a move along one axis is one line; the
    // compact style writes an object a line, and the builder's level a small array a line.
    const Case cases[] = {
        {"scenes/sandbox.json", "westLedge", {0.25f, 0, 0}, "\"position\": [-18, 3.25, 0]"},
        {"scenes/game.json", "jumpStep", {0.5f, 0, 0}, "19.5"},
        {"scenes/level2.json", "lastGuardB", {0.5f, 0, 0}, "\"position\": [249.5, 0, 0]"},
        {"fixture", "ledge", {0, 0.25f, 0}, "\"position\": [4.5, 2.25, 0]"},
    };
    for (const Case& c : cases) {
        SceneDocument doc;
        std::string error;
        const std::string text = std::string(c.file) == "fixture" ? std::string(kFixture) : ReadAsset(c.file);
        ASSERT_TRUE(doc.LoadText(text, c.file, error)) << error;
        const std::string obj = doc.FindId(c.id);
        ASSERT_FALSE(obj.empty()) << c.id;
        ASSERT_TRUE(doc.Move(obj, doc.LocalPosition(obj) + c.by)) << doc.error();
        auto changed = ChangedLines(text, doc.Text());
        ASSERT_EQ(changed.size(), 1u) << c.file << ": " << (changed.empty() ? "" : changed[0]);
        EXPECT_NE(changed[0].find(c.line), std::string::npos) << changed[0];
    }
}

TEST(SceneDocument, PrefabInstancesKeepOnlyTheirOverrides) {
    SceneDocument doc = Fixture();
    // Moved to where its prefab puts it, the instance's position is dropped, not written as
    // the prefab's value; moved away again it comes back in its usual place.
    ASSERT_TRUE(doc.Move("/objects/1", {0, 0, 0}));
    EXPECT_EQ(doc.Find("/objects/1")->dump(), R"({"id":"ledge","prefab":"prefabs/blocks/platform.json"})");
    ASSERT_TRUE(doc.Move("/objects/1", {1, 0, 0}));
    EXPECT_EQ(doc.Find("/objects/1")->dump(), R"({"id":"ledge","prefab":"prefabs/blocks/platform.json","position":[1,0,0]})");

    // A component field: only the changed field is written, and setting it back to the
    // prefab's value removes the override entirely.
    ASSERT_TRUE(doc.SetField("/objects/1", "BoxCollider", 0, "isTrigger", true)) << doc.error();
    EXPECT_EQ((*doc.Find("/objects/1"))["components"].dump(), R"([{"type":"BoxCollider","isTrigger":true}])");
    ASSERT_TRUE(doc.SetField("/objects/1", "BoxCollider", 0, "isTrigger", false));
    EXPECT_FALSE(doc.Find("/objects/1")->contains("components"));
    // The scale the platform prefab gives (3 × 0.5 × 4) is no override either.
    ASSERT_TRUE(doc.Scale("/objects/1", {3, 0.5f, 4}));
    EXPECT_FALSE(doc.Find("/objects/1")->contains("scale"));
    ASSERT_TRUE(doc.Scale("/objects/1", {2.5f, 0.5f, 4}));
    EXPECT_EQ((*doc.Find("/objects/1"))["scale"].dump(), "[2.5,0.5,4]");

    // An override the author wrote keeps its other fields; one that ends equal to the
    // prefab's default goes.
    ASSERT_TRUE(doc.SetField("/objects/2", "Rigidbody", 0, "mass", 2));
    EXPECT_FALSE(doc.Find("/objects/2")->contains("components")) << doc.Find("/objects/2")->dump();
    // Records keep only the members that differ.
    ASSERT_TRUE(doc.SetField("/objects/4", "PlatformerCamera", 0, "Borders.Left", 0.4f)) << doc.error();
    EXPECT_EQ((*doc.Find("/objects/4"))["components"][0]["Borders"].dump(), R"({"Left":0.4})");
    ASSERT_TRUE(doc.SetField("/objects/4", "PlatformerCamera", 0, "TargetOffset", Json::array({1.5f, -2.9f, 0})));
    EXPECT_EQ((*doc.Find("/objects/4"))["components"][0]["TargetOffset"].dump(), "[1.5,-2.9,0]");
    // Errors name what is wrong.
    EXPECT_FALSE(doc.SetField("/objects/4", "PlatformerCamera", 0, "Nonsense", 1));
    EXPECT_NE(doc.error().find("Nonsense"), std::string::npos);
    EXPECT_FALSE(doc.SetField("/objects/4", "Note", 0, "Text", "x"));
    EXPECT_NE(doc.error().find("Watcher has no Note"), std::string::npos);
}

TEST(SceneDocument, UndoOfEveryCommandRestoresTheExactText) {
    struct Step {
        const char* name;
        std::function<bool(SceneDocument&)> run;
    };
    const Step steps[] = {
        {"place", [](SceneDocument& d) { return !d.Place(Json{{"name", "Marker"}, {"position", {1, 2, 0}}}, "/objects/3").empty(); }},
        {"place prefab", [](SceneDocument& d) { return d.PlacePrefab("prefabs/blocks/crate.json", {3, 0.5f, 0}) == "/objects/5"; }},
        {"move", [](SceneDocument& d) { return d.Move("/objects/0", {1, 0, 0}); }},
        {"rotate", [](SceneDocument& d) { return d.Rotate("/objects/3", {0, 0, 30}); }},
        {"scale", [](SceneDocument& d) { return d.Scale("/objects/3/children/0", {2, 2, 2}); }},
        {"set key", [](SceneDocument& d) { return d.SetKey("/objects/1", "name", "High Ledge"); }},
        {"set field", [](SceneDocument& d) { return d.SetField("/objects/3", "Note", 0, "Text", "moved"); }},
        {"duplicate", [](SceneDocument& d) { return !d.Duplicate("/objects/3", {2, 0, 0}).empty(); }},
        {"delete", [](SceneDocument& d) { return d.Delete("/objects/2"); }},
        {"group", [](SceneDocument& d) { return !d.Group({"/objects/1", "/objects/0"}, "Start").empty(); }},
    };
    for (const Step& s : steps) {
        SceneDocument doc = Fixture();
        const std::string before = doc.Text();
        ASSERT_TRUE(s.run(doc)) << s.name << ": " << doc.error();
        const std::string after = doc.Text();
        EXPECT_NE(after, before) << s.name;
        EXPECT_TRUE(doc.dirty()) << s.name;
        ASSERT_TRUE(doc.Undo()) << s.name;
        EXPECT_EQ(doc.Text(), before) << s.name;
        EXPECT_FALSE(doc.dirty()) << s.name;
        ASSERT_TRUE(doc.Redo()) << s.name;
        EXPECT_EQ(doc.Text(), after) << s.name;
        // Whatever the command left must still load.
        engine::Scene scene;
        std::string error;
        EXPECT_TRUE(doc.Build(scene, error)) << s.name << ": " << error;
    }
}

TEST(SceneDocument, ALongHistoryUndoesBackToTheFile) {
    SceneDocument doc = Fixture();
    for (int i = 1; i <= 250; ++i) ASSERT_TRUE(doc.Move("/objects/1", {0.25f * static_cast<float>(i), 2, 0}));
    EXPECT_EQ(doc.undoCount(), 250u);
    EXPECT_EQ((*doc.Find("/objects/1"))["position"].dump(), "[62.5,2,0]");
    while (doc.undoCount()) ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.Text(), kFixture);
    EXPECT_FALSE(doc.Undo());
    // A new command after undoing drops the steps that were undone.
    ASSERT_TRUE(doc.Redo());
    ASSERT_TRUE(doc.Move("/objects/0", {1, 0, 0}));
    EXPECT_EQ(doc.redoCount(), 0u);
    EXPECT_FALSE(doc.Redo());
}

TEST(SceneDocument, DuplicatesTakeFreshIdsAndDeletesKeepReferencesWhole) {
    SceneDocument doc = Fixture();
    // The switch and its lamp get new ids; the watcher's reference stays on the original.
    const std::string copy = doc.Duplicate("/objects/3", {1, 0, 0});
    ASSERT_EQ(copy, "/objects/4");
    EXPECT_EQ((*doc.Find(copy))["id"], "switch2");
    EXPECT_EQ((*doc.Find(copy + "/children/0"))["id"], "lamp2");
    EXPECT_EQ((*doc.Find(copy))["position"].dump(), "[7,1,0]");
    EXPECT_EQ((*doc.Find("/objects/5"))["components"][0]["Target"]["ref"], "switch");
    // The copy is free to go; the original is still referred to.
    EXPECT_TRUE(doc.Delete(copy));
    EXPECT_FALSE(doc.Delete("/objects/3"));
    EXPECT_NE(doc.error().find("Watcher refers to 'switch'"), std::string::npos) << doc.error();
    // Grouping needs siblings.
    EXPECT_TRUE(doc.Group({"/objects/0", "/objects/3/children/0"}, "G").empty());
}

TEST(SceneDocument, BuildsTheSceneAndMapsTheFilesObjects) {
    SceneDocument doc = Fixture();
    ASSERT_TRUE(doc.Move("/objects/3/children/0", {0, 1.5f, 0}));
    engine::Scene scene;
    std::string error;
    std::vector<std::pair<std::string, engine::GameObject*>> objects;
    ASSERT_TRUE(doc.Build(scene, error, &objects)) << error;
    std::map<std::string, engine::GameObject*> byPath(objects.begin(), objects.end());
    ASSERT_EQ(byPath.size(), doc.Objects().size());
    EXPECT_EQ(byPath["/objects/3/children/0"]->name(), "Lamp");
    EXPECT_NEAR(byPath["/objects/3/children/0"]->transform().position().y, 2.5f, 1e-5f);
    // A prefab instance is its root object, named by the prefab.
    EXPECT_EQ(byPath["/objects/1"]->name(), "Platform");
    // A document that no longer loads leaves the scene as it was.
    ASSERT_TRUE(doc.SetKey("/objects/0", "layer", 40));
    EXPECT_FALSE(doc.Build(scene, error));
    EXPECT_NE(error.find("layer"), std::string::npos) << error;
    EXPECT_EQ(scene.FindById("lamp")->name(), "Lamp");
}

}  // namespace

namespace {

TEST(JsonText, EditsKeepTheTextAroundThem) {
    struct Case {
        const char* what;
        const char* text;
        std::function<void(Json&)> edit;
        const char* expected;
    };
    const Case cases[] = {
        {"a middle member goes with its comma", R"({"a": 1, "b": 2, "c": 3})", [](Json& j) { j.erase("b"); },
         R"({"a": 1, "c": 3})"},
        {"the first member goes", "{ \"a\": 1,\n  \"b\": 2 }", [](Json& j) { j.erase("a"); }, "{ \"b\": 2 }"},
        {"a new member after the others", "{\n  \"a\": 1\n}", [](Json& j) { j["b"] = {1.5, 2}; },
         "{\n  \"a\": 1,\n  \"b\": [1.5, 2]\n}"},
        {"an empty array filled", R"({"a": [], "b": "x"})", [](Json& j) { j["a"] = {1, 2}; }, R"({"a": [1, 2], "b": "x"})"},
        {"an element taken out of a long array", "[\n 1,\n 2,\n 3\n]", [](Json& j) { j.erase(1); }, "[\n 1,\n 3\n]"},
        {"an element put in front", "[\n 1,\n 2\n]", [](Json& j) { j.insert(j.begin(), 0); }, "[\n 0,\n 1,\n 2\n]"},
        {"escapes and other scripts stay as written", "{\"k\\\"ey\": \"\\u00e9t\\u00e9\", \"n\": 1.50}",
         [](Json& j) { j["n"] = 2; }, "{\"k\\\"ey\": \"\\u00e9t\\u00e9\", \"n\": 2}"},
        {"numbers from single-precision values write short", R"({"p": [0, 0]})",
         [](Json& j) {
             j["p"] = {static_cast<double>(0.1f), static_cast<double>(2.5f)};
             editor::JsonText::NormaliseNumbers(j);
         },
         R"({"p": [0.1, 2.5]})"},
    };
    for (const Case& c : cases) {
        editor::JsonText text;
        std::string error;
        ASSERT_TRUE(text.Parse(c.text, error)) << c.what << ": " << error;
        Json j = text.value();
        c.edit(j);
        EXPECT_EQ(text.Write(j), c.expected) << c.what;
        EXPECT_EQ(Json::parse(text.Write(j)), j) << c.what;
    }
}

}  // namespace
