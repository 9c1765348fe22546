/*
 * Drives the game scene from its menu through play, pause, checkpoint saves and the end of a
 * level, and checks what is shown, stored and reported at each point. A test loads the scene
 * through the fixture, lets frames or seconds pass, acts by a click, a pointer or a direct call on
 * the UI controller, and then reads fades, buttons, prefs and the list of events. Prefs set before
 * the load play the part of an earlier session. Where ads are faked, the test marks a kind as
 * ready and ends the ad itself by calling its callbacks, the reward first and then hidden.
 */
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/audio/audio_source.h"
#include "engine/platform/prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "src/game/loading_animation.h"
#include "src/level/checkpoint.h"
#include "tests/game/game_fixture.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace game_test;

namespace {
struct FlowTest : GameWorld {
    float alpha(const char* id) { return Comp<CanvasGroup>(id).alpha; }
    bool active(const char* id) { return Obj(id).activeSelf(); }
    // The two events of one start, in the order they are sent. The number is one above the saved
    // checkpoint on a resume: saved 2 reports 3, while a fresh start reports 1.
    std::vector<std::string> StartEvents(int n) {
        return {"custom checkpointstart" + std::to_string(n), "progression Started checkpointstart " + std::to_string(n)};
    }
};
}  // namespace

TEST_F(FlowTest, FirstLaunchOpensOnTheMenuAtFullVolumeWithoutWritingIt) {
    Load("scenes/game.json");
    for (const char* id : {"menuMusic", "gameMusic"}) EXPECT_EQ(Comp<AudioSource>(id).volume, 1.0f) << id;
    for (const char* id : {"soundSlider", "settingsSlider"}) EXPECT_EQ(Comp<Slider>(id).value, 1.0f) << id;
    // Full volume is only a default here. Storing it at the first launch would make it look like a
    // choice of the player.
    EXPECT_FALSE(Prefs::HasKey("Sound"));
    EXPECT_FALSE(Comp<AudioSource>("gameMusic").enabled());

    // The cover fades away (50 frames), then the menu fades in (50 more).
    Frames(45);
    // 45 frames fall short of the cover's 50, so it is still partly there and the menu has not
    // begun to fade in.
    EXPECT_GT(alpha("menuFader"), 0.0f);
    EXPECT_EQ(alpha("mainMenu"), 0.0f);
    // 155 frames in all, past the 100 that the two fades take one after the other.
    Frames(110);
    EXPECT_EQ(alpha("menuFader"), 0.0f);
    EXPECT_FALSE(Comp<CanvasGroup>("menuFader").blocksRaycasts);
    EXPECT_EQ(alpha("mainMenu"), 1.0f);
    EXPECT_TRUE(Comp<CanvasGroup>("mainMenu").blocksRaycasts);
    EXPECT_FALSE(active("gameController"));
    EXPECT_TRUE(events.empty());
}

TEST_F(FlowTest, VolumeSliderStoresTheValueForTheNextStart) {
    Load("scenes/game.json");
    Frames(160);
    // A press on the slider's left quarter.
    Rect r = RectTransform::ScreenRectOf(Obj("soundSlider"));
    // A frame runs between the press and the release, so the slider sees the pointer held down
    // before it is let go.
    input.PointerDown(-1, r.x + r.width * 0.25f, r.center().y);
    Frame();
    input.PointerUp(-1);
    Frame();
    // The fallback of -1 lies far outside the tolerance below, so a key that was never written
    // fails the test.
    float v = Prefs::GetFloat("Sound", -1);
    EXPECT_NEAR(v, 0.25f, 0.05f);
    EXPECT_EQ(Comp<AudioSource>("menuMusic").volume, v);
    EXPECT_EQ(Comp<Slider>("settingsSlider").value, v);

    // A new start of the process reads the file again.
    scene.Clear();
    // Without this the second load could be served from values still in memory and would prove
    // nothing about the file.
    Prefs::ResetForTests();
    UIController::ResetStatics();
    Load("scenes/game.json");
    EXPECT_EQ(Comp<AudioSource>("gameMusic").volume, v);
    EXPECT_EQ(Comp<Slider>("soundSlider").value, v);
}

// Dragging the slider is heard at once but written (and synced to disk) only a few times a
// second, the last value once the slider rests.
TEST_F(FlowTest, DraggingTheVolumeSliderWritesTheFileAFewTimesASecond) {
    Load("scenes/game.json");
    Frames(160);
    // Reads the prefs file itself, since Prefs would also return a value not yet on disk. Parsing
    // with exceptions off turns a missing or incomplete file into a value that is not an object,
    // which ends as -1.
    const auto stored = [] {
        std::ifstream in(Prefs::FilePath());
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        return j.is_object() && j.contains("Sound") ? j["Sound"].get<float>() : -1.0f;
    };
    Rect r = RectTransform::ScreenRectOf(Obj("soundSlider"));
    input.PointerDown(-1, r.x + r.width * 0.9f, r.center().y);
    Frame();
    int writes = 0;
    // The baseline is taken after the press, so only writes made during the drag are counted.
    float last = stored();
    for (int i = 1; i <= 30; ++i) {  // half a second of dragging to the left
        // Each step moves 0.025 of the width: from 0.9 the thirtieth step ends at 0.9 - 0.75 =
        // 0.15, the resting value expected below.
        input.PointerMove(-1, r.x + r.width * (0.9f - 0.025f * static_cast<float>(i)), r.center().y);
        Frame();
        EXPECT_EQ(Comp<AudioSource>("menuMusic").volume, Comp<Slider>("soundSlider").value);
        // A write shows as a changed value in the file. The drag moves on every frame, so writing
        // on each one would count close to 30 where at most 3 are allowed.
        if (stored() != last) ++writes, last = stored();
    }
    input.PointerUp(-1);
    Frame();
    EXPECT_GE(writes, 1);
    EXPECT_LE(writes, 3);
    // Leaves time for the delayed write of the last value, which may still be waiting when the
    // pointer is released.
    Seconds(0.3);
    const float v = Comp<Slider>("soundSlider").value;
    EXPECT_NEAR(v, 0.15f, 0.05f);
    EXPECT_EQ(stored(), v) << "the value the slider rests on is stored";
    EXPECT_EQ(Prefs::GetFloat("Sound", -1), v);
}

TEST_F(FlowTest, PlayFadesIntoPlayAndAsksForAnInterstitial) {
    FakeMediation& ads = UseFakeAds();
    ads.ready[static_cast<int>(AdKind::Interstitial)] = true;
    Load("scenes/game.json");
    Frames(160);
    Click("playButton");
    EXPECT_EQ(events, StartEvents(1));
    // The fallback of -1 tells a stored 0 from a key that was never set.
    EXPECT_EQ(Prefs::GetInt("start_checkpoint", -1), 0);
    EXPECT_EQ(ads.Count("Show", AdKind::Interstitial), 1);
    EXPECT_TRUE(Comp<AudioSource>("gameMusic").enabled());
    EXPECT_FALSE(Comp<AudioSource>("menuMusic").enabled());
    // The game stands still under the ad; once it is closed: menu out (50 frames), play screen
    // in (50), then the cover away (50).
    const float menu = alpha("mainMenu");
    // Were the fades to run on under the ad, 30 frames would visibly lower the menu's alpha.
    Frames(30);
    EXPECT_EQ(alpha("mainMenu"), menu);
    ads.On(AdKind::Interstitial).hidden("unit");
    // Three fades of 50 frames need 150, so 160 leaves a small margin.
    Frames(160);
    EXPECT_TRUE(Obj("gameController").activeInHierarchy());
    EXPECT_EQ(alpha("mainMenu"), 0.0f);
    EXPECT_FALSE(Comp<CanvasGroup>("mainMenu").blocksRaycasts);
    EXPECT_EQ(alpha("gamePlay"), 1.0f);
    EXPECT_EQ(alpha("fader"), 0.0f);
}

// Play starts a fade-out on a group whose fade-in is still running. If the two kept working
// against each other, the menu would not settle at 0 and could go on catching the clicks meant for
// play.
TEST_F(FlowTest, PlayPressedWhileTheMenuFadesInStillReachesPlay) {
    Load("scenes/game.json");
    Frames(75);  // the cover is gone and the menu is half-way in
    ASSERT_GT(alpha("mainMenu"), 0.2f);
    ASSERT_LT(alpha("mainMenu"), 0.8f);
    Click("playButton");
    Frames(160);
    EXPECT_TRUE(Obj("gameController").activeInHierarchy());
    EXPECT_EQ(alpha("mainMenu"), 0.0f);
    EXPECT_FALSE(Comp<CanvasGroup>("mainMenu").blocksRaycasts);
}

TEST_F(FlowTest, NextStartsPlayAtOnceWithoutAnInterstitial) {
    FakeMediation& ads = UseFakeAds();
    // An interstitial is ready, so the count of 0 at the end means that none was asked for, not
    // that none was available.
    ads.ready[static_cast<int>(AdKind::Interstitial)] = true;
    Prefs::SetInt("nextlevel", 1);
    Prefs::SetInt("saved_checkpoint", 2);
    Load("scenes/game.json");
    // Checkpoint 2 is saved, yet the start is reported as 1: the number comes from the saved
    // checkpoint on a resume, not on this path.
    EXPECT_EQ(events, StartEvents(1));
    EXPECT_FALSE(Obj("mainMenu").activeSelf());
    EXPECT_FALSE(Obj("menuFader").activeSelf());
    EXPECT_TRUE(Comp<AudioSource>("gameMusic").enabled());
    EXPECT_FALSE(Comp<AudioSource>("menuMusic").enabled());
    Frames(120);
    EXPECT_TRUE(Obj("gameController").activeInHierarchy());
    EXPECT_EQ(ads.Count("Show", AdKind::Interstitial), 0);
}

TEST_F(FlowTest, ResumeStartsFromTheSavedCheckpoint) {
    Prefs::SetInt("saved_checkpoint", 2);
    Load("scenes/game.json");
    Frames(160);
    ui().ResumeGame();
    EXPECT_EQ(events, StartEvents(3));
    // This marks a resume and does not name the checkpoint: it is 1 with checkpoint 2 saved here,
    // and also 1 in the test below that saves checkpoint 1.
    EXPECT_EQ(Prefs::GetInt("start_checkpoint", -1), 1);
}

TEST_F(FlowTest, ResumeButtonBecomesInteractableWithin30SecondsOfASave) {
    UseFakeAds();
    Load("scenes/game.json");
    Frame();
    Button& resume = Comp<Button>("resumeButton");
    EXPECT_FALSE(resume.interactable);
    Seconds(10);
    ui().SavedPoint = 1;
    ui().SaveCheckpoint();
    EXPECT_FALSE(resume.interactable);  // until the next check
    // 10 + 21 = 31 seconds since the start, just past the check at 30. The save does not refresh
    // the button by itself.
    Seconds(21);
    EXPECT_TRUE(resume.interactable);
}

TEST_F(FlowTest, ResumeButtonStaysOffWithoutTheAdManager) {
    Prefs::SetInt("fts", 1);
    Load("scenes/game.json");
    Frame();
    EXPECT_TRUE(Comp<Button>("resumeButton").interactable);  // the scene's own ad manager
    // Destroyed at once, so that Instance is already null when the next periodic check looks for
    // it.
    scene.DestroyImmediate(&AdManager::Instance->gameObject());
    ASSERT_EQ(AdManager::Instance, nullptr);
    Seconds(31);
    EXPECT_FALSE(Comp<Button>("resumeButton").interactable);
}

// One call does one thing: it finishes a pending save, else a pending resume, and pays 100 coins
// only when neither flag is set.
TEST_F(FlowTest, RewardedVideoMethodPaysCoinsOrFinishesThePendingFlow) {
    Load("scenes/game.json");
    Frame();
    ui().RewardedVideoMethod();
    ui().RewardedVideoMethod();
    EXPECT_EQ(Prefs::GetInt("CoinsValue", -1), 200);

    ui().SavedPoint = 2;
    ui().savecheckpoints = true;
    ui().resumecheckpoints = true;
    ui().RewardedVideoMethod();  // the save goes first
    EXPECT_FALSE(ui().savecheckpoints);
    EXPECT_TRUE(ui().resumecheckpoints);
    EXPECT_EQ(Prefs::GetInt("fts", 0), 1);
    EXPECT_EQ(Prefs::GetInt("saved_checkpoint", -1), 2);
    EXPECT_EQ(Prefs::GetInt("CoinsValue", -1), 200);
    // A save finished this way reports no events, unlike SaveGame, which sends the completed and
    // start pairs.
    EXPECT_TRUE(events.empty());

    ui().RewardedVideoMethod();
    EXPECT_FALSE(ui().resumecheckpoints);
    EXPECT_EQ(Prefs::GetInt("start_checkpoint", -1), 1);
    EXPECT_EQ(events, StartEvents(3));
    EXPECT_EQ(Prefs::GetInt("CoinsValue", -1), 200);
}

TEST_F(FlowTest, CheckpointSaveSendsItsEventsSavesAndShowsTheNotice) {
    FakeMediation& ads = UseFakeAds();
    ads.ready[static_cast<int>(AdKind::Interstitial)] = true;
    Load("scenes/game.json");
    Frame();
    // Besides showing the button, the call sets SavedPoint, which the save then uses.
    ui().ActiveSaveButton(true, 2);
    EXPECT_TRUE(Obj("saveButton").activeSelf());
    ui().SaveGame();
    // With SavedPoint 2 the completed number is 2 + 1 = 3 and the next start is 2 + 2 = 4.
    EXPECT_EQ(events, (std::vector<std::string>{"custom checkpointcompleted3",
                                                "progression Completed checkpointcompleted 3",
                                                "custom checkpointstart4", "progression Started checkpointstart 4"}));
    EXPECT_TRUE(ui().savecheckpoints);
    EXPECT_EQ(Prefs::GetInt("fts", 0), 1);
    EXPECT_EQ(Prefs::GetInt("saved_checkpoint", -1), 2);
    EXPECT_EQ(ads.Count("Show", AdKind::Interstitial), 1);
    EXPECT_TRUE(Obj("checkPointSaved").activeSelf());
    EXPECT_EQ(Obj("checkPointSaved").GetComponent<Text>()->text, "! Check Point Saved :)");
    // The save leaves the button of the saved checkpoint alone; leaving another one hides it.
    EXPECT_TRUE(Obj("saveButton").activeSelf());
    ui().ActiveSaveButton(false, 3);
    EXPECT_FALSE(Obj("saveButton").activeSelf());
    EXPECT_EQ(ui().SavedPoint, 3);
    // Hiding the button has moved SavedPoint to 3, so it is put back to the checkpoint that was
    // saved.
    ui().SavedPoint = 2;
    ads.On(AdKind::Interstitial).hidden("unit");  // the notice's time runs once the ad is gone
    // The notice stays for two seconds: still there at 1.9, gone at 2.1.
    Seconds(1.9);
    EXPECT_TRUE(Obj("checkPointSaved").activeSelf());
    Seconds(0.2);
    EXPECT_FALSE(Obj("checkPointSaved").activeSelf());

    // The saved checkpoint does not offer its save button again; the save control resumes.
    ui().ActiveSaveButton(true, 2);
    EXPECT_FALSE(Obj("saveButton").activeSelf());
    events.clear();
    ui().DemoSave();
    EXPECT_EQ(Obj("checkPointSaved").GetComponent<Text>()->text, "Check Point Already Saved :)");
    EXPECT_EQ(events, StartEvents(3));
}

// A watched rewarded ad pays its reward (the save, the resume, or coins from the menu); a
// skipped or missing one pays nothing and leaves nothing pending for a later ad.
TEST_F(FlowTest, RewardedAdsPayTheirRewardOnlyWhenWatched) {
    FakeMediation& ads = UseFakeAds();
    Load("scenes/game.json");
    Frame();
    AdCallbacks& rewarded = ads.On(AdKind::Rewarded);
    // The callbacks are registered by the loaded scene, so the reference is of use only after the
    // load. An empty function would throw when called.
    ASSERT_TRUE(rewarded.rewardReceived);
    auto watch = [&](bool toTheEnd) {
        if (toTheEnd) rewarded.rewardReceived("unit", AdReward{});
        rewarded.hidden("unit");
    };
    // Called again before each ad that is to be shown, so no step depends on whether the ad before
    // it used up the readiness.
    const auto ready = [&] { ads.ready[static_cast<int>(AdKind::Rewarded)] = true; };

    // Not loaded: nothing is shown and nothing stays pending.
    ui().ShowRewardedAd(false);
    EXPECT_FALSE(ui().savecheckpoints);
    EXPECT_EQ(ads.Count("Show", AdKind::Rewarded), 0);

    // The save, skipped, then watched.
    ui().SavedPoint = 2;
    ready();
    ui().ShowRewardedAd(false);
    // The flag is held while the ad is open and tells the reward callback what to pay. Closing the
    // ad clears it, with or without a reward.
    EXPECT_TRUE(ui().savecheckpoints);
    watch(false);
    EXPECT_FALSE(ui().savecheckpoints);
    EXPECT_EQ(Prefs::GetInt("fts", 0), 0);
    ready();
    ui().ShowRewardedAd(false);
    watch(true);
    EXPECT_EQ(Prefs::GetInt("fts", 0), 1);
    EXPECT_EQ(Prefs::GetInt("saved_checkpoint", -1), 2);
    EXPECT_FALSE(ui().savecheckpoints);

    // Coins from the menu's ad: only when watched, and not taken over by an earlier flow.
    ready();
    Comp<MenuScript>("menuScript").RewardedVideo();
    watch(false);
    EXPECT_EQ(Prefs::GetInt("CoinsValue", 0), 0);
    ready();
    Comp<MenuScript>("menuScript").RewardedVideo();
    watch(true);
    EXPECT_EQ(Prefs::GetInt("CoinsValue", 0), 100);

    // The resume.
    events.clear();
    ready();
    ui().ShowRewardedAd(true);
    // Showing the ad resumes nothing yet; the start waits for the reward.
    EXPECT_EQ(Prefs::GetInt("start_checkpoint", 0), 0);
    watch(true);
    EXPECT_EQ(Prefs::GetInt("start_checkpoint", 0), 1);
    EXPECT_EQ(events, StartEvents(3));
    EXPECT_FALSE(ui().resumecheckpoints);
    EXPECT_EQ(Prefs::GetInt("CoinsValue", 0), 100);
}

// The resume control behind an ad: play resumes at once and the rewarded ad follows; its end
// leaves no resume pending to take over a later ad's coins.
TEST_F(FlowTest, ShowInterstitialWithResumeResumesThenShowsARewardedAd) {
    FakeMediation& ads = UseFakeAds();
    ads.ready[static_cast<int>(AdKind::Rewarded)] = true;
    Prefs::SetInt("saved_checkpoint", 1);
    Load("scenes/game.json");
    Frame();
    ui().ShowInterstitial(true);
    EXPECT_EQ(Prefs::GetInt("start_checkpoint", 0), 1);
    EXPECT_EQ(events, StartEvents(2));
    EXPECT_EQ(ads.Count("Show", AdKind::Rewarded), 1);
    EXPECT_TRUE(ui().resumecheckpoints);
    ads.On(AdKind::Rewarded).rewardReceived("unit", AdReward{});
    ads.On(AdKind::Rewarded).hidden("unit");
    EXPECT_FALSE(ui().resumecheckpoints);
    EXPECT_EQ(events, StartEvents(2)) << "no second resume";
    ui().RewardedVideoMethod();
    // Exactly 100 shows two things: the watched ad paid no coins of its own, and no leftover
    // resume swallowed this call.
    EXPECT_EQ(Prefs::GetInt("CoinsValue", 0), 100);
}

TEST_F(FlowTest, PauseAndResumeKeepTheGameRunning) {
    Load("scenes/game.json");
    Frame();
    // Both calls set the time scale to 1 whatever they find, so each is given a different value to
    // replace: 0.25 and then 0.
    Time::SetTimeScale(0.25f);
    ui().Pause();
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_TRUE(Obj("pausePanel").activeSelf());
    Time::SetTimeScale(0);
    ui().Resume();
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(Obj("pausePanel").activeSelf());
}

TEST_F(FlowTest, LevelCompleteNextAndPauseExitReloadTheGameScene) {
    Load("scenes/game.json");
    Frame();
    ui().OnLevelComplete();
    EXPECT_TRUE(Obj("levelComplete").activeSelf());
    ui().OnNextClick();
    // The stored flag is what makes the reloaded scene go straight into play, hence the start
    // events checked below.
    EXPECT_EQ(Prefs::GetInt("nextlevel", 0), 1);
    Frame();  // the load happens at the end of the frame
    ASSERT_NE(UIController::Instance, nullptr);
    EXPECT_FALSE(Obj("levelComplete").activeSelf());
    EXPECT_EQ(SceneManager::activeBuildIndex(), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"custom checkpointstart1", "progression Started checkpointstart 1"}));
    // The reloaded scene's own ad manager gave way to the one that survived the load.
    Frame();
    std::vector<AdManager*> managers;
    scene.FindObjectsOfType(managers, true);
    EXPECT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0], AdManager::Instance);
}

// The group starts at alpha 1, and a fade-in that finds it there never calls its callback, even
// after more than the 50 steps of a full fade. Code that waits for the callback must therefore set
// the alpha to 0 first.
TEST_F(FlowTest, FadeInOfAnOpaqueGroupNeverCompletes) {
    Load("scenes/game.json");
    Frame();
    GameObject& g = scene.CreateGameObject("Group");
    auto& group = g.AddComponent<CanvasGroup>();
    int done = 0;
    ui().StartCoroutine(ui().startFade(false, Ref<CanvasGroup>(&group), [&] { done++; }));
    Frames(60);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(group.alpha, 1.0f);

    // From 0 it arrives after 50 steps and completes once; fading out again ends on 0 exactly.
    group.alpha = 0;
    group.blocksRaycasts = false;
    ui().StartCoroutine(ui().startFade(false, Ref<CanvasGroup>(&group), [&] { done++; }));
    // Two frames short of the 50 steps. The group already blocks raycasts by now, before the fade
    // is complete.
    Frames(48);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(group.blocksRaycasts);
    Frames(10);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(group.alpha, 1.0f);
    // Adding 10 tells this callback from the earlier one: 1 + 10 = 11, while a repeated fade-in
    // would give 12 and a repeated fade-out 21.
    ui().StartCoroutine(ui().startFade(true, Ref<CanvasGroup>(&group), [&] { done += 10; }));
    Frames(60);
    EXPECT_EQ(done, 11);
    EXPECT_EQ(group.alpha, 0.0f);
    EXPECT_FALSE(group.blocksRaycasts);
}

// --- the persisted keys at their extremes ------------------------------------------------------

TEST_F(FlowTest, ASavedCheckpointOutOfRangeIsTakenAsTheStartWithAWarning) {
    // The values just outside the valid range on either side, and the two ends of int.
    for (int saved : {std::numeric_limits<int>::min(), -1, UIController::kMaxCheckpoint + 1,
                      std::numeric_limits<int>::max()}) {
        events.clear();
        Prefs::SetInt("saved_checkpoint", saved);
        Load("scenes/game.json");
        // The log keeps earlier warnings, so the count before the call shows that this row added
        // its own.
        const size_t warnings = test::LoggedWarnings().size();
        ui().ResumeGame();
        EXPECT_EQ(events, StartEvents(1)) << saved;
        ASSERT_GT(test::LoggedWarnings().size(), warnings) << saved;
        EXPECT_NE(test::LoggedWarnings().back().find("\"saved_checkpoint\" " + std::to_string(saved)), std::string::npos);
        // The controller and its statics go before the next row, so each saved value meets a fresh
        // load.
        scene.Clear();
        UIController::ResetStatics();
    }
}

TEST_F(FlowTest, CheckpointNumbersAtTheIntMaximumSaveAndReportWithoutOverflow) {
    Load("scenes/game.json");
    Frame();
    // Three start positions: the successor of the int maximum is (2^31) mod 3 = 2.
    Comp<CheckPointManager>("checkPointManager").saveCheckPoint(std::numeric_limits<int>::max());
    EXPECT_EQ(Prefs::GetInt("saved_checkpoint", -1), 2);
    ui().SavedPoint = std::numeric_limits<int>::max();
    ui().ShowInterstitial(false);
    ASSERT_GE(events.size(), 3u);
    // The reported numbers are SavedPoint + 1 and SavedPoint + 2. Both lie beyond the int maximum
    // of 2147483647, so the sums have to be made in a wider type.
    EXPECT_EQ(events[0], "custom checkpointcompleted2147483648");
    EXPECT_EQ(events[2], "custom checkpointstart2147483649");
}

TEST_F(FlowTest, CoinsSaturateAndTheVolumeIsClampedWhenRead) {
    struct Case {
        int coins;
        int expected;
    };
    // Adding 100 to a balance 50 below the maximum stops at the maximum. A negative balance counts
    // as 0, so -5 becomes 100 and not 95.
    for (const Case c : {Case{std::numeric_limits<int>::max() - 50, std::numeric_limits<int>::max()},
                         Case{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}, Case{-5, 100},
                         Case{7, 107}}) {
        Prefs::SetInt("CoinsValue", c.coins);
        UIController::AddCoins(100);
        EXPECT_EQ(Prefs::GetInt("CoinsValue", -1), c.expected) << c.coins;
    }
    // Volumes are held to the range 0 to 1 on reading: 7.5 becomes 1, -3 becomes 0, and 0.4 passes
    // unchanged to both the music and the slider.
    for (auto [stored, volume] : {std::pair{7.5f, 1.0f}, std::pair{-3.0f, 0.0f}, std::pair{0.4f, 0.4f}}) {
        Prefs::SetFloat("Sound", stored);
        Load("scenes/game.json");
        EXPECT_EQ(Comp<AudioSource>("menuMusic").volume, volume) << stored;
        EXPECT_EQ(Comp<Slider>("soundSlider").value, volume) << stored;
        scene.Clear();
        UIController::ResetStatics();
    }
}
