#pragma once
// BackKey: makes Escape (a phone's back button arrives as the same key) press a panel's
// cancel button. The panel opened last among those showing is the top one and takes the
// key; a BackKey without a button only holds the key on its panel (a panel with no way
// back). `UIController` reads the key and falls back to pausing play, or to the exit dialog
// on the menu, when no panel takes it.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/selectable.h"

class BackKey : public engine::Component {
public:
    engine::Ref<engine::Button> Button;

    void OnEnable() override;
    void OnDisable() override;

    // The BackKey enabled last that is still enabled, or null.
    static BackKey* Top();
    // Presses this panel's button as a click would (only while it is interactable).
    void Press();

    static void ResetStatics() { _open.clear(); }

private:
    REFLECTED_FRIEND;
    static std::vector<engine::Ref<BackKey>> _open;
};
