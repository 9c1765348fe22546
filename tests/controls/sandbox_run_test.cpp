// The sandbox level in headless runs: a scripted run through it (the gap, the walls, both
// turns) that ends on the far platform, and the on-screen controls worked by a pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "apps/platformer/runner.h"
#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "src/motor/characters.h"
#include "tests/support/run_app.h"
#include "tests/support/test_support.h"
#include <stb_image.h>

namespace {

using json = nlohmann::json;

int RunArgs(std::vector<std::string> args) {
    const int rc = engine::test::RunPlatformer(std::move(args));
    Characters::Reset();
    return rc;
}

std::vector<json> ReadTrace(const std::string& path) {
    std::vector<json> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(json::parse(l));
    return lines;
}

// The yaw the camera looks along, from its orientation ([x, y, z, w]; a rotation about up).
float CameraYaw(const json& frame) {
    const json& q = frame["objects"]["camera"]["components"]["PlatformerCamera"]["_orientation"];
    return 2 * std::atan2(q[1].get<float>(), q[3].get<float>()) * 57.29578f;
}

// Counts of the frames in which a motor flag (a bool, or a timer above `above`) starts to hold.
int Starts(const std::vector<json>& trace, const char* field, float above = 0) {
    int starts = 0;
    bool was = false;
    for (const json& f : trace) {
        const json& v = f["objects"]["player"]["components"]["CharacterMotor"][field];
        const bool now = v.is_boolean() ? v.get<bool>() : v.get<float>() > above;
        starts += now && !was;
        was = now;
    }
    return starts;
}

TEST(Sandbox, AScriptedRunThroughTheLevelEndsOnTheFarPlatform) {
    const std::string dir = engine::test::TempDir();
    const std::string trace = dir + "/sandbox_trace.jsonl", dump = dir + "/sandbox_dump.json";
    const std::string png = dir + "/sandbox_end.png";
    const auto script = engine::Assets::Resolve("scripts/sandbox_run.json");
    ASSERT_TRUE(script);
    ASSERT_EQ(RunArgs({"--headless", "--strict", "--scene", "scenes/sandbox.json", "--input", *script, "--seconds",
                       "14.5", "--watch", "player,camera", "--trace", trace, "--dump", dump, "--width", "640",
                       "--height", "360", "--screenshot", png}),
              0);

    std::ifstream in(dump);
    const json end = json::parse(in);
    const json& player = end["objects"]["player"];
    const json& motor = player["components"]["CharacterMotor"];
    EXPECT_GT(player["position"][0].get<float>(), 34.3f);  // the platform spans x 34 to 43
    EXPECT_LT(player["position"][0].get<float>(), 42.7f);
    // On the platform's top (1.2), within the ground probe's reach of it.
    EXPECT_GT(player["position"][1].get<float>(), 1.15f);
    EXPECT_LT(player["position"][1].get<float>(), 1.2f + 0.02f);
    EXPECT_NEAR(player["position"][2].get<float>(), -15, 1e-3);
    EXPECT_TRUE(motor["_isGrounded"].get<bool>());
    // Both turns taken, in order, and back on a path toward +x.
    ASSERT_EQ(motor["_turns"].size(), 2u);
    EXPECT_EQ(motor["_turns"][0]["Turn"], "turnRight");
    EXPECT_EQ(motor["_turns"][1]["Turn"], "turnLeft");
    EXPECT_EQ(motor["Angle"].get<float>(), 90);

    const std::vector<json> frames = ReadTrace(trace);
    ASSERT_EQ(frames.size(), 870u);
    float lowest = 0, maxYaw = 0;
    for (const json& f : frames) {
        lowest = std::min(lowest, f["objects"]["player"]["position"][1].get<float>());
        maxYaw = std::max(maxYaw, CameraYaw(f));
    }
    EXPECT_GT(lowest, -0.5f) << "fell into the pit";
    EXPECT_GE(Starts(frames, "_wallJumpTimer", 0.4f), 2) << "wall jumps";
    // The camera swung round with the path at the first turn and back at the second.
    EXPECT_GT(maxYaw, 85);
    EXPECT_NEAR(CameraYaw(frames.back()), 0, 2);

    // The last frame shows the character (orange) standing on the far platform (gold).
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr);
    auto at = [&](int x, int y) { return pixels + (static_cast<size_t>(y) * w + x) * 3; };
    auto orange = [&](int x, int y) {
        const unsigned char* p = at(x, y);
        return p[0] > 150 && p[1] < p[0] * 0.55f && p[2] < 80;
    };
    auto gold = [&](int x, int y) {
        const unsigned char* p = at(x, y);
        return p[0] > 150 && p[1] > p[0] * 0.65f && p[1] < p[0] * 0.95f && p[2] < 90;
    };
    int count = 0, left = w, right = -1, bottom = -1;
    // The attack button (reddish, translucent) reads as orange over dark ground: the lower
    // right corner, where the buttons sit, is left out.
    auto button = [&](int x, int y) { return x > w / 2 && y > h * 7 / 10; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (orange(x, y) && !button(x, y)) {
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    EXPECT_GT(count, 100) << "no character in view";
    ASSERT_GE(bottom, 0);
    int goldBelow = 0;
    for (int y = bottom + 1; y < std::min(h, bottom + 12); ++y)
        for (int x = left; x <= right; ++x) goldBelow += gold(x, y);
    EXPECT_GT(goldBelow, 10) << "the character does not stand on the far platform";
    stbi_image_free(pixels);
}

struct PointerCase {
    const char* name;
    bool touch;
    int id;
};
class SandboxControls : public ::testing::TestWithParam<PointerCase> {};

TEST_P(SandboxControls, TheJoystickAndTheButtonsWorkByPointer) {
    const PointerCase& c = GetParam();
    const std::string dir = engine::test::TempDir();
    const std::string trace = dir + "/controls_trace.jsonl", script = dir + "/controls_input.json";
    auto pointer = [&](double at, const char* kind, float x = 0, float y = 0) {
        json e = {{"at", at}, {"pointer", kind}, {"id", c.id}};
        if (std::string_view(kind) != "up") {
            e["x"] = x;
            e["y"] = y;
        }
        return e;
    };
    // At 1280 x 720 the canvas is at scale 1: the joystick rests at (170, 170), the jump
    // button at (1150, 130) and the attack button at (975, 100).
    json events = json::array({
        pointer(0.4, "move", 170, 170),
        pointer(0.5, "down", 170, 170),
        pointer(0.55, "move", 175, 172),
        pointer(0.6, "move", 330, 170),  // steer right, held there
        pointer(1.5, "up"),
        pointer(1.9, "move", 1150, 130),
        pointer(2.0, "down", 1150, 130),  // jump, held for a second
        pointer(3.0, "up"),
        pointer(3.4, "move", 975, 100),
        pointer(3.5, "down", 975, 100),  // attack
        pointer(3.6, "up"),
    });
    std::ofstream(script) << json{{"events", events}}.dump();
    int wells = 0;
    const int sink = engine::Log::AddSink([&](engine::LogLevel level, std::string_view text) {
        if (level == engine::LogLevel::Info && text == "All is Well") ++wells;
    });
    std::vector<std::string> args = {"--headless", "--strict", "--scene", "scenes/sandbox.json", "--input", script,
                                     "--seconds", "4", "--watch", "player,joystick", "--trace", trace};
    if (c.touch) args.push_back("--touch");
    const int rc = RunArgs(args);
    engine::Log::RemoveSink(sink);
    ASSERT_EQ(rc, 0);

    const std::vector<json> frames = ReadTrace(trace);
    ASSERT_EQ(frames.size(), 240u);
    auto player = [&](double t) { return frames[static_cast<size_t>(std::lround(t * 60)) - 1]["objects"]["player"]; };
    auto stick = [&](double t) {
        return frames[static_cast<size_t>(std::lround(t * 60)) - 1]["objects"]["joystick"]["components"]["TouchMovement"];
    };
    // Steering right with the joystick walks right; letting go stops the character.
    EXPECT_EQ(stick(1.0)["_delta"], json::array({1, 0}));
    EXPECT_EQ(player(1.0)["components"]["PlayerController"]["HasMovement"], true);
    EXPECT_GT(player(1.5)["position"][0].get<float>(), 3);
    EXPECT_EQ(stick(1.6)["_delta"], json::array({0, 0}));
    EXPECT_NEAR(player(1.9)["position"][0].get<float>(), player(2.0)["position"][0].get<float>(), 1e-3);
    // The jump button held for a second jumps once; the joystick is left alone meanwhile.
    EXPECT_EQ(Starts(frames, "_isJumping"), 1);
    EXPECT_GT(player(2.5)["position"][1].get<float>(), 2);
    EXPECT_FALSE(stick(2.5)["_isPressed"].get<bool>());
    // The attack button reports itself in the log once.
    EXPECT_EQ(wells, 1);
    // ... and the press begins an attack with the player's sword.
    const json attacking = player(3.7)["components"]["CharacterMotor"];
    EXPECT_TRUE(attacking["_isDoingCombo"].get<bool>() || attacking["_isDoingNonComboAttack"].get<bool>());
}

INSTANTIATE_TEST_SUITE_P(Cases, SandboxControls,
                         ::testing::Values(PointerCase{"Mouse", false, -1}, PointerCase{"Finger", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
