#include <gtest/gtest.h>

#include "engine/core/event_list.h"

using namespace engine;

// A listener may add listeners while the list runs (a dialog's confirm action opening the next
// dialog): the running listener must stay intact, and the new ones run from the next call on.
TEST(EventList, ListenersAddedWhileRunningJoinAfterTheWalk) {
    struct State {
        EventList list;
        int ran = 0, added = 0, removedAgain = 0;
    } s;
    // One pointer of capture: the listener is stored inside its std::function, so moving the
    // listener storage while it runs would pull its captures from under it.
    s.list.AddListener(EventList::Listener([p = &s](const Any&) {
        for (int i = 0; i < 16; ++i) p->list.AddListener([p] { p->added++; });
        int h = p->list.AddListener([p] { p->removedAgain++; });
        p->list.RemoveListener(h);
        p->ran++;
    }));
    s.list.Invoke();
    EXPECT_EQ(s.ran, 1);
    EXPECT_EQ(s.added, 0);
    EXPECT_EQ(s.list.listenerCount(), 17u);
    s.list.Invoke();
    EXPECT_EQ(s.ran, 2);
    EXPECT_EQ(s.added, 16);
    EXPECT_EQ(s.removedAgain, 0);
    s.list.RemoveAllListeners();
    EXPECT_EQ(s.list.listenerCount(), 0u);
}
