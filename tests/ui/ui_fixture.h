#pragma once
// A small interface world: a scene with scripted input, a screen size, and helpers that make
// canvases and anchored elements.
#include <gtest/gtest.h>

#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/platform/application.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace engine::test {

struct Anchors {
    Vector2 min{0.5f, 0.5f}, max{0.5f, 0.5f}, pivot{0.5f, 0.5f};
    Vector2 size{100, 100}, position{0, 0};
};

struct UIWorld : ::testing::Test {
    Scene scene;
    ScriptedInput input;

    void SetUp() override {
        Time::Reset();
        Input::Reset();
        Application::Reset();
        Screen::SetSize(800, 600);
        scene.MakeActive();
        scene.SetFrameHooks({[this] { input.Commit(); }, nullptr});
    }
    void TearDown() override {
        Application::Reset();
        Input::Reset();
        Screen::SetSize(1280, 720);
    }

    GameObject& MakeCanvas(const char* name = "Canvas", int sortingOrder = 0) {
        GameObject& g = scene.CreateGameObject(name);
        g.AddComponent<RectTransform>();
        g.AddComponent<Canvas>().sortingOrder = sortingOrder;
        return g;
    }
    GameObject& MakeElement(GameObject& parent, const char* name, const Anchors& a = {}) {
        GameObject& g = scene.CreateGameObject(name, &parent.transform());
        auto& rt = g.AddComponent<RectTransform>();
        rt.anchorMin = a.min;
        rt.anchorMax = a.max;
        rt.pivot = a.pivot;
        rt.sizeDelta = a.size;
        rt.anchoredPosition = a.position;
        return g;
    }
    // An element with an Image that catches pointers, placed by its rectangle relative to the
    // parent's bottom left corner (under a scale-1 canvas, screen pixels).
    GameObject& MakeBox(GameObject& parent, const char* name, Rect r) {
        GameObject& g = MakeElement(parent, name, {{0, 0}, {0, 0}, {0, 0}, r.size(), r.min()});
        g.AddComponent<Image>();
        return g;
    }

    void Frame() { scene.Step(1.0 / 60); }
    // A mouse press and release at a point, each in its own frame.
    void Click(Vector2 p) {
        input.PointerDown(-1, p.x, p.y);
        Frame();
        input.PointerUp(-1);
        Frame();
    }
    EventSystem& events() { return scene.GetModule<EventSystem>(); }
};

}  // namespace engine::test
