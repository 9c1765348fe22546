#pragma once
// A scene with animators built from controller JSON written to the test's own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/animation/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "tests/support/test_support.h"

namespace engine::test {

class AnimationTest : public ::testing::Test {
protected:
    static constexpr float kDt = 0.1f;

    void SetUp() override {
        Time::Reset();
        AnimatorController::ClearCache();
        scene = std::make_unique<Scene>();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = TempDir() + "/" + info->test_suite_name() + "." + info->name();
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { scene.reset(); }

    // Writes `text` to the test's folder and returns the absolute path.
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = dir + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
        return path;
    }

    // An object carrying an Animator that plays `controllerJson`.
    Animator& Make(const std::string& controllerJson, const std::string& name = "Character") {
        GameObject& g = scene->CreateGameObject(name);
        Animator& a = g.AddComponent<Animator>();
        EXPECT_TRUE(a.SetController(Write(name + ".json", controllerJson)));
        return a;
    }

    void Frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) scene->Step(dt);
    }

    std::unique_ptr<Scene> scene;
    std::string dir;
};

// A child bone under `owner` named `name`.
inline Transform& AddBone(GameObject& owner, const std::string& name) {
    return owner.scene().CreateGameObject(name, &owner.transform()).transform();
}

// Angle in degrees of a rotation about its own axis.
inline float AngleOf(const Quaternion& q) {
    return 2.0f * std::acos(std::min(1.0f, std::fabs(q.w))) * math::Rad2Deg;
}

}  // namespace engine::test
