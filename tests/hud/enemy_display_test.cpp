// EnemyDisplayManager: bars over the characters the camera sees.
#include <gtest/gtest.h>

#include "engine/core/camera.h"
#include "engine/ui/rect_transform.h"
#include "src/hud/enemy_display_manager.h"
#include "src/hud/health_bar.h"
#include "tests/motor/motor_fixture.h"

namespace hud_test {
namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using json = nlohmann::json;

// Checks that bars come, stay, move and go with what the camera can see. The fixture describes the
// world as JSON: a hero for the player and two others, a wall, a camera, and a canvas holding an
// inactive bar template beside the manager's own object. Each test steps frames after moving or
// killing a character, then reads the result from the manager's children, matching a bar to its
// character by the HealthBar's Target. The wall and the characters' positions decide what is in
// sight.
class EnemyDisplayTest : public motor_test::MotorWorld {
protected:
    // The objects list has to be complete before Load(), and Object("markers") can be asked for
    // only after it. The wall starts 100 units up, where it blocks no line of sight.
    void SetUp() override {
        MotorWorld::SetUp();
        engine::Screen::SetSize(1280, 720);
        Floor();
        Hero("player", Vector3(0, 0, 0));
        Hero("a", Vector3(-3, 0, 0));
        Hero("b", Vector3(3, 0, 0));
        Box("wall", Vector3(0, 100, 0), Vector3(2, 4, 0.5f));
        objects.push_back({{"id", "camera"},
                           {"name", "Main Camera"},
                           {"tag", "MainCamera"},
                           {"position", {0, 1.5, -10}},
                           {"components", json::array({{{"type", "Camera"}}})}});
        // Anchors from 0 to 1 with no size added make a rect fill its parent. The manager's rect
        // therefore covers the canvas.
        const json stretch = {{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}},
                              {"sizeDelta", {0, 0}}};
        // The template is a sibling of the markers object, not its child, so Bars() does not count
        // it. The refs are resolved by id, which is why each object referred to has one.
        objects.push_back(
            {{"id", "canvas"},
             {"name", "Canvas"},
             {"components", json::array({{{"type", "RectTransform"}}, {{"type", "Canvas"}}})},
             {"children",
              json::array(
                  {{{"id", "template"},
                    {"name", "Template"},
                    {"active", false},
                    {"components",
                     json::array({{{"type", "RectTransform"}, {"sizeDelta", {80, 10}}},
                                  {{"type", "HealthBar"}, {"FillRect", {{"ref", "fill"}}}}})},
                    {"children", json::array({{{"id", "fill"},
                                               {"name", "Fill"},
                                               {"components", json::array({stretch, {{"type", "Image"}}})}}})}},
                   {{"id", "markers"},
                    {"name", "Markers"},
                    {"components", json::array({stretch,
                                                {{"type", "EnemyDisplayManager"},
                                                 {"HealthPrototype", {{"ref", "template"}}},
                                                 {"Player", {{"ref", "player"}}}}})}}})}});
        Load();
        markers = &Object("markers");
    }
    void TearDown() override {
        engine::Screen::SetSize(1280, 720);
        MotorWorld::TearDown();
    }
    // The bars under the manager now, by the character each shows.
    GameObject* BarOf(const char* id) {
        // A child already marked as destroyed is passed over, so a bar on its way out is not taken
        // for a live one.
        for (engine::Transform* child : markers->transform().children()) {
            const HealthBar* bar = child->gameObject().GetComponent<HealthBar>();
            if (!child->gameObject().destroyed() && bar && bar->Target.get() == &Object(id)) return &child->gameObject();
        }
        return nullptr;
    }
    // Counts children of whatever kind, destroyed or not, so 0 means that the bars have really
    // left the hierarchy.
    int Bars() { return markers->transform().childCount(); }

    GameObject* markers = nullptr;
};

TEST_F(EnemyDisplayTest, EveryVisibleEnemyGetsABarAboveItsHeadButThePlayerNone) {
    Frames(1);
    EXPECT_EQ(Bars(), 2);
    EXPECT_EQ(BarOf("player"), nullptr);
    GameObject* bar = BarOf("b");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->activeSelf()) << "the inactive template's copy is switched on";
    // If the copy kept the template's reference, all bars would drive the template's one fill
    // rect.
    EXPECT_NE(bar->GetComponent<HealthBar>()->FillRect.get(), Object("fill").GetComponent<engine::RectTransform>())
        << "the copy fills its own bar";

    const engine::Camera* camera = engine::Camera::main(*scene);
    const Vector3 head = Characters::Get(&Object("b")).PositionAtHeight(1);
    const Vector3 v = camera->WorldToViewportPoint(head);
    // Viewport coordinates run from 0 to 1, so they are scaled by the screen size. The offset of
    // 0.2 is in screen heights: 0.2 * 720 = 144 pixels up.
    const Vector2 expected(v.x * 1280, v.y * 720 + 0.2f * 720);
    const Vector2 at = bar->GetComponent<engine::RectTransform>()->position();
    EXPECT_NEAR(at.x, expected.x, 0.01);
    EXPECT_NEAR(at.y, expected.y, 0.01);
    // A sideways offset is in screen heights too.
    markers->GetComponent<EnemyDisplayManager>()->Offset.x = 0.1f;
    Frames(1);
    // 0.1 of the height is 72 pixels; measured in widths it would be 128.
    EXPECT_NEAR(bar->GetComponent<engine::RectTransform>()->position().x, expected.x + 0.1f * 720, 0.01);

    Frames(5);
    EXPECT_EQ(BarOf("b"), bar) << "the bar is kept while the character stays in sight";
    scene->Destroy(bar);
    Frames(2);
    EXPECT_NE(BarOf("b"), nullptr) << "a bar destroyed elsewhere is made again";
    EXPECT_EQ(Bars(), 2);
}

TEST_F(EnemyDisplayTest, BarsGoInTheStepTheirCharactersLeaveSightOrDie) {
    Frames(1);
    // Kept to show by its address that hiding b leaves a's bar alone and does not rebuild it.
    GameObject* barA = BarOf("a");

    // The line from the camera at x 0, z -10 to b at x 3, z 0 passes z -3 at x 2.1, inside the
    // wall centred on x 3. The line to a passes at x -2.1 and stays clear.
    Object("wall").transform().SetPosition(Vector3(3, 1, -3));  // between the camera and b
    Frames(1);
    EXPECT_EQ(Bars(), 1);
    EXPECT_EQ(BarOf("b"), nullptr);
    EXPECT_EQ(BarOf("a"), barA);

    Object("wall").transform().SetPosition(Vector3(0, 100, 0));
    Frames(1);
    GameObject* barB = BarOf("b");
    ASSERT_NE(barB, nullptr) << "seen again: a new bar";

    ASSERT_EQ(Bars(), 2);

    // Both leave the screen in the same step.
    Object("a").transform().SetPosition(Vector3(-60, 0, 0));
    Object("b").transform().SetPosition(Vector3(60, 0, 0));
    // Two removals in one step catch a loop that skips the entry after a removed one: it would
    // leave one bar behind.
    Frames(1);
    EXPECT_EQ(Bars(), 0);

    // Only a comes back, so its death alone must bring the count to 0.
    Object("a").transform().SetPosition(Vector3(-3, 0, 0));
    Frames(1);
    ASSERT_NE(BarOf("a"), nullptr);
    Motor("a").Die();
    Frames(1);
    EXPECT_EQ(Bars(), 0) << "the dead get no bar";
}

}  // namespace
}  // namespace hud_test
