/*
 * Compares the inventory's count and the two affixes with those last written, and rebuilds the
 * text on a difference.
 */
#include "src/hud/inventory_count.h"

#include "engine/core/game_object.h"
#include "src/motor/character_inventory.h"

void InventoryCount::Update() {
    // Looked up again each step until a Text is found.
    if (!_text.get()) _text = GetComponent<engine::Text>();
    engine::Text* text = _text.get();
    const CharacterInventory* inventory = Inventory.get();
    // Returns before the stored values change, so the text is written once both the text and the
    // inventory are there.
    if (!text || !inventory) return;

    const int32_t n = inventory->Count(Item);
    if (n == _stored && Prefix == _storedPrefix && Suffix == _storedSuffix) return;
    text->text = Prefix + std::to_string(n) + Suffix;
    _stored = n;
    _storedPrefix = Prefix;
    _storedSuffix = Suffix;
}

REFLECT_COMPONENT(InventoryCount) {
    t.Field("Inventory", &InventoryCount::Inventory);
    t.Field("Item", &InventoryCount::Item);
    t.Field("Prefix", &InventoryCount::Prefix);
    t.Field("Suffix", &InventoryCount::Suffix);
    t.State("_text", &InventoryCount::_text);
    t.State("_storedPrefix", &InventoryCount::_storedPrefix);
    t.State("_storedSuffix", &InventoryCount::_storedSuffix);
    t.State("_stored", &InventoryCount::_stored);
}
