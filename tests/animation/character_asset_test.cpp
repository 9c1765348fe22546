// The character's controller asset: every name the game relies on, with its type and layer,
// and the state each game situation leads to.
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/animation/asset_path.h"
#include "tests/animation/animation_fixture.h"

namespace engine::test {
namespace {

// Checks the character controller asset in two ways: as loaded data, for its parameters, states
// and layers, and as a running graph inside a test scene. The graph tests share a fixture that
// builds a grounded Hero with an Animator. They then set parameters, step the scene at 60 Hz and
// read the current and next state of a layer. A parameter has to be set before the step that
// should react to it. Tests that build several characters in one scene deactivate each one when
// they are done with it.
constexpr const char* kCharacter = "animation/character.json";

// EXPECT_TRUE does not leave the function, so a failed load still returns the null pointer and
// callers have to assert on it before dereferencing.
std::shared_ptr<const AnimatorController> LoadCharacter() {
    std::string error;
    auto c = AnimatorController::Load(Assets::Resolve(kCharacter).value_or(""), error);
    EXPECT_TRUE(c) << error;
    return c;
}

TEST(CharacterController, HasEveryParameterTheMotorFeedsWithItsType) {
    auto c = LoadCharacter();
    ASSERT_TRUE(c);
    using T = AnimatorParameterType;
    // Compared in both directions: each row must be found with its type, and the size check at the
    // end catches a parameter that is in the asset but not here. A parameter added to the asset
    // needs a row in this table.
    const std::vector<std::pair<const char*, T>> expected = {
        {"JumpLeg", T::Float}, {"Walk", T::Float}, {"IsJumping", T::Bool}, {"IsGrounded", T::Bool},
        {"IsPushing", T::Bool}, {"IsHangingOnEdge", T::Bool}, {"IsHangingOnRope", T::Bool},
        {"IsEdgeJumping", T::Bool}, {"KnockOut", T::Bool}, {"KeepFalling", T::Bool}, {"WasJustHit", T::Bool},
        {"IsSliding", T::Bool}, {"IsEdgeClimbing", T::Bool}, {"IsOnWall", T::Bool}, {"IsRopeClimbing", T::Bool},
        {"Climb", T::Float}, {"Turn", T::Float}, {"ComboBreak", T::Bool}, {"SecondJump", T::Bool},
        {"Swing", T::Float}, {"StartCombo", T::Trigger}, {"ContinueCombo", T::Trigger}, {"Attack", T::Trigger},
        {"LateComboStart", T::Trigger},
    };
    for (auto& [name, type] : expected) {
        int i = c->FindParameter(name);
        // A negative index means "not found". The assert stops the test before the cast to size_t
        // below would turn -1 into a huge index.
        ASSERT_GE(i, 0) << "missing parameter " << name;
        EXPECT_EQ(c->parameters[static_cast<size_t>(i)].type, type) << name;
    }
    EXPECT_EQ(c->parameters.size(), expected.size()) << "no stray parameters";
}

TEST(CharacterController, HasEveryStateTheGameFollowsOnItsLayer) {
    auto c = LoadCharacter();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->layers.size(), 2u);
    EXPECT_TRUE(c->humanoid);
    const std::vector<std::pair<const char*, int>> expected = {
        {"Locomotion", 0}, {"Jump", 0}, {"Second Jump", 0}, {"Fall", 0}, {"Land", 0}, {"Slide", 0},
        {"Wall Slide", 0}, {"Push", 0}, {"Hang", 0}, {"Climb", 0}, {"Edge Jump", 0}, {"Rope Hang", 0},
        {"Rope Climb", 0}, {"Knock Out", 0}, {"Lying", 0}, {"Standing", 0}, {"Combo 1", 0}, {"Combo 2", 0},
        {"Combo 3", 0}, {"Empty", 1}, {"Attack", 1}, {"Get Hit", 1},
    };
    for (auto& [name, layer] : expected) {
        EXPECT_GE(c->FindState(layer, name), 0) << "missing state \"" << name << "\" on layer " << layer;
        // With two layers, 1 - layer is the other one: 1 for a state on layer 0, and 0 for a state
        // on layer 1. The assert on the layer count above keeps this index valid.
        EXPECT_LT(c->FindState(1 - layer, name), 0) << "\"" << name << "\" must live on layer " << layer << " only";
    }
    EXPECT_EQ(c->layers[0].states[static_cast<size_t>(c->layers[0].defaultState)].name, "Locomotion");
    EXPECT_EQ(c->layers[1].states[static_cast<size_t>(c->layers[1].defaultState)].name, "Empty");
}

class CharacterGraph : public AnimationTest {
protected:
    Animator& Character() {
        GameObject& g = scene->CreateGameObject("Hero");
        Animator& a = g.AddComponent<Animator>();
        EXPECT_TRUE(a.SetController(kCharacter));
        // Set before the two settling frames because an ungrounded character heads for "Fall", as
        // the airborne row below shows.
        a.SetBool("IsGrounded", true);
        Frames(2, 1.0f / 60);
        return a;
    }
    // Runs `frames` frames at 60 Hz, calling `each` before every frame.
    void Run(Animator& a, int frames, const std::function<void(Animator&)>& each = {}) {
        for (int i = 0; i < frames; ++i) {
            // The default argument is an empty std::function, and calling one throws, so it is
            // tested first.
            if (each) each(a);
            scene->Step(1.0 / 60);
        }
    }
    // During a transition the state being left is current and the one being entered is next.
    // Accepting either lets a check pass as soon as the transition starts, whatever its blend
    // time, but it also accepts a state that is already on its way out.
    static bool Shows(const Animator& a, int layer, std::string_view state) {
        return a.GetCurrentAnimatorStateInfo(layer).IsName(state) || a.GetNextAnimatorStateInfo(layer).IsName(state);
    }
};

TEST_F(CharacterGraph, GameSituationsReachTheirStates) {
    struct Row {
        const char* situation;
        std::function<void(Animator&)> set;  // applied before every frame
        int layer;
        const char* state;
    };
    // What a setter leaves out keeps its value from Character(), so the character stays grounded
    // unless a row says otherwise. Because setters run before each frame, the trigger rows raise
    // their trigger three times, not once.
    const std::vector<Row> rows = {
        {"standing still", [](Animator&) {}, 0, "Locomotion"},
        {"jumping", [](Animator& a) { a.SetBool("IsJumping", true); }, 0, "Jump"},
        {"airborne", [](Animator& a) { a.SetBool("IsGrounded", false); }, 0, "Fall"},
        {"second jump", [](Animator& a) { a.SetBool("IsGrounded", false); a.SetBool("SecondJump", true); }, 0, "Second Jump"},
        {"sliding", [](Animator& a) { a.SetBool("IsSliding", true); }, 0, "Slide"},
        {"on a wall", [](Animator& a) { a.SetBool("IsGrounded", false); a.SetBool("IsOnWall", true); }, 0, "Wall Slide"},
        {"pushing", [](Animator& a) { a.SetBool("IsPushing", true); }, 0, "Push"},
        {"hanging on a ledge", [](Animator& a) { a.SetBool("IsGrounded", false); a.SetBool("IsHangingOnEdge", true); }, 0, "Hang"},
        {"climbing a ledge", [](Animator& a) { a.SetBool("IsHangingOnEdge", true); a.SetBool("IsEdgeClimbing", true); }, 0, "Climb"},
        {"jumping off a ledge", [](Animator& a) { a.SetBool("IsGrounded", false); a.SetBool("IsEdgeJumping", true); }, 0, "Edge Jump"},
        {"hanging on a rope", [](Animator& a) { a.SetBool("IsHangingOnRope", true); a.SetFloat("Swing", 0.5f); }, 0, "Rope Hang"},
        {"climbing a rope", [](Animator& a) { a.SetBool("IsHangingOnRope", true); a.SetBool("IsRopeClimbing", true); }, 0, "Rope Climb"},
        {"knocked out", [](Animator& a) { a.SetBool("KnockOut", true); a.SetBool("KeepFalling", true); }, 0, "Knock Out"},
        {"combo start", [](Animator& a) { a.SetTrigger("StartCombo"); a.SetBool("IsGrounded", true); }, 0, "Combo 1"},
        {"late combo start", [](Animator& a) { a.SetTrigger("LateComboStart"); }, 0, "Combo 2"},
        {"single attack", [](Animator& a) { a.SetTrigger("Attack"); a.SetBool("IsJumping", true); }, 1, "Attack"},
        {"hit", [](Animator& a) { a.SetBool("WasJustHit", true); }, 1, "Get Hit"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.situation);
        Animator& a = Character();
        // Three frames are 0.05 s: by then the expected state must at least have been entered as
        // the next one.
        Run(a, 3, r.set);
        EXPECT_TRUE(Shows(a, r.layer, r.state)) << "layer " << r.layer << " shows \""
                                                << a.GetCurrentAnimatorStateInfo(r.layer).name << "\" / \""
                                                << a.GetNextAnimatorStateInfo(r.layer).name << "\"";
        // The rows share one scene, so the finished Hero is switched off before the next row adds
        // another.
        a.gameObject().SetActive(false);
    }
}

TEST_F(CharacterGraph, KnockDownLiesWhileDownAndStandsUpWhenReleased) {
    Animator& a = Character();
    a.SetBool("KnockOut", true);
    a.SetBool("KeepFalling", true);
    Run(a, 2);
    ASSERT_TRUE(Shows(a, 0, "Knock Out"));
    a.SetBool("KnockOut", false);  // the motor saw the knock-out state
    // One second is enough for "Knock Out" to pass into "Lying". KeepFalling is still true and
    // holds the character there although KnockOut has been cleared.
    Run(a, 60);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "Lying");
    // This is the release: "Standing" must begin within two frames and then lead back to
    // "Locomotion" within 90 more (1.5 s) without further input.
    a.SetBool("KeepFalling", false);
    Run(a, 2);
    EXPECT_TRUE(Shows(a, 0, "Standing"));
    Run(a, 90);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "Locomotion");
}

TEST_F(CharacterGraph, ComboStepsFollowEachOtherAndEndInLocomotion) {
    Animator& a = Character();
    a.SetTrigger("StartCombo");
    Run(a, 20);  // past the swing of step 1
    ASSERT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "Combo 1");
    // A trigger stands for one request, so it is raised again for each step of the combo.
    a.SetTrigger("ContinueCombo");
    Run(a, 20);
    EXPECT_TRUE(Shows(a, 0, "Combo 2"));
    a.SetTrigger("ContinueCombo");
    Run(a, 30);
    EXPECT_TRUE(Shows(a, 0, "Combo 3"));
    Run(a, 60);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "Locomotion");

    // The break is measured against the first run: 5 + 15 frames make 20, and after 20 frames
    // without ComboBreak "Combo 1" was still the current state.
    a.SetTrigger("StartCombo");
    Run(a, 5);
    a.SetBool("ComboBreak", true);
    Run(a, 15);
    EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "Locomotion") << "moving breaks the combo";
}

TEST_F(CharacterGraph, ClipLengthsSuitTheGameTiming) {
    Animator& a = Character();
    a.SetTrigger("Attack");
    Run(a, 5);
    ASSERT_EQ(a.GetCurrentAnimatorStateInfo(1).name, "Attack");
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(1).length, 0.5f, 0.1f) << "a single attack swings in about half a second";
    // Play takes effect at once, so the new state's length can be read without stepping the scene.
    a.Play("Climb", 0, 0);
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).length, 1.0f, 0.2f) << "a ledge climb takes about a second";
    // The reported length is in seconds at the present speed: a climb of 1 s at speed 1 reads as
    // 0.5 s at speed 2.
    a.speed = 2;
    EXPECT_NEAR(a.GetCurrentAnimatorStateInfo(0).length, 0.5f, 0.1f) << "the playback speed shortens it";
}

TEST_F(CharacterGraph, RopeClimbingRisesAboutOneUnitPerSecondAtFullClimb) {
    for (float climb : {1.0f, -1.0f, 0.5f}) {
        SCOPED_TRACE(climb);
        Animator& a = Character();
        auto hold = [climb](Animator& an) {
            an.SetBool("IsGrounded", false);
            an.SetBool("IsHangingOnRope", true);
            an.SetBool("IsRopeClimbing", true);
            an.SetFloat("Climb", climb);
        };
        Run(a, 30, hold);  // settle into the climb
        float rise = 0;
        // Written out instead of using Run because DeltaPosition covers only the latest frame and
        // has to be added up after each step.
        for (int i = 0; i < 120; ++i) {
            hold(a);
            scene->Step(1.0 / 60);
            rise += a.DeltaPosition().y;
        }
        EXPECT_EQ(a.GetCurrentAnimatorStateInfo(0).name, "Rope Climb");
        // 120 steps at 60 Hz last 2 s, hence the division: for a climb of 0.5 the total rise is
        // about 1 unit, and 1 / 2 gives 0.5.
        EXPECT_NEAR(rise / 2, climb, 0.1f) << "units per second";
        a.gameObject().SetActive(false);
    }
}

TEST_F(CharacterGraph, TheRigIsBuiltAndPosedWithoutAnyErrors) {
    Animator& a = Character();
    Transform* hand = a.GetBoneTransform(HumanBodyBones::RightHand);
    ASSERT_NE(hand, nullptr);
    Vector3 rest = hand->position();
    a.SetTrigger("Attack");
    // Ten frames are about 0.17 s, which falls inside the attack's length of roughly 0.5 s, so the
    // hand is caught during the swing.
    Run(a, 10);
    EXPECT_GT(glm::distance(hand->position(), rest), 0.3f) << "the attack visibly swings the arm";
}

}  // namespace
}  // namespace engine::test
