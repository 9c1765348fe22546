// A HUD-sized interface (60 elements: panels, buttons with captions, a slider, groups) with the
// mouse pressing, dragging and clicking every frame and a label drawn from OnGUI: time per
// frame (events, layout, the draw list) and heap allocations per steady-state frame (which
// must be 0).
#include <benchmark/benchmark.h>

#include "tests/support/alloc_counter.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/input/scripted_input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/gui.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_draw.h"

using namespace engine;

namespace {

// Receives the interface's events. The button and slider bindings reach it by method name, through
// the registration at the end, and its OnGUI adds one immediate-mode label to the frame's work.
class Counter : public Component {
public:
    int clicks = 0;
    float volume = 0;
    void Click() { clicks++; }
    void SetVolume(float v) { volume = v; }
    void OnGUI() override { GUI::Label(Rect(0, 0, 1280, 14), "16.7 ms (60 fps)", GUIStyle{20, TextAnchor::UpperRight}); }
};

// With both anchors and the pivot at (0, 0), sizeDelta is the element's full size and
// anchoredPosition its offset from the parent's origin corner, so r is read in the parent's
// coordinates.
GameObject& Element(Scene& scene, GameObject& parent, const char* name, Rect r) {
    GameObject& g = scene.CreateGameObject(name, &parent.transform());
    auto& rt = g.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
    rt.sizeDelta = r.size();
    rt.anchoredPosition = r.min();
    g.AddComponent<Image>();
    return g;
}

void BM_InterfaceFrame(benchmark::State& state) {
    Time::Reset();
    Screen::SetSize(1280, 720);
    Scene scene;
    scene.MakeActive();
    ScriptedInput input;
    scene.SetFrameHooks({[&] { input.Commit(); }, nullptr});
    GameObject& counterObj = scene.CreateGameObject("Counter");
    auto& counter = counterObj.AddComponent<Counter>();

    GameObject& canvas = scene.CreateGameObject("Canvas");
    canvas.AddComponent<RectTransform>();
    canvas.AddComponent<Canvas>();
    for (int p = 0; p < 4; ++p) {
        // Panels start at x = 10, 310, 610 and 910; the last ends at 1200, inside the 1280 wide
        // screen.
        GameObject& panel = Element(scene, canvas, "Panel", Rect(10 + 300.0f * p, 10, 290, 500));
        panel.AddComponent<CanvasGroup>().alpha = 0.9f;
        for (int b = 0; b < 6; ++b) {
            GameObject& bo = Element(scene, panel, "Button", Rect(10, 10 + 80.0f * b, 270, 70));
            auto& button = bo.AddComponent<Button>();
            button.onClick.bindings.push_back({Ref<Object>(&counter), "Click", {}, false});
            GameObject& cap = scene.CreateGameObject("Caption", &bo.transform());
            auto& crt = cap.AddComponent<RectTransform>();
            // Anchors spread from 0 to 1 with a zero sizeDelta make the caption fill its button,
            // 270 by 70.
            crt.anchorMin = {0, 0};
            crt.anchorMax = {1, 1};
            crt.sizeDelta = {0, 0};
            cap.AddComponent<Text>().text = "Button caption";
        }
    }
    GameObject& sliderObj = Element(scene, canvas, "Slider", Rect(100, 600, 800, 40));
    auto& slider = sliderObj.AddComponent<Slider>();
    slider.fillRect = Element(scene, sliderObj, "Fill", Rect(0, 0, 800, 40)).GetComponent<RectTransform>();
    slider.onValueChanged.bindings.push_back({Ref<Object>(&counter), "SetVolume", {}, false});

    // Kept outside the step so that one list serves every frame.
    UIDrawList list;
    int frame = 0;
    // Queues one frame's pointer events, then steps the scene and builds the draw list from the
    // result.
    auto step = [&] {
        // Alternately: a click on a button (down, up), and a drag along the slider.
        switch (frame++ % 4) {
            case 0: input.PointerDown(-1, 150, 50); break;
            case 1: input.PointerUp(-1); break;
            // frame is already incremented here. The press lands at x = 203 to 699 and the next
            // frame's move at 700 down to 204, both within the slider's 100 to 900, and the
            // shifting positions keep its value changing.
            case 2: input.PointerDown(-1, 200 + static_cast<float>(frame % 500), 620); break;
            case 3: input.PointerMove(-1, 700 - static_cast<float>(frame % 500), 620); input.PointerUp(-1); break;
        }
        scene.Step(1.0 / 60);
        BuildUIDrawList(scene, list);
    };
    // Sixteen frames are four whole click-and-drag cycles, so both paths have run before counting
    // starts.
    for (int i = 0; i < 16; ++i) step();  // warm up: Start, buffers grow
    long long before = alloc::Count();
    long long frames = 0;
    for (auto _ : state) {
        step();
        frames++;
    }
    long long allocs = alloc::Count() - before;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    state.counters["draw_commands"] = static_cast<double>(list.commands.size());
    // A running total that includes clicks made during the warm-up, not a rate per frame.
    state.counters["clicks"] = counter.clicks;
}
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// These strings must match the names used in the onClick and onValueChanged bindings.
REFLECT_COMPONENT(Counter) {
    t.Method("Click", &Counter::Click);
    t.Method("SetVolume", &Counter::SetVolume);
}

BENCHMARK_MAIN();
