#include <random>

#include "engine/physics/physics_internal.h"
#include "tests/physics/physics_fixture.h"

using namespace engine;
using engine::test::Numbered;
using engine::test::PhysicsFixture;

namespace {

using Strings = std::vector<std::string>;

class RaycastTest : public PhysicsFixture {};

TEST_F(RaycastTest, ReturnsEveryStackedColliderWithExactPointsAndNormals) {
    // Three shapes stacked on the y axis; a ray straight down meets them all.
    AddBox(Make("box", Vector3(0, 0, 0)));
    auto& sphere = Make("sphere", Vector3(0, 3, 0)).AddComponent<SphereCollider>();
    sphere.radius = 0.5f;
    auto& capsule = Make("capsule", Vector3(0, 6, 0)).AddComponent<CapsuleCollider>();
    capsule.height = 2;  // spans y 5..7
    // Distances are still in world units: the capsule's top at y 7 is reported 3 away, not 1.5 as
    // it would be in multiples of this length-2 vector.
    int n = Ray(Vector3(0, 10, 0), Vector3(0, -2, 0));  // the direction need not be unit length
    ASSERT_EQ(n, 3);
    EXPECT_EQ(HitNames(n), (Strings{"box", "capsule", "sphere"}));
    for (int i = 0; i < n; ++i) {
        const RaycastHit& h = hits[static_cast<size_t>(i)];
        // Hits are unordered, so the expected top is chosen by name: box 0.5, sphere 3 + 0.5,
        // capsule 6 + 1. The distances from y 10 are then 9.5, 6.5 and 3.
        float top = h.collider->gameObject().name() == "box" ? 0.5f : h.collider->gameObject().name() == "sphere" ? 3.5f : 7.0f;
        EXPECT_NEAR(h.distance, 10 - top, 1e-5f) << h.collider->gameObject().name();
        EXPECT_NEAR(h.point.y, top, 1e-5f);
        EXPECT_NEAR(h.normal.y, 1, 1e-5f);
    }
    // Sideways into the capsule's cylinder and into a rotated box face.
    n = Ray(Vector3(-10, 6.3f, 0), Vector3(1, 0, 0));
    ASSERT_EQ(n, 1);
    // With height 2 and radius 0.5 the straight part of the capsule spans y 5.5 to 6.5, so a ray
    // at 6.3 meets the side at x = -0.5 with a level normal, not a rounded end.
    EXPECT_NEAR(hits[0].distance, 9.5f, 1e-5f);
    EXPECT_NEAR(hits[0].normal.x, -1, 1e-5f);
    GameObject& turned = Make("turned", Vector3(0, 20, 0));
    AddBox(turned, Vector3(2, 2, 2));
    turned.transform().SetEulerAngles(Vector3(0, 0, 45));
    n = Ray(Vector3(-10, 20, 0), Vector3(1, 0, 0));
    ASSERT_EQ(n, 1);
    // The normal is left unchecked here because two faces meet at the corner and either would be a
    // fair answer.
    EXPECT_NEAR(hits[0].distance, 10 - std::sqrt(2.0f), 1e-5f);  // the corner of the diamond
    // Half a unit above the corner the ray meets only the upper left face, so the normal is now
    // definite.
    n = Ray(Vector3(-10, 20.5f, 0), Vector3(1, 0, 0));
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(hits[0].normal.x, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(hits[0].normal.y, std::sqrt(0.5f), 1e-5f);
}

TEST_F(RaycastTest, DistanceLimitsInfiniteRaysAndBufferSize) {
    for (int i = 0; i < 5; ++i) AddBox(Make(engine::test::Numbered("b", i), Vector3(0, 2.0f * i, 0)));
    // Tops at y 0.5, 2.5, ..., 8.5.
    EXPECT_EQ(Ray(Vector3(0, 20, 0), Vector3(0, -1, 0), 12.5f), 1);
    // The highest top, 8.5, is 11.5 below the origin: 11.4 stops just short of it and 11.51 just
    // reaches it.
    EXPECT_EQ(Ray(Vector3(0, 20, 0), Vector3(0, -1, 0), 11.4f), 0);
    EXPECT_EQ(Ray(Vector3(0, 20, 0), Vector3(0, -1, 0), 11.51f), 1);
    EXPECT_EQ(Ray(Vector3(0, 1e5f, 0), Vector3(0, -1, 0)), 5);        // infinite, from far away
    EXPECT_EQ(Ray(Vector3(0, 20, 0), Vector3(0, 1, 0)), 0);           // infinite, away from everything
    std::array<RaycastHit, 3> few{};
    // Five boxes lie on the ray but the buffer holds three. The result is the number stored, so it
    // can be used as an index limit for the buffer.
    EXPECT_EQ(Physics::Raycast(Vector3(0, 20, 0), Vector3(0, -1, 0), Physics::Infinity, few), 3);
    // Degenerate input finds nothing rather than failing.
    EXPECT_EQ(Ray(Vector3(0, 20, 0), Vector3(0, 0, 0)), 0);
    EXPECT_EQ(Ray(Vector3(0, 20, 0), Vector3(0, -1, 0), -1), 0);
    // NaN compares false with everything, so a plain "distance < 0" test would not catch it.
    EXPECT_EQ(Ray(Vector3(0, 20, 0), Vector3(0, -1, 0), std::nanf("")), 0);
    EXPECT_EQ(Physics::Raycast(Vector3(0, 20, 0), Vector3(0, -1, 0), 100, std::span<RaycastHit>()), 0);
}

// The same masks and trigger modes for static colliders (the resting tree) and for bodies and
// the triggers riding on them (the moving tree, whose flat copy holds the flags); a layer or
// trigger flag changed between steps counts at once.
TEST_F(RaycastTest, LayerMasksAndTriggerModes) {
    struct Item {
        const char* name;
        int layer;
        bool trigger;
    };
    const Item items[] = {{"l0", 0, false}, {"l2", 2, false}, {"l8", 8, false}, {"l31", 31, false}, {"trig", 0, true}};
    struct Case {
        const char* label;
        uint32_t mask;
        QueryTriggerInteraction q;
        bool globalHitsTriggers;
        Strings expected;
    };
    const Case cases[] = {
        {"default mask skips layer 2", Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, true,
         {"l0", "l31", "l8", "trig"}},
        {"all layers", Physics::AllLayers, QueryTriggerInteraction::UseGlobal, true, {"l0", "l2", "l31", "l8", "trig"}},
        {"one layer", 1u << 8, QueryTriggerInteraction::UseGlobal, true, {"l8"}},
        {"bit 31", 1u << 31, QueryTriggerInteraction::UseGlobal, true, {"l31"}},
        {"no layers", 0, QueryTriggerInteraction::Collide, true, {}},
        {"ignore triggers", Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore, true, {"l0", "l31", "l8"}},
        {"global off", Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, false, {"l0", "l31", "l8"}},
        {"collide overrides global", Physics::DefaultRaycastLayers, QueryTriggerInteraction::Collide, false,
         {"l0", "l31", "l8", "trig"}},
    };
    for (const bool bodies : {false, true}) {
        const float z = bodies ? 10.0f : 0.0f;
        std::vector<GameObject*> made;
        float y = 0;
        for (const Item& it : items) {
            GameObject& g = Make(it.name, Vector3(0, y, z));
            g.SetLayer(it.layer);
            AddBox(g).isTrigger = it.trigger;
            if (bodies) g.AddComponent<Rigidbody>().useGravity = false;
            made.push_back(&g);
            y += 2;
        }
        const char* kind = bodies ? "bodies: " : "static: ";
        for (const Case& c : cases) {
            Physics::queriesHitTriggers = c.globalHitsTriggers;
            int n = Ray(Vector3(0, 50, z), Vector3(0, -1, 0), Physics::Infinity, c.mask, c.q);
            EXPECT_EQ(HitNames(n), c.expected) << kind << c.label;
        }
        Physics::queriesHitTriggers = true;
        made[2]->SetLayer(9);  // "l8"
        EXPECT_EQ(HitNames(Ray(Vector3(0, 50, z), Vector3(0, -1, 0), Physics::Infinity, 1u << 8)), Strings{}) << kind;
        EXPECT_EQ(HitNames(Ray(Vector3(0, 50, z), Vector3(0, -1, 0), Physics::Infinity, 1u << 9)), Strings{"l8"}) << kind;
        made[0]->GetComponent<BoxCollider>()->isTrigger = true;  // "l0"
        EXPECT_EQ(HitNames(Ray(Vector3(0, 50, z), Vector3(0, -1, 0), Physics::Infinity, Physics::DefaultRaycastLayers,
                               QueryTriggerInteraction::Ignore)),
                  (Strings{"l31", "l8"}))
            << kind;
        if (bodies) {
            // One of two solids of a body turned into a trigger: the body still counts, that
            // collider no longer does.
            GameObject& rider = Make("rider", Vector3(0, 6, z), &made[3]->transform());
            AddBox(rider);
            auto ignoring = [&] {
                return HitNames(Ray(Vector3(0, 50, z), Vector3(0, -1, 0), Physics::Infinity, Physics::DefaultRaycastLayers,
                                    QueryTriggerInteraction::Ignore));
            };
            EXPECT_EQ(ignoring(), (Strings{"l31", "l8", "rider"}));
            rider.GetComponent<BoxCollider>()->isTrigger = true;
            EXPECT_EQ(ignoring(), (Strings{"l31", "l8"}));
        }
        for (GameObject* g : made) scene.Destroy(g);
        Steps(1);
    }
}

TEST_F(RaycastTest, StartingInsideDisabledInactiveAndMovedColliders) {
    GameObject& a = Make("a", Vector3(0, 0, 0));
    AddBox(a, Vector3(2));
    GameObject& b = Make("b", Vector3(0, 0, 5));
    auto& bBox = AddBox(b);
    auto& s = Make("s", Vector3(0, 0, 10)).AddComponent<SphereCollider>();
    auto& c = Make("c", Vector3(0, 0, 15)).AddComponent<CapsuleCollider>();
    // Lies along z, the line the rays follow.
    c.direction = 2;
    // From inside a: a is not hit, the others are; from inside the sphere and the capsule too.
    int n = Ray(Vector3(0, 0, 0), Vector3(0, 0, 1));
    EXPECT_EQ(HitNames(n), (Strings{"b", "c", "s"}));
    // Starts 0.2 from the sphere's centre, so the sphere is skipped; a and b are behind the start.
    EXPECT_EQ(HitNames(Ray(Vector3(0, 0, 10.2f), Vector3(0, 0, 1))), (Strings{"c"}));
    EXPECT_EQ(HitNames(Ray(Vector3(0, 0, 14.5f), Vector3(0, 0, -1))), (Strings{"a", "b", "s"}));

    // Disabling the component and deactivating its object are two separate ways to leave the
    // queries. Each is undone in turn, and the collider has to come back.
    bBox.SetEnabled(false);
    EXPECT_EQ(HitNames(Ray(Vector3(0, 0, -10), Vector3(0, 0, 1))), (Strings{"a", "c", "s"}));
    bBox.SetEnabled(true);
    s.gameObject().SetActive(false);
    EXPECT_EQ(HitNames(Ray(Vector3(0, 0, -10), Vector3(0, 0, 1))), (Strings{"a", "b", "c"}));
    s.gameObject().SetActive(true);
    EXPECT_EQ(HitNames(Ray(Vector3(0, 0, -10), Vector3(0, 0, 1))), (Strings{"a", "b", "c", "s"}));

    // Moves, layer changes and new colliders show at once, without a step in between.
    b.transform().SetPosition(Vector3(0, 10, 0));
    EXPECT_EQ(HitNames(Ray(Vector3(0, 0, -10), Vector3(0, 0, 1))), (Strings{"a", "c", "s"}));
    n = Ray(Vector3(0, 20, 0), Vector3(0, -1, 0));
    ASSERT_EQ(HitNames(n), (Strings{"a", "b"}));
    // The default mask leaves out layer 2, so a drops out although it has not moved.
    a.SetLayer(2);
    EXPECT_EQ(HitNames(Ray(Vector3(0, 20, 0), Vector3(0, -1, 0))), (Strings{"b"}));
    AddBox(Make("late", Vector3(0, 5, 0)));
    EXPECT_EQ(HitNames(Ray(Vector3(0, 20, 0), Vector3(0, -1, 0))), (Strings{"b", "late"}));
    // A collider that grows between steps is hit with its new size after the next step.
    bBox.size = Vector3(1, 1, 40);
    Steps(1);
    // At y 10 with length 40, b now covers z -20 to 20. The ray at z = -15 misses a and late,
    // which lie near z = 0, and would have missed b at its old length of 1.
    EXPECT_EQ(HitNames(Ray(Vector3(0, 20, -15), Vector3(0, -1, 0))), (Strings{"b"}));
}

// Static colliders that keep still stop being looked at before queries; whatever moves one
// afterwards (its own transform or a parent's, between steps) still shows in the next query,
// and a collider that grows shows after the next step, as for one that never rested.
TEST_F(RaycastTest, RestingStaticCollidersFollowMovesAndChanges) {
    GameObject& base = Make("base", Vector3(0, 0, 0));
    GameObject& b = Make("b", Vector3(0, 0, 5), &base.transform());
    auto& box = AddBox(b);
    GameObject& c = Make("c", Vector3(0, 0, 10));
    AddBox(c);
    Steps(30);  // long enough to rest
    EXPECT_EQ(HitNames(Ray(Vector3(0, 0, -10), Vector3(0, 0, 1))), (Strings{"b", "c"}));
    c.transform().SetPosition(Vector3(0, 10, 0));
    EXPECT_EQ(HitNames(Ray(Vector3(0, 0, -10), Vector3(0, 0, 1))), (Strings{"b"})) << "its own move";
    EXPECT_EQ(HitNames(Ray(Vector3(0, 20, 0), Vector3(0, -1, 0))), (Strings{"c"}));
    Steps(30);
    base.transform().SetPosition(Vector3(0, 10, -5));
    EXPECT_EQ(HitNames(Ray(Vector3(0, 0, -10), Vector3(0, 0, 1))), (Strings{})) << "its parent's move";
    EXPECT_EQ(HitNames(Ray(Vector3(0, 20, 0), Vector3(0, -1, 0))), (Strings{"b", "c"}));
    Steps(30);
    box.size = Vector3(1, 1, 40);
    Steps(1);
    EXPECT_EQ(HitNames(Ray(Vector3(0, 20, -15), Vector3(0, -1, 0))), (Strings{"b"})) << "a resting collider grown";
}

TEST_F(RaycastTest, HitsReportTheBodyAndFollowItsMotion) {
    Rigidbody& rb = CapsuleBody("mover", Vector3(0, 0, 0));
    // The arm has a collider but no Rigidbody of its own, so it belongs to the body on its parent.
    GameObject& arm = Make("arm", Vector3(1, 0, 0), &rb.transform());
    AddBox(arm, Vector3(0.5f));
    // The arm covers x 0.75 to 1.25 and the capsule ends at x 0.5, so only the arm can be hit.
    int n = Ray(Vector3(1, 10, 0), Vector3(0, -1, 0));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(hits[0].collider->gameObject().name(), "arm");
    EXPECT_EQ(hits[0].rigidbody(), &rb);
    // The collider is the arm's, but the hit's transform is that of the body that carries it.
    EXPECT_EQ(hits[0].transform(), &rb.transform());
    rb.velocity = Vector3(0, 0, 5);
    Steps(10);  // 1 unit along z
    n = Ray(Vector3(1, 10, 1), Vector3(0, -1, 0));
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(hits[0].point.y, 0.25f, 1e-4f);
    // The arm now covers z 0.75 to 1.25, so its old place at z = 0 is empty.
    EXPECT_EQ(Ray(Vector3(1, 10, 0), Vector3(0, -1, 0)), 0);
}

// Queries between steps see every move since the last query, whatever was moved: a body, a
// joint of a chain below a body (as a weapon in a hand), a collider's own transform, or the
// parent of static scenery, resting or not. Random moves, queries and steps; every ray's hits
// are checked against the exact shapes of all colliders as their transforms place them now.
TEST_F(RaycastTest, QueriesBetweenStepsSeeWhateverMovedSinceTheLastOne) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::vector<Transform*> movable;
    std::vector<Collider*> all;
    for (int i = 0; i < 6; ++i) {
        Rigidbody& rb = CapsuleBody(Numbered("body", i), Vector3(3.0f * i, 0, 0));
        rb.isKinematic = i % 2 == 0;  // the others are moved by the step too
        all.push_back(rb.GetComponent<CapsuleCollider>());
        Transform* joint = &rb.transform();
        for (int k = 0; k < 3; ++k) {
            joint = &Make(Numbered("joint", 10 * i + k), joint->position() + Vector3(0, 0.2f, 0.3f), joint).transform();
            movable.push_back(joint);
        }
        GameObject& held = Make(Numbered("held", i), joint->position() + Vector3(0.5f, 0, 0), joint);
        all.push_back(&AddBox(held, Vector3(0.4f)));
        movable.push_back(&rb.transform());
        movable.push_back(&held.transform());
    }
    GameObject& shelf = Make("shelf", Vector3(0, -2, 0));
    movable.push_back(&shelf.transform());
    for (int i = 0; i < 8; ++i) {
        GameObject& box = Make(Numbered("box", i), Vector3(2.0f * i - 4, -2, 1), i < 4 ? &shelf.transform() : nullptr);
        all.push_back(&AddBox(box, Vector3(1.5f, 0.5f, 1.5f)));
        movable.push_back(&box.transform());
    }
    auto check = [&](int round) {
        for (float x = -5.13f; x <= 19; x += 0.71f)
            for (float z = -3.07f; z <= 3; z += 0.67f) {
                const Vector3 origin(x, 30, z), down(0, -1, 0);
                std::vector<std::pair<std::string, float>> want, got;
                for (Collider* c : all) {
                    float t;
                    Vector3 n;
                    if (physics_detail::RayShape(physics_detail::ComputeWorldShape(*c), origin, down, 100, t, n))
                        want.emplace_back(c->gameObject().name(), t);
                }
                const int count = Ray(origin, down, 100);
                for (int h = 0; h < count; ++h)
                    got.emplace_back(hits[static_cast<size_t>(h)].collider->gameObject().name(),
                                     hits[static_cast<size_t>(h)].distance);
                std::sort(want.begin(), want.end());
                std::sort(got.begin(), got.end());
                ASSERT_EQ(got.size(), want.size()) << "round " << round << " at " << x << ", " << z << " first wanted "
                                                   << (want.empty() ? "" : want[0].first);
                for (size_t h = 0; h < got.size(); ++h) {
                    EXPECT_EQ(got[h].first, want[h].first) << "round " << round;
                    EXPECT_NEAR(got[h].second, want[h].second, 1e-3f) << got[h].first << " in round " << round;
                }
            }
    };
    for (int round = 0; round < 120; ++round) {
        const int moves = static_cast<int>(rng() % 3);
        for (int m = 0; m < moves; ++m) {
            Transform* t = movable[rng() % movable.size()];
            if (rng() % 2) t->SetLocalPosition(t->localPosition() + 0.6f * Vector3(unit(rng), unit(rng), unit(rng)));
            else t->SetLocalRotation(math::Euler(Vector3(0, 0, 40 * unit(rng))) * t->localRotation());
        }
        if (round % 10 == 9) Steps(1 + static_cast<int>(rng() % 25));  // long pauses let scenery rest
        check(round);
        if (HasFailure()) return;
    }
}

class OverlapTest : public PhysicsFixture {};

TEST_F(OverlapTest, SphereFindsTouchingShapesOnly) {
    AddBox(Make("box", Vector3(0, 0, 0)));  // faces at ±0.5
    auto& sph = Make("sphere", Vector3(3, 0, 0)).AddComponent<SphereCollider>();
    sph.radius = 0.5f;
    auto& cap = Make("capsule", Vector3(0, 0, 3)).AddComponent<CapsuleCollider>();
    // Turned along x, so that its near side towards the origin is at z = 2.5.
    cap.direction = 0;
    Make("trigger", Vector3(-3, 0, 0)).AddComponent<SphereCollider>().isTrigger = true;
    GameObject& hidden = Make("hidden", Vector3(0, -3, 0));
    hidden.SetLayer(2);
    hidden.AddComponent<SphereCollider>();
    std::array<Collider*, 8> out{};
    // The query is passed as the argument, so it has filled out before this body reads the first n
    // entries.
    auto names = [&](int n) {
        Strings s;
        for (int i = 0; i < n; ++i) s.push_back(out[static_cast<size_t>(i)]->gameObject().name());
        std::sort(s.begin(), s.end());
        return s;
    };
    // The point x = 1.5 is exactly 1 from the box face at 0.5 and from the sphere's surface at
    // 2.5: radius 1.01 touches both and 0.99 neither.
    EXPECT_EQ(names(Physics::OverlapSphere(Vector3(1.5f, 0, 0), 1.01f, out)), (Strings{"box", "sphere"}));
    EXPECT_EQ(names(Physics::OverlapSphere(Vector3(1.5f, 0, 0), 0.99f, out)), (Strings{}));
    EXPECT_EQ(names(Physics::OverlapSphere(Vector3(0, 0, 1.5f), 1.01f, out)), (Strings{"box", "capsule"}));
    // Everything is in reach; hidden is missing because its layer 2 is not in the default mask.
    EXPECT_EQ(names(Physics::OverlapSphere(Vector3(0, 0, 0), 10, out)), (Strings{"box", "capsule", "sphere", "trigger"}));
    EXPECT_EQ(names(Physics::OverlapSphere(Vector3(0, 0, 0), 10, out, Physics::AllLayers, QueryTriggerInteraction::Ignore)),
              (Strings{"box", "capsule", "hidden", "sphere"}));
    // Four colliders match, but the span has room for two, and the count stops there.
    EXPECT_EQ(Physics::OverlapSphere(Vector3(0, 0, 0), 10, std::span<Collider*>(out.data(), 2)), 2);
    EXPECT_EQ(Physics::OverlapSphere(Vector3(0, 0, 0), -1, out), 0);
}

// Bounds: the exact world box under rotation and non-uniform scale, for capsules along each
// axis, spheres and boxes.
struct BoundsCase {
    const char* label;
    Collider::ShapeKind kind;
    // The capsule's long axis: 0 is x, 1 is y, 2 is z. Boxes and spheres ignore it.
    int direction;
    float radius, height;
    Vector3 size, center, euler, scale;
    // The centre is relative to the object's position; the extents are half sizes.
    Vector3 expectCenter, expectExtents;
};

TEST_F(PhysicsFixture, BoundsAreExactUnderRotationAndScale) {
    using K = Collider::ShapeKind;
    const float r2 = std::sqrt(0.5f);
    // Worked examples: a capsule of height 3 and radius 0.5 has end centres 1 from its middle, so
    // at 45 degrees it reaches r2 + 0.5 in x and y. Widened by 2 in x, its radius becomes 1 while
    // its half height stays 1.5. A centre of (0, 1, 0) turned 90 degrees about z lands at (-1, 0,
    // 0). The sphere uses the largest scale by magnitude, so -3 gives 0.5 * 3 = 1.5.
    const BoundsCase cases[] = {
        {"capsule y", K::Capsule, 1, 0.5f, 2, {}, {}, {}, {1, 1, 1}, {}, {0.5f, 1, 0.5f}},
        {"capsule x", K::Capsule, 0, 0.5f, 2, {}, {}, {}, {1, 1, 1}, {}, {1, 0.5f, 0.5f}},
        {"capsule z", K::Capsule, 2, 0.5f, 2, {}, {}, {}, {1, 1, 1}, {}, {0.5f, 0.5f, 1}},
        {"capsule y turned about z", K::Capsule, 1, 0.5f, 2, {}, {}, {0, 0, 90}, {1, 1, 1}, {}, {1, 0.5f, 0.5f}},
        {"capsule y at 45 degrees", K::Capsule, 1, 0.5f, 3, {}, {}, {0, 0, 45}, {1, 1, 1}, {}, {r2 + 0.5f, r2 + 0.5f, 0.5f}},
        {"capsule y stretched along y", K::Capsule, 1, 0.5f, 2, {}, {}, {}, {1, 3, 1}, {}, {0.5f, 3, 0.5f}},
        {"capsule y widened: radius takes the larger side scale", K::Capsule, 1, 0.5f, 3, {}, {}, {}, {2, 1, 1}, {}, {1, 1.5f, 1}},
        {"capsule z stretched, turned to x", K::Capsule, 2, 0.5f, 2, {}, {}, {0, 90, 0}, {1, 1, 2}, {}, {2, 0.5f, 0.5f}},
        {"capsule x with negative scale", K::Capsule, 0, 0.25f, 2, {}, {}, {}, {-2, 1, 1}, {}, {2, 0.25f, 0.25f}},
        {"capsule shorter than its width is a sphere", K::Capsule, 1, 1, 1, {}, {}, {}, {1, 1, 1}, {}, {1, 1, 1}},
        {"capsule centre turned with the object", K::Capsule, 1, 0.5f, 2, {}, {0, 1, 0}, {0, 0, 90}, {1, 1, 1}, {-1, 0, 0}, {1, 0.5f, 0.5f}},
        {"capsule centre scaled", K::Capsule, 1, 0.5f, 2, {}, {0, 1, 0}, {}, {1, 2, 1}, {0, 2, 0}, {0.5f, 2, 0.5f}},
        {"box turned", K::Box, 1, 0, 0, {1, 2, 3}, {}, {0, 90, 0}, {1, 1, 1}, {}, {1.5f, 1, 0.5f}},
        {"box scaled and turned 45", K::Box, 1, 0, 0, {1, 1, 1}, {}, {0, 0, 45}, {2, 2, 1}, {}, {2 * r2, 2 * r2, 0.5f}},
        {"sphere scaled by its largest axis", K::Sphere, 1, 0.5f, 0, {}, {}, {0, 30, 0}, {1, -3, 2}, {}, {1.5f, 1.5f, 1.5f}},
    };
    // Away from the origin, so bounds that left out the object's position would fail.
    const Vector3 position(10, 20, 30);
    for (const BoundsCase& c : cases) {
        GameObject& g = Make(c.label, position);
        g.transform().SetEulerAngles(c.euler);
        g.transform().SetLocalScale(c.scale);
        Collider* col = nullptr;
        if (c.kind == K::Capsule) {
            auto& cap = g.AddComponent<CapsuleCollider>();
            cap.direction = c.direction, cap.radius = c.radius, cap.height = c.height, cap.center = c.center;
            col = &cap;
        } else if (c.kind == K::Box) {
            col = &AddBox(g, c.size, c.center);
        } else {
            auto& s = g.AddComponent<SphereCollider>();
            s.radius = c.radius, s.center = c.center;
            col = &s;
        }
        Bounds b = col->bounds();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(b.center[i], position[i] + c.expectCenter[i], 1e-4f) << c.label << " axis " << i;
            EXPECT_NEAR(b.extents[i], c.expectExtents[i], 1e-4f) << c.label << " axis " << i;
        }
        // The physics world places the shape where the bounds say: a ray down the centre line
        // meets the top of the box.
        if (c.kind == K::Capsule && c.euler == Vector3(0)) {
            int n = Physics::Raycast(b.center + Vector3(0, 100, 0), Vector3(0, -1, 0), 100, hits);
            ASSERT_GE(n, 1) << c.label;
            // Stays huge if the ray never reports this collider, which makes the check below fail.
            float best = 1e9f;
            for (int i = 0; i < n; ++i)
                if (hits[static_cast<size_t>(i)].collider == col) best = hits[static_cast<size_t>(i)].distance;
            EXPECT_NEAR(best, 100 - b.extents.y, 1e-3f) << c.label;
        }
        // Each case uses the same position, so the object must go before the next one is built, or
        // its shape would overlap the next case's.
        scene.DestroyImmediate(&g);
    }
}

}  // namespace

// Queries walk a flat copy of the broadphase's moving tree. Whatever the crowd does (moves
// within and beyond the tree's padding, teleports, new and destroyed objects, steps that
// re-balance the tree and file still objects away), the copy must meet the same leaves in the
// same order as Bullet's own walk of the tree, for rays and for boxes.
TEST_F(PhysicsFixture, QueriesMeetTheMovingTreesLeavesInTheTreesOwnOrder) {
    Ground();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<GameObject*> crowd;
    std::vector<BoxCollider*> riders;
    auto spawn = [&](int i) {
        GameObject& g = Make(Numbered("c", i), Vector3(8 * u(rng), 1 + std::fabs(u(rng)), 8 * u(rng)));
        auto& rb = g.AddComponent<Rigidbody>();
        rb.velocity = Vector3(3 * u(rng), 0, 3 * u(rng));
        g.AddComponent<SphereCollider>().radius = 0.3f;
        if (i % 3 == 0) {  // a trigger riding on it
            GameObject& t = Make(Numbered("t", i), g.transform().position() + Vector3(0.5f, 0, 0), &g.transform());
            riders.push_back(&t.AddComponent<BoxCollider>());
            riders.back()->isTrigger = true;
        }
        crowd.push_back(&g);
    };
    for (int i = 0; i < 60; ++i) spawn(i);
    auto& broadphase = static_cast<physics_detail::BatchingBroadphase&>(*physics_detail::BulletWorld(world()).getBroadphase());
    btDbvt& moving = broadphase.m_sets[btDbvtBroadphase::DYNAMIC_SET];

    struct Collect final : btDbvt::ICollide {
        std::vector<void*> seen;
        void Process(const btDbvtNode* leaf) override {
            auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
            seen.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
        }
    };
    using Record = physics_detail::BatchingBroadphase::FlatRecord;
    btAlignedObjectArray<const btDbvtNode*> stack;
    int compared = 0, met = 0, solids = 0, dropped = 0;
    // What a query that ignores triggers looks at: the leaves of solid objects, as the
    // colliders' flags stand now.
    auto solidOf = [](const std::vector<void*>& seen) {
        std::vector<void*> out;
        for (void* p : seen) {
            auto* e = static_cast<physics_detail::Entry*>(p);
            if (!e) continue;
            bool solid = false;
            if (e->kind == physics_detail::EntryKind::Collider)
                solid = !static_cast<physics_detail::ColliderProxy*>(e)->collider->isTrigger;
            else
                for (auto* cp : static_cast<physics_detail::BodyProxy*>(e)->solids) solid = solid || !cp->collider->isTrigger;
            if (solid) out.push_back(p);
        }
        return out;
    };
    auto compare = [&](const char* when) {
        // The records hold the colliders' flags as they are now.
        broadphase.FlatMovingTree();
        for (const Record& r : broadphase.FlatRecords()) {
            if (!r.cp) continue;
            EXPECT_EQ(r.layerBit, 1u << r.cp->gameObject->layer()) << when;
            EXPECT_EQ(r.trigger != 0, static_cast<bool>(r.cp->collider->isTrigger)) << when;
        }
        for (int k = 0; k < 30; ++k) {
            const btVector3 from(10 * u(rng), 2 * std::fabs(u(rng)), 10 * u(rng));
            btVector3 dir(u(rng), u(rng), u(rng));
            if (k % 3 == 0) dir = btVector3(0, -1, 0);  // the probes' usual axis-aligned rays
            if (dir.length2() < 1e-4f) continue;
            dir.normalize();
            const float length = 0.5f + 6 * std::fabs(u(rng));
            btVector3 inv;
            unsigned int signs[3];
            for (int i = 0; i < 3; ++i) {
                inv[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
                signs[i] = inv[i] < 0;
            }
            const btVector3 to = from + dir * length, zero(0, 0, 0);
            Collect bullet;
            if (moving.m_root) moving.rayTestInternal(moving.m_root, from, to, inv, signs, length, zero, zero, stack, bullet);
            // The leaves a walk of the flat copy (whole or solid only) meets.
            auto walk = [&](bool solidOnly, const auto& enters) {
                std::vector<void*> seen;
                broadphase.WalkMovingTree(solidOnly, enters, [&](const Record* r) { seen.push_back(r->entry); });
                return seen;
            };
            auto onRay = [&](const btVector3& mn, const btVector3& mx) {
                const btVector3 bounds[2] = {mn, mx};
                btScalar tmin = 1, lambdaMin = 0;
                return btRayAabb2(from, inv, signs, bounds, tmin, lambdaMin, length);
            };
            const std::vector<void*> flat = walk(false, onRay), solid = walk(true, onRay);
            EXPECT_EQ(flat, bullet.seen) << when << ", ray " << k;
            EXPECT_EQ(solid, solidOf(bullet.seen)) << when << ", ray " << k;

            const btDbvtVolume box = btDbvtVolume::FromCR(from, 0.2f + 2 * std::fabs(u(rng)));
            Collect bulletBox;
            btAlignedObjectArray<const btDbvtNode*> nodes;
            if (moving.m_root) moving.collideTVNoStackAlloc(moving.m_root, box, nodes, bulletBox);
            auto inBox = [&](const btVector3& mn, const btVector3& mx) { return Intersect(btDbvtVolume::FromMM(mn, mx), box); };
            const std::vector<void*> flatBox = walk(false, inBox);
            EXPECT_EQ(flatBox, bulletBox.seen) << when << ", box " << k;
            EXPECT_EQ(walk(true, inBox), solidOf(bulletBox.seen)) << when << ", box " << k;
            solids += static_cast<int>(solid.size());
            dropped += static_cast<int>(flat.size() - solid.size());
            ++compared;
            met += static_cast<int>(flat.size() + flatBox.size());
        }
    };
    for (int frame = 0; frame < 90; ++frame) {
        Steps(1);
        compare("after a step");
        // Between steps: a teleport, a small nudge, a new object, a destroyed one; a query
        // syncs them first.
        GameObject& a = *crowd[static_cast<size_t>(frame * 7 % crowd.size())];
        a.transform().SetPosition(Vector3(8 * u(rng), 1, 8 * u(rng)));
        GameObject& b = *crowd[static_cast<size_t>(frame * 11 % crowd.size())];
        b.transform().SetPosition(b.transform().position() + Vector3(0.01f, 0, 0));
        if (frame % 10 == 5) {
            std::erase_if(riders, [&](BoxCollider* r) { return r->transform().parent() == &crowd.back()->transform(); });
            scene.Destroy(crowd.back());
            crowd.pop_back();
            spawn(100 + frame);
        }
        Ray(Vector3(0, 10, 0), Vector3(0, -1, 0));
        compare("after moves between steps");
        if (frame % 17 == 3) {  // an object changes layers between steps
            GameObject& c = *crowd[static_cast<size_t>(frame % crowd.size())];
            c.SetLayer(c.layer() == 0 ? 5 : 0);
            compare("after a layer changed");
        }
        if (frame % 13 == 6) {  // a rider turns solid, or back, between steps
            BoxCollider& r = *riders[static_cast<size_t>(frame % riders.size())];
            r.isTrigger = !r.isTrigger;
            compare("after a trigger flag changed");
        }
    }
    EXPECT_GT(compared, 5000);
    EXPECT_GT(met, compared);  // the walks do meet leaves
    EXPECT_GT(solids, 0);
    EXPECT_GT(dropped, 0);  // and the solid walks leave triggers out
}
