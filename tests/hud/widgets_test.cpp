// HealthBar, InventoryCount, MoveTowardsUI, FPSDisplay and lightta.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/gui.h"
#include "engine/ui/rect_transform.h"
#include "src/hud/fps_display.h"
#include "src/hud/health_bar.h"
#include "src/hud/inventory_count.h"
#include "src/hud/lightta.h"
#include "src/hud/move_towards_ui.h"
#include "src/companions/character_health.h"
#include "src/companions/character_inventory.h"
#include "src/companions/character_side.h"
#include "tests/support/test_support.h"

namespace hud_test {
// Records the "OnFinishMove" messages its object receives.
class FlightLog : public engine::Component {
public:
    // Kept in order and with repeats, so the size shows whether an arrival was announced twice.
    std::vector<engine::GameObject*> arrivals;
    void OnFinishMove(engine::Ref<engine::GameObject> destination) { arrivals.push_back(destination.get()); }
};
}  // namespace hud_test

// Ties the message name to the method, so that a mover can reach the log by name without knowing
// its type.
REFLECT_COMPONENT(hud_test::FlightLog) { t.Message("OnFinishMove", &hud_test::FlightLog::OnFinishMove); }

namespace hud_test {
namespace {

using engine::GameObject;
using engine::Rect;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

// A scene built in code with one canvas, on a screen of 1000 by 500 so that shares of the screen
// turn into round pixel numbers.
class HudWorld : public ::testing::Test {
protected:
    // Clock and screen size are static and outlive a test, so they are set before the scene
    // exists.
    void SetUp() override {
        engine::Time::Reset();
        engine::Screen::SetSize(1000, 500);
        scene = std::make_unique<engine::Scene>();
        scene->MakeActive();
        canvas = &scene->CreateGameObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<engine::Canvas>();
    }
    // The scene goes first, so its components are gone before the screen size and clock they may
    // read are put back.
    void TearDown() override {
        scene.reset();
        engine::Screen::SetSize(1280, 720);
        engine::Time::Reset();
    }
    GameObject& Element(GameObject& parent, const char* name) {
        GameObject& g = scene->CreateGameObject(name, &parent.transform());
        g.AddComponent<RectTransform>();
        return g;
    }
    // Ten units back from the origin, so an object at z 0 has a depth of 10. The tag is what makes
    // it the main camera.
    engine::Camera& MainCamera() {
        GameObject& g = scene->CreateGameObject("Main Camera");
        g.SetTag("MainCamera");
        g.transform().SetPosition(Vector3(0, 0, -10));
        return g.AddComponent<engine::Camera>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene->Step(1.0 / 60);
    }
    std::unique_ptr<engine::Scene> scene;
    GameObject* canvas = nullptr;
};

TEST_F(HudWorld, HealthBarFillsItsFractionAndHidesAsItsFlagsSay) {
    struct Case {
        const char* what;
        bool target;
        // Health is out of 100 here, the maximum a new CharacterHealth has: 50 fills 0.5.
        float health;
        const char* characterName;  // null: no CharacterName
        bool hideWhenDead, hideWhenNone;
        float fill;
        bool shown;
        const char* name;
    };
    // The rows without a target expect 1, the value a new bar holds, because nothing overwrites
    // it. The hidden dead row still expects fill 0 and the name, so hiding does not stop the bar
    // from being updated.
    const Case cases[] = {
        {"half health", true, 50, "Brute", true, false, 0.5f, true, "Brute"},
        {"no CharacterName shows the object's name", true, 80, nullptr, true, false, 0.8f, true, "Goblin"},
        {"dead and HideWhenDead", true, 0, nullptr, true, false, 0, false, "Goblin"},
        {"dead, shown anyway", true, 0, nullptr, false, false, 0, true, "Goblin"},
        {"no target keeps the last value", false, 0, nullptr, true, false, 1, true, "-"},
        {"no target and HideWhenNone", false, 0, nullptr, true, true, 1, false, "-"},
        {"a target and HideWhenNone", true, 100, nullptr, true, true, 1, true, "Goblin"},
    };
    for (const Case& c : cases) {
        GameObject& character = scene->CreateGameObject("Goblin");
        character.AddComponent<CharacterHealth>().Health = c.health;
        if (c.characterName) character.AddComponent<CharacterName>().Name = c.characterName;

        GameObject& root = Element(*canvas, "Bar");
        GameObject& background = Element(root, "Background");
        GameObject& fill = Element(background, "Fill");
        GameObject& label = Element(root, "Name");
        auto& text = label.AddComponent<engine::Text>();
        // A marker: if it is still there after the frame, the bar wrote no name.
        text.text = "-";
        auto& bar = root.AddComponent<HealthBar>();
        // The character exists in every row; only the link to it is missing in the rows without a
        // target.
        if (c.target) bar.Target = &character;
        bar.HideWhenDead = c.hideWhenDead;
        bar.HideWhenNone = c.hideWhenNone;
        bar.BackgroundRect = background.GetComponent<RectTransform>();
        bar.FillRect = fill.GetComponent<RectTransform>();
        bar.Name = &text;

        Frames(1);
        EXPECT_FLOAT_EQ(bar.Value, c.fill) << c.what;
        // The fill is shown by moving the right anchor: at 0.5 the rect ends half way across the
        // background.
        EXPECT_EQ(fill.GetComponent<RectTransform>()->anchorMax, Vector2(c.fill, 1)) << c.what;
        // activeSelf reads an object's own flag, so the fill must be switched itself; lying under
        // a hidden background is not enough.
        for (GameObject* part : {&background, &fill, &label}) EXPECT_EQ(part->activeSelf(), c.shown) << c.what;
        EXPECT_EQ(text.text, c.name) << c.what;
        // Removed at once, so that the next row's frame does not step this row's bar as well.
        scene->DestroyImmediate(&root);
        scene->DestroyImmediate(&character);
    }
}

TEST_F(HudWorld, InventoryCountRewritesItsTextOnlyWhenSomethingShownChanged) {
    auto& inventory = scene->CreateGameObject("Player").AddComponent<CharacterInventory>();
    inventory.Items = {{"Coin", 3}};
    GameObject& g = Element(*canvas, "Coins");
    auto& text = g.AddComponent<engine::Text>();
    auto& count = g.AddComponent<InventoryCount>();
    count.Inventory = &inventory;
    count.Item = "Coin";
    count.Prefix = "x";

    Frames(1);
    EXPECT_EQ(text.text, "x3");
    // Overwriting the text from outside makes a rewrite visible: the marker survives only if the
    // component leaves the text alone.
    text.text = "untouched";
    Frames(3);
    EXPECT_EQ(text.text, "untouched") << "nothing changed: no rewrite";
    // Taking all three away must show 0, not keep the last count or empty the text.
    inventory.Remove({"Coin", 3});
    Frames(1);
    EXPECT_EQ(text.text, "x0");
    text.text = "untouched";
    // The count stays 0 here, so only the changed suffix can cause the rewrite.
    count.Suffix = " coins";
    Frames(1);
    EXPECT_EQ(text.text, "x0 coins");
    text.text = "untouched";
    count.Prefix = "Coins: ";
    Frames(1);
    EXPECT_EQ(text.text, "Coins: 0 coins") << "a new prefix is shown too";
}

TEST_F(HudWorld, MoveTowardsUIFliesAcrossTheScreenInScreenWidthsPerSecond) {
    engine::Camera& camera = MainCamera();
    GameObject& counter = Element(*canvas, "Counter");
    auto& rect = *counter.GetComponent<RectTransform>();
    // With both anchors in the bottom left corner, anchoredPosition is simply the position in
    // screen pixels. The assertion below makes sure of this, since the distances in the test
    // depend on it.
    rect.anchorMin = rect.anchorMax = Vector2(0, 0);
    rect.anchoredPosition = Vector2(900, 250);
    ASSERT_EQ(rect.position(), Vector2(900, 250));

    GameObject& item = scene->CreateGameObject("Key");  // at the screen's centre, 10 deep
    auto& log = item.AddComponent<FlightLog>();
    auto& mover = item.AddComponent<MoveTowardsUI>();
    mover.Target = &counter;
    mover.SetTargetSpeed(1);
    mover.MoveInZ = false;

    // The flight is on the screen from where the item showed at its start: the camera moving
    // under it changes nothing.
    Frames(6);
    camera.transform().SetPosition(camera.transform().position() + Vector3(1.5f, 0.5f, 0));
    Frames(6);  // 0.2 s at 1000 pixels per second
    const Vector3 s = camera.WorldToScreenPoint(item.transform().position());
    // From the centre at 500, 0.2 s at 1000 pixels per second adds 200. Reading the position
    // through the moved camera shows that the item followed the screen and not the world.
    EXPECT_NEAR(s.x, 700, 0.05);
    EXPECT_NEAR(s.y, 250, 0.05);
    EXPECT_NEAR(s.z, 10, 1e-4) << "the depth stays without MoveInZ";
    EXPECT_TRUE(log.arrivals.empty());

    // The whole way is 400 pixels, which takes 0.4 s or 24 frames. With the 12 already run this
    // makes 26, so the item has arrived with two frames to spare.
    Frames(14);
    ASSERT_EQ(log.arrivals.size(), 1u);
    EXPECT_EQ(log.arrivals[0], &counter);
    EXPECT_EQ(item.transform().position(), camera.ScreenToWorldPoint(Vector3(900, 250, 0)))
        << "lands on the element, at depth 0";
    // The target is dropped on arrival, which is why ten more frames bring no second message.
    EXPECT_EQ(mover.Target.get(), nullptr);
    Frames(10);
    EXPECT_EQ(log.arrivals.size(), 1u);
}

TEST_F(HudWorld, MoveTowardsUIGoesInDepthTowardZ) {
    engine::Camera& camera = MainCamera();
    GameObject& goal = scene->CreateGameObject("Goal");
    goal.transform().SetPosition(Vector3(2, 0, 0));
    GameObject& item = scene->CreateGameObject("Key");
    auto& mover = item.AddComponent<MoveTowardsUI>();
    mover.Target = &goal;
    mover.SetTargetSpeed(1);
    mover.Z = 5;
    Frames(3);
    // Item and goal are both 10 deep, so a smaller depth on the way can only come from Z = 5.
    EXPECT_LT(camera.WorldToScreenPoint(item.transform().position()).z, 10 - 1e-3);
    Frames(60);
    EXPECT_NEAR(glm::length(item.transform().position() - goal.transform().position()), 0, 1e-4)
        << "an object target is reached at its own depth";
}

TEST_F(HudWorld, FPSDisplayShowsTheSmoothedFrameTimeInTheTopRightCorner) {
    // Replaces the fixture's size before the first frame, because the label's rect and font size
    // below are those for a 720 pixel high screen.
    engine::Screen::SetSize(1280, 720);
    auto& fps = scene->CreateGameObject("FPS").AddComponent<FPSDisplay>();
    // The displayed time is smoothed, so it needs many equal frames to settle on 1/60 s.
    Frames(300);
    EXPECT_NEAR(fps.deltaTime, 1.0 / 60, 1e-6);
    // One label after 300 frames shows that the list holds the last frame's labels and does not
    // grow.
    ASSERT_EQ(engine::GUI::labels().size(), 1u);
    const engine::GUILabel& label = engine::GUI::labels()[0];
    EXPECT_EQ(label.text, "16.7 ms (60 fps)");
    // The rect spans the full width, so aligning to its upper right puts the text in the screen's
    // corner.
    EXPECT_EQ(label.rect, Rect(0, 0, 1280, 14));
    EXPECT_EQ(label.style.fontSize, 21);
    EXPECT_EQ(label.style.alignment, engine::TextAnchor::UpperRight);
    EXPECT_EQ(label.style.color, engine::Color(0.9f, 0.9f, 0.9f, 1));

    char text[64];
    // 0.0125 s is 12.5 ms, and 1 / 0.0125 = 80 frames per second.
    FPSDisplay::Format(0.0125f, text, sizeof text);
    EXPECT_STREQ(text, "12.5 ms (80 fps)");
    FPSDisplay::Format(0.1f / 3, text, sizeof text);
    EXPECT_STREQ(text, "33.3 ms (30 fps)");
}

TEST_F(HudWorld, LighttaStepsItsOpacityUpThenDownThenRests) {
    struct Case {
        // The opacity climbs in steps of 0.2 until it reaches dimmer, then falls to 0.2. Starting
        // at 0.8 with dimmer 0.5, there is nothing to climb, so the first step is already down to
        // 0.6.
        float start, dimmer;
        std::vector<float> steps;  // the opacities of the first round, in order
    };
    const Case cases[] = {
        {0, 1, {0.2f, 0.4f, 0.6f, 0.8f, 1, 0.8f, 0.6f, 0.4f, 0.2f}},
        {0.8f, 0.5f, {0.6f, 0.4f, 0.2f}},  // dimmer below the opacity: only falls
    };
    for (const Case& c : cases) {
        GameObject& g = Element(*canvas, "Blink");
        auto& group = g.AddComponent<engine::CanvasGroup>();
        group.alpha = c.start;
        auto& blink = g.AddComponent<lightta>();
        blink.dimmer = c.dimmer;
        blink.timmer = 0.1f;

        std::vector<float> seen;
        std::vector<int> frames;
        float last = c.start;
        // The longer round takes about 9 * 6 frames plus 126 of waiting, some 180 in all, so 400
        // frames reach well into a second round.
        for (int frame = 1; frame <= 400; ++frame) {
            Frames(1);
            // Only changes are recorded, together with their frame, so the gaps between entries
            // measure the waits.
            if (group.alpha != last) {
                seen.push_back(group.alpha);
                frames.push_back(frame);
                last = group.alpha;
            }
        }
        // Must stop the test on failure, since seen[n] and frames[n] are read below.
        ASSERT_GT(seen.size(), c.steps.size()) << "a second round began";
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_NEAR(seen[i], c.steps[i], 1e-5) << i;
            if (i > 0) {
                // 0.1 s is 6 frames at 60 per second. One frame of slack is allowed because summed
                // frame times may fall just short of 0.1 or just reach it.
                EXPECT_NEAR(frames[i] - frames[i - 1], 6, 1) << "0.1 s apart";
            }
        }
        const size_t n = c.steps.size();
        // After the last step down come the usual 6 frames and then 2 s, which is 120 frames.
        EXPECT_NEAR(frames[n] - frames[n - 1], 6 + 120, 2) << "one wait and the 2 s rest";
        EXPECT_GT(seen[n], seen[n - 1]) << "the next round rises";
        scene->DestroyImmediate(&g);
    }
}

}  // namespace
}  // namespace hud_test
