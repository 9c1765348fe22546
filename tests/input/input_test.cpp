/*
 * Drives ScriptedInput by hand and checks what the static Input queries report once a frame is
 * published. Events are fed between BeginFrame and Commit, and the queries then describe that
 * frame until the next Commit. Several events can share a frame, so much of the checking is about
 * how they merge: motion adds up, and an edge that doesn't fit is held over to the following
 * frame. Input is shared by the whole process, so its state is reset around each test. The last
 * test repeats feeding and reading while counting allocations.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// GoogleTest builds a new fixture per test, which renews `in` but not the static state behind
// Input. That is why Reset runs on both sides: nothing leaks in from an earlier test or out to a
// later one.
struct InputTest : ::testing::Test {
    ScriptedInput in;
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
    // One frame: `script` feeds the source, then the frame is published.
    template <class F> void Frame(F&& script) {
        // Whatever `script` feeds lands in a single frame, since it runs between the two calls.
        // Tests of sub-frame behaviour depend on this: the same events split over two Frame calls
        // would give other edges and deltas.
        in.BeginFrame();
        script();
        in.Commit();
    }
    // A frame without events still ages the state: edges clear, deltas fall to zero and a
    // held-over release comes through.
    void Frame() {
        in.BeginFrame();
        in.Commit();
    }
};

TEST_F(InputTest, KeyNamesAreTheKeyCodeNames) {
    // Starts at 1 to leave out value 0. Each value below Count needs a name that maps back to the
    // same code, so a gap in the enum or two codes sharing a name fails here.
    for (int i = 1; i < static_cast<int>(KeyCode::Count); ++i) {
        KeyCode code = static_cast<KeyCode>(i), back = KeyCode::None;
        std::string_view name = Input::KeyName(code);
        ASSERT_TRUE(Input::KeyFromName(name, back)) << name;
        EXPECT_EQ(back, code) << name;
    }
    struct Named {
        const char* name;
        KeyCode code;
    };
    // The round trip above would accept any consistent set of names. This list pins the actual
    // spellings, which callers pass as strings.
    for (const Named& n : {Named{"LeftArrow", KeyCode::LeftArrow}, Named{"RightArrow", KeyCode::RightArrow},
                           Named{"UpArrow", KeyCode::UpArrow}, Named{"DownArrow", KeyCode::DownArrow},
                           Named{"Space", KeyCode::Space}, Named{"Alpha1", KeyCode::Alpha1},
                           Named{"Alpha9", KeyCode::Alpha9}, Named{"LeftControl", KeyCode::LeftControl},
                           Named{"Escape", KeyCode::Escape}, Named{"A", KeyCode::A}, Named{"Z", KeyCode::Z},
                           Named{"Return", KeyCode::Return}, Named{"LeftShift", KeyCode::LeftShift},
                           Named{"F1", KeyCode::F1}}) {
        // A fresh variable per row, so a lookup that left it untouched could not pass on the value
        // of the row before.
        KeyCode k = KeyCode::None;
        EXPECT_TRUE(Input::KeyFromName(n.name, k) && k == n.code) << n.name;
    }
    KeyCode k;
    // Lookup matches the whole name exactly: wrong case, a mere prefix ("Left"), an overlong name
    // ("Alpha10" against "Alpha1") and a trailing space all fail, as do the enumerators None and
    // Count.
    for (const char* bad : {"", "None", "leftarrow", "Left", "Alpha10", "Count", "Space "})
        EXPECT_FALSE(Input::KeyFromName(bad, k)) << '"' << bad << '"';
    // The two sides treat an unknown name differently: the source's SetKey returns false, while
    // the query below reads as not held and logs an error.
    EXPECT_FALSE(in.SetKey("Jump", true));

    test::ExpectLogError e("unknown key name \"Jump\"");
    EXPECT_FALSE(Input::GetKey("Jump"));
}

TEST_F(InputTest, KeyEdgesOverFrames) {
    // Per frame: what the source does, then what Space reads as (held, down, up).
    struct Row {
        const char* what;
        const char* feed;  // SetKey calls in order: '+' held, '-' released
        bool held, down, up;
    };
    // The rows form one sequence, not separate cases: each starts from the key state the row
    // before left. Inserting or moving a row changes what the later ones must expect.
    const Row rows[] = {
        {"nothing yet", "", false, false, false},
        {"pressed", "+", true, true, false},
        {"still held", "", true, false, false},
        {"pressed again while held", "+", true, false, false},
        {"released", "-", false, false, true},
        {"still up", "", false, false, false},
        {"pressed and released within the frame", "+-", true, true, false},
        {"...reported released in the next", "", false, false, true},
        {"pressed", "+", true, true, false},
        {"released and pressed again within the frame: no edge", "-+", true, false, false},
    };
    for (const Row& r : rows) {
        // An empty feed makes no SetKey call but still publishes a frame. With "+-" the press wins
        // the frame, so Space reads held and down, and the release shows in the next, empty row.
        Frame([&] {
            for (const char* c = r.feed; *c; ++c) in.SetKey(KeyCode::Space, *c == '+');
        });
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Input::GetKey(KeyCode::Space), r.held);
        EXPECT_EQ(Input::GetKeyDown(KeyCode::Space), r.down);
        EXPECT_EQ(Input::GetKeyUp(KeyCode::Space), r.up);
        EXPECT_EQ(Input::GetKeyDown("Space"), r.down);
        // Matches the Space edge only because no other key is touched in this loop.
        EXPECT_EQ(Input::anyKeyDown(), r.down);
        EXPECT_FALSE(Input::GetKey(KeyCode::LeftArrow));
    }
    // Keys are independent.
    Frame([&] { in.SetKey("LeftArrow", true); });
    // The last row left Space held, so here it reads held without an edge while LeftArrow gets its
    // own.
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::LeftArrow));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetKey(KeyCode::Space));
}

TEST_F(InputTest, MouseIsPointerMinusOne) {
    // Gives the pointer a known earlier position. If the press at (100, 200) counted as motion,
    // the delta would be (90, 190) instead of zero.
    Frame([&] { in.MoveMouse({10, 10}); });
    // Down places the pointer: no motion in that frame, however far it jumped.
    Frame([&] { in.PointerDown(-1, 100, 200); });
    EXPECT_EQ(Input::mousePosition(), Vector2(100, 200));
    EXPECT_EQ(Input::mousePositionDelta(), Vector2(0, 0));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    // Pointer -1 drives mouse button 0 and the mouse position, and is not listed among the
    // touches.
    EXPECT_EQ(Input::touchCount(), 0);

    // Moves within one frame add up to new minus old.
    Frame([&] {
        // The delta runs from the position of the last frame: (150, 190) minus (100, 200) is (50,
        // -10), not the final hop of (30, -10).
        in.PointerMove(-1, 120, 200);
        in.PointerMove(-1, 150, 190);
    });
    EXPECT_EQ(Input::mousePositionDelta(), Vector2(50, -10));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));

    Frame();
    EXPECT_EQ(Input::mousePositionDelta(), Vector2(0, 0));
    EXPECT_EQ(Input::mousePosition(), Vector2(150, 190));

    Frame([&] {
        // Button 0 follows pointer -1, while the other buttons are set directly. Both edges are
        // visible in the same frame.
        in.PointerUp(-1);
        in.SetMouseButton(1, true);
    });
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_FALSE(Input::GetMouseButton(2));
    // Button numbers outside the range read as not held instead of failing.
    EXPECT_FALSE(Input::GetMouseButton(-1));
    EXPECT_FALSE(Input::GetMouseButton(99));

    // A click shorter than a frame is still seen.
    Frame([&] {
        // The press is reported first and the release waits one frame, so code that polls once per
        // frame sees both edges.
        in.PointerDown(-1, 5, 5);
        in.PointerUp(-1);
    });
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
}

struct Expect {
    int id;
    TouchPhase phase;
    Vector2 position, delta;
};

// Compares by index, so callers pin the order of the touches as well as their contents.
void ExpectTouches(const std::vector<Expect>& expected) {
    // Stops before GetTouch could be given an index past the end. In a helper, ASSERT leaves only
    // the helper, and the calling test goes on.
    ASSERT_EQ(Input::touchCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const Touch& t = Input::GetTouch(static_cast<int>(i));
        SCOPED_TRACE("touch " + std::to_string(i));
        EXPECT_EQ(t.fingerId, expected[i].id);
        EXPECT_EQ(t.phase, expected[i].phase) << TouchPhaseName(t.phase);
        EXPECT_EQ(t.position, expected[i].position);
        EXPECT_EQ(t.deltaPosition, expected[i].delta);
    }
}

TEST_F(InputTest, TouchPhasesAndMotion) {
    using P = TouchPhase;
    Frame([&] { in.PointerDown(0, 10, 10); });
    ExpectTouches({{0, P::Began, {10, 10}, {0, 0}}});
    Frame();
    ExpectTouches({{0, P::Stationary, {10, 10}, {0, 0}}});
    // Two moves from (10, 10) to (15, 8) add up to (5, -2). The new finger is appended after the
    // one already down.
    Frame([&] {
        in.PointerMove(0, 12, 10);
        in.PointerMove(0, 15, 8);
        in.PointerDown(1, 500, 300);
    });
    ExpectTouches({{0, P::Moved, {15, 8}, {5, -2}}, {1, P::Began, {500, 300}, {0, 0}}});
    // The first finger lifts after moving: Ended with that motion; the second keeps its id.
    Frame([&] {
        in.PointerMove(0, 16, 8);
        in.PointerUp(0);
        in.PointerMove(1, 490, 300);
    });
    ExpectTouches({{0, P::Ended, {16, 8}, {1, 0}}, {1, P::Moved, {490, 300}, {-10, 0}}});
    // An ended touch is listed for one frame. Once it goes, finger 1 moves from index 1 to index
    // 0, so a touch has to be followed by fingerId and not by index.
    Frame();
    ExpectTouches({{1, P::Stationary, {490, 300}, {0, 0}}});
    // A cancelled touch is also listed for one more frame, at its last position.
    Frame([&] { in.PointerCancel(1); });
    ExpectTouches({{1, P::Canceled, {490, 300}, {0, 0}}});
    Frame();
    ExpectTouches({});
    // Events for fingers that are not down change nothing.
    Frame([&] {
        in.PointerMove(7, 1, 1);
        in.PointerUp(7);
    });
    ExpectTouches({});
}

TEST_F(InputTest, ShortTapsAndReusedFingerIdsAreNotLost) {
    using P = TouchPhase;
    // Down and up between two frames: Began, then Ended, then gone.
    Frame([&] {
        // In the frame a touch begins, moves update its position but not its delta: it shows up at
        // (55, 60) with (0, 0), not (5, 0).
        in.PointerDown(3, 50, 60);
        in.PointerMove(3, 55, 60);
        in.PointerUp(3);
    });
    ExpectTouches({{3, P::Began, {55, 60}, {0, 0}}});
    Frame();
    ExpectTouches({{3, P::Ended, {55, 60}, {0, 0}}});
    Frame();
    ExpectTouches({});

    // Lifted and put down again under the same id within a frame: the old touch ends, the
    // new one begins in the next frame where it was put down.
    Frame([&] { in.PointerDown(4, 10, 10); });
    // One id cannot report two touches in a frame. The old one ends at (10, 10), and the new press
    // is kept back until the next frame.
    Frame([&] {
        in.PointerUp(4);
        in.PointerDown(4, 90, 90);
    });
    ExpectTouches({{4, P::Ended, {10, 10}, {0, 0}}});
    Frame();
    ExpectTouches({{4, P::Began, {90, 90}, {0, 0}}});
}

TEST_F(InputTest, TouchCountIsBounded) {
    Frame([&] {
        for (int i = 0; i < InputFrame::kMaxTouches; ++i) EXPECT_TRUE(in.PointerDown(i, 1, 1));
        // A finger beyond the limit is refused through the return value and leaves the count
        // alone. Id 100 is a new finger as long as kMaxTouches is at most 100.
        EXPECT_FALSE(in.PointerDown(100, 1, 1));
    });
    EXPECT_EQ(Input::touchCount(), InputFrame::kMaxTouches);
}

TEST_F(InputTest, ReleaseAllLiftsKeysAndCancelsTouches) {
    Frame([&] {
        in.HoldKey(KeyCode::RightArrow);
        in.PointerDown(-1, 1, 1);
        in.PointerDown(2, 1, 1);
    });
    // The same call ends things in different ways: keys and the mouse button get a normal up edge,
    // but a finger is Canceled, so game code can tell it from a real lift.
    Frame([&] { in.ReleaseAll(); });
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::RightArrow));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    ExpectTouches({{2, TouchPhase::Canceled, {1, 1}, {0, 0}}});
}

TEST_F(InputTest, SteadyFramesAllocateNothing) {
    // Mixes key edges, mouse and finger motion, and a finger that comes and goes every four
    // frames. RightArrow is set and read by name, so name lookup is measured too.
    auto frame = [&](int i) {
        Frame([&] {
            in.SetKey("RightArrow", i % 2 == 0);
            in.SetKey(KeyCode::Space, i % 3 == 0);
            in.PointerMove(-1, static_cast<float>(i), 5);
            in.PointerMove(0, static_cast<float>(i), 7);
            if (i % 4 == 0) in.PointerDown(1, 3, 3);
            if (i % 4 == 2) in.PointerUp(1);
        });
        bool any = Input::GetKey("RightArrow") || Input::GetKeyDown(KeyCode::Space) || Input::GetMouseButtonUp(0);
        // `|=` evaluates its right side even when `any` is already true, so the loop reads every
        // touch. With `||` it could skip them.
        for (int t = 0; t < Input::touchCount(); ++t) any |= Input::GetTouch(t).phase == TouchPhase::Moved;
        return any;
    };
    Frame([&] { in.PointerDown(0, 0, 0); });
    // Eight frames take finger 1 through its down and up pattern twice, so storage that grows on
    // first use has done so before counting starts.
    for (int i = 0; i < 8; ++i) frame(i);  // warm-up
    // Counts from here on, so it has to stay below the warm-up.
    alloc::Scope counted;
    bool any = false;
    for (int i = 0; i < 100; ++i) any |= frame(i);
    // Shows that the counted frames really produced input; without it, a run in which nothing
    // happened would pass as well.
    EXPECT_TRUE(any);
    EXPECT_EQ(counted.allocations(), 0u);
}

}  // namespace
