/*
 * Checks how pointer input reaches interface elements: which element a point hits, how presses,
 * releases and drags turn into handler calls, and what canvas groups do to hits, clicks and
 * opacity. Input set on the fixture's `input` is seen by the event system during the next Frame(),
 * so expectations about events come after a Frame() or a Click(). Box positions are relative to
 * the parent, with y growing upwards. Most tests build their elements in code; the click test
 * loads scene text instead, so that its button finds its handler by name through reflection.
 */
#include <gtest/gtest.h>

#include "engine/assets/scene_loader.h"
#include "engine/ui/ui_draw.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"

using namespace engine;
using namespace engine::test;

namespace {

// Shared by the probes of the whole process, so a test must clear it just before the frame whose
// order it checks.
std::vector<std::string> g_log;

// Receives a scene binding from a button.
class UiClickCounter : public Component {
public:
    // Grows by the binding's argument, so one click on the button of kButtonScene adds 2, not 1.
    int total = 0;
    void Add(int n) { total += n; }
};

// Logs pointer events and its frame step, to check what arrives and when.
class UiPointerProbe : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    std::vector<PointerEventData> downs, ups;
    void OnPointerDown(const PointerEventData& d) override {
        downs.push_back(d);
        // Names the object whose handler ran, which can be an ancestor of the element that was
        // hit.
        g_log.push_back("down " + gameObject().name());
    }
    void OnPointerUp(const PointerEventData& d) override { ups.push_back(d); }
    void Update() override { g_log.push_back("update"); }
};

}  // namespace

// The scene text refers to the type and to "Add" by name, so both must be registered here for the
// button's binding to resolve.
REFLECT_COMPONENT(UiClickCounter) {
    t.Field("total", &UiClickCounter::total);
    t.Method("Add", &UiClickCounter::Add);
}
REFLECT_COMPONENT(UiPointerProbe) {}

namespace {

using EventsTest = UIWorld;

// Each point is covered by several boxes or by none, so the result shows which one wins. The
// second half takes the winners away one at a time, and each step relies on the state left by the
// steps before it.
TEST_F(EventsTest, HitTestingFollowsDrawOrder) {
    // Canvas "Top" comes first in the hierarchy but sorts above "Base".
    GameObject& top = MakeCanvas("Top", 1);
    GameObject& base = MakeCanvas("Base", 0);
    GameObject& parent = MakeBox(base, "Parent", {0, 0, 400, 400});
    GameObject& child = MakeBox(parent, "Child", {100, 100, 100, 100});
    GameObject& sibling = MakeBox(base, "Sibling", {150, 150, 100, 100});
    GameObject& overlay = MakeBox(top, "Overlay", {300, 300, 50, 50});
    EventSystem& es = events();
    // For example, (160, 160) lies in Parent, in Child (100 to 200) and in Sibling (150 to 250),
    // and Sibling is drawn last of the three on its canvas.
    struct { Vector2 p; GameObject* want; } rows[] = {
        {{50, 50}, &parent},     {{120, 120}, &child},  // a child draws over its parent
        {{160, 160}, &sibling},                          // a later sibling over the earlier's children
        {{310, 310}, &overlay},                          // the higher canvas over everything
        {{700, 500}, nullptr},   {{400, 400}, &parent},  // edges are inside
    };
    for (auto& r : rows) EXPECT_EQ(es.RaycastAt(r.p), r.want) << r.p.x << "," << r.p.y;

    sibling.GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(es.RaycastAt({160, 160}), &child);
    // Sibling is already no target, so blocking Parent's whole subtree leaves nothing on the base
    // canvas to hit.
    parent.AddComponent<CanvasGroup>().blocksRaycasts = false;  // for the parent and its child
    EXPECT_EQ(es.RaycastAt({120, 120}), nullptr);
    overlay.SetActive(false);
    EXPECT_EQ(es.RaycastAt({310, 310}), nullptr);
    // The canvas goes off before Overlay comes back, so the miss that follows is due to the
    // disabled canvas alone.
    top.GetComponent<Canvas>()->SetEnabled(false);
    overlay.SetActive(true);
    EXPECT_EQ(es.RaycastAt({310, 310}), nullptr);
    // Overlay can be hit again from here on; it loses (310, 310) to Parent only because -1 sorts
    // below Base's 0.
    top.GetComponent<Canvas>()->sortingOrder = -1;
    top.GetComponent<Canvas>()->SetEnabled(true);
    parent.GetComponent<CanvasGroup>()->blocksRaycasts = true;
    EXPECT_EQ(es.RaycastAt({310, 310}), &parent);  // now under the base canvas
}

// A scale on a parent must move and shrink the hit areas of its children too. At 0.5 about the
// corner (0, 0), Group covers 0 to 200 and Child shrinks from 200 to 300 down to 100 to 150, so
// (125, 125) is in Child, (175, 175) only in Group and (250, 250) in neither.
TEST_F(EventsTest, HitTestingFollowsAnElementsScale) {
    GameObject& canvas = MakeCanvas();
    GameObject& group = MakeBox(canvas, "Group", {0, 0, 400, 400});
    GameObject& child = MakeBox(group, "Child", {200, 200, 100, 100});
    group.GetComponent<RectTransform>()->pivot = {0, 0};
    EventSystem& es = events();
    EXPECT_EQ(es.RaycastAt({250, 250}), &child);
    group.GetComponent<RectTransform>()->scale = 0.5f;  // toward the bottom-left corner
    EXPECT_EQ(es.RaycastAt({125, 125}), &child);
    EXPECT_EQ(es.RaycastAt({175, 175}), &group);
    EXPECT_EQ(es.RaycastAt({250, 250}), nullptr);
}

TEST_F(EventsTest, PointerOverQueryFollowsThePlatform) {
    GameObject& canvas = MakeCanvas();
    MakeBox(canvas, "Box", {100, 100, 100, 100});
    EventSystem& es = events();

    input.PlaceMouse({150, 150});  // hovering counts, no button needed
    // This finger stays down for the rest of the test, so the same id can be asked about before
    // and after the platform changes.
    input.PointerDown(4, 150, 150);
    Frame();
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(-1));
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(4)) << "touches are not read off a mobile platform";
    input.PlaceMouse({300, 300});
    Frame();
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(-1));

    Application::SetMobilePlatform(true);
    input.PointerDown(7, 120, 180);
    Frame();
    // Finger 7 is new, while finger 4 still rests at (150, 150) from before the switch; both are
    // inside the box, which spans 100 to 200.
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(7));
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(4));
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(-1)) << "the mouse is not read on a mobile platform";
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(9)) << "no such finger";
    input.PointerMove(7, 500, 500);
    Frame();
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(7));
    EXPECT_EQ(EventSystem::current(), &es);
    input.PointerMove(7, 150, 150);
    Frame();
    EXPECT_TRUE(es.IsPointerOver(7));
    Scene other;  // the static query asks the active scene
    other.MakeActive();
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(7));
    // `other` is a local and ends with this test, so the fixture's scene must be the active one
    // again before that.
    scene.MakeActive();
}

// The button covers x 100 to 300 and y 100 to 180, and its caption stretches over all of it. The
// counter stands outside the canvas and is tied to the button only by its id. The group in between
// lets a test switch off interaction from an ancestor.
constexpr const char* kButtonScene = R"({ "objects": [
  { "id": "counter", "name": "Counter", "components": [ { "type": "UiClickCounter" } ] },
  { "id": "canvas", "name": "Canvas", "components": [ { "type": "RectTransform" }, { "type": "Canvas" } ],
    "children": [
      { "id": "group", "name": "Group", "components": [
          { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
          { "type": "CanvasGroup" } ],
        "children": [
          { "id": "button", "name": "Button", "components": [
              { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                "sizeDelta": [200, 80], "anchoredPosition": [100, 100] },
              { "type": "Image", "color": [0.2, 0.4, 0.8, 1] },
              { "type": "Button", "onClick": [
                  { "target": { "ref": "counter", "component": "UiClickCounter" }, "method": "Add", "arg": 2 } ] } ],
            "children": [
              { "id": "caption", "name": "Caption", "components": [
                  { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
                  { "type": "Text", "text": "Play", "fontSize": 24, "alignment": "MiddleCenter" } ] } ] } ] } ] } ] })";

TEST_F(EventsTest, ScriptedClickRunsTheBoundHandler) {
    LoadResult r = SceneLoader::AddSceneText(scene, kButtonScene, "button.json");
    ASSERT_TRUE(r) << r.error;
    auto& counter = *scene.FindById("counter")->GetComponent<UiClickCounter>();
    auto& button = *scene.FindById("button")->GetComponent<Button>();
    ASSERT_EQ(button.caption(), scene.FindById("caption")->GetComponent<Text>());

    Click({200, 140});  // lands on the caption, which passes the click up to the button
    EXPECT_EQ(counter.total, 2);

    int runtime = 0;
    // Listeners added in code run beside the scene's binding: the next click raises the total from
    // 2 to 4 and calls this one once.
    int handle = button.onClick.AddListener([&] { runtime++; });
    Click({110, 110});
    EXPECT_EQ(counter.total, 4);
    EXPECT_EQ(runtime, 1);
    // The lambda refers to the local `runtime`, while the button belongs to the fixture's scene,
    // so the listener must not stay registered after this test.
    button.onClick.RemoveListener(handle);

    // A click needs both the press and the release on the button. The two ends are sent in
    // separate frames, and either one outside must leave the total at 4.
    struct { const char* name; Vector2 down, up; } misses[] = {
        {"released outside", {150, 120}, {500, 500}},
        {"pressed outside", {500, 500}, {150, 120}},
    };
    for (auto& m : misses) {
        input.PointerDown(-1, m.down.x, m.down.y);
        Frame();
        input.PointerMove(-1, m.up.x, m.up.y);
        input.PointerUp(-1);
        Frame();
        EXPECT_EQ(counter.total, 4) << m.name;
    }

    // The button's own setting is untouched; the ancestor's group alone must stop the click and
    // make IsInteractable() false.
    scene.FindById("group")->GetComponent<CanvasGroup>()->interactable = false;
    Click({200, 140});
    EXPECT_EQ(counter.total, 4) << "a group that is not interactable";
    EXPECT_FALSE(button.IsInteractable());
    EXPECT_EQ(runtime, 1);
}

TEST_F(EventsTest, PointerDownCarriesPointerDataBeforeTheFrameStep) {
    GameObject& canvas = MakeCanvas();
    GameObject& pad = MakeBox(canvas, "Pad", {0, 0, 400, 300});
    GameObject& knob = MakeBox(pad, "Knob", {100, 100, 50, 50});  // no handler: the press goes up to the pad
    auto& probe = pad.AddComponent<UiPointerProbe>();
    Frame();

    // Gives the mouse a known place one frame earlier, so the move below yields a delta of (120 -
    // 110, 130 - 90) = (10, 40).
    input.PlaceMouse({110, 90});
    Frame();
    // Drops the "update" entries of the earlier frames, leaving exactly one frame's events to
    // compare.
    g_log.clear();
    input.MoveMouse({120, 130});
    input.SetMouseButton(0, true);
    Frame();
    ASSERT_EQ(probe.downs.size(), 1u);
    EXPECT_EQ(probe.downs[0].pointerId, -1);
    EXPECT_EQ(probe.downs[0].position, Vector2(120, 130));
    EXPECT_EQ(probe.downs[0].delta, Vector2(10, 40));
    // The handler sits on the pad, yet the data still names the element under the pointer: (120,
    // 130) is inside Knob, which spans 100 to 150.
    EXPECT_EQ(probe.downs[0].hit, &knob);
    EXPECT_EQ(g_log, (std::vector<std::string>{"down Pad", "update"}));
    input.SetMouseButton(0, false);
    Frame();
    EXPECT_EQ(probe.ups.size(), 1u);

    // Fingers on a mobile platform: each press with its own id; a second finger down does not
    // repeat the first one's press.
    Application::SetMobilePlatform(true);
    input.PointerDown(3, 50, 60);
    Frame();
    input.PointerDown(5, 200, 250);
    input.PointerMove(3, 70, 60);
    Frame();
    // One mouse press and two finger presses. Finger 3 has moved to (70, 60) by now, but the probe
    // stored a copy of its press at (50, 60).
    ASSERT_EQ(probe.downs.size(), 3u);
    EXPECT_EQ(probe.downs[1].pointerId, 3);
    EXPECT_EQ(probe.downs[1].position, Vector2(50, 60));
    EXPECT_EQ(probe.downs[2].pointerId, 5);
    // A cancelled finger must reach the handler as a release too: the mouse, finger 3 and finger 5
    // make three.
    input.PointerCancel(3);
    input.PointerUp(5);
    Frame();
    EXPECT_EQ(probe.ups.size(), 3u);
    EXPECT_EQ(probe.downs.size(), 3u);
}

// Opacity is the product of the groups above an element and its own colour's alpha: Outer gets
// 0.5, Inner 0.5 × 0.4 = 0.2, and Leaf 0.2 × 0.5 = 0.1.
TEST_F(EventsTest, CanvasGroupsMultiplyDownTheTree) {
    GameObject& canvas = MakeCanvas();
    GameObject& outer = MakeBox(canvas, "Outer", {0, 0, 400, 400});
    GameObject& inner = MakeBox(outer, "Inner", {10, 10, 100, 100});
    GameObject& leaf = MakeBox(inner, "Leaf", {20, 20, 10, 10});
    auto& outerGroup = outer.AddComponent<CanvasGroup>();
    auto& innerGroup = inner.AddComponent<CanvasGroup>();
    outerGroup.SetAlpha(0.5f);
    innerGroup.SetAlpha(0.4f);
    leaf.GetComponent<Image>()->color = {1, 0, 0, 0.5f};
    auto& button = leaf.AddComponent<Button>();

    UIDrawList list;
    BuildUIDrawList(scene, list);
    ASSERT_EQ(list.commands.size(), 3u);  // parents first
    EXPECT_FLOAT_EQ(list.commands[0].color.a, 0.5f);
    EXPECT_FLOAT_EQ(list.commands[1].color.a, 0.2f);
    EXPECT_FLOAT_EQ(list.commands[2].color.a, 0.1f);

    outerGroup.interactable = false;
    EXPECT_FALSE(button.IsInteractable());
    // Cuts Inner's subtree off from Outer for interaction and opacity alike, so Leaf becomes 0.4 ×
    // 0.5 = 0.2.
    innerGroup.ignoreParentGroups = true;
    EXPECT_TRUE(button.IsInteractable());
    BuildUIDrawList(scene, list);
    EXPECT_FLOAT_EQ(list.commands[2].color.a, 0.2f);  // only the inner group now

    // SetAlpha clamps to 0..1. At 0 both Inner and Leaf leave the draw list and only Outer's
    // command remains. Leaf covers 10 + 20 = 30 to 40, so (35, 35) still hits it.
    innerGroup.SetAlpha(-3);
    EXPECT_EQ(innerGroup.alpha, 0);
    BuildUIDrawList(scene, list);
    EXPECT_EQ(list.commands.size(), 1u) << "invisible elements are not drawn";
    EXPECT_EQ(events().RaycastAt({35, 35}), &leaf) << "but they still catch pointers";
    innerGroup.SetAlpha(1.5f);
    EXPECT_EQ(innerGroup.alpha, 1);
    // Its ignoreParentGroups stops counting as well, so Outer's alpha of 0.5 and its lack of
    // interaction reach Leaf again.
    innerGroup.SetEnabled(false);  // a disabled group has no effect
    EXPECT_EQ(CanvasGroup::StateAt(leaf).alpha, 0.5f);
    EXPECT_FALSE(CanvasGroup::StateAt(leaf).interactable);
}

// The track runs from x 100 to 300, so a pointer at 250 gives 150 / 200 = 0.75 and one at 150
// gives 0.25. The press alone already sets the value, and a drag keeps hold of the slider after
// leaving it, clamped to the range.
TEST_F(EventsTest, SliderFollowsPressAndDrag) {
    GameObject& canvas = MakeCanvas();
    GameObject& sliderObj = MakeBox(canvas, "Slider", {100, 100, 200, 20});
    auto& slider = sliderObj.AddComponent<Slider>();
    GameObject& fill = MakeElement(sliderObj, "Fill", {{0, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}});
    slider.fillRect = fill.GetComponent<RectTransform>();
    std::vector<float> changes;
    slider.onValueChanged.AddListener([&](const Any& a) { changes.push_back(*a.Get<float>()); });

    input.PointerDown(-1, 250, 110);
    Frame();
    EXPECT_FLOAT_EQ(slider.value, 0.75f);
    input.PointerMove(-1, 150, 115);
    Frame();
    EXPECT_FLOAT_EQ(slider.value, 0.25f);
    input.PointerMove(-1, 20, 115);  // dragged past the end
    Frame();
    EXPECT_FLOAT_EQ(slider.value, 0);
    EXPECT_FLOAT_EQ(fill.GetComponent<RectTransform>()->anchorMax.x, 0);
    input.PointerUp(-1);
    Frame();
    // Three entries for a press and two moves: the release reports no further change.
    EXPECT_EQ(changes, (std::vector<float>{0.75f, 0.25f, 0}));

    changes.clear();
    slider.minValue = 0;
    slider.maxValue = 10;
    slider.wholeNumbers = true;
    // The rows run in order, each starting from the value the last one left. 3.4 rounds to 3 and
    // fires; 3.2 also rounds to 3, which is no change, so it stays silent; 12 and -1 are clamped
    // to the ends of the range.
    struct { float in, out; bool fires; } rows[] = {
        {3.4f, 3, true}, {3.2f, 3, false}, {12, 10, true}, {-1, 0, true}, {0, 0, false},
    };
    for (auto& r : rows) {
        size_t before = changes.size();
        slider.SetValue(r.in);
        EXPECT_EQ(slider.value, r.out) << r.in;
        EXPECT_EQ(changes.size() > before, r.fires) << r.in;
    }
    slider.SetValue(5);
    // The fill shows the position within the range, not the raw value: 5 out of 0 to 10 is 0.5.
    EXPECT_FLOAT_EQ(fill.GetComponent<RectTransform>()->anchorMax.x, 0.5f);
    slider.interactable = false;
    // At x 290 a working slider would move close to its maximum, so a value still at 5 shows that
    // the click was ignored.
    Click({290, 110});
    EXPECT_EQ(slider.value, 5) << "a slider that is not interactable ignores the pointer";
}

}  // namespace
