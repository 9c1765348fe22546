// Cycle, MoveTowards, Scale and DelayedDisable.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "src/level/cycle.h"
#include "src/level/delayed_disable.h"
#include "src/level/move_towards.h"
#include "src/level/scale.h"
#include "tests/support/test_support.h"

namespace level_test {
// Records the "OnFinishMove" messages its object receives.
class ArrivalLog : public engine::Component {
public:
    // Repeats are kept, so the size tells how often an arrival was announced.
    std::vector<engine::GameObject*> arrivals;
    engine::Ref<engine::GameObject> next;  // sent on to it on arrival, when set
    // Sets the new target while the mover is still sending its message, the moment at which a
    // mover could wipe it out again.
    void OnFinishMove(engine::Ref<engine::GameObject> destination) {
        arrivals.push_back(destination.get());
        if (engine::GameObject* n = next.get()) GetComponent<MoveTowards>()->Target = n;
    }
};
}  // namespace level_test

// Makes the method reachable by the message's name, which is all the sender knows.
REFLECT_COMPONENT(level_test::ArrivalLog) { t.Message("OnFinishMove", &level_test::ArrivalLog::OnFinishMove); }

namespace level_test {
namespace {

using engine::GameObject;
using engine::Vector3;
using engine::test::Field;
using Step = Cycle::Step;

// A scene with a tagged main camera, which the movers need: without one they stay where they are.
class LevelWorld : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Time::Reset();
        scene = std::make_unique<engine::Scene>();
        scene->MakeActive();
        GameObject& camera = scene->CreateGameObject("Camera");
        camera.SetTag("MainCamera");
        camera.AddComponent<engine::Camera>();
        camera.transform().SetPosition(Vector3(0, 0, -10));
    }
    // The scene is destroyed before the static clock is reset, so that no component sees time jump
    // back.
    void TearDown() override {
        scene.reset();
        engine::Time::Reset();
    }
    GameObject& Make(const char* name, const Vector3& position = Vector3(0)) {
        GameObject& g = scene->CreateGameObject(name);
        g.transform().SetPosition(position);
        return g;
    }
    // A test that passes a long dt first raises the maximum delta time, so that the step is not
    // cut short.
    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) scene->Step(dt);
    }
    std::unique_ptr<engine::Scene> scene;
};

// --- Cycle --------------------------------------------------------------------------------

TEST_F(LevelWorld, CyclePhasesAdvanceByTheWholeFrameStep) {
    struct Case {
        const char* what;
        float forward, back, homePause, outPause;
        CycleTarget target;
        Step step;
        // Both run from 0 to 1. Travel is the share of the way out, and pause the share of the
        // current pause that is over, so a finished pause rests at 1 whatever its length.
        float travel, pause;
        Step expectedStep;
        float expectedTravel, expectedPause;
    };
    // A quarter is exact in binary, so 0.75 + 0.25 meets the end of the phase exactly, as the
    // second row needs.
    const float dt = 0.25f;
    // A phase entered with frame time left gets the whole step, not the rest. When a 1 s pause at
    // 0.9 ends, 0.15 s is left, yet back over 2 s moves 0.25 / 2 = 0.125. If nothing is left, the
    // next phase starts but does not move: from 0.9 forward uses 0.1 s, a 0.2 s pause uses more
    // than the remaining 0.15 s, and Travel stays 1.
    const Case cases[] = {
        {"forward part way", 2, 1, 0, 0, CycleTarget::Loop, Step::forward, 0, 0, Step::forward, 0.125f, 0},
        {"a frame exactly as long as the rest of forward ends it and starts the out pause", 1, 1, 0, 1,
         CycleTarget::Loop, Step::forward, 0.75f, 0, Step::outPause, 1, 0},
        {"a frame longer than the rest of forward starts the out pause with the whole step",
         1, 1, 0, 1, CycleTarget::Loop, Step::forward, 0.9f, 0, Step::outPause, 1, 0.25f},
        {"a pause shorter than the frame but longer than its rest ends too (tests use the whole step)",
         1, 1, 0, 0.2f, CycleTarget::Loop, Step::forward, 0.9f, 0, Step::back, 1, 0},
        {"out pause part way", 1, 1, 0, 1, CycleTarget::Loop, Step::outPause, 1, 0.5f, Step::outPause, 1, 0.75f},
        {"out pause ends, back begins in the same frame",
         1, 2, 0, 1, CycleTarget::Loop, Step::outPause, 1, 0.9f, Step::back, 1 - 0.125f, 0},
        {"Out holds at out past the pause", 1, 1, 0, 0.1f, CycleTarget::Out, Step::outPause, 1, 0.9f,
         Step::outPause, 1, 1},
        {"back part way", 1, 1, 0, 0, CycleTarget::Loop, Step::back, 0.5f, 0, Step::back, 0.25f, 0},
        {"back ends, the home pause starts", 1, 1, 1, 0, CycleTarget::Loop, Step::back, 0.1f, 0,
         Step::homePause, 0, 0.25f},
        {"Home rests at home", 1, 1, 0, 0, CycleTarget::Home, Step::homePause, 0, 1, Step::homePause, 0, 1},
        {"home pause ends, forward begins", 2, 1, 1, 0, CycleTarget::Loop, Step::homePause, 0, 0.9f,
         Step::forward, 0.125f, 0},
        {"zero durations run a round to home at once", 0, 0, 0, 0, CycleTarget::Home, Step::forward, 0, 0,
         Step::homePause, 0, 1},
        {"zero durations with Out stop out", 0, 0, 0, 0, CycleTarget::Out, Step::forward, 0, 0, Step::outPause,
         1, 1},
    };
    // One frame of exactly dt each.
    engine::Time::SetMaximumDeltaTime(1);
    for (const Case& c : cases) {
        GameObject& g = Make("Cycler");
        auto& cycle = g.AddComponent<Cycle>();
        cycle.Shift = Vector3(4, 0, 0);
        cycle.ForwardDuration = c.forward;
        cycle.BackwardDuration = c.back;
        cycle.HomePauseDuration = c.homePause;
        cycle.OutPauseDuration = c.outPause;
        cycle.Target = c.target;
        cycle.Travel = c.travel;
        // The step and pause are reached through reflection, so a row can start in the middle of a
        // phase without running the frames before it.
        Field<Step>(cycle, "_step") = c.step;
        Field<float>(cycle, "_pause") = c.pause;
        scene->Step(dt);
        EXPECT_EQ(Field<Step>(cycle, "_step"), c.expectedStep) << c.what;
        EXPECT_NEAR(cycle.Travel, c.expectedTravel, 1e-6) << c.what;
        EXPECT_NEAR(Field<float>(cycle, "_pause"), c.expectedPause, 1e-6) << c.what;
        // The cycler moves its object by the difference between two eased positions and never
        // places it outright. An object standing at 0 with Travel 0.5 therefore ends at a negative
        // x when it goes back.
        const float moved = 4 * (Cycle::Smooth(c.expectedTravel) - Cycle::Smooth(c.travel));
        EXPECT_NEAR(g.transform().position().x, moved, 1e-5) << c.what;
        scene->DestroyImmediate(&g);
    }
}

TEST_F(LevelWorld, CycleEasesOutOverItsForwardDurationAndRestsWhereTheTargetSays) {
    GameObject& g = Make("Lift", Vector3(1, 2, 3));
    auto& cycle = g.AddComponent<Cycle>();
    cycle.Shift = Vector3(0, 4, 0);
    cycle.ForwardDuration = 2;
    cycle.OutPauseDuration = 0.5f;
    cycle.Target = CycleTarget::Out;

    // The first 0.1 s of a 2 s way, to compare with an equally long stretch from the middle.
    Frames(6);
    const float start = g.transform().position().y - 2;
    Frames(54);  // 1 s in: half way
    // Half the time gives half the way because the easing is symmetric: 2 + 4 / 2 = 4.
    EXPECT_NEAR(g.transform().position().y, 4, 1e-3);
    const float middle0 = g.transform().position().y;
    Frames(6);
    const float middle = g.transform().position().y - middle0;
    EXPECT_LT(start * 5, middle) << "slow at the start, fast in the middle";
    // This makes 126 frames, six more than the 120 that the way out takes.
    Frames(60);
    EXPECT_NEAR(g.transform().position().y, 6, 1e-4) << "covers exactly Shift";
    EXPECT_EQ(g.transform().position().x, 1);

    // 3 s is far beyond the pause of 0.5 s, so only the target Out can be holding it there.
    Frames(180);
    EXPECT_NEAR(g.transform().position().y, 6, 1e-4) << "Out rests out beyond the out pause";
    cycle.Target = CycleTarget::Home;
    // One frame is enough to leave: the pause is not counted again after the target changes.
    Frames(1);
    EXPECT_EQ(Field<Step>(cycle, "_step"), Step::back) << "the pause had run its course";
    Frames(60);
    EXPECT_NEAR(g.transform().position().y, 2, 1e-4);
    Frames(120);
    EXPECT_NEAR(g.transform().position().y, 2, 1e-4) << "Home rests at home";
}

TEST_F(LevelWorld, ALoopingCyclerWithoutPositiveDurationsStopsWithAWarning) {
    // Zero and a positive value too small to be of use must end the same way, so a plain test for
    // zero would not do.
    for (float tiny : {0.0f, 1e-30f}) {
        GameObject& g = Make("Spinner");
        auto& cycle = g.AddComponent<Cycle>();
        cycle.ForwardDuration = cycle.BackwardDuration = tiny;
        cycle.Target = CycleTarget::Loop;
        // The log of warnings is shared with other tests and with the first round of this loop, so
        // only the increase counts.
        const size_t before = engine::test::LoggedWarnings().size();
        // The second frame shows that the warning is not repeated, as the component has switched
        // itself off.
        Frames(2);
        ASSERT_EQ(engine::test::LoggedWarnings().size(), before + 1) << tiny;
        EXPECT_NE(engine::test::LoggedWarnings().back().find("Spinner"), std::string::npos);
        EXPECT_FALSE(cycle.enabled());
        scene->DestroyImmediate(&g);
    }
}

TEST_F(LevelWorld, ALoopingCyclerWithTinyDurationsKeepsToItsFrame) {
    GameObject& g = Make("Flicker");
    auto& cycle = g.AddComponent<Cycle>();
    cycle.Shift = Vector3(0, 2, 0);
    // With the home pause below, the durations set here add up to 5e-9 s a round, or about 3.3
    // million rounds in a frame of 1/60 s.
    cycle.ForwardDuration = cycle.BackwardDuration = 1e-9f;
    cycle.HomePauseDuration = 3e-9f;
    cycle.Target = CycleTarget::Loop;
    // Millions of rounds a frame used to be stepped one by one.
    Frames(3);
    // Unlike the cycler in the test above, this one has durations large enough to go on, so it
    // must not be switched off.
    EXPECT_TRUE(cycle.enabled());
    EXPECT_GE(cycle.Travel, 0.0f);
    EXPECT_LE(cycle.Travel, 1.0f);
    const float y = g.transform().position().y;
    // The object is moved by differences, whose rounding errors add up, so a little slack is given
    // at both ends.
    EXPECT_TRUE(y >= -1e-4f && y <= 2 + 1e-4f) << y;
}

// --- MoveTowards ----------------------------------------------------------------------------

TEST_F(LevelWorld, MoveTowardsArrivesOnceAndForgetsItsTarget) {
    GameObject& goal = Make("Goal", Vector3(1, 0, 0));
    GameObject& g = Make("Mover");
    auto& log = g.AddComponent<ArrivalLog>();
    auto& mover = g.AddComponent<MoveTowards>();
    mover.Target = &goal;
    mover.Speed = 2;
    // Speed and target speed are equal, so nothing is eased and the first frame moves exactly 2 /
    // 60.
    mover.SetTargetSpeed(2);

    Frames(1);
    EXPECT_NEAR(g.transform().position().x, 2.0f / 60, 1e-5);
    // One unit at speed 2 takes 30 frames; 35 have run by now. The position must equal the goal
    // exactly, so the last step ends on it and does not go past.
    Frames(34);
    EXPECT_EQ(g.transform().position(), goal.transform().position());
    ASSERT_EQ(log.arrivals.size(), 1u);
    EXPECT_EQ(log.arrivals[0], &goal);
    EXPECT_EQ(mover.Target.get(), nullptr);
    Frames(30);
    EXPECT_EQ(log.arrivals.size(), 1u);

    // A receiver that sends the mover on keeps the destination it gave.
    GameObject& further = Make("Further", Vector3(2, 0, 0));
    log.next = &further;
    mover.Target = &goal;
    goal.transform().SetPosition(Vector3(1.5f, 0, 0));
    Frames(30);
    ASSERT_EQ(log.arrivals.size(), 2u);
    // A mover that cleared its target after sending the message, and not before, would lose the
    // new one and leave null here.
    EXPECT_EQ(mover.Target.get(), &further);
}

// Without a main camera a mover stays put and says so once, naming its object; once the
// camera is tagged it moves.
TEST_F(LevelWorld, AMoverWithoutAMainCameraReportsItOnce) {
    GameObject* camera = scene->FindWithTag("MainCamera");
    ASSERT_NE(camera, nullptr);
    // The camera is only untagged, not destroyed, so the same one can be given back later.
    camera->SetTag("Untagged");
    GameObject& goal = Make("Goal", Vector3(1, 0, 0));
    GameObject& g = Make("Mover");
    auto& mover = g.AddComponent<MoveTowards>();
    mover.Target = &goal;
    mover.Speed = 2;
    mover.SetTargetSpeed(2);
    {
        // The error is expected only inside this block. Ten frames with a single report show that
        // the mover remembers having complained.
        engine::test::ExpectLogError error("MoveTowards on 'Mover': the scene has no active camera tagged \"MainCamera\"");
        Frames(10);
        EXPECT_EQ(error.count(), 1);
    }
    EXPECT_EQ(g.transform().position().x, 0.0f);
    camera->SetTag("MainCamera");
    // Moving in the very next frame shows that the mover looks for the camera again and did not
    // give up after the error.
    Frames(1);
    EXPECT_GT(g.transform().position().x, 0.0f);
}

TEST_F(LevelWorld, AFollowingMoverAnnouncesEachApproachOnce) {
    GameObject& goal = Make("Goal", Vector3(0.5f, 0, 0));
    GameObject& g = Make("Mover", Vector3(0.5f, 0, 0));
    auto& log = g.AddComponent<ArrivalLog>();
    auto& mover = g.AddComponent<MoveTowards>();
    mover.Target = &goal;
    // The mover keeps its target after arriving and follows it when it moves, so it needs its own
    // way to tell a new approach from standing still.
    mover.StopOnArrival = false;
    mover.SetTargetSpeed(1);
    Frames(10);
    EXPECT_TRUE(log.arrivals.empty()) << "starting at the target is no arrival";
    goal.transform().SetPosition(Vector3(0, 0, 0));
    // At one unit per second the 0.5 units take 30 frames. In the frames after that the mover
    // stands on its goal and must not announce it again.
    Frames(40);
    EXPECT_EQ(log.arrivals.size(), 1u);
    EXPECT_EQ(mover.Target.get(), &goal);
    // Leaving the goal behind by 0.1 counts as a new approach, so a second message is due.
    goal.transform().SetPosition(Vector3(0, 0.1f, 0));
    Frames(40);
    EXPECT_EQ(log.arrivals.size(), 2u);
}

TEST_F(LevelWorld, MoveTowardsSpeedEasesTowardTheTargetSpeed) {
    GameObject& goal = Make("Goal", Vector3(100, 0, 0));
    GameObject& g = Make("Mover");
    auto& mover = g.AddComponent<MoveTowards>();
    mover.Target = &goal;
    mover.Speed = 1;
    mover.SetTargetSpeed(3);
    engine::Time::SetMaximumDeltaTime(1);
    Frames(1, 0.25);
    // The speed covers the share dt of its gap to the target speed: 1 + (3 - 1) * 0.25 = 1.5.
    EXPECT_FLOAT_EQ(mover.Speed, 1.5f);
    // The move uses the speed already eased in this frame: 1.5 * 0.25 = 0.375, where the old speed
    // would give 0.25.
    EXPECT_FLOAT_EQ(g.transform().position().x, 1.5f * 0.25f);
    mover.SetTargetSpeed(0);
    Frames(1, 0.25);
    // 1.5 + (0 - 1.5) * 0.25 = 1.125.
    EXPECT_FLOAT_EQ(mover.Speed, 1.125f) << "slows down toward 0";
}

// --- Scale and DelayedDisable ---------------------------------------------------------------

TEST_F(LevelWorld, ScaleEasesExponentiallyAndSnapsOnLongSteps) {
    struct Case {
        float speed;
        double dt;
        // The scale covers the share speed * dt of its gap, at most 1: 4 * 0.125 = 0.5 goes from 1
        // to 2, while 1 * 1.5 is held to 1 and lands on 3 without passing it.
        float expected;  // one axis, from 1 toward 3
    };
    // Lets the step of 1.5 s through whole; it is the one that must snap.
    engine::Time::SetMaximumDeltaTime(2);
    for (const Case& c : {Case{1, 0.5, 2}, Case{1, 1.0, 3}, Case{1, 1.5, 3}, Case{4, 0.125, 2}, Case{0, 0.5, 1}}) {
        GameObject& g = Make("Grower");
        auto& s = g.AddComponent<Scale>();
        s.Target = Vector3(3, 3, 0);
        s.Speed = c.speed;
        Frames(1, c.dt);
        EXPECT_FLOAT_EQ(g.transform().localScale().x, c.expected) << c.speed << " " << c.dt;
        // Gets the covered share back from the expected x: 2 gives 0.5, so z, going from 1 toward
        // 0, must be 0.5 too.
        const float t = (c.expected - 1) / 2;
        EXPECT_FLOAT_EQ(g.transform().localScale().z, 1 - t) << "every axis, toward 0 here";
        scene->DestroyImmediate(&g);
    }
}

TEST_F(LevelWorld, DelayedDisableSwitchesItsObjectOffAfterTheDelay) {
    GameObject& now = Make("Now");
    // Set after the component is added but before the first step, which is early enough for the
    // delay to be used.
    now.AddComponent<DelayedDisable>().Delay = 0;
    GameObject& negative = Make("Negative");
    auto& n = negative.AddComponent<DelayedDisable>();
    n.Delay = -3;
    GameObject& later = Make("Later");
    later.AddComponent<DelayedDisable>().Delay = 0.5f;

    Frames(1);
    EXPECT_EQ(n.Delay, 0) << "a negative delay becomes 0";
    EXPECT_FALSE(now.activeSelf()) << "Delay 0: the first frame after it is enabled";
    EXPECT_FALSE(negative.activeSelf());
    EXPECT_TRUE(later.activeSelf());
    // 21 frames are 0.35 s, still short of the 0.5 s delay; the 11 that follow bring it to 32
    // frames, or 0.53 s.
    Frames(20);
    EXPECT_TRUE(later.activeSelf());
    Frames(11);
    EXPECT_FALSE(later.activeSelf());

    // Without a fresh count the object would go off again at once, as its 0.5 s were already used
    // up. It must instead last 20 more frames and be off after 31.
    later.SetActive(true);  // the count starts again
    Frames(20);
    EXPECT_TRUE(later.activeSelf());
    Frames(11);
    EXPECT_FALSE(later.activeSelf());
}

}  // namespace
}  // namespace level_test
