/*
 * Runs small physics scenes and checks which trigger and collision callbacks reach components, how
 * often and with what data. Recording components sit on the objects under test: one logs every
 * callback in order, others only count a single kind. A test builds its objects, advances whole
 * fixed steps, then reads the logs, often noting the log's length first so that only later events
 * are counted. An overlap or contact gives one enter on its first step, one stay on each later
 * step and one exit when it ends. The last test covers the exception, clearing the scene.
 */
#include "engine/core/log.h"
#include "tests/physics/physics_fixture.h"

using namespace engine;
using engine::test::PhysicsFixture;

namespace {

// Records every physics event its object receives.
class EventLog : public Component {
public:
    // The order of the first members matters, because both Add overloads fill them by position.
    // Trigger events leave everything after dt at its default.
    struct Entry {
        std::string what, other;
        float dt = 0;
        int contacts = 0;
        Vector3 normal{0}, relativeVelocity{0}, impulse{0};
        // Kept to compare addresses against. The log doesn't own these objects, so an entry can
        // outlive what it points to.
        const GameObject* otherObject = nullptr;
        const Rigidbody* otherBody = nullptr;
    };
    std::vector<Entry> log;
    // When set, OnTriggerEnter deactivates and destroys the other collider's object.
    bool removeOtherOnEnter = false;

    // The entry is logged first, while the other object is still active and its name can be read.
    // Only then is the object deactivated and destroyed, from inside the callback.
    void OnTriggerEnter(Collider& o) override {
        Add("TriggerEnter", o);
        if (removeOtherOnEnter) {
            o.gameObject().SetActive(false);
            Destroy(&o.gameObject());
        }
    }
    void OnTriggerStay(Collider& o) override { Add("TriggerStay", o); }
    void OnTriggerExit(Collider& o) override { Add("TriggerExit", o); }
    void OnCollisionEnter(const Collision& c) override { Add("CollisionEnter", c); }
    void OnCollisionStay(const Collision& c) override { Add("CollisionStay", c); }
    void OnCollisionExit(const Collision& c) override { Add("CollisionExit", c); }

    // Passing an earlier log.size() as from counts only what came after that moment. With from
    // equal to the current size the result is 0.
    int Count(const std::string& what, size_t from = 0) const {
        int n = 0;
        for (size_t i = from; i < log.size(); ++i) n += log[i].what == what;
        return n;
    }
    // Gives null when nothing matches, so tests assert a count before dereferencing. The pointer
    // goes into the vector, and another step that logs an event may reallocate it, so read it
    // before stepping on.
    const Entry* First(const std::string& what) const {
        for (auto& e : log)
            if (e.what == what) return &e;
        return nullptr;
    }

private:
    void Add(const char* what, Collider& o) { log.push_back({what, o.gameObject().name(), Time::deltaTime()}); }
    void Add(const char* what, const Collision& c) {
        Entry e{what, c.collider->gameObject().name(), Time::deltaTime(), c.contactCount()};
        // An exit arrives with no contacts, so contact 0 is read only when there is one; otherwise
        // the normal stays zero.
        if (c.contactCount() > 0) e.normal = c.GetContact(0).normal;
        e.relativeVelocity = c.relativeVelocity;
        e.impulse = c.impulse;
        e.otherObject = c.gameObject;
        e.otherBody = c.rigidbody;
        log.push_back(e);
    }
};

// Components that handle one event each: events reach a component whose type overrides any
// one of the handlers (the others keep the empty default).
#define ONE_HANDLER(Name, Arg)                      \
    class Only##Name : public Component {          \
    public:                                        \
        int calls = 0;                             \
        void Name(Arg) override { ++calls; }       \
    };
// Makes the class OnlyOnTriggerEnter. The override keyword turns a handler name or argument type
// that doesn't match Component into a compile error, rather than a counter stuck at zero.
ONE_HANDLER(OnTriggerEnter, Collider&)
ONE_HANDLER(OnTriggerStay, Collider&)
ONE_HANDLER(OnTriggerExit, Collider&)
ONE_HANDLER(OnCollisionEnter, const Collision&)
ONE_HANDLER(OnCollisionStay, const Collision&)
ONE_HANDLER(OnCollisionExit, const Collision&)
#undef ONE_HANDLER

class TriggerTest : public PhysicsFixture {
protected:
    // Has no Rigidbody, so the trigger is static and reports only when the other collider belongs
    // to a body. The default size reaches 1 unit each way from the centre.
    EventLog& Trigger(const std::string& name, const Vector3& at, const Vector3& size = Vector3(2)) {
        GameObject& g = Make(name, at);
        AddBox(g, size).isTrigger = true;
        return g.AddComponent<EventLog>();
    }
    // Without gravity the sphere keeps the velocity a test gives it, or stays where it was put, so
    // the steps it spends inside a trigger can be worked out.
    Rigidbody& Mover(const std::string& name, const Vector3& at) {
        GameObject& g = Make(name, at);
        g.AddComponent<SphereCollider>().radius = 0.5f;
        auto& rb = g.AddComponent<Rigidbody>();
        rb.useGravity = false;
        return rb;
    }
};

TEST_F(TriggerTest, EnterStayExitWhileMovingThrough) {
    EventLog& zone = Trigger("zone", Vector3(0));
    Rigidbody& mover = Mover("mover", Vector3(-3, 0, 0));
    EventLog& moverLog = mover.gameObject().AddComponent<EventLog>();
    mover.velocity = Vector3(5, 0, 0);  // 0.1 per step; overlapping while |x| < 1.5
    // 80 steps of 0.1 carry the sphere from x = -3 to x = 5, well past the far side.
    Steps(80);
    for (EventLog* l : {&zone, &moverLog}) {
        ASSERT_FALSE(l->log.empty());
        EXPECT_EQ(l->log.front().what, "TriggerEnter");
        EXPECT_EQ(l->log.back().what, "TriggerExit");
        EXPECT_EQ(l->Count("TriggerEnter"), 1);
        EXPECT_EQ(l->Count("TriggerExit"), 1);
        // The overlap is 3 units long, from -1.5 to 1.5, which is 30 steps: one enter and 29
        // stays. The tolerance of 2 allows for rounding at both edges.
        EXPECT_NEAR(l->Count("TriggerStay"), 29, 2);
        EXPECT_EQ(l->Count("CollisionEnter"), 0);
        // Inside a physics callback deltaTime reads as the fixed step.
        EXPECT_FLOAT_EQ(l->log.front().dt, Time::fixedDeltaTime());
    }
    EXPECT_EQ(zone.log.front().other, "mover");
    EXPECT_EQ(moverLog.log.front().other, "zone");
    EXPECT_NEAR(mover.transform().position().x, 5, 1e-4f);  // triggers do not slow anything
}

TEST_F(TriggerTest, EachHandlerAloneReceivesItsEvents) {
    GameObject& zone = Make("zone", Vector3(0));
    AddBox(zone, Vector3(2)).isTrigger = true;
    auto& enter = zone.AddComponent<OnlyOnTriggerEnter>();
    auto& stay = zone.AddComponent<OnlyOnTriggerStay>();
    auto& exit = zone.AddComponent<OnlyOnTriggerExit>();
    Rigidbody& mover = Mover("mover", Vector3(-3, 0, 0));
    mover.velocity = Vector3(5, 0, 0);
    Ground(-5);
    // Stands at x = 8 because the sphere stops at x = 5, so the two never meet.
    Rigidbody& box = DynamicBox("box", Vector3(8, -3.5f, 0));
    auto& landed = box.gameObject().AddComponent<OnlyOnCollisionEnter>();
    auto& resting = box.gameObject().AddComponent<OnlyOnCollisionStay>();
    auto& left = box.gameObject().AddComponent<OnlyOnCollisionExit>();
    Steps(80);
    box.transform().SetPosition(Vector3(8, 5, 0));  // lifted off the ground
    // Two steps of falling from y = 5 cover about a centimetre, so the box can't land again and
    // add a second enter.
    Steps(2);
    EXPECT_EQ(enter.calls, 1);
    EXPECT_NEAR(stay.calls, 29, 2);
    EXPECT_EQ(exit.calls, 1);
    EXPECT_EQ(landed.calls, 1);
    EXPECT_GT(resting.calls, 40);
    EXPECT_EQ(left.calls, 1);
}

TEST_F(TriggerTest, ExitWhenTheColliderLeavesWhileInside) {
    enum Action { DisableCollider, DeactivateObject, DestroyObject, DestroyCollider, DisableBody };
    struct Case {
        const char* label;
        Action action;
        bool restorable;
    };
    const Case cases[] = {{"disable collider", DisableCollider, true},
                          {"deactivate object", DeactivateObject, true},
                          {"destroy object", DestroyObject, false},
                          {"destroy collider", DestroyCollider, false},
                          {"disable the body (static against static)", DisableBody, true}};
    float x = 0;
    for (const Case& c : cases) {
        // Each case gets its own place 100 units further on, so leftovers of one can't touch the
        // next.
        x += 100;
        EventLog& zone = Trigger("zone", Vector3(x, 0, 0));
        Rigidbody& mover = Mover("mover", Vector3(x, 0, 0));
        Collider& col = *mover.GetComponent<Collider>();
        Steps(3);
        ASSERT_EQ(zone.Count("TriggerEnter"), 1) << c.label;
        // Everything before this index is the enter and stays of the first three steps; the checks
        // below look only past it.
        size_t mark = zone.log.size();
        switch (c.action) {
            case DisableCollider: col.SetEnabled(false); break;
            case DeactivateObject: mover.gameObject().SetActive(false); break;
            case DestroyObject: scene.Destroy(&mover.gameObject()); break;
            case DestroyCollider: scene.Destroy(&col); break;
            case DisableBody: mover.SetEnabled(false); break;
        }
        Steps(4);
        ASSERT_EQ(zone.Count("TriggerExit", mark), 1) << c.label;
        EXPECT_EQ(zone.log.back().what, "TriggerExit") << c.label;
        // The handler reads the name through the collider it is given, so even after a destroy the
        // exit must come while that collider and its object can still be read.
        EXPECT_EQ(zone.log.back().other, "mover") << c.label;
        EXPECT_EQ(zone.Count("TriggerEnter", mark), 0) << c.label;
        if (c.restorable) {
            mark = zone.log.size();
            switch (c.action) {
                case DisableCollider: col.SetEnabled(true); break;
                case DeactivateObject: mover.gameObject().SetActive(true); break;
                case DisableBody: mover.SetEnabled(true); break;
                default: break;
            }
            Steps(2);
            EXPECT_EQ(zone.Count("TriggerEnter", mark), 1) << c.label;
            // Of the two steps after restoring, the first gives the enter and the second the stay:
            // coming back counts as a new overlap.
            EXPECT_EQ(zone.Count("TriggerStay", mark), 1) << c.label;
        }
        scene.DestroyImmediate(&zone.gameObject());
        // After DestroyObject the mover reference is dead, so only the cases that left the mover
        // whole clean it up here.
        if (c.restorable) scene.DestroyImmediate(&mover.gameObject());
    }
}

TEST_F(TriggerTest, HandlersMayDeactivateAndDestroyTheOtherSide) {
    EventLog& zone = Trigger("zone", Vector3(0));
    zone.removeOtherOnEnter = true;
    Rigidbody& mover = Mover("mover", Vector3(0));
    mover.gameObject().AddComponent<EventLog>();
    Steps(5);
    EXPECT_EQ(zone.Count("TriggerEnter"), 1);
    // The exit still arrives although the overlap was ended from within its own enter, and no stay
    // comes between them.
    EXPECT_EQ(zone.Count("TriggerExit"), 1);
    EXPECT_EQ(zone.Count("TriggerStay"), 0);
    EXPECT_EQ(scene.Find("mover"), nullptr);
}

TEST_F(TriggerTest, IgnoredLayerPairsNeitherReportNorCollide) {
    world().IgnoreLayerCollision(8, 9);
    // Asked with the layers swapped, since the setting belongs to the pair and not to an order.
    // Layer 8 against itself is unaffected.
    EXPECT_TRUE(world().GetIgnoreLayerCollision(9, 8));
    EXPECT_FALSE(world().GetIgnoreLayerCollision(8, 8));
    EventLog& zone = Trigger("zone", Vector3(0));
    zone.gameObject().SetLayer(9);
    Rigidbody& mover = Mover("mover", Vector3(0));
    mover.gameObject().SetLayer(8);
    GameObject& ground = Ground(-5);
    ground.SetLayer(9);
    Rigidbody& crate = DynamicBox("crate", Vector3(10, -4, 0));
    crate.gameObject().SetLayer(8);
    Steps(50);
    EXPECT_TRUE(zone.log.empty());
    // 50 steps are one second of free fall, about 5 units, which takes the crate from y = -4 to
    // near -9.
    EXPECT_LT(crate.transform().position().y, -6);  // fell through the floor

    world().IgnoreLayerCollision(8, 9, false);
    Steps(2);
    // The mover never left the zone, so allowing the pair again is enough to start an overlap.
    EXPECT_EQ(zone.Count("TriggerEnter"), 1);
}

TEST_F(TriggerTest, LayerChangesTakeEffectNextStepAndTheSameLayerChangesNothing) {
    world().IgnoreLayerCollision(8, 9);
    EventLog& zone = Trigger("zone", Vector3(0));
    zone.gameObject().SetLayer(9);
    Rigidbody& mover = Mover("mover", Vector3(0));
    Steps(2);
    for (int i = 0; i < 10; ++i) {
        mover.gameObject().SetLayer(0);  // what it already has
        Steps(1);
    }
    EXPECT_EQ(zone.Count("TriggerEnter"), 1);
    EXPECT_EQ(zone.Count("TriggerExit"), 0);
    // One stay from the second of the first two steps and ten from the loop. Had setting the same
    // layer rebuilt the pair, extra enters and exits would show up here.
    EXPECT_EQ(zone.Count("TriggerStay"), 11);
    size_t mark = zone.log.size();
    mover.gameObject().SetLayer(8);
    Steps(3);
    EXPECT_EQ(zone.Count("TriggerExit", mark), 1);
    // Three steps on the ignored layer add just the one exit, with nothing after it.
    EXPECT_EQ(zone.log.size(), mark + 1);
    mover.gameObject().SetLayer(7);
    Steps(1);
    EXPECT_EQ(zone.Count("TriggerEnter", mark), 1);
}

TEST_F(TriggerTest, ReceiversAreTheCollidersObjectAndItsBodysObject) {
    // A body with a trigger on a child object overlapping its own capsule: never reported.
    Rigidbody& hero = CapsuleBody("hero", Vector3(0));
    EventLog& heroLog = hero.gameObject().AddComponent<EventLog>();
    GameObject& sword = Make("sword", Vector3(0.5f, 0, 0), &hero.transform());
    AddBox(sword, Vector3(1)).isTrigger = true;
    EventLog& swordLog = sword.AddComponent<EventLog>();
    // Two static colliders overlapping: never reported.
    EventLog& zone = Trigger("zone", Vector3(10, 0, 0));
    AddBox(Make("wall", Vector3(10, 0, 0)));
    Steps(3);
    EXPECT_TRUE(heroLog.log.empty());
    EXPECT_TRUE(swordLog.log.empty());
    EXPECT_TRUE(zone.log.empty());

    // A static trigger around the sword only (clear of the capsule).
    EventLog& post = Trigger("post", Vector3(0.85f, 0, 0), Vector3(0.2f));
    // The sword spans x = 0 to 1 and the post 0.75 to 0.95, so they overlap. The hero hears of it
    // too, because the sword's collider belongs to its body.
    Steps(2);
    ASSERT_EQ(post.Count("TriggerEnter"), 1);
    EXPECT_EQ(post.First("TriggerEnter")->other, "sword");
    ASSERT_EQ(swordLog.Count("TriggerEnter"), 1);
    EXPECT_EQ(swordLog.First("TriggerEnter")->other, "post");
    ASSERT_EQ(heroLog.Count("TriggerEnter"), 1);
    EXPECT_EQ(heroLog.First("TriggerEnter")->other, "post");
    // A disabled receiver component gets nothing; the others carry on.
    heroLog.SetEnabled(false);
    Steps(1);
    // The hero's single stay dates from the second step above; the sword, still enabled, gains
    // another in this one.
    EXPECT_EQ(heroLog.Count("TriggerStay"), 1);
    EXPECT_EQ(swordLog.Count("TriggerStay"), 2);
}

class CollisionTest : public PhysicsFixture {};

TEST_F(CollisionTest, LandingRestingAndLeaving) {
    GameObject& ground = Ground();
    EventLog& groundLog = ground.AddComponent<EventLog>();
    Rigidbody& box = DynamicBox("box", Vector3(0, 1.5f, 0));
    EventLog& boxLog = box.gameObject().AddComponent<EventLog>();
    Steps(100);
    ASSERT_EQ(boxLog.Count("CollisionEnter"), 1);
    EXPECT_EQ(groundLog.Count("CollisionEnter"), 1);
    EXPECT_EQ(boxLog.Count("CollisionExit"), 0);
    EXPECT_GT(boxLog.Count("CollisionStay"), 70);  // it lands after about 22 steps
    const auto& landed = *boxLog.First("CollisionEnter");
    EXPECT_EQ(landed.other, "Ground");
    EXPECT_EQ(landed.otherObject, &ground);
    EXPECT_EQ(landed.otherBody, nullptr);
    EXPECT_GT(landed.contacts, 0);
    EXPECT_NEAR(landed.normal.y, 1, 1e-3f);        // from the ground toward the box
    // The velocity is the other side's minus the receiver's own: for the box 0 - (-4.4) = 4.4, and
    // for the ground, below, -4.4.
    EXPECT_GT(landed.relativeVelocity.y, 4);       // it fell 1 m: about 4.4 m/s
    EXPECT_GT(landed.impulse.y, 0);
    const auto& hit = *groundLog.First("CollisionEnter");
    EXPECT_EQ(hit.otherBody, &box);
    EXPECT_NEAR(hit.normal.y, -1, 1e-3f);
    EXPECT_LT(hit.relativeVelocity.y, -4);

    size_t mark = boxLog.log.size();
    box.transform().SetPosition(Vector3(0, 5, 0));
    Steps(1);
    // Moving the box away by its transform ends the contact within a single step, and both sides
    // are told.
    EXPECT_EQ(boxLog.Count("CollisionExit", mark), 1);
    EXPECT_EQ(groundLog.log.back().what, "CollisionExit");
    EXPECT_EQ(groundLog.log.back().contacts, 0);
}

}  // namespace

namespace {
// Counts the trigger exits it hears in a process-wide counter, so that it can be read after
// its own object is gone.
int g_unloadExits = 0;
class ExitCounter : public Component {
public:
    void OnTriggerExit(Collider&) override { g_unloadExits++; }
};
}  // namespace

TEST_F(TriggerTest, ClearingTheSceneSendsNoTriggerExits) {
    // A level being replaced is not a character leaving a volume.
    g_unloadExits = 0;
    EventLog& zone = Trigger("zone", Vector3(0));
    zone.gameObject().AddComponent<ExitCounter>();
    Rigidbody& mover = Mover("mover", Vector3(0));
    mover.gameObject().AddComponent<ExitCounter>();
    Steps(3);
    // Proves there is an overlap that could have sent an exit. It has to come before Clear, which
    // destroys the zone and its log.
    ASSERT_EQ(zone.Count("TriggerEnter"), 1);
    scene.Clear();
    EXPECT_EQ(g_unloadExits, 0);
    EXPECT_TRUE(scene.roots().empty());
}
