#include <cstring>

#include "engine/physics/physics_internal.h"
#include "tests/physics/physics_fixture.h"

using namespace engine;
using engine::test::PhysicsFixture;

namespace {

// Sets its body's velocity in FixedUpdate or in LateUpdate (between fixed steps).
class VelocityDriver : public Component {
public:
    // Written over the body's velocity on each callback, so whatever contacts did to it in the
    // step before is discarded.
    Vector3 velocity{0};
    bool inLateUpdate = false;
    void FixedUpdate() override {
        if (!inLateUpdate) GetComponent<Rigidbody>()->velocity = velocity;
    }
    // Runs after the frame's physics step, so a value set here moves the body from the following
    // step on.
    void LateUpdate() override {
        if (inLateUpdate) GetComponent<Rigidbody>()->velocity = velocity;
    }
};

// Moves its object by `velocity` each fixed step through the transform (a scripted platform).
class TransformMover : public Component {
public:
    Vector3 velocity{0};
    // Inside FixedUpdate the delta is the fixed step: at 1 unit/s the object advances 0.02 per
    // step, 2 units in 100 steps.
    void FixedUpdate() override { transform().SetPosition(transform().position() + velocity * Time::deltaTime()); }
};

class BodyTest : public PhysicsFixture {};

TEST_F(BodyTest, DroppedBoxComesToRestOnTheGround) {
    Ground();
    Rigidbody& box = DynamicBox("box", Vector3(0.3f, 4, -0.2f));
    // The fall of 3.5 units takes about 0.85 s, some 42 steps, which leaves the rest of the 3 s
    // for bouncing and settling.
    Steps(150);
    Vector3 p = box.transform().position();
    EXPECT_NEAR(p.y, 0.5f, 0.02f);
    EXPECT_NEAR(p.x, 0.3f, 1e-3f);
    EXPECT_NEAR(p.z, -0.2f, 1e-3f);
    EXPECT_LT(glm::length(box.velocity), 0.05f);
    EXPECT_NEAR(glm::dot(box.transform().up(), Vector3(0, 1, 0)), 1, 1e-3f);  // landed flat, stayed flat
    // Falling asleep needs a further stretch of rest; the height is checked again because a box
    // must not sink while it waits.
    Steps(150);
    EXPECT_TRUE(box.IsSleeping());
    EXPECT_NEAR(box.transform().position().y, 0.5f, 0.02f);
}

TEST_F(BodyTest, VelocitySetEveryStepMovesExactlyVelocityTimesTime) {
    for (bool late : {false, true}) {
        // The first body is still in the scene and moving when the second is made, so the second
        // gets its own lane 10 units away.
        Rigidbody& rb = CapsuleBody(late ? "late" : "fixed", Vector3(0, 0, late ? 10.0f : 0.0f));
        auto& driver = rb.gameObject().AddComponent<VelocityDriver>();
        driver.velocity = Vector3(3, 0, -1.5f);
        driver.inLateUpdate = late;
        Vector3 start = rb.transform().position();
        Steps(late ? 1 : 0);  // the late driver's first value applies from the second step
        start = rb.transform().position();
        // 50 steps of 0.02 s are exactly one second, so the distance moved must equal the velocity
        // itself.
        Steps(50);
        Vector3 moved = rb.transform().position() - start;
        EXPECT_NEAR(moved.x, 3.0f, 1e-4f) << (late ? "late" : "fixed");
        EXPECT_NEAR(moved.z, -1.5f, 1e-4f);
        EXPECT_EQ(moved.y, 0);
        EXPECT_EQ(rb.velocity, driver.velocity);
    }
}

TEST_F(BodyTest, ForceModesChangeVelocityByTheirOwnRules) {
    struct Case {
        const char* label;
        ForceMode mode;
        float mass;
        float expected;  // velocity after one step of 0.02 s for a push of 10
    };
    // For a push of 10 on mass 2: force gives 10 / 2 × 0.02 = 0.1, acceleration ignores the mass
    // and gives 0.2, impulse ignores the step length and gives 5, velocity change ignores both and
    // gives 10.
    const Case cases[] = {
        {"force", ForceMode::Force, 2, 10.0f / 2 * 0.02f},
        {"acceleration", ForceMode::Acceleration, 2, 10.0f * 0.02f},
        {"impulse", ForceMode::Impulse, 2, 10.0f / 2},
        {"velocity change", ForceMode::VelocityChange, 2, 10.0f},
    };
    float z = 0;
    for (const Case& c : cases) {
        // Each case has a lane of its own, 5 units from the last, since earlier bodies stay in the
        // scene and keep moving.
        Rigidbody& rb = CapsuleBody(c.label, Vector3(0, 0, z += 5));
        rb.mass = c.mass;
        Steps(1);
        rb.AddForce(Vector3(10, 0, 0), c.mode);
        // Pushes made before one step must add up: if a later one replaced the earlier, this zero
        // push would wipe out the 10.
        rb.AddForce(Vector3(0, 0, 0), c.mode);
        EXPECT_EQ(rb.velocity.x, 0) << c.label;  // gathered until the step
        Steps(1);
        EXPECT_NEAR(rb.velocity.x, c.expected, 1e-5f) << c.label;
        Steps(1);  // forces last one step; impulses stay in the velocity
        EXPECT_NEAR(rb.velocity.x, c.expected, 1e-5f) << c.label;
    }
    // Drag: v / (1 + drag × dt) per step.
    Rigidbody& dragged = CapsuleBody("dragged", Vector3(0, 0, -10));
    dragged.drag = 2;
    dragged.velocity = Vector3(1, 0, 0);
    Steps(10);
    // Ten steps at drag 2 divide the speed by 1.04 each time, leaving about 0.676 of it.
    EXPECT_NEAR(dragged.velocity.x, std::pow(1 / (1 + 2 * 0.02f), 10.0f), 1e-4f);
}

TEST_F(BodyTest, SettingVelocityOrAddingForceWakesASleepingBody) {
    Ground();
    Rigidbody& a = DynamicBox("a", Vector3(0, 0.5f, 0));
    Rigidbody& b = DynamicBox("b", Vector3(5, 0.5f, 0));
    Steps(200);
    ASSERT_TRUE(a.IsSleeping());
    ASSERT_TRUE(b.IsSleeping());
    scene.Step(0.005);  // between two fixed steps
    // Both changes come after the bodies have gone to sleep and with no step in progress, so the
    // waking has to survive until the next step runs.
    a.velocity = Vector3(0, 0, 2);
    b.AddForce(Vector3(0, 0, 2), ForceMode::VelocityChange);
    // Together with the 0.005 above this makes up one fixed step. At 2 units/s it moves a box by
    // up to 0.04, so the limit of 0.02 below leaves room for friction.
    scene.Step(0.015);
    EXPECT_FALSE(a.IsSleeping());
    EXPECT_FALSE(b.IsSleeping());
    EXPECT_GT(a.transform().position().z, 0.02f);
    EXPECT_GT(b.transform().position().z, 0.02f);
}

TEST_F(BodyTest, KinematicPlatformCarriesTheBoxOnIt) {
    GameObject& platform = Make("platform", Vector3(0, 0, 0));
    AddBox(platform, Vector3(6, 0.5f, 6));
    platform.AddComponent<Rigidbody>().isKinematic = true;
    platform.AddComponent<TransformMover>().velocity = Vector3(1, 0, 0);
    // The platform is 0.5 thick and centred on 0, so its top is at 0.25 and a unit box rests on it
    // with its centre at 0.75.
    Rigidbody& box = DynamicBox("box", Vector3(-1, 0.75f, 0));
    Steps(100);  // the platform moves 2 units
    EXPECT_NEAR(platform.transform().position().x, 2, 1e-4f);
    // The mover writes only the transform, so this velocity has to come from the movement: 0.02
    // units in a 0.02 s step is 1 unit/s.
    EXPECT_NEAR(platform.GetComponent<Rigidbody>()->velocity.x, 1, 1e-3f);
    EXPECT_NEAR(box.transform().position().x, 1, 0.15f);  // carried along, slipping a little at the start
    EXPECT_NEAR(box.transform().position().y, 0.75f, 0.03f);
    EXPECT_NEAR(box.velocity.x, 1, 0.05f);
}

TEST_F(BodyTest, CapsuleDrivenIntoACratePushesIt) {
    Ground();
    Rigidbody& pusher = CapsuleBody("pusher", Vector3(-2, 1, 0));
    // The velocity is set again before each step, which restores what the contact with the crate
    // took away and keeps the capsule pushing.
    pusher.gameObject().AddComponent<VelocityDriver>().velocity = Vector3(2, 0, 0);
    Rigidbody& crate = DynamicBox("crate", Vector3(0, 0.5f, 0));
    Steps(100);  // the capsule would travel 4 units
    float cx = crate.transform().position().x, px = pusher.transform().position().x;
    EXPECT_GT(cx, 1.2f);
    EXPECT_GT(cx - px, 0.9f);  // still in front: the capsule did not pass through
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);
    EXPECT_NEAR(crate.transform().position().z, 0, 0.05f);
}

TEST_F(BodyTest, DeactivationRemovesTheBodyAndReactivationRestoresIt) {
    Ground();
    Rigidbody& box = DynamicBox("box", Vector3(0, 5, 0));
    Steps(20);
    Vector3 atStop = box.transform().position();
    Vector3 speedAtStop = box.velocity;
    box.gameObject().SetActive(false);
    Steps(20);
    EXPECT_EQ(box.transform().position(), atStop);
    EXPECT_EQ(Ray(Vector3(0, 10, 0), Vector3(0, -1, 0)), 1);  // only the ground
    box.gameObject().SetActive(true);
    // No step has run since the reactivation: queries must find the body again at once.
    EXPECT_EQ(Ray(Vector3(0, 10, 0), Vector3(0, -1, 0)), 2);
    Steps(1);
    // The falling speed must survive the pause. After 20 steps it is about 3.9 units/s, or 0.078
    // in one step; a box restarted from rest would drop only about 0.004.
    EXPECT_LT(box.transform().position().y, atStop.y + speedAtStop.y * 0.02f + 1e-4f);
    Steps(150);
    EXPECT_NEAR(box.transform().position().y, 0.5f, 0.02f);
}

TEST_F(BodyTest, ReparentedCollidersJoinAndLeaveBodies) {
    Rigidbody& body = CapsuleBody("body", Vector3(0, 0, 0));
    GameObject& plate = Make("plate", Vector3(2, 3, 0));
    auto& plateBox = AddBox(plate);
    EXPECT_EQ(plateBox.attachedRigidbody(), nullptr);
    plate.transform().SetParent(&body.transform());
    // Attachment follows the hierarchy immediately, without waiting for a step.
    EXPECT_EQ(plateBox.attachedRigidbody(), &body);
    body.gameObject().AddComponent<VelocityDriver>().velocity = Vector3(0, 0, 5);
    Steps(20);  // 2 units
    EXPECT_NEAR(plate.transform().position().z, 2, 1e-4f);
    int n = Ray(Vector3(2, 10, 2), Vector3(0, -1, 0));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(hits[0].collider, &plateBox);
    plate.transform().SetParent(nullptr);
    Steps(20);
    EXPECT_NEAR(plate.transform().position().z, 2, 1e-4f);  // static again, left behind
    // The body has gone on to z = 4 while the plate stayed at z = 2. A ray where the plate would
    // be if still attached must miss, and one through the body's own column must hit only the
    // body.
    EXPECT_EQ(Ray(Vector3(2, 10, 4), Vector3(0, -1, 0)), 0);
    EXPECT_EQ(Ray(Vector3(2, 10, 2), Vector3(0, -1, 0)), 1);
    ASSERT_EQ(Ray(Vector3(0, 10, 4), Vector3(0, -1, 0)), 1);
    EXPECT_EQ(hits[0].collider->gameObject().name(), "body");
}

TEST_F(BodyTest, ShapeChangesOfABodysColliderApplyAtTheNextStep) {
    Ground();
    GameObject& g = Make("crouch", Vector3(0, 0, 0));
    auto& cap = g.AddComponent<CapsuleCollider>();
    cap.center = Vector3(0, 1, 0);
    auto& rb = g.AddComponent<Rigidbody>();
    // Keeps the capsule upright, so that the height of its top can be calculated.
    rb.freezeRotation = true;
    auto& hat = Make("hat", Vector3(0, 2.5f, 0), &g.transform()).AddComponent<SphereCollider>();
    hat.isTrigger = true;
    Steps(20);
    ASSERT_EQ(Ray(Vector3(0.2f, 10, 0), Vector3(0, -1, 0), 100, Physics::DefaultRaycastLayers,
                  QueryTriggerInteraction::Ignore), 2);
    // The ray meets the rounded cap 0.2 off its axis, where a radius of 0.5 lies 0.5 − 0.458 =
    // 0.042 below the top: 1.958 here, 0.958 after the crouch. Taking the larger height picks the
    // capsule over the ground without relying on the order of hits.
    EXPECT_NEAR(std::max(hits[0].point.y, hits[1].point.y), 2 - (0.5f - std::sqrt(0.25f - 0.04f)), 1e-3f);
    cap.height = 1;
    // Height and centre change together to keep the feet at the object's origin; with the centre
    // left at 1 the shorter capsule would hang 0.5 above the ground.
    cap.center = Vector3(0, 0.5f, 0);
    Steps(20);
    ASSERT_EQ(Ray(Vector3(0.2f, 10, 0), Vector3(0, -1, 0), 100, Physics::DefaultRaycastLayers,
                  QueryTriggerInteraction::Ignore), 2);
    EXPECT_NEAR(std::max(hits[0].point.y, hits[1].point.y), 1 - (0.5f - std::sqrt(0.25f - 0.04f)), 1e-3f);
    EXPECT_NEAR(g.transform().position().y, 0, 0.02f);  // still standing on the ground
    hat.radius = 1;  // a trigger riding on the body changes too
    Steps(1);
    // At x = 0.9 the ray passes outside the capsule, so the two hits are the ground and the
    // widened hat. Triggers count here because the call does not ask to ignore them.
    EXPECT_EQ(Ray(Vector3(0.9f, 10, 0), Vector3(0, -1, 0)), 2);
}

// Static scenery that came to rest is left alone by the steps, yet a change of its fields (by
// code or through reflection, as the inspector and the runner write them) or of its layer still
// takes effect at the next step: here the floor under a box stops holding it up.
TEST_F(BodyTest, ChangesToARestingStaticColliderApplyAtTheNextStep) {
    struct Case {
        const char* name;
        void (*change)(BoxCollider& floor);
    };
    const Case cases[] = {
        {"made a trigger by code", [](BoxCollider& f) { f.isTrigger = true; }},
        {"shrunk by code", [](BoxCollider& f) { f.size = Vector3(0.2f, 1, 0.2f); }},
        {"made a trigger through reflection",
         [](BoxCollider& f) {
             *static_cast<bool*>(TypeOf<BoxCollider>()->FindField("isTrigger")->Get(static_cast<Object*>(&f))) = true;
         }},
        {"put on a layer the box ignores", [](BoxCollider& f) { f.gameObject().SetLayer(3); }},
    };
    world().IgnoreLayerCollision(3, 4);
    float x = 0;
    for (const Case& c : cases) {
        GameObject& floorObject = Make(c.name, Vector3(x, -0.5f, 0));
        BoxCollider& floor = AddBox(floorObject, Vector3(4, 1, 4));
        Rigidbody& box = DynamicBox(std::string(c.name) + " box", Vector3(x + 1, 0.5f, 0));
        box.gameObject().SetLayer(4);
        x += 10;
        Steps(30);  // the floor rests; the box lies on it, still awake
        const auto& colliders = world().impl().colliders;
        auto proxy = std::find_if(colliders.begin(), colliders.end(), [&](auto& cp) { return cp->collider == &floor; });
        ASSERT_NE(proxy, colliders.end());
        ASSERT_TRUE((*proxy)->resting) << c.name;
        ASSERT_NEAR(box.transform().position().y, 0.5f, 0.02f) << c.name;
        c.change(floor);
        Steps(25);  // half a second of falling: a drop of 1.2
        EXPECT_LT(box.transform().position().y, 0.0f) << c.name << ": the box should have fallen";
    }
}

// The same scene built twice and stepped the same way ends in bit-identical poses.
std::vector<float> RunPile() {
    // The clock is static state that outlives the scene, so both runs must start from a reset one.
    Time::Reset();
    Scene scene;
    GameObject& ground = scene.CreateGameObject("ground");
    ground.transform().SetPosition(Vector3(0, -0.5f, 0));
    ground.AddComponent<BoxCollider>().size = Vector3(40, 1, 40);
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 12; ++i) {
        GameObject& g = scene.CreateGameObject(engine::test::Numbered("b", i));
        g.transform().SetPosition(Vector3(0.3f * (i % 3), 1 + 1.1f * i, 0.2f * (i % 2)));
        g.transform().SetEulerAngles(Vector3(7.0f * i, 11.0f * i, 0));
        // Shapes cycle with i % 3: b0 is a sphere, b1 a capsule, b2 a box. The capsules are 1, 4,
        // 7 and 10, so the even and odd ones among them cover both directions.
        if (i % 3 == 0) g.AddComponent<SphereCollider>();
        else if (i % 3 == 1) g.AddComponent<CapsuleCollider>().direction = i % 2 == 0 ? 0 : 2;
        else g.AddComponent<BoxCollider>();
        bodies.push_back(&g.AddComponent<Rigidbody>());
    }
    for (int i = 0; i < 300; ++i) {
        // A push in the middle of the run puts applied forces under the comparison too.
        if (i == 100) bodies[4]->AddForce(Vector3(3, 0, 1), ForceMode::Impulse);
        scene.Step(Time::s.fixedDelta);
    }
    std::vector<float> out;
    for (Rigidbody* rb : bodies) {
        Vector3 p = rb->transform().position();
        Quaternion q = rb->transform().rotation();
        // Ten floats per body, in creation order: position, rotation, velocity. The caller below
        // relies on this layout.
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, rb->velocity.x, rb->velocity.y, rb->velocity.z});
    }
    return out;
}

TEST(PhysicsDeterminism, SameSceneTwiceGivesBitIdenticalPoses) {
    std::vector<float> a = RunPile();
    std::vector<float> b = RunPile();
    ASSERT_EQ(a.size(), b.size());
    // Comparing bytes is stricter than comparing floats with ==, which would treat 0 and −0 as
    // equal.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    // The pile did something: not every body stayed where it started.
    EXPECT_LT(a[1], 1.0f);
}

}  // namespace

namespace {
// A body asleep on scenery that goes away falls: switched off, destroyed, made a trigger or
// moved out from under it, in every case at the next steps.
TEST_F(BodyTest, ASleepingBodyFallsWhenTheSceneryUnderItGoesAway) {
    enum class Way { Disable, Destroy, MakeTrigger, MoveAway };
    for (Way way : {Way::Disable, Way::Destroy, Way::MakeTrigger, Way::MoveAway}) {
        SCOPED_TRACE(static_cast<int>(way));
        Ground(-10);
        GameObject& shelf = Make("shelf", Vector3(0, -0.25f, 0));
        BoxCollider& top = AddBox(shelf, Vector3(4, 0.5f, 4));
        Rigidbody& box = DynamicBox("box", Vector3(0, 0.5f, 0));
        Steps(200);
        ASSERT_TRUE(box.IsSleeping());
        switch (way) {
        case Way::Disable: shelf.SetActive(false); break;
        case Way::Destroy: scene.Destroy(&shelf); break;
        case Way::MakeTrigger: top.isTrigger = true; break;
        case Way::MoveAway: shelf.transform().SetPosition(Vector3(20, -0.25f, 0)); break;
        }
        Steps(30);
        EXPECT_LT(box.transform().position().y, 0.0f);
        scene.Clear();
    }
}
}  // namespace

// A trigger riding on a body (a weapon on an animated hand) that moves on it between steps is
// where it is for the next query and the next step, without moving the body; and a body whose
// rider keeps moving stays awake, as one whose own pose keeps changing.
TEST_F(BodyTest, ATriggerMovedOnItsBodyIsFoundWhereItIsAndKeepsTheBodyAwake) {
    Ground();
    Rigidbody& body = DynamicBox("body", Vector3(0, 0.5f, 0));
    GameObject& hand = Make("hand", Vector3(1, 0.5f, 0), &body.transform());
    AddBox(hand, Vector3(0.2f)).isTrigger = true;
    Rigidbody& still = DynamicBox("still", Vector3(5, 0.5f, 0));
    Steps(200);
    ASSERT_TRUE(still.IsSleeping());
    const Vector3 rest = body.transform().position();
    for (int f = 0; f < 200; ++f) {
        const float x = 1 + 0.5f * static_cast<float>(f % 4);
        hand.transform().SetLocalPosition(Vector3(x, 0, 0));
        // A ray down through where the hand is now meets it; one through where it was does not.
        const int n = Ray(Vector3(x, 3, 0), Vector3(0, -1, 0), 2.7f, Physics::AllLayers, QueryTriggerInteraction::Collide);
        ASSERT_EQ(HitNames(n), std::vector<std::string>{"hand"}) << "frame " << f;
        if (f % 4 != 0) {
            ASSERT_EQ(Ray(Vector3(x - 0.5f, 3, 0), Vector3(0, -1, 0), 2.7f, Physics::AllLayers,
                          QueryTriggerInteraction::Collide),
                      0)
                << "frame " << f;
        }
        Steps(1);
    }
    EXPECT_FALSE(body.IsSleeping()) << "its rider kept moving";
    EXPECT_TRUE(still.IsSleeping());
    EXPECT_LT(glm::distance(body.transform().position(), rest), 1e-4f) << "the body itself stayed put";
}
