// The wedge collider: a ramp whose slope the exact queries and the solver agree on.
#include "tests/physics/physics_fixture.h"

#include <cmath>

namespace engine::test {
namespace {

class WedgeTest : public PhysicsFixture {
protected:
    // A 4 × 2 × 4 ramp on the ground plane y = 0, rising from x = -2 to x = 2 (slope atan 0.5).
    WedgeCollider& Ramp(const Vector3& euler = Vector3(0)) {
        GameObject& g = Make("ramp", Vector3(0, 1, 0));
        g.transform().SetEulerAngles(euler);
        auto& w = g.AddComponent<WedgeCollider>();
        w.size = Vector3(2, 1, 2);
        g.transform().SetLocalScale(Vector3(2, 2, 2));  // the size and the scale both count
        return w;
    }
};

struct WedgeRay {
    const char* name;
    Vector3 origin, direction;
    bool hit;
    float distance;
    Vector3 normal;
};

TEST_F(WedgeTest, RaysMeetTheSlopeTheBackAndTheEndsButNotTheCutAwayHalf) {
    Ramp();
    const Vector3 slope = glm::normalize(Vector3(-1, 2, 0));
    const WedgeRay cases[] = {
        // Down onto the slope: its height at x is 1 + x / 2.
        {"down at the middle", {0, 5, 0}, {0, -1, 0}, true, 4.0f, slope},
        {"down near the high edge", {1.5f, 5, 1}, {0, -1, 0}, true, 5 - 1.75f, slope},
        {"down near the low edge", {-1.8f, 5, 0}, {0, -1, 0}, true, 5 - 0.1f, slope},
        // From the low side, level with the top: the cut-away half lets it through to the slope.
        {"level from the low side", {-5, 1.5f, 0}, {1, 0, 0}, true, 6.0f, slope},
        // From the high side into the upright back face.
        {"into the back", {5, 1, 0}, {-1, 0, 0}, true, 3.0f, {1, 0, 0}},
        // Along z into an end face, below the slope; above it the ray passes over.
        {"into an end", {1, 0.5f, -5}, {0, 0, 1}, true, 3.0f, {0, 0, -1}},
        {"over an end", {-1, 1.0f, -5}, {0, 0, 1}, false, 0, {}},
        // Up from under the ground plane into the bottom face.
        {"up into the bottom", {0.5f, -3, 0.5f}, {0, 1, 0}, true, 3.0f, {0, -1, 0}},
        // Starting in the box's empty half, above the slope, going down: hits the slope.
        {"from above the slope inside the box", {-1, 1.5f, 0}, {0, -1, 0}, true, 1.0f, slope},
        // Starting inside the solid: no hit, as for the other shapes.
        {"from inside", {1, 0.5f, 0}, {0, 1, 0}, false, 0, {}},
    };
    for (const WedgeRay& c : cases) {
        SCOPED_TRACE(c.name);
        int n = Ray(c.origin, c.direction, 20);
        ASSERT_EQ(n, c.hit ? 1 : 0);
        if (!c.hit) continue;
        EXPECT_NEAR(hits[0].distance, c.distance, 1e-4f);
        EXPECT_NEAR(glm::distance(hits[0].normal, c.normal), 0, 1e-4f) << hits[0].normal.x << " " << hits[0].normal.y;
    }
}

TEST_F(WedgeTest, TurnedRampFacesTheOtherWayAndSpheresTouchOnlyTheSolid) {
    Ramp(Vector3(0, 180, 0));  // now rising toward -x
    ASSERT_EQ(Ray(Vector3(-1, 5, 0), Vector3(0, -1, 0), 20), 1);
    EXPECT_NEAR(hits[0].point.y, 1.5f, 1e-4f);
    EXPECT_NEAR(hits[0].normal.x, 1 / std::sqrt(5.0f), 1e-4f);
    std::array<Collider*, 4> out{};
    // Just above the slope at x = 1 (height 0.5) it touches; in the empty half above the slope
    // but inside the box it does not.
    EXPECT_EQ(Physics::OverlapSphere(Vector3(1, 0.5f + 0.3f, 0), 0.3f, out), 1);
    EXPECT_EQ(Physics::OverlapSphere(Vector3(1.2f, 1.6f, 0), 0.3f, out), 0);
    EXPECT_EQ(Physics::OverlapSphere(Vector3(-1.5f, 1.0f, 0), 0.3f, out), 1);
}

TEST_F(WedgeTest, ABoxDroppedOnTheRampSlidesDownhillAndRestsOnItsSurface) {
    Ground();
    Ramp();
    // A frictionless box dropped on the slope slides toward the low (-x) end.
    Rigidbody& crate = DynamicBox("crate", Vector3(1, 3, 0), Vector3(0.5f));
    crate.freezeRotation = true;
    crate.GetComponent<BoxCollider>()->friction = 0;
    Steps(50);
    EXPECT_LT(crate.transform().position().x, 0.9f);
    // Resting on the slope, not sunk into it: its lowest corner (+x, bottom) is on the slope.
    const Vector3 p = crate.transform().position();
    const float slopeAtCorner = 1 + (p.x + 0.25f) * 0.5f;
    EXPECT_GT(p.y - 0.25f, slopeAtCorner - 0.05f);
    Steps(150);
    EXPECT_LT(crate.transform().position().x, -2.0f) << "slid off the low end";
}

}  // namespace
}  // namespace engine::test
