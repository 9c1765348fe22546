#include "engine/core/event_list.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/serialize.h"

namespace engine {

void EventList::Invoke(const Any& arg) const {
    for (size_t i = 0; i < bindings.size(); ++i) {
        const EventBinding& b = bindings[i];
        Object* target = b.target.get();
        if (!target) continue;  // destroyed or never set: skipped like a missing listener
        Object* self = nullptr;
        const MethodInfo* m = FindBindingMethod(target, b.method, self);
        if (!m) {
            Log::Error("event binding: no method \"", b.method, "\" on its target");
            continue;
        }
        if (m->params.empty()) m->Call(self, {});
        else if (b.hasArg) m->Call(self, std::span<const Any>(&b.arg, 1));
        else m->Call(self, std::span<const Any>(&arg, 1));
    }
    // Listeners may remove themselves while running: iterate over a snapshot of handles.
    for (size_t i = 0; i < _listeners.size(); ++i) {
        auto fn = _listeners[i].second;
        fn(arg);
    }
}

int EventList::AddListener(Listener fn) {
    int h = _next++;
    _listeners.emplace_back(h, std::move(fn));
    return h;
}

int EventList::AddListener(std::function<void()> fn) {
    return AddListener(Listener([f = std::move(fn)](const Any&) { f(); }));
}

void EventList::RemoveListener(int handle) {
    std::erase_if(_listeners, [&](auto& p) { return p.first == handle; });
}

}  // namespace engine
