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
    // Listeners may add or remove listeners while running: removals are deferred, additions
    // wait for the next invocation; no listener is copied.
    _invoking++;
    size_t n = _listeners.size();
    for (size_t i = 0; i < n; ++i)
        if (!_listeners[i].removed) _listeners[i].fn(arg);
    if (--_invoking == 0) {
        auto& self = const_cast<std::vector<Entry>&>(_listeners);
        if (_pendingRemoval) {
            std::erase_if(self, [](const Entry& e) { return e.removed; });
            _pendingRemoval = false;
        }
        // Listeners added while running join now: appending during the walk could move the
        // listener that is running.
        auto& added = const_cast<std::vector<Entry>&>(_added);
        for (Entry& e : added) self.push_back(std::move(e));
        added.clear();
    }
}

int EventList::AddListener(Listener fn) {
    int h = _next++;
    if (_invoking > 0) _added.push_back({h, std::move(fn), false});
    else _listeners.push_back({h, std::move(fn), false});
    return h;
}

int EventList::AddListener(std::function<void()> fn) {
    return AddListener(Listener([f = std::move(fn)](const Any&) { f(); }));
}

void EventList::RemoveListener(int handle) {
    std::erase_if(_added, [&](const Entry& e) { return e.handle == handle; });
    for (auto& e : _listeners)
        if (e.handle == handle) e.removed = true;
    if (_invoking > 0) _pendingRemoval = true;
    else std::erase_if(_listeners, [](const Entry& e) { return e.removed; });
}

void EventList::RemoveAllListeners() {
    _added.clear();
    for (auto& e : _listeners) e.removed = true;
    if (_invoking > 0) _pendingRemoval = true;
    else _listeners.clear();
}

size_t EventList::listenerCount() const {
    size_t n = 0;
    for (auto& e : _listeners) n += !e.removed;
    return n + _added.size();
}

}  // namespace engine
