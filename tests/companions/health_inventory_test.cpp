// CharacterHealth and CharacterInventory.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "src/ai/ai_controller.h"
#include "src/combat/attack.h"
#include "src/companions/character_health.h"
#include "src/companions/character_inventory.h"
#include "tests/motor/motor_fixture.h"

namespace companions_test {
// Counts the "Die" messages its object receives.
class DeathLog : public engine::Component {
public:
    int deaths = 0;
    void Die() { ++deaths; }
};
}  // namespace companions_test

// Binding the message name to the method is what lets a sent "Die" reach the counter; without it
// deaths would stay 0.
REFLECT_COMPONENT(companions_test::DeathLog) { t.Message("Die", &companions_test::DeathLog::Die); }

namespace companions_test {
namespace {

using engine::GameObject;
using engine::Vector3;
using json = nlohmann::json;
using motor_test::MotorWorld;

// log follows the latest object Healthy built, so a test reads its death count before building
// another.
class HealthTest : public MotorWorld {
protected:
    // An object with health (and no motor) that logs its deaths.
    CharacterHealth& Healthy(float health, float maxHealth = 100, float regeneration = 0) {
        GameObject& g = scene->CreateGameObject("Healthy");
        auto& h = g.AddComponent<CharacterHealth>();
        // Health is written straight into the field, so a case can start at 0 without a death
        // having been counted on the way there.
        h.Health = health;
        h.MaxHealth = maxHealth;
        h.Regeneration = regeneration;
        log = &g.AddComponent<DeathLog>();
        return h;
    }
    DeathLog* log = nullptr;
};

// Each row deals one amount to a new object with its own log. The result is clamped to
// 0..MaxHealth: 100 - 150 gives 0, not -50, and 90 + 30 gives 100, not 120. A death counts only
// when health falls from above 0 to 0, so the rows that start at 0 expect none.
TEST_F(HealthTest, DealKeepsHealthInRangeAndAnnouncesDeathOnceAtZero) {
    struct Case {
        float health, maxHealth, amount, expected;
        int deaths;
    };
    const Case cases[] = {
        {100, 100, 30, 70, 0},
        {100, 100, 150, 0, 1},
        {100, 100, 100, 0, 1},   // exactly to 0
        {90, 100, -30, 100, 0},  // healing stops at MaxHealth
        {0, 100, -50, 0, 0},     // no revival by healing at 0
        {0, 100, 10, 0, 0},      // the dead take no damage and do not die again
    };
    for (const Case& c : cases) {
        CharacterHealth& h = Healthy(c.health, c.maxHealth);
        h.Deal(c.amount);
        EXPECT_FLOAT_EQ(h.Health, c.expected) << c.health << " - " << c.amount;
        EXPECT_EQ(log->deaths, c.deaths) << c.health << " - " << c.amount;
    }
}

TEST_F(HealthTest, HitsSubtractTheirDamageAndAFurtherHitOnTheDeadChangesNothing) {
    CharacterHealth& h = Healthy(60);
    // With 25 damage a hit, 60 health runs 35, 10, 0, 0: the third hit overshoots and is cut off
    // at 0, and the fourth must not announce a second death.
    const Hit hit(Vector3(0), Vector3(1, 0, 0), 25, {}, 0, 0);
    h.gameObject().SendMessage("OnHit", hit);
    EXPECT_FLOAT_EQ(h.Health, 35);
    h.gameObject().SendMessage("OnHit", hit);
    h.gameObject().SendMessage("OnHit", hit);
    h.gameObject().SendMessage("OnHit", hit);
    EXPECT_FLOAT_EQ(h.Health, 0);
    EXPECT_EQ(log->deaths, 1);
}

TEST_F(HealthTest, RegenerationRunsInGameTimeAndStopsDuringAHitPause) {
    CharacterHealth& h = Healthy(50, 100, 5);
    // At 5 health per second, 5 s add 25 to the 50; the tolerance allows for rounding summed over
    // 300 steps. The next 600 frames would reach 125 without the cap.
    Frames(300);  // 5 s
    EXPECT_NEAR(h.Health, 75, 0.01);
    Frames(600);
    EXPECT_FLOAT_EQ(h.Health, 100) << "stays at MaxHealth";

    h.Health = 50;
    HitPauseManager::Pause(1.0f, 0);
    // Half a second passes here, inside the pause; the 60 frames further down take the total to
    // 1.5 s, past its end. The callback updates the pause manager once per frame.
    Frames(30, [] { HitPauseManager::Update(); });
    EXPECT_FLOAT_EQ(h.Health, 50) << "the game time stands still";
    Frames(60, [] { HitPauseManager::Update(); });
    EXPECT_GT(h.Health, 50) << "after the pause";

    // Regeneration lifts the dead, after which a new fall to 0 is a new death.
    h.Deal(100);
    EXPECT_EQ(log->deaths, 1);
    // Regeneration must first lift health above 0, because a Deal at 0 counts no death. One second
    // at this rate gives about 5.
    Frames(60);
    EXPECT_GT(h.Health, 0);
    h.Deal(100);
    EXPECT_EQ(log->deaths, 2);
}

TEST_F(HealthTest, ADeadEnemyStopsCollidingButThePlayerDoesNot) {
    Floor();
    Hero("enemy", Vector3(0, 0, 0));
    Hero("player", Vector3(5, 0, 0));
    Load();
    // Apart from id and place, this controller is all that the setup gives the enemy and not the
    // player.
    Object("enemy").AddComponent<AIController>();
    for (const char* id : {"enemy", "player"}) {
        auto& h = Object(id).AddComponent<CharacterHealth>();
        h.Deal(500);
    }
    EXPECT_FALSE(Motor("enemy").IsAlive) << "the motor heard \"Die\"";
    EXPECT_TRUE(Body("enemy").isKinematic);
    EXPECT_FALSE(Object("enemy").GetComponent<engine::CapsuleCollider>()->enabled());
    EXPECT_FALSE(Motor("player").IsAlive);
    EXPECT_FALSE(Body("player").isKinematic);
    EXPECT_TRUE(Object("player").GetComponent<engine::CapsuleCollider>()->enabled());
}

// --- inventory --------------------------------------------------------------------------------

using Items = std::vector<std::pair<std::string, int32_t>>;

// Flattens the entries in list order, so comparing two results checks the order as well as names
// and counts.
Items Held(const CharacterInventory& inv) {
    Items out;
    for (const InventoryItem& i : inv.Items) out.emplace_back(i.Name, i.Count);
    return out;
}

TEST_F(MotorWorld, InventoryAddAndRemoveKeepOnePositiveEntryPerName) {
    struct Op {
        bool add;
        const char* name;
        int32_t count;
    };
    struct Case {
        const char* what;
        Items start;
        std::vector<Op> ops;
        Items expected;
    };
    // The last two rows test the limits of int32_t: INT_MAX + 1 stays at INT_MAX, and removing
    // INT_MIN means adding 2147483648, which int32_t cannot hold, so a plain negation would
    // overflow.
    const Case cases[] = {
        {"add to empty appends", {}, {{true, "A", 1}}, {{"A", 1}}},
        {"add to existing sums", {{"A", 2}}, {{true, "A", 3}}, {{"A", 5}}},
        {"new names go at the end", {{"B", 1}}, {{true, "A", 1}}, {{"B", 1}, {"A", 1}}},
        {"negative add to zero removes", {{"A", 1}}, {{true, "A", -1}}, {}},
        {"negative add to empty does nothing", {}, {{true, "A", -1}}, {}},
        {"zero add to empty does nothing", {}, {{true, "A", 0}}, {}},
        {"remove part", {{"B", 3}}, {{false, "B", 1}}, {{"B", 2}}},
        {"remove more than held removes", {{"B", 3}}, {{false, "B", 5}}, {}},
        {"remove absent does nothing", {{"B", 3}}, {{false, "C", 1}}, {{"B", 3}}},
        {"names are case-sensitive", {{"B", 3}}, {{false, "b", 3}}, {{"B", 3}}},
        {"remove keeps the others in order", {{"A", 1}, {"B", 1}, {"C", 1}}, {{false, "B", 1}}, {{"A", 1}, {"C", 1}}},
        {"a full count stays full", {{"A", INT_MAX}}, {{true, "A", 1}}, {{"A", INT_MAX}}},
        {"removing the most negative count", {{"A", 5}}, {{false, "A", INT_MIN}}, {{"A", INT_MAX}}},
    };
    for (const Case& c : cases) {
        auto& inv = scene->CreateGameObject("Bag").AddComponent<CharacterInventory>();
        // Starting entries bypass Add, so a row exercises only the operations it lists.
        for (const auto& [name, count] : c.start) inv.Items.push_back({name, count});
        for (const Op& op : c.ops) {
            const InventoryItem item{op.name, op.count};
            op.add ? inv.Add(item) : inv.Remove(item);
        }
        EXPECT_EQ(Held(inv), c.expected) << c.what;
    }
}

// Contains asks for at least the given count: 3 held satisfies 2 and 3 but not 4. An entry must
// exist even when the count asked for is 0.
TEST_F(MotorWorld, InventoryCountAndContainsCompareNamesExactly) {
    auto& inv = scene->CreateGameObject("Bag").AddComponent<CharacterInventory>();
    inv.Items = {{"B", 3}, {"Key", 1}};
    EXPECT_EQ(inv.Count("B"), 3);
    EXPECT_EQ(inv.Count("b"), 0);
    EXPECT_EQ(inv.Count("None"), 0);
    EXPECT_TRUE(inv.Contains({"B", 3}));
    EXPECT_TRUE(inv.Contains({"B", 2}));
    EXPECT_FALSE(inv.Contains({"B", 4}));
    EXPECT_FALSE(inv.Contains({"b", 3}));
    EXPECT_TRUE(inv.Contains({"Key", 0}));
    EXPECT_FALSE(inv.Contains({"Coin", 0})) << "no entry, not even for a count of 0";
}

}  // namespace
}  // namespace companions_test
