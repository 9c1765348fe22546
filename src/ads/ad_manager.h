#pragma once
// AdManager: the game's single advertising component. It lives for the whole run (it
// survives scene loads), starts the advertising service, keeps one interstitial and one
// rewarded ad loaded (retrying failed loads after 2, 4, 8, 16, 32, then 64 seconds), creates
// the banner and the medium rectangle, shows an app-open ad when the application returns to
// the foreground, and holds that app-open ad back while, and for 1.5 seconds after, the
// game's own full-screen ads run. It never decides on its own to show an interstitial or a
// rewarded ad: the game flow asks for them.
//
// The service is engine::Ads::mediation(); when none is installed the manager installs the
// simulated one configured by the settings file, and draws it (SimulatedAdView).
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/platform/ads.h"

class AdManager : public engine::Component {
public:
    static AdManager* Instance;
    int interstitialRetryAttempt = 0;
    int rewardedRetryAttempt = 0;
    bool isBannerShowing = false;
    bool isMRecShowing = false;
    std::string InterstitialAdUnitId = "ENTER_ANDROID_INTERSTITIAL_AD_UNIT_ID_HERE";
    std::string RewardedAdUnitId = "ENTER_ANDROID_REWARD_AD_UNIT_ID_HERE";
    std::string BannerAdUnitId = "ENTER_ANDROID_BANNER_AD_UNIT_ID_HERE";
    std::string MRecAdUnitId = "ENTER_ANDROID_MREC_AD_UNIT_ID_HERE";
    std::string AppOpenAdUnitId = "ENTER_ANDROID_APPOPEN_AD_UNIT_ID_HERE";
    engine::Color BannerColor{0, 0, 0, 0};
    std::function<void()> onRewardedCompleteCallback;
    // What to run when the current rewarded ad closes or fails to show, after its reward if
    // one came: the caller's end of a flow that must not stay pending.
    std::function<void()> onRewardedClosedCallback;
    bool suppressAppOpenAd = false;

    // Seconds before the n-th consecutive failed load (n from 1) is retried.
    static float RetryDelay(int attempt);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    void ShowInterstitial();
    // Shows the loaded rewarded ad: `onComplete` runs when it grants its reward, `onClosed`
    // when it is gone (rewarded or not). False, running neither, when none is loaded.
    bool ShowRewardedAd(std::function<void()> onComplete, std::function<void()> onClosed = nullptr);
    void ShowRewardedAdWithoutAction() { ShowRewardedAd(nullptr); }
    void WaitAppOpen();
    void ToggleBannerVisibility();
    void HideBannerAd();
    void ToggleMRecVisibility();
    void SetEvent(std::string eventName, std::string parameterName, std::string value);
    void SetCanvas(engine::Ref<engine::GameObject> canvasObject, bool isActive);
    void LoadInterstitial();
    void LoadRewardedAd();

    static void ResetStatics() { Instance = nullptr; }

private:
    REFLECTED_FRIEND;
    void OnInitialized();
    void SetUpInterstitials(engine::AdMediation& m);
    void SetUpRewarded(engine::AdMediation& m);
    void SetUpBanner(engine::AdMediation& m);
    void SetUpMRec(engine::AdMediation& m);
    void SetUpAppOpen(engine::AdMediation& m);
    // The rewarded ad is gone: a reward that did not come is not waited for any more.
    void rewardedClosed();
    void StartAppOpenReset();
    engine::Coroutine appOpenReset();
    void ShowBannerView();
    void HideBannerView();
    bool _duplicate = false;
    // Holds the game's time while a full-screen ad shows (interstitial, rewarded, app-open).
    void coverScreen(bool covered);
    bool _covering = false;
};
