#pragma once
// Scenario fixture for the character motor: a scene built from JSON text with boxes, slopes,
// walls and characters (the real controller asset, a frictionless capsule, a body without
// gravity), stepped at 60 frames per second with scripted inputs given before each frame.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/assets/scene_loader.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "src/combat/hit_pause_manager.h"
#include "src/motor/characters.h"
#include "src/motor/motor.h"
#include "tests/support/test_support.h"

namespace motor_test {

using engine::GameObject;
using engine::Vector3;
using json = nlohmann::json;

using engine::test::Field;

// A message recorder: counts the messages the motor sends to its own object.
class MessageLog : public engine::Component {
public:
    std::vector<float> lands;
    std::vector<Vector3> slides, steps;
    std::vector<int> stepFrames, landFrames;
    void OnLand(float speed) {
        lands.push_back(speed);
        landFrames.push_back(engine::Time::frameCount());
    }
    void OnSlide(Vector3 p) { slides.push_back(p); }
    void OnStep(Vector3 p) {
        steps.push_back(p);
        stepFrames.push_back(engine::Time::frameCount());
    }
};

class MotorWorld : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    void SetUp() override {
        engine::Time::Reset();
        Characters::Reset();
        HitPauseManager::Reset();
        engine::Physics::queriesHitTriggers = true;
        scene = std::make_unique<engine::Scene>();
        scene->MakeActive();
    }
    void TearDown() override {
        scene.reset();
        Characters::Reset();
        engine::Time::Reset();
    }

    // --- scene building (objects are collected, then loaded together) ----------------------
    json& Box(const std::string& id, const Vector3& position, const Vector3& size,
              const Vector3& rotation = Vector3(0), int layer = 0) {
        objects.push_back({{"id", id},
                           {"name", id},
                           {"layer", layer},
                           {"position", {position.x, position.y, position.z}},
                           {"rotation", {rotation.x, rotation.y, rotation.z}},
                           {"components", json::array({{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}}})}});
        return objects.back();
    }
    // A wide flat floor whose top is at y = top.
    json& Floor(float top = 0, const std::string& id = "floor") {
        return Box(id, Vector3(0, top - 0.5f, 0), Vector3(200, 1, 20));
    }
    // A character: body, capsule (radius 0.3, height 1.8, feet at the pivot), animator with
    // the character controller and a motor with `motor` merged over its defaults.
    json& Hero(const std::string& id, const Vector3& position, const json& motor = json::object(),
               const std::string& tag = "Untagged") {
        json m = {{"type", "CharacterMotor"}};
        m.update(motor);
        objects.push_back(
            {{"id", id},
             {"name", id},
             {"tag", tag},
             {"layer", 8},
             {"position", {position.x, position.y, position.z}},
             {"components",
              json::array({{{"type", "Rigidbody"}, {"mass", 1}, {"useGravity", false}, {"freezeRotation", true}},
                           {{"type", "CapsuleCollider"},
                            {"radius", 0.3},
                            {"height", 1.8},
                            {"center", {0, 0.9, 0}},
                            {"friction", 0}},
                           {{"type", "Animator"}, {"controller", "animation/character.json"}},
                           m})}});
        return objects.back();
    }
    void Load(const json& physics = json::object()) {
        json p = {{"fixedDeltaTime", 0.02}};
        p.update(physics);
        json doc = {{"physics", p}, {"objects", objects}};
        engine::LoadResult r = engine::SceneLoader::AddSceneText(*scene, doc.dump(), "test_motor.json");
        ASSERT_TRUE(r.ok) << r.error;
        objects.clear();
    }

    GameObject& Object(const std::string& id) {
        GameObject* g = scene->FindById(id);
        EXPECT_NE(g, nullptr) << id;
        return *g;
    }
    CharacterMotor& Motor(const std::string& id) { return *Object(id).GetComponent<CharacterMotor>(); }
    engine::Rigidbody& Body(const std::string& id) { return *Object(id).GetComponent<engine::Rigidbody>(); }
    Vector3 Position(const std::string& id) { return Object(id).transform().position(); }
    MessageLog& Log(const std::string& id) { return Object(id).AddComponent<MessageLog>(); }

    // --- stepping ---------------------------------------------------------------------------
    void Frames(int n, const std::function<void()>& input = {}) {
        for (int i = 0; i < n; ++i) {
            if (input) input();
            scene->Step(frame);
        }
    }
    // Frames until `done` holds (checked after each frame), at most `limit`; returns the count.
    int FramesUntil(const std::function<bool()>& done, int limit, const std::function<void()>& input = {}) {
        for (int i = 1; i <= limit; ++i) {
            if (input) input();
            scene->Step(frame);
            if (done()) return i;
        }
        return -1;
    }
    // Lets a character settle on the ground.
    void Settle() { Frames(30); }

    // Frames of exactly one fixed step each, for checks against the step arithmetic.
    void OneStepFrames() { frame = 0.02; }

    std::unique_ptr<engine::Scene> scene;
    json objects = json::array();
    double frame = kFrame;
};

}  // namespace motor_test
