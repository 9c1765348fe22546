/*
 * Polls the balance every frame and looks for the text again while it has none.
 */
#include "src/hud/coin_count.h"

#include "engine/core/game_object.h"
#include "engine/platform/prefs.h"
#include "src/game/ui_controller.h"

void CoinCount::Update() {
    if (!_text.get()) _text = GetComponent<engine::Text>();
    engine::Text* text = _text.get();
    if (!text) return;
    const int32_t coins = engine::Prefs::GetInt(UIController::kCoins, 0);
    if (coins == _stored) return;
    text->text = Prefix + std::to_string(coins);
    // Recorded only once the text is written, so a balance read before a text exists is not lost.
    _stored = coins;
}

REFLECT_COMPONENT(CoinCount) {
    t.Doc("A text showing the player's coin balance as Prefix + coins.");
    t.Field("Prefix", &CoinCount::Prefix, "text before the count");
    t.State("_text", &CoinCount::_text);
    t.State("_stored", &CoinCount::_stored);
}
