// The character prefab's rig after the late step (what is drawn): the hands on a ledge's grip
// points and on the rope, and back to the animation once the character lets go.
#include "engine/animation/humanoid.h"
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

}  // namespace
}  // namespace motor_test
