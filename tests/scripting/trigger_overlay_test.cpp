// The trigger overlay: what kind each trigger volume is drawn as, the script label, and the
// drawing itself (read back from ImGui's draw list): volumes in their kind's colour, a line
// from the script to each object its commands name, none for Other targets, nothing while
// hidden.
#include <gtest/gtest.h>

#include <imgui.h>
#include <glm/geometric.hpp>

#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/render/render_device.h"
#include "engine/input/scripted_input.h"
#include "engine/render/renderer.h"
#include "src/scripting/executable.h"
#include "src/scripting/trigger_overlay.h"
#include "tests/support/test_support.h"

namespace {

using namespace engine;

// The volumes are given no position and so lie in one place; the drawing test tells them apart by
// colour alone. The lamp and the guard stand on opposite sides of them, so the ends of the two
// links cannot be mistaken for each other.
const char* const kScene = R"({"objects": [
  {"id": "camera", "name": "Camera", "tag": "MainCamera", "position": [0, 0, -10],
   "components": [{"type": "Camera", "fieldOfView": 60}]},
  {"id": "lamp", "name": "Lamp", "position": [3, 1, 0]},
  {"id": "guard", "name": "Guard", "tag": "Enemy", "position": [-3, -1, 0]},
  {"id": "lever", "name": "Lever", "components": [
     {"type": "BoxCollider", "isTrigger": true},
     {"type": "OnEnter",
      "Conditions": [{"Condition": "HasTag", "Tag": "Player"},
                     {"Condition": "HasInventory", "Target": {"Target": "Other"}, "Item": {"Name": "key", "Count": 1}, "Not": true}],
      "Commands": [{"Command": "Enable", "Object": {"Target": "Specific", "Object": {"ref": "lamp"}}},
                   {"Command": "Attack", "Object": {"Target": "Tag", "Tag": "Enemy"}, "Target": {"Target": "Other"}}]}]},
  {"id": "ledge", "name": "Ledge", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "Edge"}]},
  {"id": "turn", "name": "Turn", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "Turn"}]},
  {"id": "pit", "name": "Pit", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "DeathTrigger"}]},
  {"id": "save", "name": "Save", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "CheckPointTrigger"}]},
  {"id": "grab", "name": "Grab", "components": [{"type": "CapsuleCollider", "isTrigger": true}, {"type": "Rope"}]},
  {"id": "plain", "name": "Plain", "components": [{"type": "SphereCollider", "isTrigger": true}]}
]})";

struct TriggerOverlayTest : ::testing::Test {
    Scene scene;
    // Declared after the scene, so it is destroyed before it.
    std::unique_ptr<Renderer> renderer;

    void SetUp() override {
        Time::Reset();
        Screen::SetSize(640, 360);
        scene.MakeActive();
        LoadResult r = SceneLoader::AddSceneText(scene, kScene, "overlay.json");
        ASSERT_TRUE(r.ok) << r.error;
        renderer = std::make_unique<Renderer>(std::make_unique<NullRenderDevice>());
    }
    // Visibility is static and would carry over into the next test, which expects the overlay to
    // start hidden.
    void TearDown() override { TriggerOverlay::SetVisible(false); }

    // The overlay's vertices of one frame, from the background draw list.
    std::vector<ImDrawVert> Frame() {
        renderer->DrawOverlays(scene, 1.0f / 60);
        std::vector<ImDrawVert> out;
        const ImDrawData* data = ImGui::GetDrawData();
        // The draw data is null until ImGui has rendered, in which case the result is empty. The
        // vertices of the whole frame are taken together, so the tests pick out the overlay's by
        // their exact colour.
        for (int i = 0; data && i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) out.push_back(v);
        return out;
    }
    ImVec2 OnScreen(const char* id) {
        const Vector3 p = Camera::main(scene)->WorldToScreenPoint(scene.FindById(id)->transform().position());
        // WorldToScreenPoint counts y from the bottom, ImGui from the top: with a height of 360, a
        // y of 211 becomes 149.
        return ImVec2(p.x, static_cast<float>(Screen::height()) - p.y);
    }
};

// ImGui gives a line vertices at its ends only, set off to the side by its thickness. A match
// therefore means that a line ends here, not that it passes by, and the tolerance in pixels covers
// the offset. The transparent edge vertices of smoothed lines differ in alpha and do not match.
bool Near(const std::vector<ImDrawVert>& verts, ImVec2 at, ImU32 colour, float within = 6) {
    for (const ImDrawVert& v : verts)
        if (v.col == colour && std::abs(v.pos.x - at.x) < within && std::abs(v.pos.y - at.y) < within) return true;
    return false;
}

// How many vertices a shape takes is up to ImGui, so callers compare the count with zero and not
// with an exact number.
int Coloured(const std::vector<ImDrawVert>& verts, ImU32 colour) {
    int n = 0;
    for (const ImDrawVert& v : verts) n += v.col == colour;
    return n;
}

TEST_F(TriggerOverlayTest, KindsFollowTheVolumesComponents) {
    struct Case { const char* id; TriggerKind kind; };
    for (const Case& c : {Case{"lever", TriggerKind::Script}, Case{"ledge", TriggerKind::Ledge},
                          Case{"turn", TriggerKind::Turn}, Case{"pit", TriggerKind::Hazard},
                          Case{"save", TriggerKind::Checkpoint}, Case{"grab", TriggerKind::Rope},
                          Case{"plain", TriggerKind::Other}}) {
        SCOPED_TRACE(c.id);
        // Asking for the base class finds box, capsule and sphere alike. The kind then comes from
        // the other components on the object; "plain" has none and falls to Other.
        const Collider* collider = scene.FindById(c.id)->GetComponent<Collider>();
        ASSERT_NE(collider, nullptr);
        EXPECT_EQ(TriggerOverlay::KindOf(*collider), c.kind);
    }
}

TEST_F(TriggerOverlayTest, TheLabelNamesTheKindAndJoinsTheConditionsByAnyCondition) {
    // Asked for as an Executable, the component found is the lever's OnEnter, and the label shows
    // that actual kind. AnyCondition changes nothing but the joining word, and a script without
    // conditions gets no colon either.
    auto* script = scene.FindById("lever")->GetComponent<Executable>();
    EXPECT_EQ(TriggerOverlay::Label(*script), "OnEnter: HasTag Player and not HasInventory key x1");
    script->AnyCondition = true;
    EXPECT_EQ(TriggerOverlay::Label(*script), "OnEnter: HasTag Player or not HasInventory key x1");
    script->Conditions.clear();
    EXPECT_EQ(TriggerOverlay::Label(*script), "OnEnter");
    // IsObject compares with the target's object whatever its kind: the label names it.
    ConditionDesc isLamp;
    isLamp.Condition = Condition::IsObject;
    isLamp.Target.Target = Target::Other;
    isLamp.Target.Object = engine::Ref<GameObject>(scene.FindById("lamp"));
    script->Conditions = {isLamp};
    EXPECT_EQ(TriggerOverlay::Label(*script), "OnEnter: IsObject Lamp");
}

TEST_F(TriggerOverlayTest, DrawsVolumesAndLinesToWhatTheCommandsNameOnlyWhileShown) {
    // These must equal the overlay's own colours bit for bit, alpha included, since the helpers
    // compare whole values. A colour changed there has to be changed here.
    const ImU32 script = IM_COL32(255, 220, 40, 255), link = IM_COL32(255, 240, 120, 230);
    const ImU32 ledge = IM_COL32(60, 220, 255, 255), hazard = IM_COL32(255, 50, 50, 255);
    const ImU32 checkpoint = IM_COL32(60, 230, 90, 255);
    Frame();  // the first frame sets ImGui up
    EXPECT_EQ(Coloured(Frame(), script), 0) << "hidden by default";

    TriggerOverlay::SetVisible(true);
    const std::vector<ImDrawVert> shown = Frame();
    EXPECT_GT(Coloured(shown, script), 0);
    EXPECT_GT(Coloured(shown, ledge), 0);
    EXPECT_GT(Coloured(shown, hazard), 0);
    EXPECT_GT(Coloured(shown, checkpoint), 0);
    // The Enable names the lamp; the Attack's Object (tag Enemy) names the guard; its Other
    // target is left out.
    EXPECT_TRUE(Near(shown, OnScreen("lamp"), link));
    EXPECT_TRUE(Near(shown, OnScreen("guard"), link));
    // Tag targets are resolved each frame: an untagged guard is no longer linked.
    scene.FindById("guard")->SetTag("Untagged");
    // The guard is linked through its tag, not by reference, so the tag alone decides whether the
    // line is drawn. The object itself is still in the scene and in view.
    EXPECT_FALSE(Near(Frame(), OnScreen("guard"), link));

    TriggerOverlay::SetVisible(false);
    EXPECT_EQ(Coloured(Frame(), script), 0);
}

TEST_F(TriggerOverlayTest, F2TogglesItOnThePressOnly) {
    const ImU32 script = IM_COL32(255, 220, 40, 255);
    ScriptedInput input;
    // Plays one frame with F2 up or down and tells whether the lever's volume was drawn. The key
    // state has to be committed before Frame, which is where the overlay reacts to it. The toggle
    // depends on the change from the frame before, so the calls below form one sequence: press
    // shows, holding and releasing keep it, the second press hides, the release changes nothing.
    auto frameWithF2 = [&](bool held) {
        input.BeginFrame();
        input.SetKey(KeyCode::F2, held);
        input.Commit();
        return Coloured(Frame(), script) > 0;
    };
    // Sets ImGui up before the first key press, as in the drawing test.
    Frame();
    EXPECT_TRUE(frameWithF2(true));
    EXPECT_TRUE(frameWithF2(true)) << "held down: still shown";
    EXPECT_TRUE(frameWithF2(false));
    EXPECT_FALSE(frameWithF2(true));
    EXPECT_FALSE(frameWithF2(false));
    EXPECT_FALSE(TriggerOverlay::visible());
}

}  // namespace
