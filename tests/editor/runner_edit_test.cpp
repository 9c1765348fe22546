#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/run_app.h"
#include "tests/support/test_support.h"

namespace {

// The runner opens the editor on a level headless too: the level stays as its file puts it
// (the shuttle that cycles when playing does not move).
TEST(RunnerEdit, TheEditorHoldsTheLevelStillWhereTheGameWouldPlayIt) {
    auto shuttleX = [](bool edit) {
        const std::string dump = engine::test::TempDir() + (edit ? "/edit_dump.json" : "/play_dump.json");
        std::vector<std::string> args = {"--headless", "--scene", "scenes/sandbox.json", "--seconds", "2",
                                         "--watch", "levelArea/shuttle", "--dump", dump};
        if (edit) args.push_back("--edit");
        EXPECT_EQ(engine::test::RunPlatformer(args), 0);
        std::ifstream in(dump);
        nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        return j.is_discarded() ? -1.0f : j["objects"]["levelArea/shuttle"]["position"][0].get<float>();
    };
    EXPECT_FLOAT_EQ(shuttleX(true), 114);
    EXPECT_GT(shuttleX(false), 114.5f);
}

}  // namespace
