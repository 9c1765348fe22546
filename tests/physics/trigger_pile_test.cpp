// Thousands of triggers piled on one spot: each reports its own enter and exit, whether the
// pile is there before a body comes or arrives around a body already inside it.
#include <vector>

#include "engine/physics/physics_internal.h"
#include "tests/physics/physics_fixture.h"

using namespace engine;
using engine::test::PhysicsFixture;

namespace {

constexpr int kPile = 20000;

class Tally : public Component {
public:
    int enters = 0, stays = 0, exits = 0;
    void OnTriggerEnter(Collider&) override { ++enters; }
    void OnTriggerStay(Collider&) override { ++stays; }
    void OnTriggerExit(Collider&) override { ++exits; }
};

class TriggerPileTest : public PhysicsFixture {
protected:
    // n box triggers 2 units wide centred on `at`, each with a tally.
    std::vector<Tally*> Pile(int n, const Vector3& at) {
        std::vector<Tally*> pile;
        pile.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            GameObject& g = Make("pile", at);
            AddBox(g, Vector3(2)).isTrigger = true;
            pile.push_back(&g.AddComponent<Tally>());
        }
        return pile;
    }
    // How many triggers of the pile did not see exactly `enters` enters and `exits` exits.
    static int Off(const std::vector<Tally*>& pile, int enters, int exits) {
        int off = 0;
        for (const Tally* t : pile) off += t->enters != enters || t->exits != exits;
        return off;
    }
    int CollidersAt(const Vector3& at) {
        std::vector<Collider*> out(2 * kPile + 100);
        return Physics::OverlapSphere(at, 0.1f, out);
    }
};

TEST_F(TriggerPileTest, ABallFallingThroughEntersAndLeavesEveryTriggerOnce) {
    std::vector<Tally*> pile = Pile(kPile, Vector3(0));  // y from -1 to 1
    GameObject& floor = Make("floor", Vector3(0, -3, 0));  // top at y = -2.5
    AddBox(floor, Vector3(4, 1, 4));
    GameObject& ball = Make("ball", Vector3(0, 3, 0));
    ball.AddComponent<SphereCollider>().radius = 0.5f;
    Tally& ballTally = ball.AddComponent<Tally>();
    Rigidbody& rb = ball.AddComponent<Rigidbody>();
    rb.velocity = Vector3(0, -20, 0);  // fast: deep through the middle of the boxes
    Steps(40);
    ASSERT_NEAR(ball.transform().position().y, -2.0f, 0.05f);  // resting on the floor, below the pile
    EXPECT_EQ(ballTally.enters, kPile);
    EXPECT_EQ(ballTally.exits, kPile);
    EXPECT_EQ(Off(pile, 1, 1), 0);
    // Nothing lingers while it rests there, asleep or not.
    const int stays = ballTally.stays;
    Steps(150);
    EXPECT_TRUE(rb.IsSleeping());
    EXPECT_EQ(ballTally.stays, stays);
    EXPECT_EQ(ballTally.exits, kPile);
}

TEST_F(TriggerPileTest, APileArrivingAroundAStillBodyIsEnteredAndLeftOnce) {
    // The pile is put in where the resting tree is empty, where it already holds a pile on the
    // same spot (a few new triggers filed one by one among identical bounds), and where it holds
    // a small level (rebuilt whole with the big batch).
    struct Case {
        const char* label;
        int before;  // triggers already on the spot
        int level;   // solid boxes elsewhere
        int added;
    };
    const Case cases[] = {{"empty", 0, 0, kPile}, {"a few onto a pile", kPile, 0, 3}, {"onto a level", 0, 50, kPile}};
    for (const Case& c : cases) {
        scene.Clear();
        GameObject& body = Make("body", Vector3(0));
        body.AddComponent<SphereCollider>().radius = 0.5f;
        Tally& tally = body.AddComponent<Tally>();
        body.AddComponent<Rigidbody>().isKinematic = true;  // never moves, so never searches itself
        for (int i = 0; i < c.level; ++i) AddBox(Make("box", Vector3(5.0f + 2.0f * static_cast<float>(i), 0, 0)));
        std::vector<Tally*> before = Pile(c.before, Vector3(0));
        Steps(3);
        ASSERT_EQ(tally.enters, c.before) << c.label;

        std::vector<Tally*> added = Pile(c.added, Vector3(0));
        Steps(2);
        EXPECT_EQ(tally.enters, c.before + c.added) << c.label;
        EXPECT_EQ(Off(before, 1, 0), 0) << c.label;
        EXPECT_EQ(Off(added, 1, 0), 0) << c.label;
        EXPECT_EQ(CollidersAt(Vector3(0)), c.before + c.added + 1) << c.label;  // every one is in the trees
        EXPECT_EQ(CollidersAt(Vector3(5, 0, 0)), c.level > 0 ? 1 : 0) << c.label;

        body.transform().SetPosition(Vector3(0, 10, 0));
        Steps(2);
        EXPECT_EQ(tally.exits, c.before + c.added) << c.label;
        EXPECT_EQ(Off(before, 1, 1), 0) << c.label;
        EXPECT_EQ(Off(added, 1, 1), 0) << c.label;
    }
}

// Still scenery stays in the broadphase's tree of resting proxies from its first step on: in
// the tree of moving ones a pile would be paired with itself at every step until it rested
// (quadratic in its size). Scenery that moves is kept among the moving proxies.
TEST_F(TriggerPileTest, AStillPileStaysAmongTheRestingProxies) {
    Pile(kPile, Vector3(0));
    GameObject& pickup = Make("pickup", Vector3(8, 0, 0));
    AddBox(pickup).isTrigger = true;
    const btDbvt& moving = world().impl().broadphase.m_sets[0];
    for (int i = 0; i < 4; ++i) {
        pickup.transform().SetPosition(Vector3(8, 0.1f * static_cast<float>(i + 1), 0));
        Steps(1);
        EXPECT_EQ(moving.m_leaves, i == 0 ? 0 : 1) << "after step " << i + 1;
    }
}

}  // namespace
