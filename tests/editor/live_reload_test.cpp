#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/scene_loader.h"
#include "engine/core/camera.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "src/editor/live_reload.h"
#include "tests/support/test_support.h"

namespace {

void Write(const std::string& file, const std::string& text) {
    std::ofstream out(file, std::ios::trunc);
    out << text;
}

std::string Level(float ledgeX) {
    return R"({ "objects": [
  { "id": "camera", "name": "Camera", "tag": "MainCamera", "position": [0, 4, -14], "components": [ { "type": "Camera" } ] },
  { "id": "ground", "prefab": "prefabs/blocks/ground.json", "scale": [40, 10, 4] },
  { "id": "ledge", "prefab": "prefabs/blocks/platform.json", "position": [)" +
           std::to_string(ledgeX) + R"(, 2, 0] },
  { "id": "marker", "prefab": "marker.json", "position": [3, 0, 0] },
  { "id": "player", "prefab": "prefabs/player.json", "position": [0, 0, 0] }
] }
)";
}

const char* kMarker = R"({ "name": "Marker", "scale": [1, 1, 1] })";
const char* kTallMarker = R"({ "name": "Marker", "scale": [1, 3, 1] })";

// The level plays (the player stands, physics steps) while its files change on disk.
struct ReloadTest : ::testing::Test {
    std::string folder = engine::test::TempDir() + "/live_reload";
    std::string file = folder + "/level.json";
    engine::Scene scene;
    double now = 0;

    void SetUp() override {
        std::filesystem::create_directories(folder);
        Write(file, Level(6));
        Write(folder + "/marker.json", kMarker);
        ASSERT_TRUE(engine::SceneLoader::LoadScene(scene, file));
    }
    // Plays frames at 60 per second until the watcher reloads or `seconds` have passed;
    // returns the seconds it took, or -1.
    double PlayUntilReload(editor::LiveReload& reload, double seconds) {
        const double start = now;
        while (now - start <= seconds) {
            scene.Step(1.0 / 60);
            now += 1.0 / 60;
            if (reload.Poll(now)) return now - start;
        }
        return -1;
    }
};

TEST_F(ReloadTest, ChangesToTheSceneOrItsPrefabsReloadWithinASecondKeepingTheCamera) {
    editor::LiveReload reload(scene, file);
    // The level, the prefabs it names and those they name in turn.
    EXPECT_GT(reload.files().files().size(), 4u);
    EXPECT_EQ(PlayUntilReload(reload, 1), -1) << "nothing changed";

    // The person moved the camera to look at the ledge; the file moves the ledge.
    engine::Camera::main(scene)->transform().SetPosition({6, 3, -9});
    Write(file, Level(8.5f));
    const double took = PlayUntilReload(reload, 2);
    EXPECT_GE(took, 0);
    EXPECT_LE(took, 1.0);
    EXPECT_FLOAT_EQ(scene.FindById("ledge")->transform().position().x, 8.5f);
    EXPECT_EQ(engine::Camera::main(scene)->transform().position(), engine::Vector3(6, 3, -9));
    EXPECT_TRUE(reload.error().empty());

    // A prefab the level uses, found beside the level file.
    Write(folder + "/marker.json", kTallMarker);
    EXPECT_GE(PlayUntilReload(reload, 1), 0);
    EXPECT_FLOAT_EQ(scene.FindById("marker")->transform().localScale().y, 3);
}

TEST_F(ReloadTest, AFileThatNoLongerLoadsLeavesTheLevelRunningAndSaysWhy) {
    editor::LiveReload reload(scene, file);
    engine::GameObject* ledge = scene.FindById("ledge");
    const struct {
        const char* what;
        std::string text;
        const char* error;
    } broken[] = {
        {"not JSON", "{ \"objects\": [", "level.json"},
        {"an unknown prefab", Level(7).replace(Level(7).find("marker.json"), 11, "missing.json"), "missing.json"},
    };
    for (const auto& b : broken) {
        Write(file, b.text);
        EXPECT_EQ(PlayUntilReload(reload, 1), -1) << b.what;
        EXPECT_NE(reload.error().find(b.error), std::string::npos) << b.what << ": " << reload.error();
        // The same objects, still playing.
        EXPECT_EQ(scene.FindById("ledge"), ledge) << b.what;
        EXPECT_FLOAT_EQ(ledge->transform().position().x, 6) << b.what;
    }
    const int frame = scene.frameIndex();
    scene.Step(1.0 / 60);
    EXPECT_EQ(scene.frameIndex(), frame + 1);

    // Fixed again, the level reloads and the error goes.
    Write(file, Level(7));
    EXPECT_GE(PlayUntilReload(reload, 1), 0);
    EXPECT_TRUE(reload.error().empty());
    EXPECT_FLOAT_EQ(scene.FindById("ledge")->transform().position().x, 7);
}

}  // namespace
