/*
 * Keeps a short list of named counts, searched from the front on each call. Add and Remove both
 * work out the new total in 64 bits and leave it to change to store it or drop the entry, so a
 * stored result is never 0 or less.
 */
#include "src/companions/character_inventory.h"

#include <algorithm>
#include <limits>

std::vector<InventoryItem>::iterator CharacterInventory::find(std::string_view name) {
    return std::find_if(Items.begin(), Items.end(), [name](const InventoryItem& i) { return i.Name == name; });
}

int32_t CharacterInventory::Count(std::string_view name) const {
    for (const InventoryItem& i : Items)
        if (i.Name == name) return i.Count;
    return 0;
}

bool CharacterInventory::Contains(const InventoryItem& item) const {
    // The first entry with the name decides; a name not held gives false whatever count is asked.
    for (const InventoryItem& i : Items)
        if (i.Name == item.Name) return i.Count >= item.Count;
    return false;
}

void CharacterInventory::change(std::vector<InventoryItem>::iterator it, int64_t count) {
    if (count <= 0) {
        // Erasing invalidates `it`, so callers must not use it after this call.
        Items.erase(it);
        return;
    }
    // Counts are summed in 64 bits and held at the largest 32-bit count instead of wrapping
    // round to a negative number (which would throw the items away).
    it->Count = static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

void CharacterInventory::Add(const InventoryItem& item) {
    auto it = find(item.Name);
    if (it != Items.end()) {
        // Widened before adding: 2147483647 + 1 becomes 2147483648, which change holds at
        // 2147483647.
        change(it, static_cast<int64_t>(it->Count) + item.Count);
        return;
    }
    if (item.Count > 0) Items.push_back(item);
}

void CharacterInventory::Remove(const InventoryItem& item) {
    auto it = find(item.Name);
    // A negative count adds to a held entry (2 less -3 is 5), but unlike Add this never creates
    // one.
    if (it != Items.end()) change(it, static_cast<int64_t>(it->Count) - item.Count);
}

REFLECT_RECORD(InventoryItem) {
    t.Field("Name", &InventoryItem::Name, "the item's name, compared exactly (\"key\")");
    t.Field("Count", &InventoryItem::Count, "how many; 0 to 2147483647");
}

REFLECT_COMPONENT(CharacterInventory) {
    t.Doc("The items a character carries (AddInventory, RemoveInventory and HasInventory act on it); put it on the player to pick up keys.");
    t.Field("Items", &CharacterInventory::Items, "what it carries at start");
    t.Method("Add", &CharacterInventory::Add);
    t.Method("Remove", &CharacterInventory::Remove);
}
