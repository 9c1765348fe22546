/*
 * Keeps the enabled panels in one shared list ordered by when each was enabled, so the last live
 * entry is the top.
 */
#include "src/game/back_key.h"

#include <algorithm>

std::vector<engine::Ref<BackKey>> BackKey::_open;

void BackKey::OnEnable() {
    // Dropping an earlier entry first keeps this panel in the list once and moves it to the end
    // when enabled again.
    OnDisable();
    _open.emplace_back(this);
}

void BackKey::OnDisable() {
    std::erase_if(_open, [this](const engine::Ref<BackKey>& k) { return !k.get() || k.get() == this; });
}

BackKey* BackKey::Top() {
    while (!_open.empty() && !_open.back().get()) _open.pop_back();
    return _open.empty() ? nullptr : _open.back().get();
}

void BackKey::Press() {
    if (engine::Button* b = Button.get(); b && b->IsInteractable()) b->onClick.Invoke();
}

REFLECT_COMPONENT(BackKey) { t.Doc("On a panel: Escape (a phone's back button) presses its cancel button while it is the top panel showing."); t.Field("Button", &BackKey::Button, "the button pressed; none: the panel only holds the key"); }
