// A character in a headless run, driven only by scripted calls of its inputs: movement held
// right, two jumps (the second in the air), and a walk through a turn of the path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/platformer/runner.h"
#include "src/motor/characters.h"
#include "tests/support/run_app.h"
#include "tests/support/test_support.h"

namespace {

using json = nlohmann::json;

int RunArgs(std::vector<std::string> args) { return engine::test::RunPlatformer(std::move(args)); }

TEST(MotorRunner, ScriptedCharacterJumpsTwiceAndFollowsTheTurn) {
    const std::string dir = engine::test::TempDir();
    const std::string script = dir + "/motor_path_input.json";
    const std::string dump = dir + "/motor_path_dump.json";
    const std::string trace = dir + "/motor_path_trace.jsonl";
    json events = json::array({
        {{"at", 0.5}, {"until", 4.0}, {"call", {{"object", "hero"}, {"component", "CharacterMotor"}, {"method", "InputMovement"}, {"args", {1}}}}},
        {{"at", 1.0}, {"call", {{"object", "hero"}, {"component", "CharacterMotor"}, {"method", "InputJump"}}}},
        {{"at", 1.35}, {"call", {{"object", "hero"}, {"component", "CharacterMotor"}, {"method", "InputJump"}}}},
    });
    std::ofstream(script) << json{{"events", events}}.dump();
    ASSERT_EQ(RunArgs({"--headless", "--strict", "--scene", "scenes/test_motor_path.json", "--input", script,
                       "--seconds", "5", "--watch", "hero", "--dump", dump, "--trace", trace}),
              0);
    Characters::Reset();

    // Two jumps: the second one in the air, rising above a single jump's height.
    int secondJumpFrames = 0;
    float top = 0;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        json f = json::parse(line);
        const json& hero = f["objects"]["hero"];
        top = std::max(top, hero["position"][1].get<float>());
        if (hero["components"]["CharacterMotor"]["_isSecondJumping"].get<bool>()) ++secondJumpFrames;
    }
    EXPECT_GT(secondJumpFrames, 0);
    EXPECT_GT(top, 3.0f);

    // Out of the turn on the exit arm: path angle 180, on the line through the turn, toward -z.
    std::ifstream in(dump);
    json d = json::parse(in);
    const json& hero = d["objects"]["hero"];
    const json& motor = hero["components"]["CharacterMotor"];
    EXPECT_EQ(motor["Angle"].get<float>(), 180);
    EXPECT_EQ(motor["_nextAngle"].get<float>(), 180);
    EXPECT_EQ(motor["_turns"].size(), 1u);
    EXPECT_TRUE(motor["_isGrounded"].get<bool>());
    EXPECT_NEAR(hero["position"][0].get<float>(), 8, 1e-4);
    EXPECT_LT(hero["position"][2].get<float>(), -2);
    EXPECT_NEAR(hero["position"][1].get<float>(), 0, 0.05);
    // Facing its new walking direction, -z (yaw 180).
    EXPECT_NEAR(hero["rotation"][1].get<float>(), 180, 1);
}

}  // namespace
