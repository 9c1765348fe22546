/*
 * Exercises the ad flow at three levels: the manager against a fake service, the simulated service
 * alone, and the simulated ad view inside the loaded game scene. In the manager tests the
 * service's answers are fired by hand through its callbacks, and the outcome is read from the
 * recorded calls and the manager's public flags. The simulated service is driven by explicit ticks
 * and writes each callback into a list of strings, so both the events and their order are
 * compared. The game tests put their ad settings in place before the scene loads, then click
 * through real frames to see that an ad blocks play and input and that closing it gives them back.
 */
#include "engine/core/log.h"
#include "engine/platform/ads_simulated.h"
#include "src/ads/simulated_ad_view.h"
#include "tests/game/game_fixture.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace game_test;

namespace {
// One AdManager on a fake service, past its first frame. Counts in the tests therefore start from
// what initialisation did: one load each for interstitial and rewarded, so a later count of 2
// means one further load.
struct AdTest : GameWorld {
    FakeMediation* fake = nullptr;
    AdManager* ads = nullptr;
    void SetUp() override {
        GameWorld::SetUp();
        // The fake goes in before the manager is created, so the manager's first frame already
        // initialises against it.
        fake = &UseFakeAds();
        GameObject& g = scene.CreateGameObject("AdManager");
        ads = &g.AddComponent<AdManager>();
        Frame();  // starts and initialises the service
    }
    // Stands in for the service: calling a member of the result delivers that event to the manager
    // at once, without a frame in between.
    const AdCallbacks& on(AdKind k) { return fake->callbacks(k); }
    // Game times of the loads of `kind`.
    std::vector<float> Loads(AdKind kind) {
        // Filters the shared call record in order, so back() is the latest load and size() grows
        // by one when a reload goes out.
        std::vector<float> t;
        for (auto& c : adCalls)
            if (c.op == std::string("Load") && c.kind == kind) t.push_back(c.time);
        return t;
    }
};
}  // namespace

// Checks the state after the single frame that SetUp runs. App-open ads are left out of the
// initial loads; they are first requested on a return from the background.
TEST_F(AdTest, InitialisationLoadsBothFullScreenKindsAndCreatesTheViewsHidden) {
    ASSERT_EQ(AdManager::Instance, ads);
    EXPECT_TRUE(ads->gameObject().dontDestroyOnLoad());
    EXPECT_EQ(fake->Count("Load", AdKind::Interstitial), 1);
    EXPECT_EQ(fake->Count("Load", AdKind::Rewarded), 1);
    EXPECT_EQ(fake->Count("Load", AdKind::AppOpen), 0);
    EXPECT_EQ(fake->Count("Create", AdKind::Banner), 1);
    EXPECT_EQ(fake->Count("Create", AdKind::MRec), 1);
    EXPECT_EQ(fake->Count("ShowView", AdKind::Banner), 0);
    EXPECT_EQ(fake->Count("ShowView", AdKind::MRec), 0);
}

TEST_F(AdTest, FailedLoadsBackOffUpTo64SecondsAndASuccessResetsTheSeries) {
    for (AdKind kind : {AdKind::Interstitial, AdKind::Rewarded}) {
        SCOPED_TRACE(AdKindName(kind));
        // A reference, so the checks below read the manager's current counter and not a copy from
        // the start of the loop.
        int& attempts = kind == AdKind::Interstitial ? ads->interstitialRetryAttempt : ads->rewardedRetryAttempt;
        // Fails the current load and returns the game seconds until the next one is recorded. The
        // 100 s limit lies above the longest wait of 64 s; if no reload comes, back() is still an
        // earlier load, the result is not positive and the comparison fails instead of the loop
        // hanging.
        auto failAndWaitForReload = [&] {
            size_t before = Loads(kind).size();
            float at = Time::time();
            on(kind).loadFailed("unit", AdError::NoFill);
            while (Loads(kind).size() == before && Time::time() < at + 100) Frame();
            return Loads(kind).back() - at;
        };
        // The wait doubles with each failure in a row: 2 after the first, 4 after the second, up
        // to 64 after the sixth. The seventh would be 128 and stays at 64.
        const float expected[] = {2, 4, 8, 16, 32, 64, 64};
        // A reload can only go out on a frame, so the wait may be off by about one; the tolerance
        // is a frame and a half.
        for (float e : expected) EXPECT_NEAR(failAndWaitForReload(), e, 1.5f / 60);
        // The counter goes on past the point where the wait stops growing: seven failures count as
        // 7.
        EXPECT_EQ(attempts, 7);
        on(kind).loaded("unit");
        EXPECT_EQ(attempts, 0);
        EXPECT_NEAR(failAndWaitForReload(), 2, 1.5f / 60);
    }
}

// No frame runs between the failure and the counts, so the reload must come from the callback
// itself. It does not enter the back-off series: the retry counter stays 0.
TEST_F(AdTest, DisplayFailuresReloadAtOnce) {
    on(AdKind::Interstitial).displayFailed("unit", AdError::NotReady);
    on(AdKind::Rewarded).displayFailed("unit", AdError::AlreadyShowing);
    EXPECT_EQ(fake->Count("Load", AdKind::Interstitial), 2);
    EXPECT_EQ(fake->Count("Load", AdKind::Rewarded), 2);
    EXPECT_EQ(ads->interstitialRetryAttempt, 0);
}

TEST_F(AdTest, InterstitialShowsOnlyWhenLoadedAndMovesTheBannerAside) {
    ads->ShowInterstitial();
    EXPECT_EQ(fake->Count("Show", AdKind::Interstitial), 0);
    EXPECT_FALSE(ads->suppressAppOpenAd);

    // The fake's readiness flags are indexed by kind: 0 is the interstitial here, 1 the rewarded
    // ad and 2 the app-open ad in the tests below.
    fake->ready[0] = true;
    ads->ShowInterstitial();
    EXPECT_EQ(fake->Count("Show", AdKind::Interstitial), 1);
    EXPECT_TRUE(ads->suppressAppOpenAd);
    on(AdKind::Interstitial).displayed("unit");
    // The hide is sent although the banner was never recorded as showing; HideBannerAd, by
    // contrast, checks the record first.
    EXPECT_EQ(fake->Count("HideView", AdKind::Banner), 1);
    on(AdKind::Interstitial).hidden("unit");
    EXPECT_EQ(fake->Count("ShowView", AdKind::Banner), 1);
    EXPECT_FALSE(ads->isBannerShowing);  // the automatic show is not recorded
    // The dismissal requests the next interstitial: one load from initialisation plus this one.
    EXPECT_EQ(fake->Count("Load", AdKind::Interstitial), 2);

    // The banner is visible but not recorded as shown: hiding does nothing, toggling shows.
    ads->HideBannerAd();
    EXPECT_EQ(fake->Count("HideView", AdKind::Banner), 1);
    // Toggling goes by the record, which says hidden, so a second ShowView is sent to a banner
    // that is already visible.
    ads->ToggleBannerVisibility();
    EXPECT_EQ(fake->Count("ShowView", AdKind::Banner), 2);
    EXPECT_TRUE(ads->isBannerShowing);
}

TEST_F(AdTest, ToggleBannerTwiceShowsThenHides) {
    ads->ToggleBannerVisibility();
    EXPECT_TRUE(ads->isBannerShowing);
    EXPECT_EQ(fake->Count("ShowView", AdKind::Banner), 1);
    ads->ToggleBannerVisibility();
    EXPECT_FALSE(ads->isBannerShowing);
    EXPECT_EQ(fake->Count("HideView", AdKind::Banner), 1);
    ads->ToggleMRecVisibility();
    ads->ToggleMRecVisibility();
    EXPECT_EQ(fake->Count("ShowView", AdKind::MRec), 1);
    EXPECT_EQ(fake->Count("HideView", AdKind::MRec), 1);
    EXPECT_FALSE(ads->isMRecShowing);
}

// The guard is isBannerShowing, so of the calls before, during and after the banner's showing just
// the middle one reaches the service.
TEST_F(AdTest, HideBannerAdHidesOnlyABannerThatShows) {
    ads->HideBannerAd();
    EXPECT_EQ(fake->Count("HideView", AdKind::Banner), 0);
    ads->ToggleBannerVisibility();
    ASSERT_TRUE(ads->isBannerShowing);
    ads->HideBannerAd();
    ads->HideBannerAd();
    EXPECT_EQ(fake->Count("HideView", AdKind::Banner), 1);
    EXPECT_FALSE(ads->isBannerShowing);
}

TEST_F(AdTest, RewardRunsTheRememberedActionOnce) {
    int rewarded = 0;
    ads->ShowRewardedAd([&] { rewarded++; });
    ASSERT_FALSE(engine::test::LoggedWarnings().empty());
    EXPECT_NE(engine::test::LoggedWarnings().back().find("Rewarded ad not ready"), std::string::npos);
    EXPECT_FALSE(ads->suppressAppOpenAd);
    // A refused request must not leave its action behind, or a later reward could run it.
    EXPECT_FALSE(ads->onRewardedCompleteCallback);

    // The three actions are told apart by the final count. Had the late request replaced the
    // action, the result would reach 100; had the second reward event run it again, it would be 2.
    // The action is dropped once it has run, so the count is 1.
    fake->ready[1] = true;
    ads->ShowRewardedAd([&] { rewarded++; });
    EXPECT_TRUE(ads->suppressAppOpenAd);
    // A request while none is loaded keeps the action of the one showing.
    ads->ShowRewardedAd([&] { rewarded += 100; });
    on(AdKind::Rewarded).rewardReceived("unit", AdReward{});
    on(AdKind::Rewarded).rewardReceived("unit", AdReward{});
    EXPECT_EQ(rewarded, 1);
    on(AdKind::Rewarded).hidden("unit");
    EXPECT_EQ(fake->Count("Load", AdKind::Rewarded), 2);
    EXPECT_EQ(fake->Count("ShowView", AdKind::Banner), 0);  // the banner is not touched
}

// Each NotifyPause pair is a trip to the background and back. The first return comes 1.0 s after
// the dismissal and is ignored; at 1.6 s the suppression has ended. The next return finds no ad
// and loads one, and the one after that shows it.
TEST_F(AdTest, NoAppOpenAdWithinASecondAndAHalfOfADismissal) {
    fake->ready[0] = true;
    ads->ShowInterstitial();
    on(AdKind::Interstitial).hidden("unit");
    Seconds(1.0);
    Application::NotifyPause(true);
    Application::NotifyPause(false);
    EXPECT_EQ(fake->Count("Load", AdKind::AppOpen), 0);
    Seconds(0.6);
    EXPECT_FALSE(ads->suppressAppOpenAd);
    Application::NotifyPause(true);
    EXPECT_EQ(fake->Count("Load", AdKind::AppOpen), 0);  // not on the way to the background
    Application::NotifyPause(false);
    EXPECT_EQ(fake->Count("Load", AdKind::AppOpen), 1);  // the first return only loads
    fake->ready[2] = true;
    Application::NotifyPause(true);
    Application::NotifyPause(false);
    EXPECT_EQ(fake->Count("Show", AdKind::AppOpen), 1);
    on(AdKind::AppOpen).hidden("unit");
    EXPECT_EQ(fake->Count("Load", AdKind::AppOpen), 2);

    // The same window started directly: the flag is still set after 1.4 s and cleared by 1.6 s,
    // which brackets the 1.5 s.
    ads->WaitAppOpen();
    Seconds(1.4);
    EXPECT_TRUE(ads->suppressAppOpenAd);
    Seconds(0.2);
    EXPECT_FALSE(ads->suppressAppOpenAd);
}

TEST_F(AdTest, ASecondManagerRemovesItselfAndDiagnosticsLog) {
    GameObject& second = scene.CreateGameObject("Second");
    second.AddComponent<AdManager>();
    Frame();
    EXPECT_EQ(AdManager::Instance, ads);
    EXPECT_EQ(scene.Find("Second"), nullptr);
    // Still the first manager's load: the duplicate went away without requesting ads of its own.
    EXPECT_EQ(fake->Count("Load", AdKind::Interstitial), 1);

    std::vector<std::string> lines;
    // The sink holds a reference to the local list, so it has to be removed before the list goes
    // out of scope.
    int sink = Log::AddSink([&](LogLevel, std::string_view t) { lines.emplace_back(t); });
    ads->SetEvent("level_start", "", "");
    ads->SetEvent("level_start", "level", "3");
    GameObject& panel = scene.CreateGameObject("Shop");
    ads->SetCanvas(Ref<GameObject>(&panel), false);
    // An empty reference is reported in the log and otherwise does nothing, so the call still
    // accounts for the fourth line.
    ads->SetCanvas(Ref<GameObject>(), true);
    Log::RemoveSink(sink);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[AdManager Event] level_start");
    EXPECT_EQ(lines[1], "[AdManager Event] level_start | Param: level = 3");
    EXPECT_EQ(lines[2], "Canvas 'Shop' set to Inactive");
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_NE(lines[3].find("without"), std::string::npos);
}

// --- the simulated service -----------------------------------------------------------------------

namespace {
// The simulated service without a game around it. A test fills config first and calls Make after;
// from then on time passes only through Tick, and got collects the callbacks in the order they
// arrive.
struct SimTest : ::testing::Test {
    SimulatedAdConfig config;
    std::vector<std::string> got;
    std::unique_ptr<SimulatedAdMediation> sim;
    void Make() {
        sim = std::make_unique<SimulatedAdMediation>(config);
        for (AdKind k : {AdKind::Interstitial, AdKind::Rewarded, AdKind::AppOpen, AdKind::Banner, AdKind::MRec}) {
            // The callbacks capture the name by value, because they are called long after this
            // loop variable is gone.
            std::string n = AdKindName(k);
            AdCallbacks& c = sim->On(k);
            c.loaded = [this, n](const std::string&) { got.push_back(n + " loaded"); };
            c.loadFailed = [this, n](const std::string&, AdError e) { got.push_back(n + " failed " + AdErrorName(e)); };
            c.displayed = [this, n](const std::string&) { got.push_back(n + " displayed"); };
            c.displayFailed = [this, n](const std::string&, AdError e) {
                got.push_back(n + " display failed " + AdErrorName(e));
            };
            c.clicked = [this, n](const std::string&) { got.push_back(n + " clicked"); };
            c.hidden = [this, n](const std::string&) { got.push_back(n + " hidden"); };
            c.rewardReceived = [this, n](const std::string&, const AdReward& r) {
                got.push_back(n + " reward " + std::to_string(r.amount));
            };
        }
    }
    void Run(float seconds) {
        // Seconds become whole frames, and the added half rounds to the nearest: 0.1 s gives 6
        // ticks, 0.4 s gives 24. Plain truncation could lose a frame to float error.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) sim->Tick(1.0f / 60);
    }
};
}  // namespace

TEST_F(SimTest, LoadsFollowTheConfiguredDelayAndResults) {
    config.initDelay = 0.5f;
    config[AdKind::Interstitial].loadDelay = 1;
    config[AdKind::Interstitial].results = {"NoFill", "NetworkTimeout", "fill"};
    Make();
    bool init = false;
    sim->Initialize([&] { init = true; });
    Run(0.4f);
    EXPECT_FALSE(init);
    Run(0.2f);
    EXPECT_TRUE(init);
    // Each round uses the next configured result. After 0.9 s of the 1 s delay there are still
    // only the i earlier answers; at 1.1 s there is one more. If the doubled Load were answered
    // too, the next round's size check would fail.
    for (int i = 0; i < 3; ++i) {
        sim->Load(AdKind::Interstitial, "u");
        sim->Load(AdKind::Interstitial, "u");  // one load at a time
        Run(0.9f);
        EXPECT_EQ(got.size(), static_cast<size_t>(i));
        Run(0.2f);
    }
    sim->Load(AdKind::Interstitial, "u");  // already loaded: answered in the next frame
    sim->Tick(0);
    EXPECT_EQ(got, (std::vector<std::string>{"Interstitial failed NoFill", "Interstitial failed NetworkTimeout",
                                             "Interstitial loaded", "Interstitial loaded"}));
    EXPECT_TRUE(sim->IsReady(AdKind::Interstitial, "u"));
    // Readiness belongs to the unit id that was loaded, not to the ad kind alone.
    EXPECT_FALSE(sim->IsReady(AdKind::Interstitial, "other"));
}

TEST_F(SimTest, RewardedGrantsOnlyWhenWatchedToTheEnd) {
    config[AdKind::Rewarded].loadDelay = 0;
    config[AdKind::Rewarded].duration = 5;
    config.reward.amount = 100;
    Make();
    // Shown before it is loaded, so the attempt is answered with NotReady; the load that follows
    // succeeds independently of it.
    sim->Show(AdKind::Rewarded, "r");
    sim->Load(AdKind::Rewarded, "r");
    Run(0.1f);
    EXPECT_EQ(got, (std::vector<std::string>{"Rewarded display failed NotReady", "Rewarded loaded"}));
    got.clear();

    sim->Show(AdKind::Rewarded, "r");
    EXPECT_TRUE(sim->CanClose());  // a rewarded ad may be left early
    // Leaving after 3 of the 5 seconds gives the hidden event but no reward.
    Run(3);
    sim->Close();
    Run(0.1f);
    EXPECT_EQ(got, (std::vector<std::string>{"Rewarded displayed", "Rewarded hidden"}));
    got.clear();

    sim->Load(AdKind::Rewarded, "r");
    Run(0.1f);
    sim->Show(AdKind::Rewarded, "r");
    Run(5.1f);
    sim->Click();
    sim->Close();
    Run(0.1f);
    // The click comes at 5.1 s, after the ad has run its 5 seconds, yet is listed before the
    // reward. So the reward is handed out on closing, not when the time is up, and it precedes the
    // hidden event.
    EXPECT_EQ(got, (std::vector<std::string>{"Rewarded loaded", "Rewarded displayed", "Rewarded clicked",
                                             "Rewarded reward 100", "Rewarded hidden"}));
    EXPECT_EQ(sim->showing(), nullptr);
}

TEST_F(SimTest, InterstitialClosesOnlyAfterItsCountdown) {
    config[AdKind::Interstitial].loadDelay = 0;
    config[AdKind::Interstitial].duration = 3;
    Make();
    sim->Load(AdKind::Interstitial, "i");
    Run(0.1f);
    sim->Show(AdKind::Interstitial, "i");
    // The second Show is turned down with AlreadyShowing and leaves the first ad running.
    sim->Show(AdKind::Interstitial, "i");
    Run(2.5f);
    // At 2.5 of 3 seconds Close has no effect and the ad stays up; at 3.1 s the same call ends it.
    sim->Close();
    ASSERT_NE(sim->showing(), nullptr);
    Run(0.6f);
    EXPECT_TRUE(sim->CanClose());
    sim->Close();
    Run(0.1f);
    EXPECT_EQ(got, (std::vector<std::string>{"Interstitial loaded", "Interstitial displayed",
                                             "Interstitial display failed AlreadyShowing", "Interstitial hidden"}));
}

TEST_F(SimTest, ViewsKeepTheirPlaceColourAndVisibility) {
    config[AdKind::Banner].loadDelay = 0.5f;
    config[AdKind::MRec].results = {"NoFill"};
    Make();
    sim->CreateView(AdKind::Banner, "b", AdViewPosition::TopCenter);
    sim->CreateView(AdKind::MRec, "m", AdViewPosition::TopCenter);
    sim->SetBannerBackgroundColor("b", Color{0.1f, 0.2f, 0.3f, 1});
    // The banner is asked to show before its 0.5 s load is done; the request is kept, so the view
    // is both loaded and visible later. There is no Load call here: creating a view starts its
    // load.
    sim->ShowView(AdKind::Banner, "b");
    Run(2);
    EXPECT_EQ(got, (std::vector<std::string>{"Banner loaded", "MRec failed NoFill"}));
    const auto& b = sim->view(AdKind::Banner);
    EXPECT_TRUE(b.loaded && b.visible);
    EXPECT_EQ(b.background, (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_FALSE(sim->view(AdKind::MRec).loaded);
    sim->HideView(AdKind::Banner, "b");
    EXPECT_FALSE(sim->view(AdKind::Banner).visible);
}

TEST(SimulatedAdConfig, ParsesEveryKeyAndNamesWhatIsWrong) {
    SimulatedAdConfig c;
    EXPECT_EQ(ParseSimulatedAdConfig(R"({"initDelay": 0, "reward": {"label": "gems", "amount": 5},
        "rewarded": {"loadDelay": 2, "results": ["fill", "NoFill"], "duration": 7}})",
                                     c),
              "");
    EXPECT_EQ(c.initDelay, 0);
    EXPECT_EQ(c.reward.label, "gems");
    EXPECT_EQ(c[AdKind::Rewarded].duration, 7);
    EXPECT_EQ(c[AdKind::Rewarded].results.size(), 2u);
    struct Bad {
        const char* json;
        const char* error;
    };
    // Each error starts with the path to the faulty value, with list positions counted from 0, so
    // "Nope" as the second result is reported at results[1].
    const Bad bad[] = {
        {"[1]", "expected an object"},
        {R"({"banners": {}})", "banners: unknown key"},
        {R"({"interstitial": {"loadDelay": -1}})", "interstitial.loadDelay: expected seconds"},
        {R"({"rewarded": {"results": ["fill", "Nope"]}})", "rewarded.results[1]: unknown result \"Nope\""},
        {R"({"mrec": {"duration": "long"}})", "mrec.duration: expected a number"},
        {R"({"reward": {"amount": 1.5}})", "reward.amount: expected a whole number"},
    };
    for (const Bad& b : bad) {
        // The copy is taken before parsing, to check that a rejected text has not reset the reward
        // label read earlier.
        SimulatedAdConfig keep = c;
        std::string err = ParseSimulatedAdConfig(b.json, c);
        EXPECT_NE(err.find(b.error), std::string::npos) << b.json << " -> " << err;
        EXPECT_EQ(c.reward.label, keep.reward.label);
    }
}

// --- the view --------------------------------------------------------------------------------------

TEST_F(GameWorld, SimulatedFullScreenAdCoversTheGameUntilClosed) {
    // The settings are put in place before the scene loads, since the service is set up with it.
    // Zero delays let the ad be ready by the time the menu is up.
    GameSettings s;
    s.simulatedAds.initDelay = 0;
    s.simulatedAds[AdKind::Interstitial].loadDelay = 0;
    s.simulatedAds[AdKind::Interstitial].duration = 2;
    GameSettings::Set(s);
    Load("scenes/game.json");
    Frames(160);  // the menu is up; the ad is loaded
    auto* view = AdManager::Instance->GetComponent<SimulatedAdView>();
    ASSERT_NE(view, nullptr);
    AdManager::Instance->ShowInterstitial();
    Frames(2);
    ASSERT_TRUE(view->fullScreen()->activeInHierarchy());
    // Two frames in, slightly less than 2 s remain and the text still reads 2 s.
    EXPECT_NE(view->countdown()->text.find("2 s"), std::string::npos) << view->countdown()->text;
    EXPECT_FALSE(view->closeButton()->gameObject().activeSelf());
    // The menu's play button below does not react.
    Click("playButton");
    EXPECT_TRUE(events.empty());
    Seconds(2);
    ASSERT_TRUE(view->closeButton()->gameObject().activeSelf());
    Click(view->closeButton()->gameObject());
    Frames(2);
    EXPECT_FALSE(view->fullScreen()->activeInHierarchy());
    Click("playButton");
    // The same click that was swallowed under the ad now gets through to the menu and yields its
    // two events.
    EXPECT_EQ(events.size(), 2u);
}

// Under a full-screen ad the game stands still: no game time passes and the keyboard does not
// reach the player; once the ad is closed both come back.
TEST_F(GameWorld, PlayStandsStillUnderAFullScreenAd) {
    GameSettings s;
    s.simulatedAds.initDelay = 0;
    for (AdKind k : {AdKind::Interstitial, AdKind::Rewarded}) {
        s.simulatedAds[k].loadDelay = 0;
        s.simulatedAds[k].duration = 1;
    }
    GameSettings::Set(s);
    Load("scenes/game.json");
    Frames(160);
    auto* view = AdManager::Instance->GetComponent<SimulatedAdView>();
    ASSERT_NE(view, nullptr);
    ui().Play(false);  // asks for an interstitial
    // The first pass examines the interstitial that starting play asked for, and ends by
    // requesting the rewarded ad that the second pass examines.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "interstitial" : "rewarded");
        Frames(2);
        ASSERT_TRUE(view->fullScreen()->activeInHierarchy());
        const float time = engine::Time::time();
        // Longer than the ad's 1 s countdown, so the close button works afterwards. The countdown
        // runs on while game time, compared for exact equality, does not move at all.
        Seconds(1.2);
        EXPECT_EQ(engine::Time::time(), time);
        Click(view->closeButton()->gameObject());
        Frames(2);
        ASSERT_FALSE(view->fullScreen()->activeInHierarchy());
        EXPECT_GT(engine::Time::time(), time);
        // Besides the fade, this leaves time for the next ad of the kind to load before it is
        // asked for again.
        Seconds(2);  // play fades in
        ASSERT_TRUE(Obj("gameController").activeInHierarchy());
        if (i == 0) AdManager::Instance->ShowRewardedAd(nullptr);
    }
    // The keyboard under an ad.
    AdManager::Instance->ShowInterstitial();
    Frames(2);
    ASSERT_TRUE(view->fullScreen()->activeInHierarchy());
    const engine::Vector3 before = Obj("player").transform().position();
    input.SetKey(engine::KeyCode::RightArrow, true);
    // The key is held for the whole wait, which also outlasts the countdown so that the ad can be
    // closed further down.
    Seconds(1.2);
    EXPECT_LT(glm::length(Obj("player").transform().position() - before), 1e-4f);
    input.SetKey(engine::KeyCode::RightArrow, false);
    input.SetKey(engine::KeyCode::Escape, true);
    Frame();
    input.SetKey(engine::KeyCode::Escape, false);
    Frame();
    EXPECT_FALSE(Obj("pausePanel").activeSelf()) << "the back key under an ad is the ad's";
    Click(view->closeButton()->gameObject());
    // The key was released under the ad and is pressed anew here. The player must now cover more
    // than one unit in half a second, which shows that the earlier standstill came from the ad.
    input.SetKey(engine::KeyCode::RightArrow, true);
    Seconds(0.5);
    EXPECT_GT(Obj("player").transform().position().x, before.x + 1);
}
