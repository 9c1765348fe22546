// The motor's side of fighting, on the real controller and sword: presses become combo steps
// or single attacks timed by the animation, the hit reaction, equipment hidden while hanging,
// and a full exchange in which the sword's strikes make the target reel and its strong dash
// knocks it down until it gets up.
#include <set>

#include "src/combat/trail.h"
#include "src/motor/rope.h"
#include "tests/combat/combat_fixture.h"

namespace combat_test {
namespace {

// Builds the one-fighter scene these tests share and reads the motor's private state by field
// name. The helpers look up an object called "hero" each time, so a test that sets up its own
// scene must use that name too.
class MotorAttack : public CombatWorld {
protected:
    // A fighter standing on the floor, facing +x, with a recorder on its sword.
    CombatLog& Ready(const json& motor = json::object(), const json& weapon = json::object()) {
        // The order matters: descriptions are collected first, Load turns them into objects,
        // Settle lets the character come to rest, and only then does the recorder go on the sword,
        // so it starts counting with the test's own first press.
        Floor();
        Fighter("hero", Vector3(0, 0, 0), motor, weapon);
        Load();
        Settle();
        return Record(Object("heroSword"));
    }
    CharacterMotor& hero() { return Motor("hero"); }
    // The index counts from zero: a three-step combo runs through 0, 1 and 2.
    int comboIndex() { return Field<int32_t>(hero(), "_comboIndex"); }
    bool swinging() { return Field<bool>(hero(), "_hasStartedCurrentAttack"); }
    // Frames until the motor is idle again, recording every layer-0 state seen; at most `limit`.
    int UntilIdle(std::vector<std::string>& states, int limit = 240, const std::function<void()>& input = {}) {
        // The condition doubles as the sampler, noting the layer-0 state whenever it is evaluated.
        // Idle needs both tests, because IsAttacking covers combos only and stays false during a
        // single attack made on the move. Callers check for a result above 0 to be sure the limit
        // was not reached.
        return FramesUntil(
            [&] {
                std::string s(AnimatorOf("hero").GetCurrentAnimatorStateInfo(0).name);
                // Only changes are stored: a state lasting many frames appears once, but one that
                // is returned to later appears again.
                if (states.empty() || states.back() != s) states.push_back(s);
                return !hero().IsAttacking() && !Field<bool>(hero(), "_isDoingNonComboAttack");
            },
            limit, input);
    }
};

TEST_F(MotorAttack, PressesAfterEachSwingBeganPlayTheThreeComboSteps) {
    CombatLog& sword = Ready();
    hero().InputAttack();
    int pressedFor = 0, maxIndex = 0;
    std::vector<std::string> states;
    // Press once per step as soon as its swing has begun, and once more during the last.
    ASSERT_GT(UntilIdle(states, 300,
                        [&] {
                            maxIndex = std::max(maxIndex, comboIndex());
                            if (swinging() && pressedFor == comboIndex() && pressedFor < 3) {
                                hero().InputAttack();
                                ++pressedFor;
                            }
                        }),
              0);
    std::vector<std::string> combo;
    for (const std::string& s : states)
        if (s.rfind("Combo", 0) == 0) combo.push_back(s);
    EXPECT_EQ(combo, (std::vector<std::string>{"Combo 1", "Combo 2", "Combo 3"}));
    ASSERT_EQ(sword.attacks.size(), 3u);
    EXPECT_EQ(sword.attacks[2].AnimationState, "Combo 3");
    EXPECT_EQ(maxIndex, 2);
    EXPECT_EQ(pressedFor, 3);  // the press during the last step was consumed without effect
    EXPECT_FALSE(Field<bool>(hero(), "_wantsToAttack"));
    EXPECT_EQ(sword.initiates, 1);
    EXPECT_EQ(sword.finishes, 1);
    EXPECT_EQ(CombatLog::journal.front(), "Sword:OnInitiateAttack");
    // The swing timer runs by the length of the step playing (Combo 3's clip is the longest).
    EXPECT_NEAR(Field<float>(WeaponOf("hero"), "_timeScale"), 1 / 0.65f, 1e-3f);
    EXPECT_EQ(CombatLog::journal.back(), "Sword:OnFinishAttack");
}

TEST_F(MotorAttack, TwoPressesDuringTheWindUpCountOnce) {
    CombatLog& sword = Ready();
    hero().InputAttack();
    // The combo animation is reached some frames before its swing begins. The presses have to land
    // in that gap, since a press after the swing has begun would ask for the second step.
    ASSERT_GT(FramesUntil([&] { return Field<bool>(hero(), "_hasReachedComboAnimation"); }, 30), 0);
    ASSERT_FALSE(swinging());
    Frames(2, [&] { hero().InputAttack(); });
    ASSERT_FALSE(swinging()) << "the presses must fall before the swing";
    std::vector<std::string> states;
    ASSERT_GT(UntilIdle(states), 0);
    EXPECT_EQ(sword.attacks.size(), 1u);
    EXPECT_EQ(std::count(states.begin(), states.end(), "Combo 2"), 0);
}

// A combo step is recognised by its alternate state too.
TEST_F(MotorAttack, AStepPlayingItsAlternateStateSwings) {
    CombatLog& sword = Ready(json::object(),
                             {{"Combo", json::array({{{"AnimationState", "Combo 1 Mirrored"}, {"AlternateAnimationState", "Combo 1"},
                                                      {"Start", 0.3}, {"Duration", 0.55}, {"Damage", 15}}})}});
    hero().InputAttack();
    std::vector<std::string> states;
    ASSERT_GT(UntilIdle(states), 0);
    EXPECT_TRUE(std::count(states.begin(), states.end(), "Combo 1"));
    ASSERT_EQ(sword.attacks.size(), 1u);
    EXPECT_EQ(sword.attacks[0].AlternateAnimationState, "Combo 1");
}

TEST_F(MotorAttack, AttackingWhileMovingGivesTheSingleAttackOnTheUpperLayer) {
    CombatLog& sword = Ready();
    bool upper = false, combo = false;
    std::vector<std::string> states;
    Frames(1, [&] {
        hero().InputMovement(1);
        hero().InputAttack();
    });
    ASSERT_TRUE(Field<bool>(hero(), "_isDoingNonComboAttack"));
    // A press during the wind-up is lost: it neither waits nor starts a second attack.
    ASSERT_FALSE(swinging());
    Frames(1, [&] {
        hero().InputMovement(1);
        hero().InputAttack();
    });
    ASSERT_FALSE(swinging());
    EXPECT_FALSE(Field<bool>(hero(), "_wantsToAttack"));
    ASSERT_GT(UntilIdle(states, 120,
                        [&] {
                            hero().InputMovement(1);
                            upper = upper || Shows("hero", 1, "Attack");
                            combo = combo || hero().IsAttacking();
                        }),
              0);
    EXPECT_TRUE(upper);
    EXPECT_FALSE(combo);
    ASSERT_EQ(sword.attacks.size(), 1u);
    EXPECT_EQ(sword.attacks[0].AnimationState, "Attack");
    EXPECT_EQ(sword.finishes, 1);
}

TEST_F(MotorAttack, MovingDuringAComboStopsItsSwingsAndEndsItWhenItsAnimationIsLeft) {
    CombatLog& sword = Ready();
    hero().InputAttack();
    ASSERT_GT(FramesUntil([&] { return swinging(); }, 60), 0);
    // Moving marks the combo broken at the end of the late step; presses from then on are
    // held back.
    Frames(1, [&] { hero().InputMovement(1); });
    ASSERT_TRUE(Field<bool>(hero(), "_wantsToBreakCombo"));
    std::vector<std::string> states;
    int maxIndex = 0;
    ASSERT_GT(UntilIdle(states, 120,
                        [&] {
                            maxIndex = std::max(maxIndex, comboIndex());
                            hero().InputMovement(1);
                            hero().InputAttack();
                        }),
              0);
    EXPECT_EQ(maxIndex, 0) << "no further step";
    EXPECT_EQ(sword.attacks.size(), 1u);
    EXPECT_EQ(std::count(states.begin(), states.end(), "Combo 2"), 0);
    EXPECT_EQ(sword.finishes, 1);
}

// A single attack (moving), a second press after its swing began, and then standing still or
// not when its animation ends.
struct LateCase {
    const char* name;
    bool keepMoving;
    // Only the value 1 changes the weapon, giving it a one-step combo; 3 describes the combo it
    // has without any override.
    int comboSteps;
    int initiates;  // "OnInitiateAttack" messages until the next attack shows
    int index;      // _comboIndex then
    const char* layer0;  // expected on layer 0 then, or "" for none of the combo's
};
class LateCombo : public MotorAttack, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateCombo, APressDuringTheSingleAttacksSwing) {
    const LateCase& c = GetParam();
    json weapon = json::object();
    if (c.comboSteps == 1) weapon["Combo"] = json::array({{{"AnimationState", "Combo 1"}}});
    CombatLog& sword = Ready(json::object(), weapon);
    Frames(1, [&] {
        hero().InputMovement(1);
        hero().InputAttack();
    });
    // Movement continues up to the swing, so the attack under way is certainly the single one when
    // the second press comes.
    ASSERT_GT(FramesUntil([&] { return swinging(); }, 60, [&] { hero().InputMovement(1); }), 0);
    Frames(1, [&] {
        hero().InputMovement(1);
        hero().InputAttack();
    });
    // Until the single attack's animation is over (its end decides with this frame's input).
    const auto input = [&] {
        if (c.keepMoving) hero().InputMovement(1);
    };
    ASSERT_GT(FramesUntil([&] { return !Field<bool>(hero(), "_isDoingNonComboAttack"); }, 60, input), 0);
    Frames(1, input);
    // The single attack counts as the combo's first step. Standing still with three steps, the
    // motor goes on to index 1 within the same attack, so one initiate is seen. Still moving, a
    // new single attack begins: two initiates, index 0. With a one-step combo there is no second
    // step to go on to, so the attack finishes and a new combo starts: again two initiates and
    // index 0.
    EXPECT_EQ(sword.initiates, c.initiates);
    EXPECT_EQ(comboIndex(), c.index);
    // The index changes at once, but the animator needs a few frames before the new state shows.
    Frames(3, input);
    if (*c.layer0) EXPECT_TRUE(Shows("hero", 0, c.layer0));
    else EXPECT_TRUE(Shows("hero", 1, "Attack"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateCombo,
    ::testing::Values(LateCase{"StandingStillGoesOnAtTheSecondStep", false, 3, 1, 1, "Combo 2"},
                      LateCase{"StillMovingBeginsANewSingleAttack", true, 3, 2, 0, ""},
                      LateCase{"AOneStepComboFinishesAndStartsTheComboAfresh", false, 1, 2, 0, "Combo 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorAttack, AHitPlaysGetHitAndDropsPressesDuringItsFirstSeventyPercent) {
    CombatLog& sword = Ready();
    Object("hero").SendMessage("OnHit", Hit());
    Frames(1, [&] { hero().InputAttack(); });
    EXPECT_TRUE(Field<bool>(hero(), "_wasJustHit"));
    EXPECT_FALSE(Field<bool>(hero(), "_wantsToAttack")) << "dropped before the reaction shows";
    ASSERT_GT(FramesUntil([&] { return hero().IsGettingHit(); }, 10), 0);
    EXPECT_TRUE(Shows("hero", 1, "Get Hit"));
    // A new hit does not restart the reaction.
    Object("hero").SendMessage("OnHit", Hit());
    EXPECT_FALSE(Field<bool>(hero(), "_wasJustHit"));
    ASSERT_GT(FramesUntil([&] { return AnimatorOf("hero").GetCurrentAnimatorStateInfo(1).IsName("Get Hit"); }, 10), 0);
    Frames(1, [&] { hero().InputAttack(); });
    EXPECT_FALSE(Field<bool>(hero(), "_wantsToAttack"));
    EXPECT_FALSE(hero().IsAttacking());
    // Half-way through the reaction a press is still lost.
    ASSERT_GT(FramesUntil([&] { return AnimatorOf("hero").GetCurrentAnimatorStateInfo(1).normalizedTime > 0.45f; }, 60), 0);
    ASSERT_LT(AnimatorOf("hero").GetCurrentAnimatorStateInfo(1).normalizedTime, 0.6f);
    Frames(1, [&] { hero().InputAttack(); });
    EXPECT_FALSE(Field<bool>(hero(), "_wantsToAttack"));
    ASSERT_GT(FramesUntil([&] { return AnimatorOf("hero").GetCurrentAnimatorStateInfo(1).normalizedTime > 0.75f; }, 60), 0);
    EXPECT_TRUE(sword.attacks.empty());
    Frames(1, [&] { hero().InputAttack(); });
    EXPECT_TRUE(Field<bool>(hero(), "_wantsToAttack")) << "a press once 70 % has played is kept";
    ASSERT_GT(FramesUntil([&] { return hero().IsAttacking(); }, 30), 0);
    EXPECT_FALSE(Shows("hero", 1, "Get Hit")) << "and begins the combo when the reaction is over";
}

// Presses at moments the controller can no longer follow: every swing the animation shows must
// be one the weapon swings, and no trigger may stay armed once the motor is idle again.
TEST_F(MotorAttack, APressWhileAStepBlendsOutIsLostAndArmsNothing) {
    CombatLog& sword = Ready();
    hero().InputAttack();
    engine::Animator& animator = AnimatorOf("hero");
    ASSERT_GT(FramesUntil([&] { return animator.GetCurrentAnimatorStateInfo(0).IsName("Combo 1") &&
                                       animator.GetNextAnimatorStateInfo(0).IsName("Locomotion"); },
                          120),
              0);
    ASSERT_TRUE(swinging());
    Frames(1, [&] { hero().InputAttack(); });
    EXPECT_EQ(comboIndex(), 0);
    EXPECT_FALSE(animator.GetBool("ContinueCombo"));
    std::vector<std::string> states;
    ASSERT_GT(UntilIdle(states), 0);
    // A single attack turned into the combo's second step must not run on into a third step
    // that an old trigger starts.
    Frames(1, [&] {
        hero().InputMovement(1);
        hero().InputAttack();
    });
    ASSERT_GT(FramesUntil([&] { return swinging(); }, 60, [&] { hero().InputMovement(1); }), 0);
    Frames(1, [&] { hero().InputAttack(); });
    std::set<std::string> seen;
    ASSERT_GT(FramesUntil(
                  [&] {
                      seen.insert(std::string(animator.GetCurrentAnimatorStateInfo(0).name));
                      return !hero().IsAttacking() && !Field<bool>(hero(), "_isDoingNonComboAttack");
                  },
                  240),
              0);
    EXPECT_TRUE(seen.count("Combo 2"));
    EXPECT_FALSE(seen.count("Combo 3")) << "a step played that no press asked for";
    ASSERT_EQ(sword.attacks.size(), 3u);
    EXPECT_EQ(sword.attacks[2].AnimationState, "Combo 2");
    for (const char* trigger : {"StartCombo", "ContinueCombo", "LateComboStart", "Attack"})
        EXPECT_FALSE(animator.GetBool(trigger)) << trigger;
}

TEST_F(MotorAttack, APressLateInTheHitReactionAttacksWhenTheReactionEnds) {
    CombatLog& sword = Ready();
    engine::Animator& animator = AnimatorOf("hero");
    Object("hero").SendMessage("OnHit", Hit());
    ASSERT_GT(FramesUntil([&] {
                  const engine::AnimatorStateInfo s = animator.GetCurrentAnimatorStateInfo(1);
                  return s.IsName("Get Hit") && s.normalizedTime > 0.75f;
              }, 60),
              0);
    Frames(1, [&] {
        hero().InputMovement(1);
        hero().InputAttack();
    });
    EXPECT_FALSE(Field<bool>(hero(), "_isDoingNonComboAttack")) << "waits for the reaction";
    bool shown = false;
    ASSERT_GT(FramesUntil([&] { return !sword.attacks.empty(); }, 90,
                          [&] {
                              hero().InputMovement(1);
                              shown = shown || Shows("hero", 1, "Attack");
                          }),
              0)
        << "the attack the upper body plays never swung";
    EXPECT_TRUE(shown);
    EXPECT_FALSE(hero().IsGettingHit());
    std::vector<std::string> states;
    ASSERT_GT(UntilIdle(states, 120, [&] { hero().InputMovement(1); }), 0);
    Frames(30, [&] { hero().InputMovement(1); });
    EXPECT_EQ(sword.attacks.size(), 1u);
    EXPECT_FALSE(animator.GetBool("Attack"));
    EXPECT_FALSE(Shows("hero", 1, "Attack"));
}

TEST_F(MotorAttack, WithoutHittingInterruptsAttacksAComboShrugsHitsOff) {
    Ready({{"HittingInterruptsAttacks", false}});
    hero().InputAttack();
    bool reeled = false;
    // A hit arrives in each of the 30 frames, so the wind-up is covered as well as what follows,
    // and reeled keeps even a reaction that shows for a single frame.
    Frames(30, [&] {
        Object("hero").SendMessage("OnHit", Hit());
        reeled = reeled || Shows("hero", 1, "Get Hit") || hero().IsGettingHit();
    });
    EXPECT_TRUE(hero().IsAttacking());
    EXPECT_FALSE(reeled);
    EXPECT_FALSE(Field<bool>(hero(), "_wasJustHit"));
    // Idle again, a hit is felt.
    std::vector<std::string> states;
    ASSERT_GT(UntilIdle(states), 0);
    Frames(1);
    Object("hero").SendMessage("OnHit", Hit());
    EXPECT_GT(FramesUntil([&] { return hero().IsGettingHit(); }, 10), 0);
}

TEST_F(MotorAttack, KnockedDownOrDeadCharactersDropTheirPresses) {
    CombatLog& sword = Ready();
    hero().KnockOut(false);
    Frames(5, [&] { hero().InputAttack(); });
    EXPECT_FALSE(Field<bool>(hero(), "_wantsToAttack"));
    hero().Die();
    Frames(5, [&] { hero().InputAttack(); });
    EXPECT_FALSE(Field<bool>(hero(), "_wantsToAttack"));
    // The count covers both halves, so neither the knocked-down nor the dead character started an
    // attack.
    EXPECT_EQ(sword.initiates, 0);
}

TEST_F(MotorAttack, WeaponAndShieldHideWhileHangingOnARopeAndReturnAfter) {
    Floor();
    json& hero = Fighter("hero", Vector3(0, 0, 0), {{"Shield", {{"ref", "guard"}}}});
    hero["children"].push_back({{"id", "guard"}, {"name", "guard"}});
    // A rope segment as rope prefabs build them: a capsule trigger with the Rope component on a
    // grab object under the segment's body. The character is made to hold it directly.
    objects.push_back(
        {{"id", "ropeBody"},
         {"name", "ropeBody"},
         {"position", {3, 6, 0}},
         {"components", json::array({{{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}}})},
         {"children",
          json::array({{{"id", "rope"},
                        {"name", "rope"},
                        {"components", json::array({{{"type", "CapsuleCollider"}, {"isTrigger", true}, {"radius", 0.1}, {"height", 1}},
                                                    {{"type", "Rope"}}})}}})}});
    Load();
    Settle();
    Rope* rope = Object("rope").GetComponent<Rope>();
    auto hang = [&] {
        Field<CharacterMotor::RopeBit>(Motor("hero"), "_handGrabbedRope").Object = rope;
        Motor("hero").InputAttack();
    };
    Frames(2, hang);
    EXPECT_FALSE(Object("heroSword").activeSelf());
    EXPECT_FALSE(Object("guard").activeSelf());
    EXPECT_FALSE(Field<bool>(Motor("hero"), "_wantsToAttack"));
    Field<CharacterMotor::RopeBit>(Motor("hero"), "_handGrabbedRope") = {};
    Frames(1);
    EXPECT_TRUE(Object("heroSword").activeSelf());
    EXPECT_TRUE(Object("guard").activeSelf());
}

// However the weapon's use ends mid-swing, its trail fades out.
struct StopCase {
    const char* name;
    void (*stop)(CharacterMotor&, Rope*);
};
class TrailStop : public MotorAttack, public ::testing::WithParamInterface<StopCase> {};

TEST_P(TrailStop, TheTrailFadesWhenTheAttackIsCutShort) {
    Floor();
    Fighter("hero", Vector3(0, 0, 0));
    objects.push_back({{"id", "rope"},
                       {"name", "rope"},
                       {"position", {3, 6, 0}},
                       {"components", json::array({{{"type", "CapsuleCollider"}, {"isTrigger", true}, {"radius", 0.1}, {"height", 1}},
                                                   {{"type", "Rope"}}})}});
    Load();
    Settle();
    Trail& trail = *Object("heroSword/trail").GetComponent<Trail>();
    hero().InputAttack();
    ASSERT_GT(FramesUntil([&] { return swinging(); }, 60), 0);
    ASSERT_TRUE(trail.IsShown());
    Rope* rope = Object("rope").GetComponent<Rope>();
    Frames(3, [&] { GetParam().stop(hero(), rope); });
    // Back on its feet with the weapon shown: the trail must have faded and stay idle.
    Field<CharacterMotor::RopeBit>(hero(), "_handGrabbedRope") = {};
    Frames(30);
    EXPECT_FALSE(trail.IsShown());
    EXPECT_FLOAT_EQ(trail.Fade(), 0);
    EXPECT_FALSE(WeaponOf("hero").IsInUse());
    EXPECT_FALSE(hero().IsAttacking());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrailStop,
    ::testing::Values(StopCase{"GrabbingARope",
                               [](CharacterMotor& m, Rope* rope) {
                                   Field<CharacterMotor::RopeBit>(m, "_handGrabbedRope").Object = rope;
                               }},
                      StopCase{"KnockedDown", [](CharacterMotor& m, Rope*) { m.KnockOut(false); }},
                      StopCase{"Dying", [](CharacterMotor& m, Rope*) { m.Die(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorAttack, ACombosStrikesMakeTheTargetReelAndItsStrongDashKnocksItDownUntilItGetsUp) {
    Floor();
    Fighter("hero", Vector3(0, 0, 0));
    Hero("target", Vector3(1.0f, 0, 0), {{"Direction", "Left"}});
    Load();
    Settle();
    // The sword hangs from the hand bone.
    EXPECT_EQ(Object("heroSword").transform().parent()->gameObject().name(), "RightHand");
    CombatLog& target = Record(Object("target"));
    CharacterMotor& t = Motor("target");
    hero().InputAttack();
    int pressedFor = 0;
    std::set<std::string> targetStates;
    bool reeled = false, down = false;
    int hitsWhenDown = -1;
    auto watch = [&] {
        // The limit is 2 because the opening press already gave the first step: two more make
        // three swings.
        if (swinging() && pressedFor == comboIndex() && pressedFor < 2) {
            hero().InputAttack();
            ++pressedFor;
        }
        targetStates.insert(std::string(AnimatorOf("target").GetCurrentAnimatorStateInfo(0).name));
        reeled = reeled || Shows("target", 1, "Get Hit");
        // Must run before the next line sets down, so that the hits are counted only in the first
        // frame of the fall. Two hits at that moment mean the dash felled the target before the
        // third strike landed.
        if (t.IsFalling() && !down) hitsWhenDown = static_cast<int>(target.hits.size());
        down = down || t.IsFalling();
    };
    std::vector<std::string> states;
    ASSERT_GT(UntilIdle(states, 300, watch), 0);
    EXPECT_EQ(target.hits.size(), 3u) << "one strike per swing";
    EXPECT_EQ(hitsWhenDown, 2) << "the third step's dash knocks the target down";
    for (const Hit& h : target.hits) {
        // A hit names the fighter as its attacker, not the sword that struck.
        EXPECT_EQ(h.Attacker.get(), &Object("hero"));
        EXPECT_GT(h.Damage, 0);
    }
    EXPECT_TRUE(reeled);
    EXPECT_TRUE(down);
    ASSERT_GT(FramesUntil(
                  [&] {
                      targetStates.insert(std::string(AnimatorOf("target").GetCurrentAnimatorStateInfo(0).name));
                      // The next state is sampled along with the current one, so a state is noted
                      // from the moment a transition toward it starts.
                      targetStates.insert(std::string(AnimatorOf("target").GetNextAnimatorStateInfo(0).name));
                      return !t.IsFalling();
                  },
                  600),
              0)
        << "the target never got up";
    EXPECT_TRUE(targetStates.count("Knock Out"));
    EXPECT_TRUE(targetStates.count("Standing"));
    EXPECT_TRUE(t.IsAlive);
}

}  // namespace
}  // namespace combat_test
