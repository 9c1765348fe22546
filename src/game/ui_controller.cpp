/*
 * Turns button presses, the Escape key and ad results into fades, preference writes and ad
 * requests. Awake either opens the menu or goes straight to Play. Play fades the menu out, and the
 * callback at the end of each fade starts the next step: ShowGamePlay, then dimFader. Saving works
 * on SavedPoint, which ActiveSaveButton sets when a checkpoint is offered, so the offer has to
 * come before the save. Rewarded ads report back through Instance, and the two pending flags tell
 * RewardedVideoMethod what the ad was for. Update drives the two timed jobs, the delayed volume
 * write and the resume button's check.
 */
#include "src/game/ui_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/platform/analytics.h"
#include "engine/platform/application.h"
#include "engine/platform/prefs.h"
#include "src/ads/ad_manager.h"
#include "engine/input/input.h"
#include "src/game/back_key.h"
#include "src/game/pop_up.h"

using engine::Prefs;

UIController* UIController::Instance = nullptr;
bool UIController::isPushing = false;

namespace {
void SetActive(const engine::Ref<engine::GameObject>& obj, bool on) {
    // An unset or destroyed reference is skipped, so the callers need no null checks of their own.
    if (engine::GameObject* g = obj.get()) g->SetActive(on);
}
void SetSourceEnabled(const engine::Ref<engine::AudioSource>& src, bool on) {
    if (engine::AudioSource* s = src.get()) s->SetEnabled(on);
}
void RequestInterstitial() {
    if (AdManager* ads = AdManager::Instance) ads->ShowInterstitial();
}
// For n = 3 this sends the custom event "checkpointstart3" and the progression event
// "checkpointstart" with "3" as its second part.
void SendStart(int n) {
    engine::Analytics::CustomEvent("checkpointstart" + std::to_string(n));
    engine::Analytics::ProgressionEvent(engine::ProgressionStatus::Started, "checkpointstart", std::to_string(n));
}
}  // namespace

void UIController::Awake() {
    Instance = this;
    savecheckpoints = false;
    resumecheckpoints = false;
    if (Prefs::GetInt(kNextLevel, 0) == 1) {
        // Direct start after a level completion: no menu.
        if (engine::CanvasGroup* g = MenuFader.get()) g->gameObject().SetActive(false);
        if (engine::CanvasGroup* g = mainMenuCnvas.get()) g->gameObject().SetActive(false);
        if (engine::CanvasGroup* g = Fader.get()) g->gameObject().SetActive(false);
        SetSourceEnabled(gamePlaySound, false);
        // Play comes after the music is switched off, because it switches gamePlaySound on again.
        // Its fade of the menu group still matters here, since the end of that fade is what calls
        // ShowGamePlay.
        Play(false);
    } else {
        SetSourceEnabled(gamePlaySound, false);
        StartFade(true, MenuFader.get(), [this] { LoadMenu(); });
    }
    // This first call also starts the repeating check: until then _resumeCheckAt is -1 and Update
    // skips it.
    ActiveResumeButton();
    CheckSound();
}

void UIController::Update() {
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) Back();
    // Catches the slider's last value once it has stopped moving and changeSound is no longer
    // called.
    if (_hasPendingSound && engine::Time::realtimeSinceStartup() - _lastSoundWrite >= kSoundWriteInterval) storeSound();
    if (_resumeCheckAt >= 0 && engine::Time::time() >= _resumeCheckAt) ActiveResumeButton();
}

void UIController::Back() {
    // The topmost back handler takes the press alone, so one press never closes a dialog and
    // pauses play as well.
    if (BackKey* top = BackKey::Top()) {
        top->Press();
        return;
    }
    // GameController's own active flag stands for "in play". ShowGamePlay switches it on only
    // after the menu has faded out, so until then Back leads to the quit dialog.
    engine::GameObject* play = GameController.get();
    if (play && play->activeSelf()) Pause();
    else Exit();
}

void UIController::OnDestroy() {
    storeSound();
    // Another controller may have put itself in Instance before this one is destroyed; clearing it
    // without the test would cut that one off from the ad callbacks.
    if (Instance == this) Instance = nullptr;
}

// --- persisted keys ----------------------------------------------------------------------------

namespace {
// Both bounds are allowed values. The stored value is not corrected, so a bad one warns again on
// every read: a "saved_checkpoint" of 1000001 reads as 0 each time.
int CheckedInt(const char* key, int low, int high, int fallback) {
    const int v = Prefs::GetInt(key, fallback);
    if (v >= low && v <= high) return v;
    engine::Log::Warning("Prefs: \"", key, "\" ", v, " is outside ", low, "..", high, "; using ", fallback);
    return fallback;
}
}  // namespace

int UIController::SavedCheckpoint() { return CheckedInt(kSavedCheckpoint, 0, kMaxCheckpoint, 0); }
int UIController::Coins() { return CheckedInt(kCoins, 0, std::numeric_limits<int>::max(), 0); }

float UIController::SoundVolume() {
    const float v = Prefs::GetFloat(kSound, kSoundDefault);
    // Tested before the clamp, because every comparison with NaN is false and std::clamp would
    // hand it back unchanged.
    if (std::isnan(v)) return kSoundDefault;
    return std::clamp(v, 0.0f, 1.0f);
}

void UIController::AddCoins(int amount) {
    // Summed in 64 bits so that the addition cannot overflow before the clamp: 2147483600 + 100
    // gives 2147483700, stored as 2147483647. A negative amount stops at 0.
    const int64_t sum = int64_t{Coins()} + amount;
    Prefs::SetInt(kCoins, static_cast<int>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int>::max())));
}

// --- play --------------------------------------------------------------------------------------

void UIController::Play(bool resume) {
    // Analytics counts checkpoints from 1 while the saved index counts from 0: resuming from saved
    // checkpoint 3 reports start 4, and a new play reports 1.
    SendStart(resume ? SavedCheckpoint() + 1 : 1);
    // Stored before the fade begins, so the choice is in place by the time ShowGamePlay switches
    // on GameController.
    Prefs::SetInt(kStartCheckpoint, resume ? 1 : 0);
    StartFade(true, mainMenuCnvas.get(), [this] { ShowGamePlay(); });
    SetSourceEnabled(gamePlaySound, true);
    SetSourceEnabled(menuSound, false);
    // The direct start after a completed level asks for no ad.
    if (Prefs::GetInt(kNextLevel, 0) != 1) RequestInterstitial();
}

void UIController::ShowGamePlay() {
    SetActive(GameController, true);
    // The cover goes only after the play interface has faded in. That group has to start below
    // full opacity, or the fade ends without calling dimFader.
    StartFade(false, gamePlayCanvas.get(), [this] { dimFader(); });
}

void UIController::dimFader() { StartFade(true, Fader.get(), nullptr); }

void UIController::LoadMenu() { StartFade(false, mainMenuCnvas.get(), nullptr); }

void UIController::ResumeCheckpoint() {
    Prefs::SetInt(kStartCheckpoint, 1);
    Play(true);
}

void UIController::demoResume() { ResumeCheckpoint(); }
void UIController::ResumeGame() { ResumeCheckpoint(); }

// --- checkpoints -------------------------------------------------------------------------------

void UIController::ShowSaveNotice(const char* text, bool show) {
    engine::GameObject* notice = CheckPointSaved.get();
    if (!notice) return;
    if (engine::Text* t = notice->GetComponentInChildren<engine::Text>(true)) t->text = text;
    // With `show` false only the text changes; a notice already visible stays up until
    // disableSaveText.
    if (show) notice->SetActive(true);
}

void UIController::SaveCheckpoint() {
    Prefs::SetInt(kFts, 1);
    // SavedPoint is the checkpoint last passed on by ActiveSaveButton, not one looked up here.
    Prefs::SetInt(kSavedCheckpoint, SavedPoint);
    ShowSaveNotice("! Check Point Saved :)", true);
    Invoke([this] { disableSaveText(); }, 2);
    ActiveSaveButton(false, SavedPoint);
}

void UIController::ActiveSaveButton(bool buttonStatus, int pointName) {
    // "saved_checkpoint" reads 0 both when absent and when checkpoint 0 was saved; "fts" tells the
    // two apart. Without it, checkpoint 0 would count as saved in a new game.
    if (Prefs::GetInt(kFts, 0) == 1 && SavedCheckpoint() == pointName) return;
    SavedPoint = pointName;
    SetActive(saveButton, buttonStatus);
}

void UIController::OfferCheckpointSave(int pointName) {
    // Tested here as well as in ActiveSaveButton, whose early return would not keep the ad panel
    // from opening.
    if (Prefs::GetInt(kFts, 0) == 1 && SavedCheckpoint() == pointName) return;
    ActiveSaveButton(true, pointName);
    SetActive(CheckPointAds, true);
}

void UIController::DemoSave() {
    // A point that is already saved turns the save into a resume from it.
    if (Prefs::GetInt(kFts, 0) == 1 && SavedCheckpoint() == SavedPoint) {
        ShowSaveNotice("Check Point Already Saved :)", false);
        ResumeCheckpoint();
        Invoke([this] { disableSaveText(); }, 2);
    } else {
        SaveCheckpoint();
    }
}

void UIController::disableSaveText() { SetActive(CheckPointSaved, false); }

void UIController::SaveGame() { ShowInterstitial(false); }

void UIController::ShowInterstitial(bool resume) {
    if (resume) {
        ResumeCheckpoint();
        // The resume has begun already; the ad that follows pays nothing more, and the flag
        // does not outlive it (a later coin ad would otherwise resume instead of paying).
        resumecheckpoints = true;
        AdManager* ads = AdManager::Instance;
        // No reward action is passed, as the resume is done. The flag is cleared by the second
        // callback, or right here when there is no ad manager or it returns false.
        if (!ads || !ads->ShowRewardedAd(nullptr, [] { ClearPending(true); })) resumecheckpoints = false;
        return;
    }
    savecheckpoints = true;
    // Indexes from 0 become numbers from 1: SavedPoint 4 completes "5" and starts "6". The 64-bit
    // sum keeps the additions from overflowing at the int maximum.
    std::string completed = std::to_string(int64_t{SavedPoint} + 1), next = std::to_string(int64_t{SavedPoint} + 2);
    engine::Analytics::CustomEvent("checkpointcompleted" + completed);
    engine::Analytics::ProgressionEvent(engine::ProgressionStatus::Completed, "checkpointcompleted", completed);
    engine::Analytics::CustomEvent("checkpointstart" + next);
    engine::Analytics::ProgressionEvent(engine::ProgressionStatus::Started, "checkpointstart", next);
    // Saved before the ad is requested, so the save does not depend on an ad being shown.
    SaveCheckpoint();
    RequestInterstitial();
}

void UIController::ShowRewardedAd(bool resume) {
    // The save or the resume is the ad's reward: it happens when the ad grants it, and a
    // skipped or missing ad leaves nothing pending.
    // The actions reach the controller through Instance: the ad manager outlives scene loads.
    bool& pending = resume ? resumecheckpoints : savecheckpoints;
    // Set before the ad is requested, so the flag is there whenever the reward arrives. The reward
    // has to come before the clearing callback: with both flags down, RewardedVideoMethod pays
    // coins instead.
    pending = true;
    AdManager* ads = AdManager::Instance;
    const auto reward = [] {
        if (UIController* ui = Instance) ui->RewardedVideoMethod();
    };
    if (!ads || !ads->ShowRewardedAd(reward, [resume] { ClearPending(resume); })) pending = false;
}

void UIController::ClearPending(bool resume) {
    // Works on whichever controller is current when the ad ends, and does nothing when there is
    // none.
    if (UIController* ui = Instance) (resume ? ui->resumecheckpoints : ui->savecheckpoints) = false;
}

// The flags decide what the ad pays: a save first, then a resume, and with neither pending, 100
// coins. Each flag is lowered before its action, so a second reward cannot repeat it.
void UIController::RewardedVideoMethod() {
    if (savecheckpoints) {
        savecheckpoints = false;
        SaveCheckpoint();
    } else if (resumecheckpoints) {
        resumecheckpoints = false;
        ResumeCheckpoint();
    } else {
        AddCoins(100);
    }
}

// The button needs both an ad manager and an earlier save. A change between checks shows at the
// next one: after a check at 12 s, a checkpoint saved at 15 s enables the button at 42 s.
void UIController::ActiveResumeButton() {
    if (engine::GameObject* g = ResumeDisactiveButton.get())
        if (auto* b = g->GetComponent<engine::Button>())
            b->interactable = AdManager::Instance != nullptr && Prefs::GetInt(kFts, 0) == 1;
    // Again in 30 seconds of game time, counted by Update: a fresh Invoke each time would
    // allocate its timed sequence in the middle of play.
    _resumeCheckAt = engine::Time::time() + kResumeCheckInterval;
}

void UIController::OnLevelComplete() { SetActive(levelComplete, true); }

void UIController::OnNextClick() {
    // The preference carries the request across the scene load, where this controller is lost; the
    // next Awake reads it and skips the menu.
    Prefs::SetInt(kNextLevel, 1);
    engine::SceneManager::LoadScene(1);
}

// --- sound -------------------------------------------------------------------------------------

void UIController::CheckSound() { showSound(SoundVolume()); }

// Both sliders are set, so moving one carries the other along. Nothing is stored here.
void UIController::showSound(float v) {
    if (engine::AudioSource* s = menuSound.get()) s->volume = v;
    if (engine::AudioSource* s = gamePlaySound.get()) s->volume = v;
    // Showing the stored value is not a change of it: the sliders do not call back.
    if (engine::Slider* s = soundSlider.get()) s->SetValueWithoutNotify(v);
    if (engine::Slider* s = settingsSoundSlider.get()) s->SetValueWithoutNotify(v);
}

void UIController::changeSound(engine::Ref<engine::Slider> sld) {
    engine::Slider* s = sld.get();
    if (!s) return;
    // Heard at once; stored at most every kSoundWriteInterval seconds while the slider moves
    // (every write syncs the preferences file to disk), and the last value once it rests.
    showSound(s->value);
    _pendingSound = s->value;
    _hasPendingSound = true;
    // _lastSoundWrite starts far in the past, so the first move is written at once. After a write
    // at 10.00 s, moves at 10.10 and 10.20 only replace _pendingSound, and the first Update from
    // 10.25 on stores the last. Real time keeps this independent of the time scale.
    if (engine::Time::realtimeSinceStartup() - _lastSoundWrite >= kSoundWriteInterval) storeSound();
}

void UIController::storeSound() {
    // Makes the call free when nothing waits, so every exit path can call it without a second disk
    // write.
    if (!_hasPendingSound) return;
    _hasPendingSound = false;
    _lastSoundWrite = engine::Time::realtimeSinceStartup();
    Prefs::SetFloat(kSound, _pendingSound);
}

void UIController::OnDisable() { storeSound(); }

void UIController::OnApplicationPause(bool paused) {
    // A phone may end a paused app without any further call, so a waiting volume is written now.
    if (paused) storeSound();
}

// --- panels and dialogs ------------------------------------------------------------------------

void UIController::Settings() { SetActive(SettingsPanel, true); }

void UIController::Exit() {
    // Quitting is handed to the dialog as its action; without a PopUp nothing happens.
    if (PopUp* p = PopUp::instance) p->Exit([] { engine::Application::Quit(); });
}

void UIController::RateUs() {
    if (PopUp* p = PopUp::instance) p->Rateus();
}

void UIController::PrivacyPolicy() {
    if (PopUp* p = PopUp::instance) p->PrivcyPolicy();
}

void UIController::suppessedApp() {
    if (AdManager* ads = AdManager::Instance) ads->WaitAppOpen();
}

void UIController::Pause() {
    // Play goes on behind the panel.
    engine::Time::SetTimeScale(1);
    SetActive(PausePanel, true);
}

void UIController::Resume() {
    engine::Time::SetTimeScale(1);
    SetActive(PausePanel, false);
}

void UIController::PauseExit() {
    RequestInterstitial();
    engine::SceneManager::LoadScene(1);
}

void UIController::push(bool exr) { isPushing = exr; }

// --- fades -------------------------------------------------------------------------------------

void UIController::StartFade(bool fade, engine::CanvasGroup* group, std::function<void()> toPerform) {
    engine::CoroutineId id = StartCoroutine(startFade(fade, engine::Ref<engine::CanvasGroup>(group), std::move(toPerform)));
    // The group pointer is only a key here and is never followed. An entry stays after its fade
    // ends and is reused by the next one, so the list holds one per group. A fade stopped this way
    // never runs its `toPerform`.
    for (auto& [g, running] : _fades)
        if (g == group) {
            StopCoroutine(running);
            running = id;
            return;
        }
    _fades.emplace_back(group, id);
}

engine::Coroutine UIController::startFade(bool fade, engine::Ref<engine::CanvasGroup> obj,
                                          std::function<void()> toPerform) {
    if (fade) {
        // The reference is read again on every pass, because the group may be destroyed during the
        // wait. From full opacity this takes about 50 steps; the wait is shorter than a usual
        // frame, so the length follows the frame rate, a little over 0.8 s at 60 frames a second.
        while (obj.get() && obj.get()->alpha > 0) {
            obj.get()->SetAlpha(obj.get()->alpha - 0.02f);
            co_await engine::WaitForSeconds{0.005f};
        }
        engine::CanvasGroup* g = obj.get();
        // An exact comparison, which relies on SetAlpha stopping at 0. A group already at 0 gets
        // here without a step and still runs `toPerform`, unlike the fade in; a destroyed group
        // does not.
        if (g && g->alpha == 0) {
            if (toPerform) toPerform();
            g->blocksRaycasts = false;
        }
    } else {
        while (obj.get() && obj.get()->alpha < 1) {
            obj.get()->SetAlpha(obj.get()->alpha + 0.02f);
            co_await engine::WaitForSeconds{0.005f};
            engine::CanvasGroup* g = obj.get();
            if (!g) break;
            // Set from the first step on, so the group takes pointers while it is still fading in.
            g->blocksRaycasts = true;
            if (g->alpha == 1 && toPerform) toPerform();
        }
    }
}

REFLECT_COMPONENT(UIController) {
    t.Doc("The game flow: menu and play, pause, level complete, checkpoint save and resume, volume, the saved preferences and the analytics events.");
    t.Field("mainMenuCnvas", &UIController::mainMenuCnvas, "the menu's group, faded out on Play");
    t.Field("gamePlayCanvas", &UIController::gamePlayCanvas, "the play interface's group");
    t.Field("Fader", &UIController::Fader, "the full-screen cover");
    t.Field("MenuFader", &UIController::MenuFader, "the menu's cover");
    t.Field("levelComplete", &UIController::levelComplete, "the level-complete panel");
    t.Field("menuSound", &UIController::menuSound, "menu music");
    t.Field("gamePlaySound", &UIController::gamePlaySound, "play music");
    t.Field("soundSlider", &UIController::soundSlider, "the volume slider");
    t.Field("settingsSoundSlider", &UIController::settingsSoundSlider, "the settings panel's volume slider");
    t.Field("PausePanel", &UIController::PausePanel, "the pause panel");
    t.Field("ResumeDisactiveButton", &UIController::ResumeDisactiveButton, "the Resume checkpoint button, usable only once a checkpoint was saved (checked every 30 s)");
    t.Field("GameController", &UIController::GameController, "the play-time tree, switched on by Play");
    t.Field("SettingsPanel", &UIController::SettingsPanel, "the settings panel");
    t.Field("saveButton", &UIController::saveButton, "the checkpoint save button");
    t.Field("CheckPointSaved", &UIController::CheckPointSaved, "the saved notice");
    t.Field("CheckPointAds", &UIController::CheckPointAds, "the checkpoint advertisement panel");
    t.State("savecheckpoints", &UIController::savecheckpoints);
    t.State("resumecheckpoints", &UIController::resumecheckpoints);
    t.State("SavedPoint", &UIController::SavedPoint);
    t.Method("Play", &UIController::Play);
    t.Method("ResumeCheckpoint", &UIController::ResumeCheckpoint);
    t.Method("demoResume", &UIController::demoResume);
    t.Method("ResumeGame", &UIController::ResumeGame);
    t.Method("SaveCheckpoint", &UIController::SaveCheckpoint);
    t.Method("ActiveSaveButton", &UIController::ActiveSaveButton);
    t.Method("OfferCheckpointSave", &UIController::OfferCheckpointSave);
    t.Method("DemoSave", &UIController::DemoSave);
    t.Method("SaveGame", &UIController::SaveGame);
    t.Method("ShowInterstitial", &UIController::ShowInterstitial);
    t.Method("ShowRewardedAd", &UIController::ShowRewardedAd);
    t.Method("RewardedVideoMethod", &UIController::RewardedVideoMethod);
    t.Method("ActiveResumeButton", &UIController::ActiveResumeButton);
    t.Method("CheckSound", &UIController::CheckSound);
    t.Method("changeSound", &UIController::changeSound);
    t.Method("Settings", &UIController::Settings);
    t.Method("Exit", &UIController::Exit);
    t.Method("RateUs", &UIController::RateUs);
    t.Method("PrivacyPolicy", &UIController::PrivacyPolicy);
    t.Method("suppessedApp", &UIController::suppessedApp);
    t.Method("Pause", &UIController::Pause);
    t.Method("Back", &UIController::Back);
    t.Method("Resume", &UIController::Resume);
    t.Method("PauseExit", &UIController::PauseExit);
    t.Method("OnLevelComplete", &UIController::OnLevelComplete);
    t.Method("OnNextClick", &UIController::OnNextClick);
    t.Method("push", &UIController::push);
    t.Method("ShowGamePlay", &UIController::ShowGamePlay);
    t.Method("dimFader", &UIController::dimFader);
    t.Method("LoadMenu", &UIController::LoadMenu);
    t.Method("disableSaveText", &UIController::disableSaveText);
}
