#pragma once
// The running components of one type in a scene (those whose OnEnable ran without a matching
// OnDisable): what a per-frame system walks instead of the scene tree, so its cost follows
// the components it serves, not the size of the level. A type joins in its OnEnable and
// leaves in its OnDisable:
//
//     void Light::OnEnable() { RunningList<Light>::Join(*this); }
//     void Light::OnDisable() { RunningList<Light>::Leave(*this); }
//     for (Light* l : RunningList<Light>::Of(scene)) ...
//
// Leaving is O(1) (the last entry takes the leaver's place), so the order is the order of
// joining only until the first leave; a caller that needs "the first" of several should not
// rely on more than that.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

template <class T> class RunningList final : public SceneModule {
public:
    explicit RunningList(Scene& scene) : SceneModule(scene) { _items.reserve(16); }

    static void Join(T& c) { c.scene().template GetModule<RunningList>().Add(c); }
    static void Leave(T& c) {
        if (RunningList* l = c.scene().template FindModule<RunningList>()) l->Remove(c);
    }
    // Every running component of the type in `scene` (empty when none ever ran).
    static const std::vector<T*>& Of(const Scene& scene) {
        static const std::vector<T*> kNone;
        const RunningList* l = scene.template FindModule<RunningList>();
        return l ? l->_items : kNone;
    }

private:
    void Add(T& c) {
        Component& base = c;
        if (base._listSlot != Component::kNoListSlot) return;
        base._listSlot = static_cast<uint32_t>(_items.size());
        _items.push_back(&c);
    }
    void Remove(T& c) {
        Component& base = c;
        const uint32_t slot = base._listSlot;
        if (slot == Component::kNoListSlot || slot >= _items.size() || _items[slot] != &c) return;
        T* last = _items.back();
        _items[slot] = last;
        static_cast<Component&>(*last)._listSlot = slot;
        _items.pop_back();
        base._listSlot = Component::kNoListSlot;
    }

    std::vector<T*> _items;
};

}  // namespace engine
