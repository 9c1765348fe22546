/*
 * Hands out the slots behind object ids and takes them back, reusing the last released one first.
 * The table owns the storage; g_objectSlots mirrors its address and size for the inline resolver.
 */
#include "engine/core/object.h"

#include <cassert>
#include <vector>

namespace engine::detail {
constinit ObjectSlots g_objectSlots;

namespace {
using Slot = ObjectSlot;
struct Table {
    std::vector<Slot> slots{1};  // slot 0 unused
    std::vector<uint32_t> free;
    size_t live = 0;
    ~Table() { g_objectSlots = {}; }  // handles read after exit resolve to null
};
Table& T() {
    static Table t;
    return t;
}
}  // namespace

ObjectId AllocateObjectId(Object* obj) {
    auto& t = T();
    uint32_t index;
    if (!t.free.empty()) {
        index = t.free.back();
        t.free.pop_back();
    } else {
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
        // Growing can move the vector, so the mirror must follow at once; reusing a slot changes
        // neither value.
        g_objectSlots = {t.slots.data(), static_cast<uint32_t>(t.slots.size())};
    }
    t.slots[index].object = obj;
    t.live++;
    return {index, t.slots[index].generation};
}

void ReleaseObjectId(ObjectId id) {
    auto& t = T();
    if (id.index == 0 || id.index >= t.slots.size()) return;
    Slot& s = t.slots[id.index];
    if (s.generation != id.generation) return;
    s.object = nullptr;
    // Outdates old ids before reuse: {5, 1} no longer matches slot 5 at generation 2.
    s.generation++;
    t.free.push_back(id.index);
    t.live--;
}

size_t LiveObjectCount() { return T().live; }

}  // namespace engine::detail
