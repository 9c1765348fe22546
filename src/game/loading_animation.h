#pragma once
// LoadingAnimation: the loading screen the application opens with. It clears the direct-start
// flag ("nextlevel"), so the game scene opens on its menu; five seconds later it fades a cover
// in and requests the game scene (build index 1). Its `loading` sequence animates the text:
// "LOADING ." .. "LOADING . . ." (or "To be continued ..."), started by the scene.
#include "engine/core/component.h"
#include "engine/core/event_list.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"

class LoadingAnimation : public engine::Component {
public:
    engine::Ref<engine::Text> text;
    float speed = 0.5f;
    engine::Ref<engine::CanvasGroup> Fader;
    bool toBeContinue = false;
    engine::Ref<engine::GameObject> gameObject12;
    int count = 1;

    void Awake() override;

    void loadGame();
    // Starts the text animation (bound in the scene, once, when the screen opens).
    void loading();
    // The text shown for `dots` (0 to 3) dots.
    static const char* FrameText(int dots, bool toBeContinue);

private:
    REFLECTED_FRIEND;
    engine::Coroutine startFade(engine::Ref<engine::CanvasGroup> group);
    engine::Coroutine loadingSequence();
};

// MenuScript: lets a menu button ask the ad manager for an advertisement.
class MenuScript : public engine::Component {
public:
    void StartInterstitial();
    void RewardedVideo();

private:
    REFLECTED_FRIEND;
};

// StartEvents: runs its event list once, before its object's first frame (scene bindings that
// must happen when a screen opens).
class StartEvents : public engine::Component {
public:
    engine::EventList onStart;
    void Start() override;

private:
    REFLECTED_FRIEND;
};
