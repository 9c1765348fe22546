// The ledge and rope runs of the ledges area, headless and driven only by their input
// scripts (keys, as a player presses them): catch, hang, climb over; grab, swing, climb up and
// down, jump off, and no grab of the same rope during the lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/platformer/runner.h"
#include "engine/assets/assets.h"
#include "src/motor/characters.h"
#include "tests/support/run_app.h"
#include "tests/support/test_support.h"

namespace {

using json = nlohmann::json;

std::vector<json> PlayRun(const std::string& scene, const std::string& script, const char* seconds, const std::string& name) {
    const std::string trace = engine::test::TempDir() + "/" + name + "_trace.jsonl";
    const auto input = engine::Assets::Resolve(script);
    EXPECT_TRUE(input);
    std::vector<std::string> args = {"--headless", "--strict", "--scene", scene, "--input", input.value_or(""),
                                     "--seconds", seconds, "--watch", "player", "--trace", trace};
    EXPECT_EQ(engine::test::RunPlatformer(args), 0);
    Characters::Reset();
    std::vector<json> frames;
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) frames.push_back(json::parse(line)["objects"]["player"]);
    return frames;
}
const json& MotorOf(const json& player) { return player["components"]["CharacterMotor"]; }
float Y(const json& player) { return player["position"][1].get<float>(); }

TEST(LedgeRun, CatchesHangsSteadilyAndClimbsOntoTheBlock) {
    const std::vector<json> frames = PlayRun("scenes/test_ledges.json", "scripts/ledge_run.json", "6", "ledge");
    ASSERT_EQ(frames.size(), 360u);
    // Hanging from the high ledge (top 4) between 2.5 s and 3.5 s, steady at the hang height:
    // the top minus the height, lowered by the character's EdgeHeight of -0.12.
    for (size_t f = 150; f < 210; ++f) {
        EXPECT_TRUE(MotorOf(frames[f])["_wasHangingOnEdge"].get<bool>()) << f;
        EXPECT_NEAR(Y(frames[f]), 4 - 1.8f - 0.12f, 0.01f) << f;
    }
    bool climbed = false;
    for (const json& p : frames) climbed = climbed || MotorOf(p)["_isEdgeClimbing"].get<bool>();
    EXPECT_TRUE(climbed);
    // The climb ends on the block without a stumble: from the climb straight to standing or
    // walking, never through a fall and a landing.
    std::vector<std::string> states;
    for (const json& p : frames) {
        const std::string s = p["components"]["Animator"]["layers"][0]["state"].get<std::string>();
        if (states.empty() || states.back() != s) states.push_back(s);
    }
    const auto climb = std::find(states.begin(), states.end(), "Climb");
    ASSERT_NE(climb, states.end());
    EXPECT_EQ(std::vector<std::string>(climb, states.end()), (std::vector<std::string>{"Climb", "Locomotion"}));
    // Stands on top of the block at the end.
    const json& end = frames.back();
    EXPECT_TRUE(MotorOf(end)["_isGrounded"].get<bool>());
    EXPECT_NEAR(Y(end), 4, 0.02f);
    EXPECT_GT(end["position"][0].get<float>(), 6.3f);
}

TEST(RopeRun, GrabsSwingsClimbsJumpsOffAndIsLocked) {
    const std::vector<json> frames = PlayRun("scenes/test_ropes.json", "scripts/rope_run.json", "12", "rope");
    ASSERT_EQ(frames.size(), 720u);
    auto held = [&](size_t f) { return !MotorOf(frames[f])["_handGrabbedRope"]["Object"].is_null(); };
    // Grabbed in the jump (before 2 s), swung by left and right, climbed up then down.
    ASSERT_TRUE(held(120));
    float swing = 0;
    for (size_t f = 180; f < 300; ++f) swing = std::max(swing, std::fabs(MotorOf(frames[f])["_ropeAngle"].get<float>()));
    EXPECT_GT(swing, 20);
    const float before = Y(frames[419]);
    float peak = before;
    for (size_t f = 420; f < 510; ++f) peak = std::max(peak, Y(frames[f]));
    EXPECT_GT(peak - before, 0.8f);         // up arrow from 7 s to 8 s
    EXPECT_LT(Y(frames[570]), peak - 0.8f);  // down arrow from 8.5 s
    // Jumped off at 10 s and lands on nothing of this rope for the lock's second.
    size_t off = 0;
    for (size_t f = 595; f < 610 && !off; ++f)
        if (!held(f)) off = f;
    ASSERT_GT(off, 0u);
    size_t again = 0;
    for (size_t f = off; f < frames.size() && !again; ++f)
        if (held(f)) again = f;
    ASSERT_GT(again, 0u);
    EXPECT_GE(again - off, 59u);
    for (size_t f = off; f < again; ++f) EXPECT_FALSE(MotorOf(frames[f])["_collidedRopeBits"].empty()) << f;
}

}  // namespace
