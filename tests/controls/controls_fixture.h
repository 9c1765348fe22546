#pragma once
// A small world for the player controls: a scene built from JSON text (the player prefab, a
// floor, an interface canvas), scripted keys and pointers published at the start of every
// frame, and a probe that reads the motor's inputs after the frame step, before the motor's
// late step clears them.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/platform/application.h"
#include "engine/ui/rect_transform.h"
#include "src/combat/hit_pause_manager.h"
#include "src/input/player_controller.h"
#include "src/input/touch_movement.h"
#include "src/motor/characters.h"
#include "src/motor/motor.h"
#include "tests/support/test_support.h"

namespace controls_test {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using json = nlohmann::json;

using engine::test::Field;

// What the motor of the object "player" was given in the frame step of the last frame.
struct MotorInputs {
    float movement = 0;
    float climb = 0;
    bool jump = false;
    bool attack = false;  // an attack was requested in this frame
    bool wantsToStandUp = false;
    CharacterDirection direction = CharacterDirection::Right;
};

class InputProbe : public engine::SceneModule {
public:
    explicit InputProbe(engine::Scene& s) : SceneModule(s) {}
    MotorInputs last;
    int jumps = 0, attacks = 0;
    void OnPostUpdate() override {
        GameObject* player = scene().FindById("player");
        CharacterMotor* motor = player ? player->GetComponent<CharacterMotor>() : nullptr;
        if (!motor) return;
        last.movement = Field<float>(*motor, "_movementInput");
        last.climb = Field<float>(*motor, "_climbInput");
        last.jump = Field<bool>(*motor, "_jumpInput");
        // Attack requests stay until combat consumes them: take each one as it arrives.
        bool& attack = Field<bool>(*motor, "_wantsToAttack");
        last.attack = attack;
        attack = false;
        last.wantsToStandUp = Field<bool>(*motor, "_wantsToStandUp");
        last.direction = motor->Direction;
        jumps += last.jump;
        attacks += last.attack;
    }
};

class ControlsWorld : public ::testing::Test {
protected:
    static constexpr int kWidth = 800, kHeight = 600;

    void SetUp() override {
        engine::Time::Reset();
        engine::Input::Reset();
        engine::Application::Reset();
        Characters::Reset();
        HitPauseManager::Reset();
        engine::Screen::SetSize(kWidth, kHeight);
        scene = std::make_unique<engine::Scene>();
        scene->MakeActive();
        scene->SetFrameHooks({[this] { input.Commit(); }, nullptr});
    }
    void TearDown() override {
        scene.reset();
        Characters::Reset();
        engine::Application::Reset();
        engine::Input::Reset();
        engine::Time::Reset();
        engine::Screen::SetSize(1280, 720);
    }

    // --- scene building ---------------------------------------------------------------------
    void Floor(float top = 0) {
        objects.push_back({{"id", "floor"},
                           {"position", {0, top - 0.5f, 0}},
                           {"scale", {60, 1, 6}},
                           {"components", json::array({{{"type", "BoxCollider"}}})}});
    }
    // The player prefab with `components` merged over it.
    json& Player(const Vector3& position, const json& components = json::array()) {
        objects.push_back({{"prefab", "prefabs/player.json"},
                           {"id", "player"},
                           {"position", {position.x, position.y, position.z}},
                           {"components", components}});
        return objects.back();
    }
    // A screen-space element (canvas scale 1, so canvas units are pixels) with its pivot
    // at `centre`.
    static json Element(const std::string& id, Vector2 centre, Vector2 size, json components,
                        bool catchesPointers = true) {
        json c = json::array({{{"type", "RectTransform"},
                               {"anchorMin", {0, 0}},
                               {"anchorMax", {0, 0}},
                               {"sizeDelta", {size.x, size.y}},
                               {"anchoredPosition", {centre.x, centre.y}}},
                              {{"type", "Image"}, {"raycastTarget", catchesPointers}}});
        for (auto& x : components) c.push_back(x);
        return {{"id", id}, {"components", c}};
    }
    // The joystick widget with its knob and markers, delivering to `controller` (an id).
    static json Joystick(Vector2 centre, const std::string& controller) {
        json stick = Element("stick", centre, {200, 200},
                             json::array({{{"type", "TouchMovement"},
                                           {"Controller", {{"ref", controller}, {"component", "PlayerController"}}},
                                           {"Control", {{"ref", "knob"}}},
                                           {"Selection", {{"ref", "selection"}}},
                                           {"Center", {{"ref", "center"}}}}}));
        json knob = Element("knob", {100, 100}, {80, 80}, json::array(), false);
        json selection = Element("selection", {100, 100}, {100, 100}, json::array(), false);
        json center = Element("center", {100, 100}, {30, 30}, json::array(), false);
        selection["active"] = false;
        center["active"] = false;
        stick["children"] = json::array({center, selection, knob});
        return stick;
    }
    void Canvas(json children) {
        objects.push_back({{"id", "canvas"},
                           {"components", json::array({{{"type", "RectTransform"}}, {{"type", "Canvas"}}})},
                           {"children", children}});
    }
    void Load() {
        json doc = {{"physics", {{"fixedDeltaTime", 0.02}}}, {"objects", objects}};
        engine::LoadResult r = engine::SceneLoader::AddSceneText(*scene, doc.dump(), "test_controls.json");
        ASSERT_TRUE(r.ok) << r.error;
        objects.clear();
        scene->GetModule<InputProbe>();  // watching from the first frame on
    }

    GameObject& Object(const std::string& id) {
        GameObject* g = scene->FindById(id);
        EXPECT_NE(g, nullptr) << id;
        return *g;
    }
    CharacterMotor& Motor() { return *Object("player").GetComponent<CharacterMotor>(); }
    TouchMovement& Stick() { return *Object("stick").GetComponent<TouchMovement>(); }
    Vector2 ScreenPosition(const std::string& id) {
        return Object(id).GetComponent<engine::RectTransform>()->position();
    }

    // --- stepping ---------------------------------------------------------------------------
    void Frame() { scene->Step(1.0 / 60); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    InputProbe& Probe() { return scene->GetModule<InputProbe>(); }

    std::unique_ptr<engine::Scene> scene;
    engine::ScriptedInput input;
    json objects = json::array();
};

}  // namespace controls_test
