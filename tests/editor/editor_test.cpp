#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/assets.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/reflection.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "src/editor/editor.h"
#include "tests/support/test_support.h"

namespace {

using editor::Editor;
using editor::Json;
using engine::Vector3;

// A short level as a designer would start one: ground, a platform, a crate, a shuttle that
// cycles, the player and a checkpoint manager with one start.
const char* kLevel = R"({
  "objects": [
    { "id": "camera", "name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -15], "components": [ { "type": "Camera" } ] },
    { "id": "level", "name": "Level", "children": [
      { "id": "ground", "prefab": "prefabs/blocks/ground.json", "name": "Ground", "scale": [40, 10, 4] },
      { "id": "high", "prefab": "prefabs/blocks/platform.json", "name": "High", "position": [6, 2, 0] },
      { "id": "crate", "prefab": "prefabs/blocks/crate.json", "position": [-3, 0.5, 0] },
      { "id": "shuttle", "name": "Shuttle", "position": [10, 1, 0],
        "components": [ { "type": "Rigidbody", "isKinematic": true, "useGravity": false },
                        { "type": "BoxCollider", "size": [3, 0.5, 3] },
                        { "type": "Cycle", "Shift": [4, 0, 0], "Target": "Loop" } ] }
    ] },
    { "id": "manager", "name": "CheckPointManager",
      "components": [ { "type": "CheckPointManager", "checkPointEnemy": [0], "checkPoint_Pos": [ { "ref": "start0" } ], "Player": { "ref": "player" } } ],
      "children": [ { "id": "start0", "name": "Start 0", "position": [0, 0, 0] } ] },
    { "id": "player", "prefab": "prefabs/player.json", "position": [0, 0, 0] }
  ]
}
)";

const editor::PaletteEntry& Entry(const Editor& e, const std::string& name) {
    for (const auto& p : e.palette())
        if (p.name == name) return p;
    ADD_FAILURE() << "no palette entry " << name;
    return e.palette().front();
}

struct EditorTest : ::testing::Test {
    std::string file = engine::test::TempDir() + "/editor_level.json";
    engine::Scene scene;
    std::unique_ptr<Editor> ed;
    double now = 0;

    void SetUp() override {
        std::ofstream(file) << kLevel;
        ASSERT_TRUE(engine::SceneLoader::LoadScene(scene, file));
        ed = std::make_unique<Editor>(scene);
        ed->Start(file, true);
        Frames(1);
        ASSERT_TRUE(ed->editing()) << ed->status();
    }
    // Frames as the window runs them: the editor between frames, then a frame running or
    // paused as it says.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            now += 1.0 / 60;
            if (ed->BetweenFrames(now)) scene.Step(1.0 / 60);
            else scene.StepPaused(1.0 / 60);
        }
    }
    std::string P(const std::string& id) { return ed->document().FindId(id); }
    Vector3 LivePosition(const std::string& id) { return ed->Live(P(id))->transform().position(); }
};

TEST_F(EditorTest, PlayStartsFromTheEditAndLeavingItRestoresTheLevel) {
    // Paused while editing: the shuttle's cycle does not run.
    Frames(30);
    EXPECT_EQ(LivePosition("shuttle"), Vector3(10, 1, 0));
    ed->Select({P("crate")});
    ASSERT_TRUE(ed->MoveSelection({1, 0, 0}));
    Frames(1);
    EXPECT_EQ(LivePosition("crate"), Vector3(-2, 0.5f, 0));
    const std::string edited = ed->document().Text();

    ed->RequestEdit(false);
    Frames(90);
    ASSERT_FALSE(ed->editing());
    // The level ran from the edited state: the crate where it was put, the shuttle on its way.
    EXPECT_NEAR(scene.FindById("crate")->transform().position().x, -2, 0.05f);
    EXPECT_GT(scene.FindById("shuttle")->transform().position().x, 10.5f);

    ed->RequestEdit(true);
    Frames(1);
    ASSERT_TRUE(ed->editing());
    EXPECT_EQ(LivePosition("shuttle"), Vector3(10, 1, 0));
    EXPECT_EQ(ed->document().Text(), edited);
    EXPECT_TRUE(ed->Undo());
    Frames(1);
    EXPECT_EQ(LivePosition("crate"), Vector3(-3, 0.5f, 0));
    EXPECT_FALSE(ed->document().dirty());
}

TEST_F(EditorTest, PalettePiecesLandOnTheGridAndLedgesOnTheirBlock) {
    // A crate clicked at an odd point sits on the grid, resting on the ground.
    const std::string crate = ed->Place(Entry(*ed, "Crate"), {3.1f, 0.1f, 0});
    ASSERT_FALSE(crate.empty()) << ed->status();
    EXPECT_EQ(crate.rfind(P("level") + "/children/", 0), 0u) << crate;
    const Json& placed = *ed->document().Find(crate);
    EXPECT_EQ(placed["prefab"], "prefabs/blocks/crate.json");
    EXPECT_EQ(placed["id"], "crate2");
    EXPECT_EQ(placed["position"].dump(), "[3,0.5,0]");
    ed->SetSnap(false);
    EXPECT_EQ(ed->Snapped({3.1f, 0.1f, 0}), Vector3(3.1f, 0.1f, 0));
    ed->SetSnap(true);
    // Any step writes its multiples short.
    ed->SetGrid(0.1f);
    ed->Select({crate});
    ASSERT_TRUE(ed->MoveSelection(ed->Snapped({0.31f, 0, 0})));
    EXPECT_EQ((*ed->document().Find(crate))["position"].dump(), "[3.3,0.5,0]");
    ASSERT_TRUE(ed->Undo());
    ed->SetGrid(0.25f);

    // A ledge near the platform's right lip (the platform spans 4.5..7.5 with its top at 2):
    // on the corner, just outside, turned to face back over the top.
    Frames(1);
    ed->Select({});
    const std::string ledge = ed->Place(Entry(*ed, "Ledge"), {7.9f, 2.3f, 0});
    ASSERT_FALSE(ledge.empty());
    const Json& l = *ed->document().Find(ledge);
    EXPECT_EQ(l["position"].dump(), "[7.8,2,0]");
    EXPECT_EQ(l["rotation"].dump(), "[0,180,0]");
    EXPECT_EQ(l["components"][0]["size"].dump(), "[0.6,0.5,0.5]") << "no taller than the platform";

    // A checkpoint takes the next number and gives the manager its start position.
    const std::string cp = ed->Place(Entry(*ed, "Checkpoint"), {12, 0, 0});
    ASSERT_FALSE(cp.empty());
    const Json& c = *ed->document().Find(cp);
    EXPECT_EQ(c["id"], "checkPoint");
    EXPECT_EQ(c["components"][1]["CheckPoint"], 0);
    EXPECT_EQ(c["components"][1]["PowerUpParticle"]["ref"], "checkPointBurst");
    const Json& manager = *ed->document().Find(P("manager"));
    EXPECT_EQ(manager["components"][0]["checkPoint_Pos"].dump(), R"([{"ref":"start0"},{"ref":"start1"}])");
    EXPECT_EQ(manager["children"][1]["position"].dump(), "[12,0,0]");
    // One step each, and the level still loads.
    EXPECT_EQ(ed->document().undoName(), "Place Checkpoint");
    Frames(1);
    EXPECT_NE(ed->Live(cp), nullptr) << ed->status();
    ASSERT_TRUE(ed->Undo());
    EXPECT_EQ(ed->document().Find(P("manager"))->at("children").size(), 1u);
}

TEST_F(EditorTest, TheLintFollowsEditsAndPointsAtItsObjects) {
    EXPECT_TRUE(ed->findings().empty()) << ed->findings()[0];
    // A fresh trigger script disables "something": the lint says it names nothing.
    const std::string trigger = ed->Place(Entry(*ed, "Trigger Script"), {-6, 0, 0});
    Frames(1);
    ASSERT_EQ(ed->findings().size(), 1u);
    EXPECT_NE(ed->findings()[0].find("Level/Trigger"), std::string::npos) << ed->findings()[0];
    ed->Select({});
    ASSERT_TRUE(ed->SelectFinding(0));
    ASSERT_EQ(ed->selection().size(), 1u);
    EXPECT_EQ(ed->selection()[0], trigger);

    // Pointing it at the crate by clicking: the reference is written, the finding goes.
    ASSERT_TRUE(ed->SetReference(trigger, "OnEnter", 0, "Commands[0].Object.Object", P("crate"))) << ed->status();
    Frames(1);
    EXPECT_TRUE(ed->findings().empty()) << ed->findings()[0];
    EXPECT_EQ((*ed->document().Find(trigger))["components"][1]["Commands"].dump(),
              R"([{"Command":"Disable","Object":{"Target":"Specific","Object":{"ref":"crate"}}}])");
    // A target without an id gets one, in the same step.
    const std::string hill = ed->document().Place(Json{{"name", "Far Hill"}}, P("level"));
    ASSERT_TRUE(ed->SetReference(trigger, "OnEnter", 0, "Commands[0].Object.Object", hill));
    EXPECT_EQ((*ed->document().Find(hill))["id"], "farHill");
    ASSERT_TRUE(ed->Undo());
    EXPECT_FALSE(ed->document().Find(hill)->contains("id"));
}

TEST_F(EditorTest, PlayFromHerePutsThePlayerAtThePoint) {
    ed->PlayFrom({8, 2, 0});
    Frames(3);
    ASSERT_FALSE(ed->editing());
    EXPECT_NEAR(scene.FindById("player")->transform().position().x, 8, 0.1f);
    // The edit still has the player where the file puts it.
    EXPECT_EQ((*ed->document().Find(P("player")))["position"].dump(), "[0,0,0]");
}

TEST_F(EditorTest, ChangesOnDiskReloadTheEditUnlessItHasUnsavedEdits) {
    std::string text = kLevel;
    text.replace(text.find("[6, 2, 0]"), 9, "[6, 3, 0]");
    std::ofstream(file, std::ios::trunc) << text;
    Frames(40);
    EXPECT_EQ(LivePosition("high"), Vector3(6, 3, 0));
    EXPECT_EQ(ed->document().Text(), text);

    // With an unsaved edit, the edit wins until it is saved.
    ed->Select({P("crate")});
    ASSERT_TRUE(ed->MoveSelection({0, 1, 0}));
    text.replace(text.find("[6, 3, 0]"), 9, "[6, 4, 0]");
    std::ofstream(file, std::ios::trunc) << text;
    Frames(40);
    EXPECT_EQ(LivePosition("high"), Vector3(6, 3, 0));
    EXPECT_NE(ed->status().find("unsaved edits are kept"), std::string::npos) << ed->status();
    ASSERT_TRUE(ed->Save());
    Frames(40);
    EXPECT_FALSE(ed->document().dirty());
    EXPECT_EQ(LivePosition("crate"), Vector3(-3, 1.5f, 0));
}

}  // namespace

namespace {

TEST_F(EditorTest, ValuesChangedInTheInspectorGoIntoTheFileAsItSpellsThem) {
    auto field = [](engine::Component& c, const char* name) { return c.type()->FindField(name); };
    // A vector: only that key changes, written short; a drag of it is one undo step.
    engine::GameObject* shuttle = ed->Live(P("shuttle"));
    engine::Component* cycle = shuttle->GetComponent(*engine::TypeRegistry::Get().Find("Cycle"));
    auto* shift = static_cast<Vector3*>(field(*cycle, "Shift")->Get(static_cast<engine::Object*>(cycle)));
    const size_t steps = ed->document().undoCount();
    for (float x : {4.5f, 5.25f, 6.1f}) {
        *shift = {x, 0, 0};
        ed->ValueEdited(*shuttle, cycle, field(*cycle, "Shift"), nullptr, true);
    }
    EXPECT_EQ(ed->document().undoCount(), steps + 1);
    EXPECT_EQ((*ed->document().Find(P("shuttle")))["components"][2].dump(),
              R"({"type":"Cycle","Shift":[6.1,0,0],"Target":"Loop"})");

    // A reference: as the file spells one.
    engine::GameObject* manager = ed->Live(P("manager"));
    engine::Component* cpm = manager->GetComponent(*engine::TypeRegistry::Get().Find("CheckPointManager"));
    const engine::FieldInfo* player = field(*cpm, "Player");
    player->type->refSet(player->Get(static_cast<engine::Object*>(cpm)), ed->Live(P("crate")));
    ed->ValueEdited(*manager, cpm, player, nullptr);
    EXPECT_EQ((*ed->document().Find(P("manager")))["components"][0]["Player"].dump(), R"({"ref":"crate"})");

    // An enumeration inside a list of records: that member only.
    const std::string trigger = ed->Place(Entry(*ed, "Trigger Script"), {-6, 0, 0});
    Frames(1);
    engine::GameObject* t = ed->Live(trigger);
    engine::Component* onEnter = t->GetComponent(*engine::TypeRegistry::Get().Find("OnEnter"));
    const engine::FieldInfo* commands = field(*onEnter, "Commands");
    void* first = commands->type->listAt(commands->Get(static_cast<engine::Object*>(onEnter)), 0);
    const engine::FieldInfo* kind = commands->type->element->FindField("Command");
    kind->type->enumSet(kind->Get(first), kind->type->FindMember("Enable")->value);
    ed->ValueEdited(*t, onEnter, commands, nullptr);
    EXPECT_EQ((*ed->document().Find(trigger))["components"][1]["Commands"].dump(),
              R"([{"Command":"Enable","Object":{"Target":"Specific"}}])");

    // The transform; and an object inside a prefab has no place in this file.
    ed->Live(P("high"))->transform().SetLocalPosition({6, 2.5f, 0});
    ed->ValueEdited(*ed->Live(P("high")), nullptr, nullptr, "position");
    EXPECT_EQ((*ed->document().Find(P("high")))["position"].dump(), "[6,2.5,0]");
    const std::string before = ed->document().Text();
    ASSERT_GT(ed->Live(P("player"))->transform().childCount(), 0);
    engine::GameObject* inner = &ed->Live(P("player"))->transform().GetChild(0)->gameObject();
    ed->ValueEdited(*inner, nullptr, nullptr, "active");
    EXPECT_EQ(ed->document().Text(), before);
    EXPECT_NE(ed->status().find("part of a prefab"), std::string::npos) << ed->status();
}

}  // namespace

namespace {

TEST_F(EditorTest, ADeleteThatIsRefusedLeavesTheLevelAndItsHistory) {
    // An earlier delete stays done when a later one is refused.
    ed->Select({P("high")});
    ASSERT_TRUE(ed->DeleteSelection());
    const std::string text = ed->document().Text();
    // The manager refers to the player: neither the player nor what is deleted with it goes.
    for (auto selection : {std::vector<std::string>{P("player")}, std::vector<std::string>{P("crate"), P("player")}}) {
        ed->Select(selection);
        EXPECT_FALSE(ed->DeleteSelection());
        EXPECT_NE(ed->status().find("refers to 'player'"), std::string::npos) << ed->status();
        EXPECT_EQ(ed->document().Text(), text);
        EXPECT_TRUE(P("high").empty());
    }
    ASSERT_TRUE(ed->Undo());
    EXPECT_FALSE(P("high").empty());
}

}  // namespace

namespace {

// Every piece of the palette can be placed, and the level it makes still loads.
TEST_F(EditorTest, EveryPalettePieceLoads) {
    float x = -15;
    for (const editor::PaletteEntry& e : ed->palette()) {
        ed->Select({});
        const std::string path = ed->Place(e, {x += 3, 0, 0});
        ASSERT_FALSE(path.empty()) << e.name << ": " << ed->status();
        Frames(1);
        EXPECT_NE(ed->Live(path), nullptr) << e.name << ": " << ed->status();
    }
}

}  // namespace
