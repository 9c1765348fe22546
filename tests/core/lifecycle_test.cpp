/*
 * Drives a Scene by hand, one Step call per frame with a chosen delta, and checks which component
 * hooks run, in which order and how often. Recorder components append every hook to one shared
 * log, so the tests compare the exact order of calls across objects, usually clearing the log
 * first to drop setup hooks. Other tests follow coroutines and delayed calls, modules created in
 * mid-frame, and the frame time statistics. Time is global state, so both it and the log are reset
 * before each fixture test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "engine/core/scene.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
std::vector<std::string> g_log;
// Carries the label into the next Recorder, since AddComponent is called without constructor
// arguments. The member initialiser copies it while the component is being built.
std::string g_nextLabel = "r";

// Records every hook it receives as "name:Hook".
class Recorder : public Component {
public:
    std::string label = g_nextLabel;
    void Awake() override { g_log.push_back(label + ":Awake"); }
    void OnEnable() override { g_log.push_back(label + ":OnEnable"); }
    void Start() override { g_log.push_back(label + ":Start"); }
    void FixedUpdate() override { g_log.push_back(label + ":FixedUpdate"); }
    void Update() override { g_log.push_back(label + ":Update"); }
    void LateUpdate() override { g_log.push_back(label + ":LateUpdate"); }
    void OnDisable() override { g_log.push_back(label + ":OnDisable"); }
    void OnDestroy() override { g_log.push_back(label + ":OnDestroy"); }
};

Recorder& AddRecorder(GameObject& g, std::string label) {
    // The label must be set before AddComponent: on an active object Awake and OnEnable run inside
    // that call, so a label assigned afterwards would miss both entries.
    g_nextLabel = std::move(label);
    return g.AddComponent<Recorder>();
}

struct LifecycleTest : ::testing::Test {
    void SetUp() override {
        // Some tests end with the time scale at 0. Without this reset the next test would start
        // with game time stopped.
        Time::Reset();
        g_log.clear();
    }
};
}  // namespace

TEST_F(LifecycleTest, HookOrderOverFrames) {
    Scene scene;
    GameObject& g = scene.CreateGameObject("g");
    AddRecorder(g, "a");
    // 50 fps frames against a 0.02 s fixed step: exactly one fixed step a frame.
    scene.Step(0.02);
    scene.Step(0.02);
    std::vector<std::string> expected = {
        "a:Awake", "a:OnEnable",                                       // added to a live object
        "a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate",        // frame 1
        "a:FixedUpdate", "a:Update", "a:LateUpdate",                   // frame 2
    };
    EXPECT_EQ(g_log, expected);
    g_log.clear();
    scene.Destroy(&g);
    EXPECT_TRUE(g_log.empty());  // nothing until the end of the frame
    // A destroyed object still gets its full last frame; OnDisable and OnDestroy come after that
    // frame's LateUpdate.
    scene.Step(0.02);
    expected = {"a:FixedUpdate", "a:Update", "a:LateUpdate", "a:OnDisable", "a:OnDestroy"};
    EXPECT_EQ(g_log, expected);
}

TEST_F(LifecycleTest, FixedStepsFromAccumulatorWithCap) {
    Scene scene;
    GameObject& g = scene.CreateGameObject("g");
    AddRecorder(g, "a");
    // Counts since the last clear of the log, so the first three checks are running totals and the
    // later ones stand alone.
    auto fixedCount = [] { return std::count(g_log.begin(), g_log.end(), "a:FixedUpdate"); };
    scene.Step(1.0 / 60);  // 0.0167: no step
    EXPECT_EQ(fixedCount(), 0);
    scene.Step(1.0 / 60);  // 0.0333: one
    EXPECT_EQ(fixedCount(), 1);
    scene.Step(1.0 / 60);  // 0.05: two in all
    EXPECT_EQ(fixedCount(), 2);
    g_log.clear();
    scene.Step(2.0);  // capped at 1/3 s: 16 more steps (0.01 + 0.3333 = 0.3433)
    EXPECT_EQ(fixedCount(), 17);
    EXPECT_NEAR(Time::deltaTime(), 1.0 / 3.0, 1e-6);
    // The cap applies to game time only: deltaTime is cut to 1/3 s, while the real clock advances
    // by the full 2 s.
    EXPECT_NEAR(Time::realtimeSinceStartup(), 0.05 + 2.0, 1e-6);
    g_log.clear();
    Time::SetTimeScale(0);
    // At scale 0 nothing reaches the fixed step accumulator, yet the unscaled delta still reports
    // the frame's 0.1 s.
    scene.Step(0.1);
    EXPECT_EQ(fixedCount(), 0);
    EXPECT_EQ(Time::deltaTime(), 0);
    EXPECT_NEAR(Time::unscaledDeltaTime(), 0.1, 1e-6);
}

TEST_F(LifecycleTest, ActivationPropagatesThroughHierarchy) {
    Scene scene;
    GameObject& root = scene.CreateGameObject("root");
    GameObject& mid = scene.CreateGameObject("mid", &root.transform());
    GameObject& leaf = scene.CreateGameObject("leaf", &mid.transform());
    AddRecorder(root, "root");
    AddRecorder(mid, "mid");
    auto& l = AddRecorder(leaf, "leaf");
    g_log.clear();

    mid.SetActive(false);
    // Hooks go down from the parent to the child. The leaf keeps its own active flag and is off
    // only through its parent, which is why activeSelf stays true below.
    EXPECT_EQ(g_log, (std::vector<std::string>{"mid:OnDisable", "leaf:OnDisable"}));
    EXPECT_FALSE(leaf.activeInHierarchy());
    EXPECT_TRUE(leaf.activeSelf());
    g_log.clear();

    // Hidden child toggled while its parent is inactive: no hooks.
    leaf.SetActive(false);
    leaf.SetActive(true);
    l.SetEnabled(false);
    l.SetEnabled(true);
    EXPECT_TRUE(g_log.empty());

    mid.SetActive(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"mid:OnEnable", "leaf:OnEnable"}));
    g_log.clear();

    // Re-parenting under an inactive object deactivates.
    GameObject& off = scene.CreateGameObject("off");
    off.SetActive(false);
    leaf.transform().SetParent(&off.transform());
    EXPECT_EQ(g_log, (std::vector<std::string>{"leaf:OnDisable"}));
    g_log.clear();

    // An object created inactive is not awoken until first activated.
    GameObject& late = scene.CreateGameObject("late", &off.transform());
    AddRecorder(late, "late");
    EXPECT_TRUE(g_log.empty());
    off.SetActive(true);
    // The leaf has been awake since its creation, so it gets OnEnable alone, while the late object
    // gets its first Awake just before OnEnable.
    EXPECT_EQ(g_log, (std::vector<std::string>{"leaf:OnEnable", "late:Awake", "late:OnEnable"}));

    // Only active objects are found.
    std::vector<GameObject*> found;
    root.SetTag("T");
    leaf.SetTag("T");
    scene.FindGameObjectsWithTag("T", found);
    EXPECT_EQ(found.size(), 2u);
    // The leaf now sits under the other root, so switching this one off does not reach it. The
    // search also replaces what the vector held: two entries before, one after.
    root.SetActive(false);
    scene.FindGameObjectsWithTag("T", found);
    EXPECT_EQ(found, std::vector<GameObject*>{&leaf});
}

TEST_F(LifecycleTest, DestroyDelayAndRefExpiry) {
    Scene scene;
    GameObject& g = scene.CreateGameObject("g");
    GameObject& child = scene.CreateGameObject("child", &g.transform());
    auto& r = AddRecorder(child, "c");
    Ref<GameObject> ref(&g);
    Ref<Recorder> rref(&r);
    // The delay is given for the parent only, but the child's recorder goes with it, so both
    // references expire in the same step.
    scene.Destroy(&g, 0.5f);
    for (int i = 0; i < 24; ++i) scene.Step(0.02);  // 0.48 s
    EXPECT_TRUE(ref);
    scene.Step(0.02);  // 0.50 s
    EXPECT_FALSE(ref);
    EXPECT_FALSE(rref);
    EXPECT_EQ(scene.roots().size(), 0u);

    // A destroyed component leaves its object.
    GameObject& h = scene.CreateGameObject("h");
    auto& rh = AddRecorder(h, "h");
    // Destroying a component leaves its object in the scene; the lookup by name at the end of the
    // test still finds it.
    scene.Destroy(&rh);
    scene.Step(0.02);
    EXPECT_EQ(h.GetComponent<Recorder>(), nullptr);

    // With time stopped, a delayed destruction waits.
    Time::SetTimeScale(0);
    scene.Destroy(&h, 0.1f);
    // These steps add up to 0.4 s of real time, well past the 0.1 s delay, so the delay is
    // measured in game time.
    for (int i = 0; i < 20; ++i) scene.Step(0.02);
    EXPECT_NE(scene.Find("h"), nullptr);
}

namespace {
// Each coroutine notes its progress in the events list, so a test can tell in which frame it
// resumed.
class Waiter : public Component {
public:
    std::vector<std::string> events;
    Coroutine Scaled() {
        co_await WaitForSeconds{0.1f};
        events.push_back("scaled");
    }
    Coroutine Real() {
        co_await WaitForSecondsRealtime{0.1f};
        events.push_back("real");
    }
    Coroutine Frames() {
        events.push_back("f0");
        co_await NextFrame{};
        events.push_back("f1");
        // Awaiting another coroutine starts it at once, in the same frame, and this one resumes in
        // the frame in which the child ends.
        co_await Child();
        events.push_back("after child");
    }
    Coroutine Child() {
        events.push_back("child");
        co_await NextFrame{};
        events.push_back("child done");
    }
};
}  // namespace

TEST_F(LifecycleTest, CoroutineWaitsUnderTimeScaleZeroAndRealTime) {
    Scene scene;
    GameObject& g = scene.CreateGameObject("g");
    auto& w = g.AddComponent<Waiter>();
    Time::SetTimeScale(0);
    w.StartCoroutine(w.Scaled());
    w.StartCoroutine(w.Real());
    // Four steps make 0.08 s, just short of the 0.1 s wait; the fifth reaches it. The same margin
    // is used for game time below.
    for (int i = 0; i < 4; ++i) scene.Step(0.02);
    EXPECT_TRUE(w.events.empty());
    scene.Step(0.02);  // real time reaches 0.1 s
    EXPECT_EQ(w.events, std::vector<std::string>{"real"});
    // One more second of real time passes without waking the scaled wait, because game time has
    // not moved.
    for (int i = 0; i < 50; ++i) scene.Step(0.02);
    EXPECT_EQ(w.events, std::vector<std::string>{"real"});
    Time::SetTimeScale(1);
    for (int i = 0; i < 4; ++i) scene.Step(0.02);
    EXPECT_EQ(w.events, std::vector<std::string>{"real"});
    scene.Step(0.02);  // game time reaches 0.1 s
    EXPECT_EQ(w.events, (std::vector<std::string>{"real", "scaled"}));
}

TEST_F(LifecycleTest, CoroutineFramesChildrenAndStopOnDeactivate) {
    Scene scene;
    GameObject& g = scene.CreateGameObject("g");
    auto& w = g.AddComponent<Waiter>();
    // StartCoroutine runs the body up to its first wait before it returns, so f0 is there without
    // any step.
    w.StartCoroutine(w.Frames());
    EXPECT_EQ(w.events, std::vector<std::string>{"f0"});
    scene.Step(0.02);
    EXPECT_EQ(w.events, (std::vector<std::string>{"f0", "f1", "child"}));
    scene.Step(0.02);
    EXPECT_EQ(w.events, (std::vector<std::string>{"f0", "f1", "child", "child done", "after child"}));

    w.events.clear();
    w.StartCoroutine(w.Scaled());
    w.Invoke([&] { w.events.push_back("invoked"); }, 0.05f);
    EXPECT_TRUE(w.IsInvoking());
    // Deactivation drops both the coroutine and the pending Invoke, and reactivation does not
    // bring them back. The 0.4 s stepped afterwards exceeds both delays, so either would have
    // shown up.
    g.SetActive(false);
    g.SetActive(true);
    for (int i = 0; i < 20; ++i) scene.Step(0.02);
    EXPECT_TRUE(w.events.empty());
    EXPECT_EQ(scene.coroutineCount(), 0u);
    EXPECT_FALSE(w.IsInvoking());
}

TEST_F(LifecycleTest, StartRunsBeforeFirstFixedStepAndUpdate) {
    Scene scene;
    GameObject& g = scene.CreateGameObject("g");
    g.SetActive(false);
    AddRecorder(g, "a");
    // A component added to an inactive object gets no hook at all, not even Awake, until the
    // object is activated.
    scene.Step(0.02);
    EXPECT_TRUE(g_log.empty());
    g.SetActive(true);
    scene.Step(0.02);
    std::vector<std::string> expected = {"a:Awake", "a:OnEnable", "a:Start", "a:FixedUpdate", "a:Update",
                                         "a:LateUpdate"};
    EXPECT_EQ(g_log, expected);

    // Switched on and off again before its first frame: it starts only once it runs, and once.
    GameObject& h = scene.CreateGameObject("h");
    AddRecorder(h, "b");
    h.SetActive(false);
    scene.Step(0.02);
    g_log.clear();
    h.SetActive(true);
    // Start is not run by activation itself but in a frame, so this brief switch on leaves it
    // still pending.
    h.SetActive(false);
    scene.Step(0.02);
    h.SetActive(true);
    scene.Step(0.02);
    scene.Step(0.02);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "b:Start"), 1);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "b:Update"), 2);
}

namespace {
// Runs `action` from its Update, once.
class Switcher : public Component {
public:
    std::function<void()> action;
    void Update() override {
        // The action is moved out before it is called, so it cannot run a second time in later
        // frames.
        if (auto a = std::exchange(action, nullptr)) a();
    }
};
}  // namespace

// A component switched by one earlier in the same Update walk is visited as it is when the walk
// reaches it: skipped once off, run once on again (if it has started), and one that has never
// started waits for its Start in the next frame.
TEST_F(LifecycleTest, ComponentsSwitchedDuringAWalkAreVisitedAsTheyAreThen) {
    struct Case {
        const char* name;
        bool startOff;  // b is off from creation (never started)
        std::function<void(Recorder& b)> action;
        // Expected updates of b in the frame where the switch happens and in the one after it.
        int updatesThisFrame, updatesNextFrame;
    };
    const Case cases[] = {
        {"disabled", false, [](Recorder& b) { b.SetEnabled(false); }, 0, 0},
        {"object deactivated", false, [](Recorder& b) { b.gameObject().SetActive(false); }, 0, 0},
        {"disabled and enabled again", false, [](Recorder& b) { b.SetEnabled(false), b.SetEnabled(true); }, 1, 1},
        {"enabled again after a frame off", false, nullptr, 1, 1},
        {"enabled before its first Start", true, [](Recorder& b) { b.SetEnabled(true); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        GameObject& g = scene.CreateGameObject("g");
        // The switcher is created before b so that its Update comes first in the walk; in the
        // other order b would already have been visited when the switch happens.
        auto& first = g.AddComponent<Switcher>();
        GameObject& h = scene.CreateGameObject("h");
        Recorder& b = AddRecorder(h, "b");
        if (c.startOff) b.SetEnabled(false);
        // Lets b have its Start, unless it begins disabled, so that the later frames test the
        // switching alone.
        scene.Step(0.02);
        // The case without an action must replace this wrapper below, because calling an empty
        // std::function throws.
        std::function<void()> action = [&] { c.action(b); };
        if (!c.action) {  // off for a frame, then switched on from the walk
            b.SetEnabled(false);
            scene.Step(0.02);
            action = [&] { b.SetEnabled(true); };
        }
        first.action = action;
        g_log.clear();
        scene.Step(0.02);
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "b:Update"), c.updatesThisFrame);
        g_log.clear();
        scene.Step(0.02);
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "b:Update"), c.updatesNextFrame);
    }
}

namespace {
// Index 0 counts the calls to EarlyModule, index 1 those to LateModule. The fixture does not clear
// them.
int g_moduleSteps[2] = {0, 0};
class LateModule : public SceneModule {
public:
    explicit LateModule(Scene& s) : SceneModule(s) {}
    int order() const override { return -5; }
    void OnPreUpdate() override { g_moduleSteps[1]++; }
};
class EarlyModule : public SceneModule {
public:
    explicit EarlyModule(Scene& s) : SceneModule(s) {}
    void OnPreUpdate() override {
        g_moduleSteps[0]++;
        scene().GetModule<LateModule>();  // created during the walk: joins from the next phase on
    }
};
}  // namespace

TEST_F(LifecycleTest, ModulesCreatedDuringAWalkJoinAfterIt) {
    Scene scene;
    scene.GetModule<EarlyModule>();
    scene.Step(0.02);
    EXPECT_EQ(g_moduleSteps[0], 1);
    EXPECT_EQ(g_moduleSteps[1], 0);
    // GetModule is called again in this frame, but LateModule still runs just once.
    scene.Step(0.02);
    EXPECT_EQ(g_moduleSteps[0], 2);
    EXPECT_EQ(g_moduleSteps[1], 1);
}

TEST(FrameTimesTest, QuantilesOfTheLatestSamples) {
    FrameTimes t(100);
    EXPECT_EQ(t.Median(), 0);
    for (int i = 100; i >= 1; --i) t.Add(i * 1e-3);  // out of order on purpose
    // A quantile is one of the recorded samples, not a mean of two: the median of 1 to 100 ms is
    // the 50th, 50 ms, where interpolation would give 50.5.
    EXPECT_DOUBLE_EQ(t.Median(), 50e-3);
    EXPECT_DOUBLE_EQ(t.P99(), 99e-3);
    EXPECT_DOUBLE_EQ(t.Quantile(1), 100e-3);
    EXPECT_DOUBLE_EQ(t.Quantile(0), 1e-3);
    // A full ring keeps the latest: 101..150 replace the 50 oldest (100..51).
    for (int i = 101; i <= 150; ++i) t.Add(i * 1e-3);
    EXPECT_EQ(t.count(), 100u);
    EXPECT_DOUBLE_EQ(t.Quantile(0), 1e-3);
    EXPECT_DOUBLE_EQ(t.Quantile(1), 150e-3);
    EXPECT_DOUBLE_EQ(t.Median(), 50e-3);  // 1..50 and 101..150: the 50th is 50
}

TEST(FrameTimesTest, StepRecordsTheFrameAndItsFixedStepsButNoDrawingWithoutARenderHook) {
    // This test has no fixture, so it resets the clock itself.
    Time::Reset();
    Scene scene;
    for (int i = 0; i < 5; ++i) scene.Step(1.0 / 60);
    EXPECT_EQ(scene.timings().step.count(), 5u);
    // One sample per frame, not per fixed step: five frames of 1/60 s make 0.083 s, which holds
    // only four fixed steps.
    EXPECT_EQ(scene.timings().fixed.count(), 5u);
    EXPECT_EQ(scene.timings().draw.count(), 0u);
    EXPECT_GE(scene.timings().step.Median(), scene.timings().fixed.Median());
    // The second hook is what turns on the draw timing; an empty function is enough, and the first
    // may be null.
    scene.SetFrameHooks({nullptr, [] {}});
    scene.Step(1.0 / 60);
    EXPECT_EQ(scene.timings().draw.count(), 1u);
}
