#pragma once
// CoinCount: a text showing the player's coin balance (the persisted "CoinsValue", which
// rewarded ads pay into) as Prefix + coins. The text is rewritten only when the balance
// changed.
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/component.h"
#include "engine/ui/graphic.h"

class CoinCount : public engine::Component {
public:
    std::string Prefix = "Coins: ";

    void Update() override;

private:
    REFLECTED_FRIEND;
    engine::Ref<engine::Text> _text;  // the text on the same object, found on first use
    int32_t _stored = std::numeric_limits<int32_t>::min();  // so that the first step writes
};
