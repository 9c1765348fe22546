#pragma once
// UIController: the game flow of the game scene. It moves between the main menu and play
// (with canvas fades), shows the pause and level-complete panels, runs the checkpoint save and
// resume flows with their advertisements, keeps the music volume, and sends the analytics
// events of play. It owns the persisted keys of the whole game:
//
//   "saved_checkpoint" int   (0)   checkpoint index play starts from
//   "start_checkpoint" int   (0)   1 when the current play resumed from the saved checkpoint
//   "fts"              int   (0)   1 once a checkpoint was saved through SaveCheckpoint
//   "nextlevel"        int   (0)   1 after the level-complete "next" step: start play at once
//   "Sound"            float (1.0) music volume
//   "CoinsValue"       int   (0)   coin balance
//
// Most operations are bound to the screens' buttons and sliders in the scene.
#include <functional>
#include <utility>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"

class UIController : public engine::Component {
public:
    engine::Ref<engine::CanvasGroup> mainMenuCnvas;
    engine::Ref<engine::CanvasGroup> gamePlayCanvas;
    engine::Ref<engine::CanvasGroup> Fader;
    engine::Ref<engine::CanvasGroup> MenuFader;
    engine::Ref<engine::GameObject> levelComplete;
    engine::Ref<engine::AudioSource> menuSound;
    engine::Ref<engine::AudioSource> gamePlaySound;
    engine::Ref<engine::Slider> soundSlider;
    engine::Ref<engine::Slider> settingsSoundSlider;
    engine::Ref<engine::GameObject> PausePanel;
    engine::Ref<engine::GameObject> ResumeDisactiveButton;
    engine::Ref<engine::GameObject> GameController;
    engine::Ref<engine::GameObject> SettingsPanel;
    engine::Ref<engine::GameObject> saveButton;
    engine::Ref<engine::GameObject> CheckPointSaved;
    engine::Ref<engine::GameObject> CheckPointAds;
    bool savecheckpoints = false;
    bool resumecheckpoints = false;
    int SavedPoint = 0;
    static UIController* Instance;
    static bool isPushing;

    // Keys and their values when absent.
    static constexpr const char* kSavedCheckpoint = "saved_checkpoint";
    static constexpr const char* kStartCheckpoint = "start_checkpoint";
    static constexpr const char* kFts = "fts";
    static constexpr const char* kNextLevel = "nextlevel";
    static constexpr const char* kSound = "Sound";
    static constexpr const char* kCoins = "CoinsValue";
    static constexpr float kSoundDefault = 1.0f;
    // Seconds of real time between two writes of "Sound" while the volume slider moves.
    static constexpr float kSoundWriteInterval = 0.25f;
    // Seconds of game time between checks of the resume button.
    static constexpr float kResumeCheckInterval = 30;
    // The highest checkpoint number a level may use (and "saved_checkpoint" may hold).
    static constexpr int kMaxCheckpoint = 1000000;

    // The persisted keys as the game reads them. A value outside its range (a checkpoint
    // outside 0..kMaxCheckpoint, negative coins) is taken as the default with a warning naming
    // the key; the volume is clamped to 0..1 (and a value that is no number is the default).
    static int SavedCheckpoint();
    static int Coins();
    static float SoundVolume();
    // Adds to "CoinsValue", held at the int maximum.
    static void AddCoins(int amount);

    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    // Escape, or a phone's back button: closes the top panel or dialog (its cancel button),
    // else pauses play, else asks whether to quit. Never quits without that dialog.
    void Back();

    void Play(bool resume);
    void ResumeCheckpoint();
    void demoResume();
    void ResumeGame();
    void SaveCheckpoint();
    void ActiveSaveButton(bool buttonStatus, int pointName);
    // A checkpoint just reached offers its save: the save button, and the panel that saves it
    // through a rewarded ad. A checkpoint already saved offers neither.
    void OfferCheckpointSave(int pointName);
    void DemoSave();
    void SaveGame();
    void ShowInterstitial(bool resume);
    void ShowRewardedAd(bool resume);
    void RewardedVideoMethod();
    void ActiveResumeButton();
    void CheckSound();
    void changeSound(engine::Ref<engine::Slider> sld);
    void Settings();
    void Exit();
    void RateUs();
    void PrivacyPolicy();
    void suppessedApp();
    void Pause();
    void Resume();
    void PauseExit();
    void OnLevelComplete();
    void OnNextClick();
    void push(bool exr);
    void ShowGamePlay();
    void dimFader();
    void LoadMenu();
    void disableSaveText();

    // Steps a group's opacity by 0.02 a frame: out (`fade` true) to 0, then `toPerform`; or in
    // to 1, running `toPerform` when it arrives. A group already opaque is not faded in and
    // its `toPerform` does not run.
    engine::Coroutine startFade(bool fade, engine::Ref<engine::CanvasGroup> obj, std::function<void()> toPerform);

    static void ResetStatics() {
        Instance = nullptr;
        isPushing = false;
    }

private:
    REFLECTED_FRIEND;
    // Starts a fade, stopping the one already running on the same group: two fades stepping one
    // group in opposite directions would hold it half-way for ever (a Play pressed while the
    // menu still fades in).
    void StartFade(bool fade, engine::CanvasGroup* group, std::function<void()> toPerform);
    void ShowSaveNotice(const char* text, bool show);
    // The rewarded ad of a resume (or a save) is gone: nothing stays pending on it.
    static void ClearPending(bool resume);
    std::vector<std::pair<const engine::CanvasGroup*, engine::CoroutineId>> _fades;
    // Applies volume `v` to the music and shows it on both sliders.
    void showSound(float v);
    // Writes the volume the slider last gave, if it is not stored yet.
    void storeSound();
    float _pendingSound = 0;
    bool _hasPendingSound = false;
    float _lastSoundWrite = -1e9f;
    float _resumeCheckAt = -1;  // game time of the resume button's next check; -1: none due
};
