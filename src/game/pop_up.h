#pragma once
// PopUp: the single reusable two-button dialog of the game scene (a heading, an instruction,
// a confirm and a cancel button on a panel). Each kind of dialog fills the same panel with its
// fixed texts and an optional confirm action; opening one replaces the one showing.
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

class PopUp : public engine::Component {
public:
    using Action = std::function<void()>;

    engine::Ref<engine::Text> headingText;
    engine::Ref<engine::Text> instructionText;
    engine::Ref<engine::Button> positiveButton;
    engine::Ref<engine::Button> negativeButton;
    engine::Ref<engine::GameObject> Dialog;
    static PopUp* instance;

    // The panel is hidden from the moment the scene loads: no frame shows it before a dialog
    // filled it with its texts.
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void SetPopUpDetails(const std::string& popUpName, const std::string& heading, const std::string& positiveButtonText,
                         const std::string& negativeButtonText, const std::string& instruction, Action positiveCall,
                         Action negativeCall);

    void PrivcyPolicy(Action action);
    void PrivcyPolicy();  // opens the privacy-policy page
    void MoreGames(Action action);
    void MoreGames();  // opens the developer's store page
    void Rateus(Action action);
    void Rateus();  // opens this application's store page
    void Exit(Action action);
    void SaveGame(Action action);
    void ResumeGame(Action action);
    void WatchVideo(Action action);
    void DoubleReward(Action action);
    void FreeGrenades(Action action);
    void NoVideoAvailable();

    void PositiveButtonCallBack();
    void NegativeButtonCallBack();

    // Back to no instance (tests).
    static void ResetStatics() { instance = nullptr; }

private:
    REFLECTED_FRIEND;
    void HidePanel();
    void ResetConfirm();
    static void SetCaption(engine::Button* b, const std::string& text);
    // Confirm actions of the three page dialogs, built on first use and reused.
    Action _privacyAction, _moreGamesAction, _rateAction;
};
