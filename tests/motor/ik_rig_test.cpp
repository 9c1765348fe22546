// The character prefab's rig after the late step (what is drawn): the hands on a ledge's grip
// points and on the rope, and back to the animation once the character lets go.
#include <algorithm>
#include <vector>

#include "engine/animation/humanoid.h"
#include "engine/render/bone_renderer.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh.h"
#include "src/motor/util.h"
#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

class MotorRig : public MotorWorld {
protected:
    void Character(const Vector3& position) {
        objects.push_back({{"prefab", "prefabs/character.json"}, {"id", "hero"}, {"position", {position.x, position.y, position.z}}});
    }
    Vector3 Bone(const char* name) {
        const engine::Transform* t = engine::FindDescendant(Object("hero").transform(), name);
        EXPECT_NE(t, nullptr) << name;
        return t ? t->position() : Vector3(0);
    }
};

TEST_F(MotorRig, HandsHoldTheLedgesGripPoints) {
    Floor();
    Box("block", Vector3(2.3f, 2, 0), Vector3(4, 4, 4));
    objects.push_back({{"id", "ledge"},
                       {"name", "ledge"},
                       {"position", {0, 3.25, 0}},
                       {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {0.6, 1.5, 0.5}}},
                                                   {{"type", "Edge"}}})}});
    Character(Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    Frames(1, [&] { m.InputJump(); });
    ASSERT_GT(FramesUntil([&] { return m.IsHangingOnEdge(); }, 120), 0);
    Frames(60);
    Edge& edge = *Object("ledge").GetComponent<Edge>();
    // Facing +x, the left hand is on the +z side: LeftPoint (0.3, 4, 0.25), RightPoint (0.3, 4, -0.25).
    EXPECT_LT(glm::length(Bone("LeftHand") - edge.LeftPoint()), 0.05f);
    EXPECT_LT(glm::length(Bone("RightHand") - edge.RightPoint()), 0.05f);
}

TEST_F(MotorRig, HandsHoldTheRopeAndLetGoAfterwards) {
    Floor(-5);
    objects.push_back({{"prefab", "prefabs/rope.json"}, {"id", "rope"}, {"position", {0.4, 7, 0}}});
    Character(Vector3(0, 2, 0));
    Load();
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(FramesUntil([&] { return m.IsHangingOnRope(); }, 30), 0);
    Frames(60);
    const Rope& held = *Field<CharacterMotor::RopeBit>(m, "_handGrabbedRope").Object;
    const Vector3 a = held.transform().position();
    auto offRope = [&](const Vector3& p) { return glm::length(p - Util::FindClosestToLine(a, a + held.Up(), p)); };
    // Both hands close to the rope's line (the targets sit 0.03 to its sides), one above the other.
    EXPECT_LT(offRope(Bone("LeftHand")), 0.08f);
    EXPECT_LT(offRope(Bone("RightHand")), 0.08f);
    EXPECT_GT(Bone("RightHand").y - Bone("LeftHand").y, 0.03f);
    // Jumped off: the corrections fade and the hands go back to where the animation has them.
    Frames(1, [&] { m.InputJump(); });
    Frames(40);
    EXPECT_LT(Field<float>(m, "_armIKIntensity"), 0.01f);
    EXPECT_GT(offRope(Bone("LeftHand")), 0.15f);
}

// Closest distance between the segments [p0, p1] and [q0, q1].
float SegmentDistance(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1) {
    const Vector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
    float s = 0, t = 0;
    if (a <= 1e-12f && e <= 1e-12f) return glm::length(r);
    if (a <= 1e-12f) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = glm::dot(d1, r);
        if (e <= 1e-12f) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = glm::dot(d1, d2), denom = a * e - b * b;
            s = denom > 1e-12f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    return glm::length((p0 + d1 * s) - (q0 + d2 * t));
}

// How far the drawn torso, neck and head keep from the drawn rope: the least distance between
// the rig's capsules (as the renderer draws them) and the rope's strands, negative inside.
class MotorRigOnRope : public MotorRig {
protected:
    static constexpr float kStrandRadius = 0.035f;  // the rope prefab's strands, 0.07 across
    void SetUp() override {
        MotorRig::SetUp();
        Floor(-5);
        objects.push_back({{"prefab", "prefabs/rope.json"}, {"id", "rope"}, {"position", {0.4, 7, 0}}});
        Character(Vector3(0, 2, 0));
        Load();
    }
    float BodyClearance() {
        std::vector<const Rope*> strands;
        for (int i = 1; i <= 6; ++i)
            if (GameObject* g = scene->FindById("rope/grab" + std::to_string(i))) strands.push_back(g->GetComponent<Rope>());
        EXPECT_EQ(strands.size(), 6u);
        pieces.clear();
        Object("hero").GetComponent<engine::BoneRenderer>()->CollectPieces(pieces);
        float least = 1e9f;
        int body = 0;
        for (const engine::BoneRenderer::Piece& p : pieces) {
            using B = engine::HumanBodyBones;
            if (p.bone != B::Hips && p.bone != B::Spine && p.bone != B::Chest && p.bone != B::Neck && p.bone != B::Head) continue;
            ++body;
            // A capsule mesh along its local y: its half width is the radius, the rest of its
            // half height the half length of the segment between its round ends' centres.
            const engine::Bounds& b = p.mesh->bounds();
            const float radius = b.extents.x, half = b.extents.y - radius;
            const Vector3 c0 = Vector3(p.model * glm::vec4(0, -half, 0, 1)), c1 = Vector3(p.model * glm::vec4(0, half, 0, 1));
            for (const Rope* r : strands)
                least = std::min(least, SegmentDistance(c0, c1, r->Bottom(), r->Top()) - radius - kStrandRadius);
        }
        EXPECT_EQ(body, 5);
        return least;
    }
    std::vector<engine::BoneRenderer::Piece> pieces;
};

// Hanging, swinging both ways (the lower strands swing across the hanging body), settling,
// and climbing up and down (the hips drawn to 0.05 from the rope): in every frame the torso
// and head keep clear of every strand, and after each still hang its hands are on the rope.
TEST_F(MotorRigOnRope, DrawnBodyStaysBesideTheRope) {
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(FramesUntil([&] { return m.IsHangingOnRope(); }, 30), 0);
    struct Phase {
        const char* name;
        int frames;
        float move, climb;
        bool still;  // hangs from a still rope by the end: hands on the rope
    };
    const Phase phases[] = {{"hanging", 90, 0, 0, true},        {"swinging right", 50, 1, 0, false},
                            {"swinging left", 50, -1, 0, false}, {"swinging right", 50, 1, 0, false},
                            {"settling", 150, 0, 0, false},      {"climbing up", 90, 0, 1, false},
                            {"hanging", 60, 0, 0, true},         {"climbing down", 90, 0, -1, false},
                            {"hanging", 60, 0, 0, true}};
    for (const Phase& ph : phases) {
        float least = 1e9f;
        for (int i = 0; i < ph.frames; ++i) {
            Frames(1, [&] {
                m.InputMovement(ph.move);
                m.InputClimb(ph.climb);
            });
            ASSERT_TRUE(m.IsHangingOnRope()) << ph.name << ", frame " << i;
            least = std::min(least, BodyClearance());
        }
        EXPECT_GT(least, 0.01f) << ph.name;
        if (ph.still) {
            const Rope& held = *Field<CharacterMotor::RopeBit>(m, "_handGrabbedRope").Object;
            const Vector3 a = held.transform().position();
            for (const char* hand : {"LeftHand", "RightHand"}) {
                const Vector3 p = Bone(hand);
                EXPECT_LT(glm::length(p - Util::FindClosestToLine(a, a + held.Up(), p)), 0.08f) << ph.name << ", " << hand;
            }
        }
    }
    // Climbing moved the grip along the rope, and the body with it.
    EXPECT_LT(Position("hero").y, 1.5f);
}

// Jumped off while climbing (the drawn body stood well off the hips' point), the body goes back
// onto the character over a few frames, not in one.
TEST_F(MotorRigOnRope, DrawnBodyReturnsGraduallyAfterAJump) {
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(FramesUntil([&] { return m.IsHangingOnRope(); }, 30), 0);
    Frames(60);
    Frames(60, [&] { m.InputClimb(1); });
    ASSERT_TRUE(m.IsHangingOnRope());
    ASSERT_GT(glm::length(Field<Vector3>(m, "_ropeBodyShift")), 0.1f);
    const engine::Transform& hips = *engine::FindDescendant(Object("hero").transform(), "Hips");
    Vector3 before = hips.localPosition();
    float jolt = 0;
    for (int i = 0; i < 40; ++i) {
        Frames(1, [&] {
            if (i == 0) m.InputJump();
        });
        jolt = std::max(jolt, glm::length(hips.localPosition() - before));
        before = hips.localPosition();
    }
    EXPECT_FALSE(m.IsHangingOnRope());
    EXPECT_LT(jolt, 0.08f);
}

// How deep the drawn legs reach into a box: the most that any leg capsule (upper leg, lower
// leg, foot) overlaps it, sampled along each capsule's segment; negative when they keep out.
float LegsInto(engine::BoneRenderer& renderer, const engine::Bounds& box, std::vector<engine::BoneRenderer::Piece>& pieces) {
    using B = engine::HumanBodyBones;
    pieces.clear();
    renderer.CollectPieces(pieces);
    float deepest = -1e9f;
    for (const engine::BoneRenderer::Piece& p : pieces) {
        if (p.bone != B::LeftUpperLeg && p.bone != B::LeftLowerLeg && p.bone != B::LeftFoot && p.bone != B::RightUpperLeg &&
            p.bone != B::RightLowerLeg && p.bone != B::RightFoot)
            continue;
        const engine::Bounds& b = p.mesh->bounds();
        const float radius = b.extents.x, half = b.extents.y - radius;
        for (int k = 0; k <= 8; ++k) {
            const Vector3 c = Vector3(p.model * glm::vec4(0, half * (k / 4.0f - 1), 0, 1));
            // Signed distance from the box: positive outside, minus the depth inside.
            const Vector3 d = glm::abs(c - box.center) - box.extents;
            const float outside = glm::length(glm::max(d, Vector3(0)));
            const float inside = std::min(std::max(d.x, std::max(d.y, d.z)), 0.0f);
            deepest = std::max(deepest, radius - (outside + inside));
        }
    }
    return deepest;
}

// The ledges area as shipped: walk up to the high ledge, jump, hang, push toward it and climb
// onto the block. The block holds the body against its face until the hips are above its top,
// so a knee raised early goes into it; the drawn legs stay out through the climb, and the
// character ends standing on the top (a resting foot's rounded toe sits 0.02 into any floor).
TEST_F(MotorRig, LegsKeepOutOfTheBlockWhileClimbingOntoIt) {
    objects.push_back({{"prefab", "prefabs/areas/ledges.json"}, {"id", "area"}});
    objects.push_back({{"prefab", "prefabs/character.json"},
                       {"id", "hero"},
                       {"position", {2, 0, 0}},
                       {"components", json::array({{{"type", "CharacterMotor"}, {"Angle", 90}, {"Direction", "Right"}}})}});
    Load();
    CharacterMotor& m = Motor("hero");
    const engine::Bounds block = Object("area/highBlock").GetComponent<engine::BoxCollider>()->bounds();
    auto& renderer = *Object("hero").GetComponent<engine::BoneRenderer>();
    std::vector<engine::BoneRenderer::Piece> pieces;
    float deepest = -1e9f;
    bool climbed = false, over = false;
    for (int f = 0; f < 360; ++f) {
        const float t = f / 60.0f;
        Frames(1, [&] {
            m.InputMovement((t >= 0.5f && t < 1.6f) || (t >= 3.5f && t < 5.0f) ? 1 : 0);
            if (f == 66) m.InputJump();
        });
        const bool climbing = Field<bool>(m, "_isEdgeClimbing");
        over = over || (climbed && !climbing);
        climbed = climbed || climbing;
        if (climbing) deepest = std::max(deepest, LegsInto(renderer, block, pieces));
    }
    ASSERT_TRUE(over);
    EXPECT_LT(deepest, 0.02f);
    EXPECT_TRUE(m.IsGrounded());
    EXPECT_GT(Position("hero").x, 6.3f);
    EXPECT_NEAR(Position("hero").y, 4, 0.02f);
    EXPECT_LT(LegsInto(renderer, block, pieces), 0.03f);
}

}  // namespace
}  // namespace motor_test
