/*
 * Update asks the inventory for the count every frame; the stored count, prefix and suffix
 * describe the text last written and decide whether it is built again.
 */
#include "src/hud/inventory_count.h"

#include "engine/core/game_object.h"
#include "src/companions/character_inventory.h"

void InventoryCount::Update() {
    if (!_text.get()) _text = GetComponent<engine::Text>();
    engine::Text* text = _text.get();
    const CharacterInventory* inventory = Inventory.get();
    // The stored values stay untouched here, so a change made meanwhile is noticed once both
    // objects are present.
    if (!text || !inventory) return;

    const int32_t n = inventory->Count(Item);
    // Item need not be compared: another item with the same count gives the same string.
    if (n == _stored && Prefix == _storedPrefix && Suffix == _storedSuffix) return;
    text->text = Prefix + std::to_string(n) + Suffix;
    _stored = n;
    _storedPrefix = Prefix;
    _storedSuffix = Suffix;
}

REFLECT_COMPONENT(InventoryCount) {
    t.Doc("A text showing how many of one item an inventory holds, as Prefix + count + Suffix.");
    t.Field("Inventory", &InventoryCount::Inventory, "the inventory counted");
    t.Field("Item", &InventoryCount::Item, "the item's name (exact)");
    t.Field("Prefix", &InventoryCount::Prefix, "text before the count");
    t.Field("Suffix", &InventoryCount::Suffix, "text after the count");
    t.State("_text", &InventoryCount::_text);
    t.State("_storedPrefix", &InventoryCount::_storedPrefix);
    t.State("_storedSuffix", &InventoryCount::_storedSuffix);
    t.State("_stored", &InventoryCount::_stored);
}
