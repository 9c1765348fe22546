// Weapons: the swing timer and its hit window, the damage check (facing, one strike per swing,
// who counts as a target), the messages and the hit record, the pairing of initiation and
// finish; the Attack and Hit records; restarting a hit pause.
#include "src/combat/hit_pause_manager.h"
#include "src/companions/character_side.h"
#include "tests/combat/combat_fixture.h"

REFLECT_COMPONENT(combat_test::CombatLog) {
    t.Message("OnHit", &combat_test::CombatLog::OnHit);
    t.Message("OnHitTarget", &combat_test::CombatLog::OnHitTarget);
    t.Message("OnAttack", &combat_test::CombatLog::OnAttack);
    t.Message("OnInitiateAttack", &combat_test::CombatLog::OnInitiateAttack);
    t.Message("OnFinishAttack", &combat_test::CombatLog::OnFinishAttack);
}

namespace combat_test {
namespace {

TEST(AttackRecord, DefaultsAndTheHitNormal) {
    const Attack a = Attack::Default();
    EXPECT_EQ(a.AnimationState, "Attack");
    EXPECT_TRUE(a.AlternateAnimationState.empty());
    EXPECT_FLOAT_EQ(a.Start, 0.35f);
    EXPECT_FLOAT_EQ(a.HitDelay, 0);
    EXPECT_FLOAT_EQ(a.Duration, 0.6f);
    EXPECT_FLOAT_EQ(a.Damage, 50);
    EXPECT_TRUE(a.IgnoreBehind);
    EXPECT_FLOAT_EQ(a.Dash, 0);
    EXPECT_FALSE(a.IsStrongDash);
    EXPECT_FLOAT_EQ(a.HitPause, 0.1f);
    EXPECT_FLOAT_EQ(a.HitPauseDelay, 0.05f);

    // The six fields in their order.
    const Hit h(Vector3(1, 2, 3), Vector3(0, 0, 1), 7, nullptr, 0.2f, 0.03f);
    EXPECT_EQ(h.Position, Vector3(1, 2, 3));
    EXPECT_EQ(h.Normal, Vector3(0, 0, 1));
    EXPECT_EQ(h.Damage, 7);
    EXPECT_EQ(h.HitPauseDuration, 0.2f);
    EXPECT_EQ(h.HitPauseDelay, 0.03f);
    // From the struck toward the weapon, normalised; coinciding positions give the zero
    // difference rather than a division by zero.
    EXPECT_EQ(Hit::NormalBetween(Vector3(1, 0, 0), Vector3(1, 0, 4)), Vector3(0, 0, 1));
    EXPECT_EQ(Hit::NormalBetween(Vector3(1, 2, 3), Vector3(1, 2, 3)), Vector3(0));
}

// An attacker at the origin facing +x with a bare weapon object (no volume: the damage check
// is handed colliders directly), and target characters.
class WeaponCheck : public CombatWorld {
protected:
    void Build(const std::vector<std::pair<std::string, Vector3>>& targets, bool allies = false) {
        Floor();
        json& attacker = Hero("attacker", Vector3(0, 0, 0));
        attacker["children"] = json::array(
            {{{"id", "blade"}, {"name", "blade"}, {"position", {0.6, 1, 0}}, {"components", json::array({{{"type", "Weapon"}}})}}});
        if (allies) attacker["components"].push_back({{"type", "CharacterSide"}, {"Side", 1}});
        for (const auto& [id, at] : targets) {
            json& t = Hero(id, at);
            if (allies) t["components"].push_back({{"type", "CharacterSide"}, {"Side", 1}});
        }
        Load();
        weapon = Object("blade").GetComponent<::Weapon>();
        attacker_ = &Motor("attacker");
    }
    // Begins a swing and lets `frames` frames of 1/60 s run down its timer.
    void Swing(const Attack& a, float length = 1, int frames = 1) {
        weapon->AttackBy(attacker_, a, Vector3(1, 0, 0));
        weapon->InputDuration(length);
        Frames(frames);
    }
    void Touch(const std::string& id) { weapon->OnTriggerStay(*Object(id).GetComponent<engine::CapsuleCollider>()); }

    ::Weapon* weapon = nullptr;
    CharacterMotor* attacker_ = nullptr;
};

struct WindowCase {
    const char* name;
    float hitDelay, duration, length;
    int frames;
    bool hits;
};
class WeaponWindow : public WeaponCheck, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WeaponWindow, HitsOnlyBetweenHitDelayAndDuration) {
    const WindowCase& c = GetParam();
    Build({{"target", Vector3(1, 0, 0)}});
    CombatLog& log = Record(Object("target"));
    Attack a;
    a.HitDelay = c.hitDelay;
    a.Duration = c.duration;
    Swing(a, c.length, c.frames);
    Touch("target");
    EXPECT_EQ(log.hits.size(), c.hits ? 1u : 0u);
}

// Frames of 1/60 s; the timer starts at Duration and falls by 1/length per second.
INSTANTIATE_TEST_SUITE_P(Cases, WeaponWindow,
                         ::testing::Values(WindowCase{"AtTheSwingsBeginning", 0, 0.6f, 1, 0, false},
                                           WindowCase{"BeforeTheHitDelay", 0.2f, 0.6f, 1, 6, false},
                                           WindowCase{"InsideTheWindow", 0.2f, 0.6f, 1, 18, true},
                                           WindowCase{"AfterTheDuration", 0.2f, 0.6f, 1, 42, false},
                                           WindowCase{"DelayEqualToDuration", 0.6f, 0.6f, 1, 18, false},
                                           WindowCase{"DelayLongerThanDuration", 0.9f, 0.6f, 1, 18, false},
                                           WindowCase{"AShortAnimationRunsTheTimerFaster", 0, 0.6f, 0.5f, 15, true},
                                           WindowCase{"AShortAnimationEndsTheWindowSooner", 0, 0.6f, 0.5f, 21, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FacingCase {
    const char* name;
    Vector3 at;
    bool struck;
};
class WeaponFacing : public WeaponCheck, public ::testing::WithParamInterface<FacingCase> {};

TEST_P(WeaponFacing, StrikesWhatIsNotBehindTheAttacker) {
    Build({{"target", GetParam().at}});
    CombatLog& log = Record(Object("target"));
    Swing(Attack{});
    Touch("target");
    EXPECT_EQ(log.hits.size(), GetParam().struck ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, WeaponFacing,
                         ::testing::Values(FacingCase{"InFront", Vector3(1, 0, 0), true},
                                           FacingCase{"ExactlyBeside", Vector3(0, 0, 2), true},
                                           FacingCase{"ALittleBehind", Vector3(-0.05f, 0, 2), false},
                                           FacingCase{"Behind", Vector3(-1, 0, 0), false},
                                           FacingCase{"InFrontAndHigher", Vector3(1, 3, 0), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WeaponCheck, TheFirstStrikeClosesTheSwingAndCarriesTheSwingsRecord) {
    Build({{"first", Vector3(1, 0, 0)}, {"second", Vector3(1.2f, 0, 2)}});
    CombatLog& first = Record(Object("first"));
    CombatLog& second = Record(Object("second"));
    CombatLog& blade = Record(Object("blade"));
    CombatLog& attacker = Record(Object("attacker"));
    Attack a;
    a.Damage = 12;
    a.HitPause = 0.3f;
    a.HitPauseDelay = 0.02f;
    Swing(a);
    CombatLog::journal.clear();
    Touch("first");
    Touch("second");  // both in the volume: only the first reported is struck
    Touch("first");
    ASSERT_EQ(first.hits.size(), 1u);
    EXPECT_TRUE(second.hits.empty());
    EXPECT_EQ(CombatLog::journal,
              (std::vector<std::string>{"first:OnHit", "blade:OnHitTarget", "attacker:OnHitTarget"}));
    const Hit& h = first.hits[0];
    const Vector3 bladeAt = Object("blade").transform().position();
    EXPECT_EQ(h.Position, bladeAt);
    EXPECT_NEAR(glm::length(h.Normal - glm::normalize(bladeAt - Position("first"))), 0, 1e-5);
    EXPECT_EQ(h.Damage, 12);
    EXPECT_EQ(h.Attacker.get(), &Object("attacker"));
    EXPECT_EQ(h.HitPauseDuration, 0.3f);
    EXPECT_EQ(h.HitPauseDelay, 0.02f);
    EXPECT_EQ(blade.hitTargets.size(), 1u);
    EXPECT_EQ(attacker.hitTargets.size(), 1u);

    // The next swing strikes again, the second target too.
    Swing(a);
    Touch("second");
    EXPECT_EQ(second.hits.size(), 1u);
}

TEST_F(WeaponCheck, StrikesOnlyOtherCharactersOwnObjectsAlliesIncluded) {
    Build({{"ally", Vector3(1, 0, 0)}}, /*allies=*/true);
    CombatLog& ally = Record(Object("ally"));
    CombatLog& self = Record(Object("attacker"));
    // A collider on a child of a character, and one with no motor at all.
    GameObject& child = scene->CreateGameObject("child");
    child.transform().SetParent(&Object("ally").transform(), false);
    engine::BoxCollider& childBox = child.AddComponent<engine::BoxCollider>();
    Swing(Attack{});
    weapon->OnTriggerStay(*Object("attacker").GetComponent<engine::CapsuleCollider>());
    weapon->OnTriggerStay(childBox);
    weapon->OnTriggerStay(*Object("floor").GetComponent<engine::BoxCollider>());
    EXPECT_TRUE(self.hits.empty());
    EXPECT_TRUE(ally.hits.empty());
    EXPECT_TRUE(Field<float>(*weapon, "_attackTimer") > 0) << "ignored touches leave the window open";
    Touch("ally");
    EXPECT_EQ(ally.hits.size(), 1u);
}

TEST_F(WeaponCheck, TheSwingBroadcastsItsAttackAndDashes) {
    Build({});
    CombatLog& blade = Record(Object("blade"));
    Attack a;
    a.Dash = 1.5f;
    a.IsStrongDash = true;
    weapon->AttackBy(attacker_, a, Vector3(1, 0, 0));
    ASSERT_EQ(blade.attacks.size(), 1u);
    EXPECT_EQ(blade.attacks[0].Dash, 1.5f);
    EXPECT_TRUE(attacker_->IsDashing());
    EXPECT_TRUE(Field<bool>(*attacker_, "_doesDashCausesToFall"));
    // No dash without a distance.
    Frames(60);
    ASSERT_FALSE(attacker_->IsDashing());
    weapon->AttackBy(attacker_, Attack{}, Vector3(1, 0, 0));
    EXPECT_FALSE(attacker_->IsDashing());
}

TEST_F(WeaponCheck, InitiationAndFinishPairUpAndFinishingAnIdleWeaponDoesNothing) {
    Build({});
    CombatLog& blade = Record(Object("blade"));
    // A swing on a weapon never initiated: finishing it touches nothing.
    Swing(Attack{});
    const float timer = Field<float>(*weapon, "_attackTimer");
    ASSERT_GT(timer, 0);
    weapon->FinishAttack();
    EXPECT_EQ(Field<float>(*weapon, "_attackTimer"), timer);
    EXPECT_EQ(blade.finishes, 0);

    weapon->InitiateAttack();
    weapon->InitiateAttack();
    EXPECT_EQ(blade.initiates, 1);
    weapon->FinishAttack();
    EXPECT_EQ(Field<float>(*weapon, "_attackTimer"), 0);
    EXPECT_EQ(blade.finishes, 1);
    weapon->FinishAttack();
    EXPECT_EQ(blade.finishes, 1);
}

TEST(HitPauseRestart, ASecondHitDuringAPauseStartsItAgainFromTheNewHit) {
    engine::Time::Reset();
    auto scaleAt = [](double now) {
        engine::Time::s.realtime = now;
        HitPauseManager::Update();
        return engine::Time::timeScale();
    };
    engine::Time::s.realtime = 10.0;
    HitPauseManager::Pause(0.1f, 0.05f);
    EXPECT_EQ(scaleAt(10.07), 0);
    HitPauseManager::Pause(0.1f, 0.05f);  // 0.02 s into the pause
    EXPECT_EQ(scaleAt(10.10), 1);         // the new pause has not begun
    EXPECT_EQ(scaleAt(10.13), 0);
    EXPECT_EQ(scaleAt(10.21), 0);         // past the end of the first pause
    EXPECT_EQ(scaleAt(10.23), 1);
    HitPauseManager::Reset();
    engine::Time::Reset();
}

}  // namespace
}  // namespace combat_test
