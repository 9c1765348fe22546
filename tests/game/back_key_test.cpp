#include "engine/core/time.h"
#include "engine/platform/ads_simulated.h"
#include "engine/ui/selectable.h"
#include "tests/game/game_fixture.h"

using namespace engine;
using namespace game_test;

namespace {
// Escape (a phone's back button arrives as the same key) in the game scene.
struct BackTest : GameWorld {
    void Escape() {
        input.SetKey(KeyCode::Escape, true);
        Frame();
        input.SetKey(KeyCode::Escape, false);
        Frame();
    }
    bool shown(const char* id) { return Obj(id).activeInHierarchy(); }
};
}  // namespace

TEST_F(BackTest, OnTheMenuItAsksBeforeQuittingAndClosesTheTopPanelFirst) {
    Load("scenes/game.json");
    Frames(160);
    Escape();
    ASSERT_TRUE(shown("popDialog"));
    EXPECT_EQ(Comp<Text>("popHeading").text, "Exit");
    Escape();  // "No"
    EXPECT_FALSE(shown("popDialog"));
    EXPECT_FALSE(Application::quitRequested());

    // Settings, then a dialog over them: each Escape closes the one on top.
    ui().Settings();
    PopUp::instance->Rateus([] {});
    Frame();
    Escape();
    EXPECT_FALSE(shown("popDialog"));
    EXPECT_TRUE(shown("settingsPanel"));
    Escape();
    EXPECT_FALSE(shown("settingsPanel"));
    EXPECT_FALSE(Application::quitRequested());
}

TEST_F(BackTest, InPlayItOpensThePausePanelAndThenResumes) {
    UseFakeAds();  // no interstitial over the start of play
    Load("scenes/game.json");
    Frames(160);
    ui().Play(false);
    CloseFullScreenAd();
    Seconds(3);
    ASSERT_TRUE(shown("gameController"));
    Escape();
    EXPECT_TRUE(shown("pausePanel"));
    EXPECT_FALSE(shown("popDialog"));
    EXPECT_EQ(Time::timeScale(), 1.0f);
    Escape();
    EXPECT_FALSE(shown("pausePanel"));
    // The level-complete panel has no way back: Escape leaves it up and opens nothing over it.
    ui().OnLevelComplete();
    Frame();
    Escape();
    EXPECT_TRUE(shown("levelComplete"));
    EXPECT_FALSE(shown("pausePanel"));
    EXPECT_FALSE(Application::quitRequested());
}

TEST_F(BackTest, NoFrameShowsTheDialogBeforeItsTextsAreSet) {
    // What the first drawn frame after a load sees, before any component started.
    Load("scenes/game.json");
    EXPECT_FALSE(shown("popDialog"));
    Frame();
    EXPECT_FALSE(shown("popDialog"));
    // The same after "Next", which starts play at once on the reloaded scene.
    ui().OnNextClick();
    Frame();
    EXPECT_FALSE(shown("popDialog"));
}

TEST_F(BackTest, DuringAFullScreenAdItClosesTheAdOnceAllowedAndNothingUnderIt) {
    Load("scenes/game.json");
    Frames(160);
    ui().Play(false);  // asks for the interstitial, loaded by now
    Frame();
    auto* sim = dynamic_cast<SimulatedAdMediation*>(Ads::mediation());
    ASSERT_NE(sim, nullptr);
    ASSERT_NE(sim->showing(), nullptr);
    Escape();  // before its close control is offered: the ad stays, play is not paused under it
    EXPECT_NE(sim->showing(), nullptr);
    EXPECT_FALSE(shown("pausePanel"));
    Seconds(3.5);
    ASSERT_TRUE(sim->CanClose());
    Escape();
    EXPECT_EQ(sim->showing(), nullptr);
    EXPECT_FALSE(shown("pausePanel"));
    Seconds(2);  // the game stood still under the ad: play fades in now
    ASSERT_TRUE(shown("gameController"));
    Escape();  // with the ad gone, Escape is the game's again
    EXPECT_TRUE(shown("pausePanel"));
}
