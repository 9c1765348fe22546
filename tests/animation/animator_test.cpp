// Parameters, transitions, blends, speeds, layers, Play and playback mode of the Animator.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/animation/animation_fixture.h"

namespace engine::test {
namespace {

// Builds small controllers from JSON strings, moves them with direct Advance calls or whole scene
// steps, and compares state names, normalized times and bone angles with values worked out by
// hand. The JSON helpers share one parameter block and use clips with a constant pose, so the
// angle of the bone "Arm" tells which state is playing and how far a blend has come. Where a pose
// is checked, the bone is added first and Rebind called before the next evaluation. The late-step
// probe covers what other components see after the animators have run within a frame. Expected
// numbers rest mainly on kDt, 0.1 s a step.
const char* kParams = R"("parameters": [
    { "name": "Go", "type": "bool" }, { "name": "Speed", "type": "float" },
    { "name": "Mode", "type": "int" }, { "name": "Fire", "type": "trigger" } ])";

// A clip holding the bone "Arm" at `degrees` about x for `length` seconds.
std::string Hold(float degrees, float length = 1, bool loop = true) {
    // The track has a single key at time 0, so the pose is the same at any time in the clip. An
    // angle between two held values can therefore only come from blending.
    return "{ \"length\": " + std::to_string(length) + ", \"loop\": " + (loop ? "true" : "false") +
           ", \"tracks\": [ { \"bone\": \"Arm\", \"rotation\": [[0, [" + std::to_string(degrees) + ", 0, 0]]] } ] }";
}

// "name" followed by a number (also works around a spurious -Wrestrict of GCC 12 on
// `"literal" + std::string`).
std::string Numbered(std::string name, float n) {
    // Works on its own copy of the name. std::to_string writes a float with six decimals, so 3
    // gives "C3.000000"; Make also uses the result as a file name, which keeps each controller in
    // its own file.
    name += std::to_string(n);
    return name;
}

// Base layer with states A (1 s) and B (2 s), one transition A -> B.
std::string TwoStates(const std::string& transition, const std::string& aExtra = "") {
    // `aExtra` is pasted straight after A's clip, so it must begin with a comma. A holds 0 degrees
    // and B 90, and B has no transitions, so once reached it stays current until Play is called.
    return std::string("{ ") + kParams + R"(, "layers": [ { "name": "Base", "states": [
        { "name": "A", "clip": )" + Hold(0, 1) + aExtra + R"(, "transitions": [ )" + transition + R"( ] },
        { "name": "B", "clip": )" + Hold(90, 2) + R"( } ] } ] })";
}

// Records what the late step sees, and sets parameters there like a character motor does.
struct LateProbe : Component {
    // Not owned. LateUpdate uses it without a check, so it must be set before the first frame.
    Animator* animator = nullptr;
    // Optional. It runs after the frame's values were recorded, so what it changes can show up in
    // the next entry at the earliest.
    std::function<void(int frame, Animator&)> act;
    // One entry is added per late step, so the index is the frame number counted from 0.
    std::vector<std::string> current, next;
    std::vector<float> nextTime;
    int frame = 0;
    // Reads before it acts: the entries of frame n describe the animator as it was before `act` of
    // frame n touched it.
    void LateUpdate() override {
        current.emplace_back(animator->GetCurrentAnimatorStateInfo(0).name);
        auto n = animator->GetNextAnimatorStateInfo(0);
        next.emplace_back(n.name);
        nextTime.push_back(n.normalizedTime);
        if (act) act(frame, *animator);
        ++frame;
    }
};

// An id object stands for a name, not for a fixed place in one controller's parameter list. The
// test uses the same ids on differently ordered lists, then on a replaced controller, then with a
// missing name and a wrong type.
TEST_F(AnimationTest, ResolvedParameterIdsFollowEachAnimatorsController) {
    // Two controllers with their parameters in different orders share one id.
    Animator& a = Make(R"({ "parameters": [ { "name": "Go", "type": "bool" }, { "name": "Speed", "type": "float" } ],
        "layers": [ { "name": "Base", "states": [ { "name": "A" } ] } ] })", "A");
    // The reverse order of A's list: Speed comes first here and second in A, so a place remembered
    // from one animator would hit the bool in the other.
    Animator& b = Make(R"({ "parameters": [ { "name": "Speed", "type": "float" }, { "name": "Go", "type": "bool" } ],
        "layers": [ { "name": "Base", "states": [ { "name": "A" } ] } ] })", "B");
    // Static, so the ids are built once and shared by both animators.
    static const AnimatorParameterId speed("Speed"), go("Go"), missing("Missing");
    // Going back and forth between a and b makes the ids meet the other controller again after
    // they have already been used.
    for (int i = 0; i < 3; ++i) {
        a.SetFloat(speed, 1.5f);
        b.SetFloat(speed, 2.5f);
        b.SetBool(go, true);
    }
    EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 1.5f);
    EXPECT_FLOAT_EQ(b.GetFloat("Speed"), 2.5f);
    // Go was never set on a. It would be true if a write meant for Speed or for b had landed
    // there.
    EXPECT_FALSE(a.GetBool("Go"));
    EXPECT_TRUE(b.GetBool("Go"));
    // A new controller (even at a recycled address) resolves the id again.
    AnimatorController::ClearCache();
    // X now stands first, where b keeps Speed. The last write through `speed` went to b, so a
    // place kept from there would set X instead.
    a.SetController(Write("A2.json", R"({ "parameters": [ { "name": "X", "type": "bool" }, { "name": "Speed", "type": "float" } ],
        "layers": [ { "name": "Base", "states": [ { "name": "A" } ] } ] })"));
    a.SetFloat(speed, 4);
    EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 4);
    EXPECT_FALSE(a.GetBool("X"));
    ExpectLogError e("no parameter \"Missing\"");
    a.SetBool(missing, true);
    a.SetBool(missing, true);
    EXPECT_EQ(e.count(), 1);  // reported once per animator and name
    // A resolved id used with the wrong type, before and after it was used rightly, writes
    // nothing and is reported once.
    ExpectLogError wrong("a float use of the bool parameter \"Go\"");
    b.SetFloat(go, 3);
    // Go was left true by the loop above. Clearing it here lets the check below notice if the
    // second wrong write of 3 turned it on again.
    b.SetBool(go, false);
    b.SetFloat(go, 3);
    EXPECT_FALSE(b.GetBool("Go"));
    // The rejected float must not end up in the neighbouring float parameter either.
    EXPECT_EQ(b.GetFloat("Speed"), 2.5f);
    EXPECT_EQ(wrong.count(), 1);
}

TEST_F(AnimationTest, TransitionsFireOnEachKindOfCondition) {
    // `set` prepares the parameters before the single evaluation, and `moves` says whether that
    // evaluation must leave A.
    struct Row {
        const char* condition;
        std::function<void(Animator&)> set;
        bool moves;
    };
    // Rows come in pairs that pass and fail. Greater and less are strict: 0.5 is neither greater
    // nor less than 0.5. Rows with an empty `set` rely on the starting values, false for Go and
    // Fire and 0 for Mode, so "Mode notEqual 2" passes untouched.
    const std::vector<Row> rows = {
        {R"(["Go"])", [](Animator& a) { a.SetBool("Go", true); }, true},
        {R"(["Go"])", [](Animator&) {}, false},
        {R"(["Go", "ifNot"])", [](Animator&) {}, true},
        {R"(["Go", "ifNot"])", [](Animator& a) { a.SetBool("Go", true); }, false},
        {R"(["Speed", "greater", 0.5])", [](Animator& a) { a.SetFloat("Speed", 0.6f); }, true},
        {R"(["Speed", "greater", 0.5])", [](Animator& a) { a.SetFloat("Speed", 0.5f); }, false},
        {R"(["Speed", "less", 0.5])", [](Animator& a) { a.SetFloat("Speed", 0.4f); }, true},
        {R"(["Speed", "less", 0.5])", [](Animator& a) { a.SetFloat("Speed", 0.5f); }, false},
        {R"(["Mode", "equals", 2])", [](Animator& a) { a.SetInteger("Mode", 2); }, true},
        {R"(["Mode", "equals", 2])", [](Animator& a) { a.SetInteger("Mode", 3); }, false},
        {R"(["Mode", "notEqual", 2])", [](Animator& a) { a.SetInteger("Mode", 2); }, false},
        {R"(["Mode", "notEqual", 2])", [](Animator&) {}, true},
        {R"(["Mode", "greater", 1])", [](Animator& a) { a.SetInteger("Mode", 2); }, true},
        {R"(["Mode", "less", 1])", [](Animator& a) { a.SetInteger("Mode", 1); }, false},
        {R"(["Fire"])", [](Animator& a) { a.SetTrigger("Fire"); }, true},
        {R"(["Fire"])", [](Animator&) {}, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(std::string("row ") + std::to_string(i) + ": " + rows[i].condition);
        // Each row gets a fresh animator, so no parameter or state carries over from the row
        // before.
        Animator& a = Make(TwoStates(std::string(R"({ "to": "B", "conditions": [)") + rows[i].condition + "] }"),
                           Numbered("C", static_cast<float>(i)));
        rows[i].set(a);
        // The transition gives no duration, so B must be the current state right after this one
        // evaluation.
        a.Advance(kDt);
        EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, rows[i].moves ? "B" : "A");
    }
}

// The states form a ring in which each transition needs Fire, so a trigger that was not consumed
// would show as one state too many.
TEST_F(AnimationTest, TriggersAreConsumedByOneTransitionAndPersistUntilThen) {
    Animator& a = Make(std::string("{ ") + kParams + R"(, "layers": [ { "name": "Base", "states": [
        { "name": "A", "clip": )" + Hold(0) + R"(, "transitions": [ { "to": "B", "conditions": [["Fire"]] } ] },
        { "name": "B", "clip": )" + Hold(0) + R"(, "transitions": [ { "to": "C", "conditions": [["Fire"]] } ] },
        { "name": "C", "clip": )" + Hold(0) + R"(, "transitions": [ { "to": "A", "conditions": [["Go"], ["Fire"]] } ] }
        ] } ] })");
    a.SetTrigger("Fire");
    // One frame is enough to reach B. The other two give B's own Fire transition the chance to go
    // on to C if the trigger were still set.
    Frames(3);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "B") << "one trigger takes one transition";
    EXPECT_FALSE(a.GetBool("Fire"));

    a.SetTrigger("Fire");
    Frames(1);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "C");

    a.SetTrigger("Fire");  // C needs Go as well: the trigger waits
    Frames(3);
    EXPECT_TRUE(a.GetBool("Fire"));
    // The waiting trigger and Go now hold together, so C goes to A. Fire is used up on the way, or
    // A would move on to B in a later frame.
    a.SetBool("Go", true);
    Frames(1);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "A");
    EXPECT_FALSE(a.GetBool("Fire"));

    a.SetBool("Go", false);
    a.SetTrigger("Fire");
    // Withdraws the trigger before any evaluation has seen it. A leaves on Fire alone, so staying
    // in A for two frames shows that the reset worked.
    a.ResetTrigger("Fire");
    Frames(2);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "A");
}

TEST_F(AnimationTest, ExitTimeOnPlainAndLoopingStates) {
    // A plays once (1 s) and leaves at 0.75 of it.
    Animator& once = Make(TwoStates(R"({ "to": "B", "exitTime": 0.75 })", R"(, "loop": false)"), "Once");
    std::vector<std::string> seen;
    // Entry i is taken after i + 1 steps: seen[6] is at 0.7 and seen[7] at 0.8, the first step at
    // or past 0.75.
    for (int i = 0; i < 9; ++i) {
        once.Advance(kDt);
        seen.emplace_back(once.GetCurrentAnimatorStateInfo(0).name);
    }
    EXPECT_EQ(seen[6], "A");
    EXPECT_EQ(seen[7], "B") << "the transition begins in the evaluation that reaches 0.75";

    // A loops; with a condition the exit time counts only as playback passes 0.45 of a play.
    Animator& loop = Make(TwoStates(R"({ "to": "B", "exitTime": 0.45, "conditions": [["Go"]] })"), "Loop");
    for (int i = 0; i < 7; ++i) loop.Advance(kDt);
    loop.SetBool("Go", true);  // at 0.7: too late for this play
    // Moves from 0.7 to 1.4 with Go set the whole time. Merely comparing the time with 0.45 would
    // already leave A at 0.8; the next crossing is at 1.45.
    for (int i = 0; i < 7; ++i) loop.Advance(kDt);
    EXPECT_EQ(loop.GetCurrentAnimatorStateInfo(0).name, "A");
    loop.Advance(kDt);  // passes 1.45
    EXPECT_EQ(loop.GetCurrentAnimatorStateInfo(0).name, "B");
}

TEST_F(AnimationTest, ATriggerSetInALateStepShowsAsTheNextStateInTheFollowingLateStep) {
    Animator& a = Make(TwoStates(R"({ "to": "B", "conditions": [["Fire"]], "duration": 0.25 })"));
    Transform& arm = AddBone(a.gameObject(), "Arm");
    // Arm was created after the controller was set, so the animator has to look up its bones again
    // before it can pose it.
    a.Rebind();
    auto& probe = a.gameObject().AddComponent<LateProbe>();
    probe.animator = &a;
    // Frame 1 is the second late step. The animator has already been evaluated in that frame, so
    // the trigger is first seen in the third.
    probe.act = [](int frame, Animator& an) {
        if (frame == 1) an.SetTrigger("Fire");
    };
    Frames(2);
    EXPECT_EQ(probe.next[1], "");
    Frames(1);
    // Stops the test here if a late step is missing, since the lines below index entry 2.
    ASSERT_EQ(probe.next.size(), 3u);
    EXPECT_EQ(probe.current[2], "A");
    EXPECT_EQ(probe.next[2], "B");
    EXPECT_FLOAT_EQ(probe.nextTime[2], 0) << "the next state starts from its beginning";
    EXPECT_TRUE(a.IsInTransition(0));

    // The blend advances the next state on its own clock (B lasts 2 s) and blends the pose.
    Frames(1);
    // One step of 0.1 s is 0.05 of B's 2 s. The same step is 0.1 / 0.25 = 0.4 of the blend, which
    // gives 0.4 * 90 = 36 degrees.
    EXPECT_NEAR(probe.nextTime[3], 0.05f, 1e-5f);
    EXPECT_NEAR(AngleOf(arm.localRotation()), 36.0f, 1.5f) << "0.4 of the way from 0 to 90 degrees";
    // The blend is now 0.3 s old, past its 0.25 s, so B has become current and there is no next
    // state.
    Frames(2);
    EXPECT_EQ(probe.current[5], "B");
    EXPECT_EQ(probe.next[5], "");
    EXPECT_NEAR(AngleOf(arm.localRotation()), 90.0f, 0.01f);
}

// The two speeds multiply. They shorten the reported length by the same factor by which they
// hasten the normalized time.
TEST_F(AnimationTest, StateSpeedAndAnimatorSpeedScaleTime) {
    struct Row {
        float stateSpeed, animatorSpeed;
    };
    for (Row r : {Row{1, 1}, Row{2, 1}, Row{1, 0.5f}, Row{2, 0.25f}}) {
        SCOPED_TRACE(std::to_string(r.stateSpeed) + " x " + std::to_string(r.animatorSpeed));
        Animator& a = Make(std::string("{ ") + kParams + R"(, "layers": [ { "name": "Base", "states": [
            { "name": "A", "speed": )" + std::to_string(r.stateSpeed) + R"(, "clip": )" + Hold(0, 2) + " } ] } ] }",
                           Numbered(Numbered("S", r.stateSpeed) + "_", r.animatorSpeed));
        a.speed = r.animatorSpeed;
        Frames(5);  // half a second
        auto info = a.GetCurrentAnimatorStateInfo(0);
        // For state speed 2 and animator speed 0.25, half a second moves the 2 s clip by 0.5 * 2 *
        // 0.25 / 2 = 0.125 of a play, and the length is reported as 2 / 0.5 = 4 s.
        EXPECT_NEAR(info.normalizedTime, 0.5f * r.stateSpeed * r.animatorSpeed / 2, 1e-5f);
        EXPECT_NEAR(info.length, 2 / (r.stateSpeed * r.animatorSpeed), 1e-5f);
        EXPECT_TRUE(info.loop);
        // Keeps this row's animator out of the frames stepped for the next rows.
        a.gameObject().SetActive(false);
    }
}

TEST_F(AnimationTest, HigherLayersOverrideMaskedBonesByWeightAndReportTheirOwnStates) {
    // Moves Leg as well, although the layer's mask names only Arm, so that the mask has something
    // to hold back.
    const std::string upper = R"({ "length": 1, "tracks": [
        { "bone": "Arm", "rotation": [[0, [80, 0, 0]]] }, { "bone": "Leg", "rotation": [[0, [80, 0, 0]]] } ] })";
    const std::string base = R"({ "length": 1, "loop": true, "tracks": [
        { "bone": "Arm", "rotation": [[0, [20, 0, 0]]] }, { "bone": "Leg", "rotation": [[0, [20, 0, 0]]] } ] })";
    // The upper layer starts in a state without a clip and swings only on Fire. Base holds both
    // bones at 20 degrees and Swing at 80, which keeps the two layers apart in the checks.
    Animator& a = Make(std::string("{ ") + kParams + R"(, "layers": [
        { "name": "Base", "states": [ { "name": "Idle", "clip": )" + base + R"( } ] },
        { "name": "Upper", "mask": ["Arm"], "defaultState": "Empty", "states": [
            { "name": "Empty", "transitions": [ { "to": "Swing", "conditions": [["Fire"]] } ] },
            { "name": "Swing", "clip": )" + upper + R"(, "transitions": [ { "to": "Empty", "exitTime": 1 } ] } ] } ] })");
    Transform& arm = AddBone(a.gameObject(), "Arm");
    Transform& leg = AddBone(a.gameObject(), "Leg");
    a.Rebind();
    Frames(1);
    EXPECT_NEAR(AngleOf(arm.localRotation()), 20, 0.01f) << "an empty state overrides nothing";
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(1).name, "Empty");

    a.SetTrigger("Fire");
    // The change to Swing has no duration, so the arm shows the full 80 degrees in this same
    // frame.
    Frames(1);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(1).name, "Swing");
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "Idle");
    EXPECT_EQ(a.LayerStates()[1].state, "Swing");
    EXPECT_EQ(a.LayerStates()[1].layer, 1);
    EXPECT_NEAR(AngleOf(arm.localRotation()), 80, 0.01f);
    EXPECT_NEAR(AngleOf(leg.localRotation()), 20, 0.01f) << "bones outside the mask keep the base pose";

    a.SetLayerWeight(1, 0.5f);
    // Swing lasts 1 s and is still playing. At half weight the arm lies midway between the layers:
    // 20 + 0.5 * (80 - 20) = 50.
    Frames(1);
    EXPECT_NEAR(AngleOf(arm.localRotation()), 50, 0.5f);
    EXPECT_EQ(a.GetLayerIndex("Upper"), 1);
}

TEST_F(AnimationTest, PlayJumpsToAStateFromTheGivenTime) {
    Animator& a = Make(TwoStates(R"({ "to": "B", "conditions": [["Fire"]], "duration": 0.5 })"));
    a.SetTrigger("Fire");
    // The blend starts in the first frame and is 0.2 s into its 0.5 s after the third, so there is
    // a running blend for Play to cancel.
    Frames(3);
    ASSERT_TRUE(a.IsInTransition(0));

    // Acts at once: the checks below read the new state with no evaluation in between.
    a.Play("A", 0, 0);
    EXPECT_FALSE(a.IsInTransition(0)) << "Play cancels the blend";
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "A");
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
    EXPECT_EQ(a.LayerStates()[0].state, "A");
    // The step after Play counts in full, 0.1 s of a 1 s clip.
    Frames(1);
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.1f, 1e-5f);

    // The layer is given as -1 instead of an index, and the jump still lands in layer 0, which
    // holds B.
    a.Play("B", -1, 0.25f);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "B");
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);

    ExpectLogError missing("no state \"Nowhere\"");
    // An unknown name is logged and leaves the current state as it was.
    a.Play("Nowhere", 0, 0);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "B");
}

TEST_F(AnimationTest, PlaybackModeFreezesEvaluationUntilItEnds) {
    Animator& a = Make(TwoStates(R"({ "to": "B", "conditions": [["Go"]] })"));
    Transform& arm = AddBone(a.gameObject(), "Arm");
    a.Rebind();
    Frames(3);
    a.StartPlayback();
    // Parameters can still be written during playback. The value is kept, but no transition looks
    // at it until playback ends.
    a.SetBool("Go", true);
    Frames(5);
    EXPECT_TRUE(a.IsInPlayback());
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "A");
    // Still the 0.3 from the three frames before playback; the five frames since added nothing.
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.3f, 1e-5f);
    EXPECT_NEAR(AngleOf(arm.localRotation()), 0, 0.01f);

    a.StopPlayback();
    // Go is not set again: the first evaluation after playback acts on the value stored meanwhile.
    Frames(1);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "B");
    EXPECT_NEAR(AngleOf(arm.localRotation()), 90, 0.01f);
}

// Calls only the setter and never Advance, since the damping happens inside SetFloat with the time
// step passed to it.
TEST_F(AnimationTest, DampedFloatsApproachTheirTargetWithoutOvershoot) {
    Animator& a = Make(TwoStates(R"({ "to": "B", "conditions": [["Go"]] })"));
    const float dt = 1.0f / 60;
    a.SetFloat("Speed", 1, 0.05f, dt);
    float first = a.GetFloat("Speed");
    EXPECT_GT(first, 0);
    // A single step of 1/60 s must cover less than half the way, so the value neither stands still
    // nor snaps to the target.
    EXPECT_LT(first, 0.5f);
    float last = first;
    // Forty steps are about 0.67 s, over thirteen times the 0.05 s damping time, so the value must
    // have settled close to 1.
    for (int i = 0; i < 40; ++i) {
        a.SetFloat("Speed", 1, 0.05f, dt);
        float v = a.GetFloat("Speed");
        EXPECT_GE(v, last);
        EXPECT_LE(v, 1.0f);
        last = v;
    }
    EXPECT_NEAR(last, 1, 1e-3f);
    // Without a damping time the value is written as given, whatever the damped calls left behind.
    a.SetFloat("Speed", 0.25f);
    EXPECT_EQ(a.GetFloat("Speed"), 0.25f);
}

TEST_F(AnimationTest, AnyStateTransitionsInterruptBlendsButNotTheirOwnTarget) {
    Animator& a = Make(std::string("{ ") + kParams + R"(, "layers": [ { "name": "Base",
        "anyState": [ { "to": "Hit", "conditions": [["Go"]], "duration": 0.2 } ],
        "states": [
          { "name": "A", "clip": )" + Hold(0) + R"(, "transitions": [ { "to": "B", "conditions": [["Fire"]], "duration": 1 } ] },
          { "name": "B", "clip": )" + Hold(0) + R"( },
          { "name": "Hit", "clip": )" + Hold(0) + R"( } ] } ] })");
    a.SetTrigger("Fire");
    // The second frame brings the blend from A to B to 0.1 of its 1 s, so A still dominates when
    // Hit cuts in.
    Frames(2);
    ASSERT_EQ(a.GetNextAnimatorStateInfo(0).name, "B");
    a.SetBool("Go", true);
    Frames(1);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "A") << "the blend had not reached half way";
    EXPECT_EQ(a.GetNextAnimatorStateInfo(0).name, "Hit");
    Frames(5);  // Go still holds, but Hit does not restart itself
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "Hit");
    // Hit began at 0 and has had five steps of 0.1 s. A restart on the Go that still holds would
    // have left a smaller time.
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f);
}

TEST_F(AnimationTest, BlendStatesWeighMotionsByTheirParameter) {
    // The clips differ in length as well as in angle, so the weights can be checked on the pose
    // and on the time.
    const std::string blend = R"({ "parameter": "Speed", "motions": [
        { "clip": )" + Hold(0, 1) + R"(, "threshold": 0 }, { "clip": )" + Hold(60, 3) + R"(, "threshold": 1 } ] })";
    Animator& a = Make(std::string("{ ") + kParams + R"(, "layers": [ { "name": "Base", "states": [
        { "name": "Move", "blend": )" + blend + R"( } ] } ] })");
    Transform& arm = AddBone(a.gameObject(), "Arm");
    a.Rebind();
    // -1 and 2 lie outside the thresholds 0 and 1 and must behave like the nearer end.
    for (float s : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}) {
        a.SetFloat("Speed", s);
        // A step of zero applies the new weights to the pose without moving the time.
        a.Advance(0);
        float w = math::Clamp01(s);
        EXPECT_NEAR(AngleOf(arm.localRotation()), 60 * w, 0.5f) << s;
        // The length is the weighted mean of 1 s and 3 s: a Speed of 0.5 gives 2 s, with the arm
        // at 30 degrees.
        EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).length, 1 + 2 * w, 1e-5f) << s;
    }
}

TEST_F(AnimationTest, DisabledAnimatorsAreNotAdvanced) {
    Animator& a = Make(TwoStates(R"({ "to": "B", "conditions": [["Go"]] })"));
    Frames(2);
    a.SetEnabled(false);
    Frames(3);
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.2f, 1e-5f);
    a.SetEnabled(true);
    Frames(1);
    // Goes on from 0.2 by one step; the three frames spent disabled are not caught up.
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.3f, 1e-5f);
    // Switching off and on again must not leave the animator registered twice.
    EXPECT_EQ(scene->GetModule<AnimationSystem>().animatorCount(), 1u);
}

}  // namespace
}  // namespace engine::test
