/*
 * Two sequences do the timed work here: one redraws the loading text with no end of its own, the
 * other waits, brightens a cover and asks for scene 1. Awake sets the second going by itself,
 * while the first waits for a call to loading. They share no state, so the text has no effect on
 * when the load happens. The remaining components just pass a call on, to the ad manager or to the
 * bindings set in the scene.
 */
#include "src/game/loading_animation.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/platform/prefs.h"
#include "src/ads/ad_manager.h"
#include "src/game/ui_controller.h"

void LoadingAnimation::Awake() {
    // loadingSequence goes back to 0 only when count equals 3, so a start of 7 would climb to 8, 9
    // and on while FrameText kept showing three dots. Clamped to 3, it shows three dots once and
    // then wraps.
    if (count < 0 || count > 3) {
        engine::Log::Warning("LoadingAnimation on '", gameObject().name(), "': count ", count,
                             " is outside 0..3; using ", std::clamp(count, 0, 3));
        count = std::clamp(count, 0, 3);
    }
    // This replaces whatever the scene put in the field. The sequence checks the reference on each
    // round, so without a text it counts on and draws nothing.
    text = engine::Ref<engine::Text>(GetComponent<engine::Text>());
    Invoke([this] { loadGame(); }, 5);
    engine::Prefs::SetInt(UIController::kNextLevel, 0);
}

void LoadingAnimation::loadGame() { StartCoroutine(startFade(Fader)); }

engine::Coroutine LoadingAnimation::startFade(engine::Ref<engine::CanvasGroup> group) {
    // Adds to the five seconds counted in Awake, so the cover starts to brighten at about six.
    co_await engine::WaitForSeconds{1};
    // The group can be destroyed during a wait, so it is looked up again after a co_await instead
    // of keeping the pointer.
    while (group.get() && group.get()->alpha < 0.9f) {
        group.get()->SetAlpha(group.get()->alpha + 0.02f);
        co_await engine::WaitForSeconds{0.005f};
        engine::CanvasGroup* g = group.get();
        if (!g) break;
        g->blocksRaycasts = true;
        if (g->alpha < 0.9f) {
            // The game scene replaces this one at the end of the frame, ending this sequence.
            engine::SceneManager::LoadScene(1);
            g->blocksRaycasts = false;
            co_await engine::WaitForSeconds{2};
            if (engine::GameObject* o = gameObject12.get()) o->SetActive(false);
        }
    }
}

const char* LoadingAnimation::FrameText(int dots, bool toBeContinue) {
    static const char* kLoading[] = {"LOADING ", "LOADING .", "LOADING . .", "LOADING . . ."};
    static const char* kContinue[] = {"To be continued ", "To be continued .", "To be continued . .",
                                      "To be continued . . ."};
    int i = std::clamp(dots, 0, 3);
    return toBeContinue ? kContinue[i] : kLoading[i];
}

// Each call starts another endless loop on the same count, so a second call would make the dots
// advance twice per interval.
void LoadingAnimation::loading() { StartCoroutine(loadingSequence()); }

engine::Coroutine LoadingAnimation::loadingSequence() {
    for (;;) {
        if (engine::Text* t = text.get()) t->text = FrameText(count, toBeContinue);
        // From the default of 1 the dots run 1, 2, 3, 0, 1; at a speed of 0.5 a full round takes
        // two seconds.
        count = count == 3 ? 0 : count + 1;
        co_await engine::WaitForSeconds{speed};
    }
}

void MenuScript::StartInterstitial() {
    if (AdManager* ads = AdManager::Instance) ads->ShowInterstitial();
}

void MenuScript::RewardedVideo() {
    // The coins are the reward of a watched ad.
    if (AdManager* ads = AdManager::Instance)
        ads->ShowRewardedAd([] {
            // The controller is looked up when the reward arrives, not when the ad is requested,
            // because it may have gone or been replaced in between.
            if (UIController* ui = UIController::Instance) ui->RewardedVideoMethod();
        });
}

void StartEvents::Start() { onStart.Invoke(); }

REFLECT_COMPONENT(LoadingAnimation) {
    t.Doc("The loading screen: animates the loading text, clears \"nextlevel\" and loads the game scene after about six seconds.");
    t.Field("text", &LoadingAnimation::text, "the text animated (the one on the same object)");
    t.Field("speed", &LoadingAnimation::speed, "seconds between dots");
    t.Field("Fader", &LoadingAnimation::Fader, "the cover faded in before the game scene loads");
    t.Field("toBeContinue", &LoadingAnimation::toBeContinue, "show \"To be continued\" instead of \"LOADING\"");
    t.Field("gameObject12", &LoadingAnimation::gameObject12, "switched off two seconds after the load is requested");
    t.Field("count", &LoadingAnimation::count, "dots shown first, 0 to 3");
    t.Method("loadGame", &LoadingAnimation::loadGame);
    t.Method("loading", &LoadingAnimation::loading);
}

REFLECT_COMPONENT(MenuScript) {
    t.Doc("Menu buttons' helper: shows the interstitial or a rewarded ad.");
    t.Method("StartInterstitial", &MenuScript::StartInterstitial);
    t.Method("RewardedVideo", &MenuScript::RewardedVideo);
}

REFLECT_COMPONENT(StartEvents) { t.Doc("Runs its bindings once, at start."); t.Field("onStart", &StartEvents::onStart, "the bindings run"); }
