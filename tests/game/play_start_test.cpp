#include "src/camera/platformer_camera.h"
#include "src/level/checkpoint.h"
#include "tests/game/game_fixture.h"

using namespace engine;
using namespace game_test;

namespace {
struct PlayStartTest : GameWorld {
    void TearDown() override {
        CheckPointManager::ResetStatics();
        GameWorld::TearDown();
    }
};
}  // namespace

TEST_F(PlayStartTest, TheCameraFramesAPlayerStartingAtACheckpointAtOnce) {
    // "Next" after checkpoint 1 and "Resume checkpoint" both start the player far along the
    // level; the camera, left at the menu's view, must not fly there across the level.
    struct Row {
        const char* name;
        bool next;
    } rows[] = {{"next", true}, {"resume", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scene.Clear();
        UIController::ResetStatics();
        PopUp::ResetStatics();
        CheckPointManager::ResetStatics();
        Prefs::DeleteAll();
        Prefs::SetInt("saved_checkpoint", 1);
        Prefs::SetInt("fts", 1);
        Prefs::SetInt("nextlevel", row.next ? 1 : 0);
        Load("scenes/game.json");
        if (!row.next) {
            Frames(160);
            ui().ResumeCheckpoint();
            CloseFullScreenAd();
        }
        Transform& camera = Obj("camera").transform();
        Transform& player = Obj("player").transform();
        Vector3 menuView = camera.position();
        // The start of checkpoint 1 is over 40 along the level from the menu's view. From the
        // first frame the player stands there, the camera holds one framing of it: no flight
        // across the level, no drift to a side.
        std::vector<float> offsets;
        for (int f = 0; f < 240; ++f) {
            Frame();
            if (Obj("player").activeInHierarchy() && player.position().x > 40)
                offsets.push_back(camera.position().x - player.position().x);
        }
        ASSERT_GT(offsets.size(), 60u);
        for (size_t i = 0; i < offsets.size(); ++i) {
            EXPECT_NEAR(offsets[i], offsets[0], 0.5f) << "frame " << i;
            EXPECT_LT(std::abs(offsets[i]), 8) << "frame " << i;
        }
        EXPECT_GT(glm::length(camera.position() - menuView), 40);
    }
}
