/*
 * Shows one question at a time on a shared panel and runs the caller's action when the player
 * confirms. The methods for the different kinds choose the texts and hand their action to
 * SetPopUpDetails, which clears the confirm button, fills in the texts, adds the click listeners
 * and shows the panel last. A click runs the given action, or the default callback when there is
 * none, and then hides the panel. The panel is hidden in Awake but the instance is published in
 * Start, so code that goes through the instance finds null until then.
 */
#include "src/game/pop_up.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/platform/application.h"
#include "src/game/game_settings.h"

PopUp* PopUp::instance = nullptr;

void PopUp::HidePanel() {
    if (engine::GameObject* d = Dialog.get()) d->SetActive(false);
}

void PopUp::Awake() { HidePanel(); }

void PopUp::Start() {
    // A second PopUp leaves before it adds listeners or takes over the instance, so the first one
    // stays in charge.
    if (instance && instance != this) {
        engine::Destroy(this);
        return;
    }
    instance = this;
    if (engine::Button* b = positiveButton.get()) b->onClick.AddListener([this] { PositiveButtonCallBack(); });
    if (engine::Button* b = negativeButton.get()) b->onClick.AddListener([this] { NegativeButtonCallBack(); });
}

void PopUp::OnDestroy() {
    // A duplicate that Start destroyed ends up here too, and it must not clear the pointer to the
    // one still in use.
    if (instance == this) instance = nullptr;
}

void PopUp::SetCaption(engine::Button* b, const std::string& text) {
    if (!b) return;
    if (engine::Text* t = b->caption()) t->text = text;
}

// Drops the confirm action of the previous dialog, so that an old question's action cannot run for
// a new one. It also switches the button back on, which is needed after NoVideoAvailable has
// hidden it.
void PopUp::ResetConfirm() {
    if (engine::Button* b = positiveButton.get()) {
        b->onClick.RemoveAllListeners();
        b->gameObject().SetActive(true);
    }
}

// Either action may be empty; its button then falls back to the default callback, which hides the
// panel. The actions are moved into the listeners and live as long as those do.
void PopUp::SetPopUpDetails(const std::string& popUpName, const std::string& heading,
                            const std::string& positiveButtonText, const std::string& negativeButtonText,
                            const std::string& instruction, Action positiveCall, Action negativeCall) {
    ResetConfirm();
    // This renames the object that holds the component, so its name tells which dialog was shown
    // last. A search for the object by its original name stops working after the first dialog.
    gameObject().SetName(popUpName);
    if (engine::Text* t = headingText.get()) t->text = heading;
    if (engine::Text* t = instructionText.get()) t->text = instruction;
    SetCaption(positiveButton.get(), positiveButtonText);
    SetCaption(negativeButton.get(), negativeButtonText);
    if (engine::Button* b = positiveButton.get())
        b->onClick.AddListener([this, call = std::move(positiveCall)] {
            if (call) call();
            else PositiveButtonCallBack();
            HidePanel();
        });
    if (engine::Button* b = negativeButton.get())
        b->onClick.AddListener([this, call = std::move(negativeCall)] {
            if (call) call();
            else NegativeButtonCallBack();
            HidePanel();
        });
    if (engine::GameObject* d = Dialog.get()) d->SetActive(true);
}

namespace {
// The address is copied into the returned action, which can run long after the argument is gone.
PopUp::Action OpenPage(const std::string& url) {
    return [url] { engine::Application::OpenURL(url); };
}
}  // namespace

void PopUp::PrivcyPolicy(Action action) {
    SetPopUpDetails("Privacy Policy", "Privacy Policy", "Yes", "No", "Do you want to review our Privcy Policy ?",
                    std::move(action), nullptr);
}
void PopUp::PrivcyPolicy() {
    // The address is read from the settings on the first call and kept inside the action, so a
    // setting changed later is not picked up. The call below passes a copy, which leaves the
    // member filled for next time.
    if (!_privacyAction) _privacyAction = OpenPage(GameSettings::Get().privacyPolicyPage);
    PrivcyPolicy(_privacyAction);
}

void PopUp::MoreGames(Action action) {
    SetPopUpDetails("More Games", "More Games", "Yes", "No", "Do you want to try more games from our store ?",
                    std::move(action), nullptr);
}
void PopUp::MoreGames() {
    if (!_moreGamesAction) _moreGamesAction = OpenPage(GameSettings::Get().developerPage);
    MoreGames(_moreGamesAction);
}

void PopUp::Rateus(Action action) {
    SetPopUpDetails("Rate Us", "Rate Us", "Yes", "No", " Share your valuable feedback with us ?", std::move(action),
                    nullptr);
}
void PopUp::Rateus() {
    // The identifier is joined on with nothing in between, so storePage has to end with any
    // separator the address needs.
    if (!_rateAction) _rateAction = OpenPage(GameSettings::Get().storePage + engine::Application::identifier());
    Rateus(_rateAction);
}

void PopUp::Exit(Action action) {
    SetPopUpDetails("Exit", "Exit", "Yes", "No", " Sure! you want to quit ?", std::move(action), nullptr);
}
// The dialog starts no ad and saves nothing itself, whatever its button says: the action passed in
// has to do both.
void PopUp::SaveGame(Action action) {
    SetPopUpDetails("Save CheckPoint", "Save CheckPoint", "Watch Ad", "No", "Watch Ad to save in game CheckPoint ?",
                    std::move(action), nullptr);
}
void PopUp::ResumeGame(Action action) {
    SetPopUpDetails("Resume Game", "Resume Game", "Watch Ad", "No", "Watch Ad to Resume game from saved CheckPoint ?",
                    std::move(action), nullptr);
}
void PopUp::WatchVideo(Action action) {
    SetPopUpDetails("Watch Ad", "Watch Ad", "Yes", "No",
                    "Watch ad to get extra cash to Unlock all levels and characters ?", std::move(action), nullptr);
}
void PopUp::DoubleReward(Action action) {
    SetPopUpDetails("Double Reward", "Double Reward", "Yes", "No", "You want to watch ad to double your reward ?",
                    std::move(action), nullptr);
}
void PopUp::FreeGrenades(Action action) {
    SetPopUpDetails("Watch Ad", "Watch Ad", "Yes", "No", "You want to watch ad to get free Grenades ?",
                    std::move(action), nullptr);
}

void PopUp::NoVideoAvailable() {
    // Has to come before the confirm button is switched off below, because it switches that button
    // on.
    ResetConfirm();
    gameObject().SetName("No Ads Available");
    if (engine::Text* t = headingText.get()) t->text = "Sorry!!";
    if (engine::Text* t = instructionText.get()) t->text = "We are sorry but no Ad available!!";
    if (engine::Button* b = positiveButton.get()) b->gameObject().SetActive(false);
    SetCaption(negativeButton.get(), "Ok");
    if (engine::Button* b = negativeButton.get()) b->onClick.AddListener([this] { HidePanel(); });
    if (engine::GameObject* d = Dialog.get()) d->SetActive(true);
}

// Also the fallback for a dialog without a confirm action. The panel is then hidden twice, which
// changes nothing.
void PopUp::PositiveButtonCallBack() { HidePanel(); }
void PopUp::NegativeButtonCallBack() { HidePanel(); }

REFLECT_COMPONENT(PopUp) {
    t.Doc("The one dialog panel, refilled per kind (rate us, privacy policy, exit).");
    t.Field("headingText", &PopUp::headingText, "the heading");
    t.Field("instructionText", &PopUp::instructionText, "the body text");
    t.Field("positiveButton", &PopUp::positiveButton, "the confirm button");
    t.Field("negativeButton", &PopUp::negativeButton, "the cancel button");
    t.Field("Dialog", &PopUp::Dialog, "the panel switched on and off");
    // The name has two overloads, so the cast picks the one without arguments; the one taking an
    // action is left to C++ callers.
    t.Method("PrivcyPolicy", static_cast<void (PopUp::*)()>(&PopUp::PrivcyPolicy));
    t.Method("MoreGames", static_cast<void (PopUp::*)()>(&PopUp::MoreGames));
    t.Method("Rateus", static_cast<void (PopUp::*)()>(&PopUp::Rateus));
    t.Method("NoVideoAvailable", &PopUp::NoVideoAvailable);
    t.Method("PositiveButtonCallBack", &PopUp::PositiveButtonCallBack);
    t.Method("NegativeButtonCallBack", &PopUp::NegativeButtonCallBack);
}
