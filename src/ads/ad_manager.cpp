/*
 * Runs the game's ads through the engine's mediation service. The first manager to wake becomes
 * the instance, picks its ad units and makes sure a service exists; Start initialises that
 * service, whose callback registers handlers per ad kind and begins loading. From then on the
 * handlers drive the cycle: a closed interstitial or rewarded ad loads the next one, and a failed
 * load retries after a growing delay. Full-screen ads share two flags: `_covering` holds game time
 * while an ad is up, and `suppressAppOpenAd` keeps a return to the application from opening
 * another ad.
 */
#include "src/ads/ad_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/platform/ads_simulated.h"
#include "src/ads/simulated_ad_view.h"
#include "src/game/game_settings.h"

using engine::AdKind;
using engine::Log;

// Set by the first Awake and cleared only by that same object's OnDestroy, so it can be null and
// callers check it.
AdManager* AdManager::Instance = nullptr;

// Doubles the wait in seconds with each failure, up to a limit. The handlers count the failure
// before asking, so the first gives 1 << 1 = 2 s, the third 8 s, and the sixth and all later ones
// 64 s. The clamp also keeps the shift within range for any attempt number.
float AdManager::RetryDelay(int attempt) {
    int n = std::clamp(attempt, 0, 6);
    return static_cast<float>(1 << n);
}

void AdManager::Awake() {
    if (Instance && Instance != this) {
        // The flag makes Start, Update and OnApplicationPause do nothing if they still run on the
        // copy, so the service is not initialised or ticked twice.
        _duplicate = true;
        engine::Destroy(&gameObject());
        return;
    }
    Instance = this;
    engine::DontDestroyOnLoad(gameObject());

    const GameSettings& settings = GameSettings::Get();
    // Indexed by AdKind, like settings.adUnits, so the order here must match the enum:
    // interstitial, rewarded, app-open, banner, medium rectangle. A new kind needs an entry, or
    // its pointer is null.
    std::string* units[engine::kAdKindCount] = {&InterstitialAdUnitId, &RewardedAdUnitId, &AppOpenAdUnitId,
                                                &BannerAdUnitId, &MRecAdUnitId};
    // An empty setting leaves the unit id that the component already has.
    for (int i = 0; i < engine::kAdKindCount; ++i)
        if (!settings.adUnits[i].empty()) *units[i] = settings.adUnits[i];

    // A service installed earlier is kept; the simulated one is only the fallback.
    if (!engine::Ads::mediation())
        engine::Ads::SetMediation(std::make_unique<engine::SimulatedAdMediation>(settings.simulatedAds));
    // Only the simulated service gets this view component, and the GetComponent check avoids
    // adding a second.
    if (dynamic_cast<engine::SimulatedAdMediation*>(engine::Ads::mediation()) && !GetComponent<SimulatedAdView>())
        gameObject().AddComponent<SimulatedAdView>();
}

void AdManager::Start() {
    if (_duplicate) return;
    if (engine::AdMediation* m = engine::Ads::mediation()) m->Initialize([this] { OnInitialized(); });
}

// The service advances only through this Tick. Unscaled time keeps its clock independent of the
// game's time scale.
void AdManager::Update() {
    if (_duplicate) return;
    if (engine::AdMediation* m = engine::Ads::mediation()) m->Tick(engine::Time::unscaledDeltaTime());
}

void AdManager::OnDestroy() {
    // A duplicate's removal must not clear the surviving manager's Instance or its callbacks.
    if (Instance != this) return;
    Instance = nullptr;
    // Releases the time hold if the manager goes while an ad is up; otherwise the game would stay
    // frozen.
    coverScreen(false);
    if (engine::AdMediation* m = engine::Ads::mediation()) {
        // The handlers capture `this`, so they are dropped before the object goes, and Initialize
        // is given an empty callback in place of the one from Start.
        m->ClearCallbacks();
        m->Initialize(nullptr);
    }
}

void AdManager::OnInitialized() {
    Log::Info("Ad SDK initialised");
    engine::AdMediation* m = engine::Ads::mediation();
    if (!m) return;
    SetUpInterstitials(*m);
    SetUpRewarded(*m);
    SetUpBanner(*m);
    SetUpMRec(*m);
    SetUpAppOpen(*m);
}

// --- interstitial ------------------------------------------------------------------------------

void AdManager::SetUpInterstitials(engine::AdMediation& m) {
    // Handlers are registered before the first load at the end, so its result finds them in place.
    engine::AdCallbacks& c = m.On(AdKind::Interstitial);
    c.loaded = [this](const std::string&) {
        Log::Info("Interstitial loaded");
        interstitialRetryAttempt = 0;
    };
    c.loadFailed = [this](const std::string&, engine::AdError e) {
        // Counted before the delay is computed, and set back to zero by the next successful load.
        interstitialRetryAttempt++;
        Log::Info("Interstitial failed to load with error code: ", engine::AdErrorName(e));
        Invoke([this] { LoadInterstitial(); }, RetryDelay(interstitialRetryAttempt));
    };
    c.displayFailed = [this](const std::string&, engine::AdError e) {
        Log::Info("Interstitial failed to display with error code: ", engine::AdErrorName(e));
        // No hidden handler can be counted on for an ad that never appeared, so the cover is
        // lifted here too.
        coverScreen(false);
        LoadInterstitial();
    };
    c.displayed = [this](const std::string&) {
        Log::Info("Interstitial displayed");
        HideBannerView();
    };
    c.hidden = [this](const std::string&) {
        Log::Info("Interstitial dismissed");
        coverScreen(false);
        ShowBannerView();
        StartAppOpenReset();
        LoadInterstitial();
    };
    LoadInterstitial();
}

void AdManager::LoadInterstitial() {
    if (engine::AdMediation* m = engine::Ads::mediation()) m->Load(AdKind::Interstitial, InterstitialAdUnitId);
}

// With no ad ready this returns without changing anything, and the caller is not told. The flag
// and the cover are set before Show, so that a failure reported during the call still finds a
// cover to lift.
void AdManager::ShowInterstitial() {
    engine::AdMediation* m = engine::Ads::mediation();
    if (!m || !m->IsReady(AdKind::Interstitial, InterstitialAdUnitId)) return;
    suppressAppOpenAd = true;
    coverScreen(true);
    m->Show(AdKind::Interstitial, InterstitialAdUnitId);
}

// --- rewarded ----------------------------------------------------------------------------------

void AdManager::SetUpRewarded(engine::AdMediation& m) {
    engine::AdCallbacks& c = m.On(AdKind::Rewarded);
    c.loaded = [this](const std::string&) {
        Log::Info("Rewarded ad loaded");
        rewardedRetryAttempt = 0;
    };
    c.loadFailed = [this](const std::string&, engine::AdError e) {
        rewardedRetryAttempt++;
        Log::Info("Rewarded ad failed to load with error code: ", engine::AdErrorName(e));
        Invoke([this] { LoadRewardedAd(); }, RetryDelay(rewardedRetryAttempt));
    };
    c.displayFailed = [this](const std::string&, engine::AdError e) {
        Log::Info("Rewarded ad failed to display with error code: ", engine::AdErrorName(e));
        rewardedClosed();
        LoadRewardedAd();
    };
    c.displayed = [](const std::string&) { Log::Info("Rewarded ad displayed"); };
    c.clicked = [](const std::string&) { Log::Info("Rewarded ad clicked"); };
    c.hidden = [this](const std::string&) {
        Log::Info("Rewarded ad dismissed");
        rewardedClosed();
        StartAppOpenReset();
        LoadRewardedAd();
    };
    // The reward has to arrive before the ad is reported hidden, because rewardedClosed discards
    // the pending action.
    c.rewardReceived = [this](const std::string&, const engine::AdReward&) {
        Log::Info("Rewarded ad received reward");
        if (onRewardedCompleteCallback) {
            // Cleared before it runs, so an action that asks for the next ad keeps that one's.
            auto action = std::move(onRewardedCompleteCallback);
            onRewardedCompleteCallback = nullptr;
            action();
        }
    };
    LoadRewardedAd();
}

void AdManager::LoadRewardedAd() {
    if (engine::AdMediation* m = engine::Ads::mediation()) m->Load(AdKind::Rewarded, RewardedAdUnitId);
}

// Returns false without storing or calling either callback when no ad is ready, so the caller must
// handle that case itself. On true, onComplete runs only if a reward arrives, while onClosed runs
// when the ad closes or fails to display, rewarded or not.
bool AdManager::ShowRewardedAd(std::function<void()> onComplete, std::function<void()> onClosed) {
    engine::AdMediation* m = engine::Ads::mediation();
    if (!m || !m->IsReady(AdKind::Rewarded, RewardedAdUnitId)) {
        Log::Warning("Rewarded ad not ready");
        return false;
    }
    suppressAppOpenAd = true;
    // Both actions are stored before Show, so a handler called during it finds them.
    onRewardedCompleteCallback = std::move(onComplete);
    onRewardedClosedCallback = std::move(onClosed);
    coverScreen(true);
    m->Show(AdKind::Rewarded, RewardedAdUnitId);
    return true;
}

void AdManager::rewardedClosed() {
    coverScreen(false);
    // A skipped ad grants nothing, not even later (its action would pay a later ad's reward).
    onRewardedCompleteCallback = nullptr;
    if (onRewardedClosedCallback) {
        // Moved out and cleared before the call, so an action that shows another rewarded ad keeps
        // the new callback it registers.
        auto action = std::move(onRewardedClosedCallback);
        onRewardedClosedCallback = nullptr;
        action();
    }
}

// --- banner and medium rectangle ---------------------------------------------------------------

void AdManager::SetUpBanner(engine::AdMediation& m) {
    engine::AdCallbacks& c = m.On(AdKind::Banner);
    c.loaded = [](const std::string&) { Log::Info("Banner ad loaded"); };
    c.loadFailed = [](const std::string&, engine::AdError e) {
        Log::Info("Banner ad failed to load with error code: ", engine::AdErrorName(e));
    };
    c.clicked = [](const std::string&) { Log::Info("Banner ad clicked"); };
    // The view has to exist before its background colour is set. Creating it does not change
    // isBannerShowing.
    m.CreateView(AdKind::Banner, BannerAdUnitId, engine::AdViewPosition::TopCenter);
    m.SetBannerBackgroundColor(BannerAdUnitId, BannerColor);
}

void AdManager::SetUpMRec(engine::AdMediation& m) {
    engine::AdCallbacks& c = m.On(AdKind::MRec);
    c.loaded = [](const std::string&) { Log::Info("MRec ad loaded"); };
    c.loadFailed = [](const std::string&, engine::AdError e) {
        Log::Info("MRec ad failed to load with error code: ", engine::AdErrorName(e));
    };
    c.clicked = [](const std::string&) { Log::Info("MRec ad clicked"); };
    m.CreateView(AdKind::MRec, MRecAdUnitId, engine::AdViewPosition::TopCenter);
}

void AdManager::ShowBannerView() {
    if (engine::AdMediation* m = engine::Ads::mediation()) m->ShowView(AdKind::Banner, BannerAdUnitId);
}

void AdManager::HideBannerView() {
    if (engine::AdMediation* m = engine::Ads::mediation()) m->HideView(AdKind::Banner, BannerAdUnitId);
}

void AdManager::ToggleBannerVisibility() {
    if (isBannerShowing) HideBannerView();
    else ShowBannerView();
    isBannerShowing = !isBannerShowing;
}

void AdManager::HideBannerAd() {
    // Calling this again while the banner is marked hidden does nothing, unlike the toggle.
    if (!isBannerShowing) return;
    HideBannerView();
    isBannerShowing = false;
    Log::Info("Banner ad hidden");
}

void AdManager::ToggleMRecVisibility() {
    if (engine::AdMediation* m = engine::Ads::mediation()) {
        if (isMRecShowing) m->HideView(AdKind::MRec, MRecAdUnitId);
        else m->ShowView(AdKind::MRec, MRecAdUnitId);
    }
    isMRecShowing = !isMRecShowing;
}

// --- app-open ----------------------------------------------------------------------------------

void AdManager::SetUpAppOpen(engine::AdMediation& m) {
    // Nothing is loaded here: the first request comes from OnApplicationPause, and closing an ad
    // asks for the next.
    m.On(AdKind::AppOpen).hidden = [this](const std::string&) {
        coverScreen(false);
        if (engine::AdMediation* mm = engine::Ads::mediation()) mm->Load(AdKind::AppOpen, AppOpenAdUnitId);
    };
    m.On(AdKind::AppOpen).displayFailed = [this](const std::string&, engine::AdError) { coverScreen(false); };
}

void AdManager::coverScreen(bool covered) {
    // On a phone a full-screen ad covers the application, which stands still under it.
    if (covered == _covering) return;
    _covering = covered;
    engine::Time::SetHeld(covered);
}

void AdManager::OnApplicationPause(bool paused) {
    // Only the return to the application (paused is false) can show an ad, and not while another
    // full-screen ad or WaitAppOpen suppresses it.
    if (paused || suppressAppOpenAd || _duplicate) return;
    engine::AdMediation* m = engine::Ads::mediation();
    if (!m) return;
    if (m->IsReady(AdKind::AppOpen, AppOpenAdUnitId)) {
        coverScreen(true);
        m->Show(AdKind::AppOpen, AppOpenAdUnitId);
    }
    else m->Load(AdKind::AppOpen, AppOpenAdUnitId);
}

// Blocks app-open ads at once and lifts the block 1.5 seconds later, for a return that should not
// be met by an ad.
void AdManager::WaitAppOpen() {
    suppressAppOpenAd = true;
    StartAppOpenReset();
}

void AdManager::StartAppOpenReset() { StartCoroutine(appOpenReset()); }

// The delay outlasts the closing of an ad, so a resume notification arriving just after it still
// finds the flag set.
engine::Coroutine AdManager::appOpenReset() {
    co_await engine::WaitForSeconds{1.5f};
    suppressAppOpenAd = false;
}

// --- diagnostics -------------------------------------------------------------------------------

void AdManager::SetEvent(std::string eventName, std::string parameterName, std::string value) {
    // Events are only logged; with an empty parameter name the value is left out as well.
    if (parameterName.empty()) Log::Info("[AdManager Event] ", eventName);
    else Log::Info("[AdManager Event] ", eventName, " | Param: ", parameterName, " = ", value);
}

void AdManager::SetCanvas(engine::Ref<engine::GameObject> canvasObject, bool isActive) {
    engine::GameObject* g = canvasObject.get();
    if (!g) {
        Log::Warning("AdManager.SetCanvas was called without a canvas object");
        return;
    }
    g->SetActive(isActive);
    Log::Info("Canvas '", g->name(), "' set to ", isActive ? "Active" : "Inactive");
}

REFLECT_COMPONENT(AdManager) {
    t.Doc("Shows interstitial, rewarded, banner, medium-rectangle and app-open ads through the ad service; survives scene loads.");
    t.State("interstitialRetryAttempt", &AdManager::interstitialRetryAttempt);
    t.State("rewardedRetryAttempt", &AdManager::rewardedRetryAttempt);
    t.State("isBannerShowing", &AdManager::isBannerShowing);
    t.State("isMRecShowing", &AdManager::isMRecShowing);
    t.Field("InterstitialAdUnitId", &AdManager::InterstitialAdUnitId, "ad unit (settings.json's adUnits replaces it)");
    t.Field("RewardedAdUnitId", &AdManager::RewardedAdUnitId, "ad unit");
    t.Field("BannerAdUnitId", &AdManager::BannerAdUnitId, "ad unit");
    t.Field("MRecAdUnitId", &AdManager::MRecAdUnitId, "ad unit");
    t.Field("AppOpenAdUnitId", &AdManager::AppOpenAdUnitId, "ad unit");
    t.Field("BannerColor", &AdManager::BannerColor, "the banner's background colour");
    t.State("suppressAppOpenAd", &AdManager::suppressAppOpenAd);
    t.Method("ShowInterstitial", &AdManager::ShowInterstitial);
    // The reflected name is bound to ShowRewardedAdWithoutAction, not to the method taking two
    // callbacks. Scene data refers to these strings, so renaming one breaks its users.
    t.Method("ShowRewardedAd", &AdManager::ShowRewardedAdWithoutAction);
    t.Method("WaitAppOpen", &AdManager::WaitAppOpen);
    t.Method("ToggleBannerVisibility", &AdManager::ToggleBannerVisibility);
    t.Method("HideBannerAd", &AdManager::HideBannerAd);
    t.Method("ToggleMRecVisibility", &AdManager::ToggleMRecVisibility);
    t.Method("SetEvent", &AdManager::SetEvent);
    t.Method("SetCanvas", &AdManager::SetCanvas);
    t.Method("LoadInterstitial", &AdManager::LoadInterstitial);
    t.Method("LoadRewardedAd", &AdManager::LoadRewardedAd);
}
