#pragma once
// CharacterInventory: named item counts that level scripts give, take and test and the HUD
// shows. At most one entry per name (compared exactly, case-sensitive) and only positive
// counts, as long as the designer's initial list has those properties.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

struct InventoryItem {
    std::string Name;
    int32_t Count = 0;
};

class CharacterInventory : public engine::Component {
public:
    std::vector<InventoryItem> Items;

    // How many of `name` are held; 0 when none.
    int32_t Count(std::string_view name) const;
    // Whether at least item.Count of item.Name are held.
    bool Contains(const InventoryItem& item) const;
    // Adds item.Count (which may be negative); an entry that reaches 0 or less is removed, and
    // a name not held yet is appended only for a positive count.
    void Add(const InventoryItem& item);
    // Takes item.Count away; an entry that reaches 0 or less is removed.
    void Remove(const InventoryItem& item);

private:
    REFLECTED_FRIEND;
    std::vector<InventoryItem>::iterator find(std::string_view name);
    // Sets the entry's count to `count`, or removes the entry when it is 0 or less.
    void change(std::vector<InventoryItem>::iterator it, int64_t count);
};
