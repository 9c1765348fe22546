#pragma once
// InventoryCount: a text showing how many of one item an inventory holds, as Prefix + count +
// Suffix. The text is rewritten only when the count, prefix or suffix changed.
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/component.h"
#include "engine/ui/graphic.h"

class CharacterInventory;

class InventoryCount : public engine::Component {
public:
    engine::Ref<CharacterInventory> Inventory;
    std::string Item;
    std::string Prefix;
    std::string Suffix;

    void Update() override;

private:
    REFLECTED_FRIEND;
    engine::Ref<engine::Text> _text;  // the text on the same object, found on first use
    std::string _storedPrefix;
    std::string _storedSuffix;
    int32_t _stored = std::numeric_limits<int32_t>::min();  // so that the first step writes
};
