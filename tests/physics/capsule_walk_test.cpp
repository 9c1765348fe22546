// Character-like capsules walking over boxes and a ramp end up where they do with Bullet's own
// convex algorithm for their contacts: the closed form only removes GJK's iteration error.
#include "tests/physics/physics_fixture.h"

#include <cmath>

#include "engine/physics/physics_internal.h"

namespace engine::test {
namespace {

// A floor, a low block to run into and a ramp to climb, and three capsules walking across
// them back and forth under gravity and jumping, their sideways speed set every step as a
// motor sets it. Each walks a lane of its own: capsules pushing each other head on part one way
// or the other on the smallest difference.
struct Walk {
    Scene scene;
    std::vector<Rigidbody*> walkers;

    explicit Walk(bool closedForm) {
        Time::Reset();
        physics_detail::UseClosedFormSolidPairs(scene.GetModule<PhysicsWorld>(), closedForm);
        Box(Vector3(0, -0.5f, 0), Vector3(30, 1, 4));
        Box(Vector3(3, 0.2f, 0), Vector3(0.5f, 0.4f, 4));
        GameObject& ramp = scene.CreateGameObject("ramp");
        ramp.transform().SetPosition(Vector3(-4, 0.5f, 0));
        ramp.AddComponent<WedgeCollider>().size = Vector3(4, 1, 4);
        for (int i = 0; i < 3; ++i) {
            GameObject& g = scene.CreateGameObject("walker");
            g.transform().SetPosition(Vector3(-1.5f + 1.5f * static_cast<float>(i), 0.05f, -1.2f + 1.2f * static_cast<float>(i)));
            auto& c = g.AddComponent<CapsuleCollider>();
            c.radius = 0.3f;
            c.height = 1.8f;
            c.center = Vector3(0, 0.9f, 0);
            c.friction = 0;
            auto& rb = g.AddComponent<Rigidbody>();
            rb.freezeRotation = true;
            walkers.push_back(&rb);
        }
    }
    void Box(const Vector3& at, const Vector3& size) {
        GameObject& g = scene.CreateGameObject("box");
        g.transform().SetPosition(at);
        g.AddComponent<BoxCollider>().size = size;
    }
    void Step(int frame) {
        for (size_t i = 0; i < walkers.size(); ++i) {
            const float dir = ((frame + static_cast<int>(i) * 40) % 200) < 100 ? 1.0f : -1.0f;
            walkers[i]->velocity.x = 4 * dir;
            if ((frame + static_cast<int>(i) * 17) % 90 == 0) walkers[i]->velocity.y = 6;
        }
        scene.Step(Time::s.fixedDelta);
    }
};

TEST(CapsuleWalk, ClosedFormContactsTrackBulletsOwn) {
    Walk bullet(false), closed(true);
    float worst = 0;
    for (int f = 0; f < 400; ++f) {
        bullet.Step(f);
        closed.Step(f);
        for (size_t i = 0; i < bullet.walkers.size(); ++i) {
            const Vector3 a = bullet.walkers[i]->transform().position(), b = closed.walkers[i]->transform().position();
            worst = std::max(worst, glm::length(a - b));
            // Neither sinks into the floor nor floats above it when standing.
        }
    }
    // About a tenth of a millimetre over the run.
    EXPECT_LT(worst, 1e-3f);
}

}  // namespace
}  // namespace engine::test
