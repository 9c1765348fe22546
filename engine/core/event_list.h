#pragma once
// EventList: a handler list (button clicks, slider changes, trigger events, animation events).
// Scene data binds reflected methods: `[{ "target": {"ref": "door", "component": "Door"},
// "method": "Open", "arg": 2 }]`; code adds and removes listeners at run time.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/any.h"
#include "engine/core/object.h"

namespace engine {

struct MethodInfo;

struct EventBinding {
    Ref<Object> target;       // a component, or a GameObject
    std::string method;
    Any arg;                  // the bound argument; empty: the invocation's argument is passed
    bool hasArg = false;
};

class EventList {
public:
    using Listener = std::function<void(const Any&)>;

    std::vector<EventBinding> bindings;

    // Runs every binding, then every listener. `arg` goes to bindings without their own
    // argument whose method takes one, and to listeners.
    void Invoke(const Any& arg = {}) const;
    int AddListener(Listener fn);
    int AddListener(std::function<void()> fn);
    void RemoveListener(int handle);
    void RemoveAllListeners();
    size_t listenerCount() const;
    bool empty() const { return bindings.empty() && _listeners.empty(); }

    EventList() = default;
    // Copies carry the bindings (scene data), not the run-time listeners.
    EventList(const EventList& o) : bindings(o.bindings) {}
    EventList& operator=(const EventList& o) {
        bindings = o.bindings;
        return *this;
    }

private:
    struct Entry {
        int handle;
        Listener fn;
        bool removed;
    };
    std::vector<Entry> _listeners;
    std::vector<Entry> _added;  // added while invoking; joins _listeners when the walk ends
    int _next = 1;
    mutable int _invoking = 0;  // removals while invoking are deferred to the end
    mutable bool _pendingRemoval = false;
};

}  // namespace engine
