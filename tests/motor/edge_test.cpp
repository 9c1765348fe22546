// Ledges: catching, hanging at the hang height, facing, the climb and its timing, following a
// moving ledge, and the ledge jump.
#include <cmath>

#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

using engine::Ref;

class MotorEdge : public MotorWorld {
protected:
    // A ledge volume 0.6 × 1.5 × 0.5 whose top is at `top`, its origin at x, facing +x (its
    // right axis points over the ledge) unless turned by `yaw`.
    json& Ledge(const std::string& id, float x, float top, float yaw = 0) {
        objects.push_back({{"id", id},
                           {"name", id},
                           {"position", {x, top - 0.75f, 0}},
                           {"rotation", {0, yaw, 0}},
                           {"components",
                            json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {0.6, 1.5, 0.5}}},
                                         {{"type", "Edge"}}})}});
        return objects.back();
    }
    // A 4 × 4 block standing on the floor from x = 0.3 to 4.3 with a ledge on its left lip, and
    // a character against its wall.
    void BlockWithLedge(const json& motor = json::object()) {
        Floor();
        Box("block", Vector3(2.3f, 2, 0), Vector3(4, 4, 4));
        Ledge("ledge", 0, 4);
        Hero("hero", Vector3(0, 0, 0), motor);
        Load();
        Settle();
    }
    Edge* HeldEdge() { return Field<Ref<Edge>>(Motor("hero"), "_edge").get(); }
    // Jumps and waits until the character hangs; the frames it took, or -1.
    int JumpAndHang() {
        CharacterMotor& m = Motor("hero");
        Frames(1, [&] { m.InputJump(); });
        return FramesUntil([&] { return m.IsHangingOnEdge(); }, 120);
    }
};

TEST_F(MotorEdge, RisingThroughDoesNotHangThenHangsWithTheHeadAtTheTop) {
    BlockWithLedge();
    CharacterMotor& m = Motor("hero");
    Frames(1, [&] { m.InputJump(); });
    Frames(1);
    // Rising through the volume: the ledge comes within reach but is not hung from.
    bool reachedWhileRising = false;
    while (Body("hero").velocity.y > 0.5f) {
        Frames(1);
        EXPECT_FALSE(m.IsHangingOnEdge());
        reachedWhileRising = reachedWhileRising || HeldEdge();
    }
    EXPECT_TRUE(reachedWhileRising);
    ASSERT_GT(FramesUntil([&] { return m.IsHangingOnEdge(); }, 30), 0);
    // With EdgeHeight 0 the head settles level with the top; it is never held below that.
    const float h = 4 - 1.8f;
    float lowest = 10;
    Frames(90, [&] { lowest = std::min(lowest, Position("hero").y); });
    EXPECT_TRUE(m.IsHangingOnEdge());
    EXPECT_NEAR(Position("hero").y + m.height(), 4, 0.01f);
    EXPECT_GT(lowest, h - 0.01f);
    // The sideways pull ends at the ledge object's own origin.
    EXPECT_NEAR(Position("hero").x, 0, 0.01f);
    EXPECT_NEAR(Field<float>(m, "_hangTimer"), 1, 0.02f);
}

TEST_F(MotorEdge, NoCatchInTheFirstMomentsOfAJump) {
    // A tall volume around a character standing on the floor: it is in reach at once.
    Floor();
    Ledge("ledge", 0, 2.5f);
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    EXPECT_NE(HeldEdge(), nullptr);
    CharacterMotor& m = Motor("hero");
    Frames(1, [&] { m.InputJump(); });
    // The jump lets go; the ledge comes back within reach 0.15 s after the jump began.
    const int jumpFrame = FramesUntil([&] { return Field<bool>(m, "_isJumping"); }, 5);
    ASSERT_GT(jumpFrame, 0);
    EXPECT_EQ(HeldEdge(), nullptr);
    const int back = FramesUntil([&] { return HeldEdge() != nullptr; }, 60);
    ASSERT_GT(back, 0);
    EXPECT_GE(back, 8);   // 0.15 s at 60 frames per second is 9 frames, counted from the jump
    EXPECT_LE(back, 11);
}

TEST_F(MotorEdge, FacingAwayIsInReachButFalls) {
    BlockWithLedge({{"Direction", "Left"}});
    CharacterMotor& m = Motor("hero");
    Frames(1, [&] { m.InputJump(); });
    bool inReach = false;
    Frames(80, [&] { inReach = inReach || HeldEdge(); EXPECT_FALSE(m.IsHangingOnEdge()); });
    EXPECT_TRUE(inReach);
    EXPECT_LT(Position("hero").y, 0.05f);  // back on the floor
}

TEST_F(MotorEdge, ClimbsOnlyAfterHalfASecondOfHangingAndStandsOnTop) {
    BlockWithLedge();
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(JumpAndHang(), 0);
    // Pushing toward the ledge from the first moment of the hang.
    const int climbFrame = FramesUntil([&] { return Field<bool>(m, "_isEdgeClimbing"); }, 120,
                                       [&] { m.InputMovement(1); });
    ASSERT_GT(climbFrame, 0);
    EXPECT_GE(climbFrame, 30);  // more than 0.5 s
    EXPECT_LE(climbFrame, 33);
    // Climbs over and, still pushing, stands on the block.
    ASSERT_GT(FramesUntil([&] { return m.IsGrounded() && Position("hero").y > 3.9f; }, 180, [&] { m.InputMovement(1); }), 0);
    EXPECT_GT(Position("hero").x, 0.3f);
    EXPECT_FALSE(Field<bool>(m, "_isEdgeClimbing"));
}

// Letting go starts the hang time afresh: the next hang again waits half a second to climb.
TEST_F(MotorEdge, EachHangWaitsItsOwnHalfSecondBeforeClimbing) {
    BlockWithLedge({{"Air", {{"AirJumpStrength", 4}}}});
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(JumpAndHang(), 0);
    Frames(60);
    ASSERT_GT(Field<float>(m, "_hangTimer"), 0.9f);
    Frames(1, [&] { m.InputJump(); });  // a weak ledge jump that falls back into the hang
    ASSERT_GT(FramesUntil([&] { return !m.IsHangingOnEdge(); }, 5), 0);
    ASSERT_GT(FramesUntil([&] { return m.IsHangingOnEdge(); }, 120), 0);
    const int climb = FramesUntil([&] { return Field<bool>(m, "_isEdgeClimbing"); }, 120, [&] { m.InputMovement(1); });
    EXPECT_GE(climb, 28);
}

// Another ledge's volume, entered or left while hanging, changes nothing.
TEST_F(MotorEdge, AnotherLedgeNeitherTakesNorReleasesTheHang) {
    Floor();
    Box("block", Vector3(2.3f, 2, 0), Vector3(4, 4, 4));
    Ledge("ledge", 0, 4);
    Ledge("other", -8, 4);
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(JumpAndHang(), 0);
    ASSERT_EQ(HeldEdge(), Object("ledge").GetComponent<Edge>());
    Edge* other = Object("other").GetComponent<Edge>();
    m.Grab(other);
    EXPECT_EQ(HeldEdge(), Object("ledge").GetComponent<Edge>());
    m.Release(other);
    EXPECT_EQ(HeldEdge(), Object("ledge").GetComponent<Edge>());
    Frames(1);
    EXPECT_TRUE(m.IsHangingOnEdge());
}

TEST_F(MotorEdge, PushingAwayOrAlongDoesNotClimb) {
    BlockWithLedge();
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(JumpAndHang(), 0);
    Frames(60);
    // The direction is turned by the controller first; the motor only reads the input's sign.
    Frames(60, [&] { m.InputMovement(-1); });
    EXPECT_FALSE(Field<bool>(m, "_isEdgeClimbing"));
}

TEST_F(MotorEdge, AMovingAndTurningLedgeCarriesTheHangingCharacter) {
    Floor();
    // The ledge hangs off an arm that turns about the z axis and rises.
    objects.push_back({{"id", "arm"}, {"name", "arm"}, {"position", {-2, 0, 0}}});
    Ledge("ledge", 0, 4);
    objects.back()["position"] = {2, 3.25, 0};
    objects[1]["children"] = json::array({objects.back()});
    objects.erase(objects.end() - 1);
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(JumpAndHang(), 0);
    Frames(60);
    engine::Transform& arm = Object("arm").transform();
    engine::Transform& ledge = Object("ledge").transform();
    const Vector3 start = Position("hero");
    // Rising and moving along the path, then turning: each frame the character is where the
    // ledge took the point it hung from (the pull and the hold act on top of that, so a turn
    // leaves a little more slack than a move).
    auto follow = [&](const Vector3& move, float degrees, float tolerance) {
        float worst = 0;
        for (int i = 0; i < 40; ++i) {
            const Vector3 local = ledge.InverseTransformPoint(Position("hero"));
            arm.SetPositionAndRotation(arm.position() + move, arm.rotation() * engine::math::Euler(0, 0, degrees));
            Frames(1);
            // The first frame also lifts the character by the hold, as the top rose.
            if (i > 0) worst = std::max(worst, glm::length(ledge.InverseTransformPoint(Position("hero")) - local));
        }
        EXPECT_TRUE(m.IsHangingOnEdge());
        EXPECT_LT(worst, tolerance) << move.x << " " << degrees;
    };
    // Without following, the error per frame is the whole move (0.036) or about 0.023 on the turn.
    follow(Vector3(0.02f, 0.03f, 0), 0, 0.01f);
    follow(Vector3(0), 0.4f, 0.015f);
    EXPECT_GT(glm::length(Position("hero") - start), 1.5f);
}

TEST_F(MotorEdge, LedgeJumpLastsWhileRisingAndAJumpWhileClimbingIsNone) {
    // A weak jump that stays inside the volume (leaving it would release the ledge and end the
    // ledge jump there).
    BlockWithLedge({{"Air", {{"AirJumpStrength", 4}}}});
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(JumpAndHang(), 0);
    Frames(40);
    Frames(1, [&] { m.InputJump(); });
    ASSERT_GT(FramesUntil([&] { return Field<bool>(m, "_isEdgeJumping"); }, 3), 0);
    EXPECT_EQ(HeldEdge(), nullptr);
    while (Body("hero").velocity.y > 0) {
        EXPECT_TRUE(Field<bool>(m, "_isEdgeJumping"));
        Frames(1);
    }
    Frames(1);
    EXPECT_FALSE(Field<bool>(m, "_isEdgeJumping"));

    // Again, this time jumping during the climb.
    ASSERT_GT(FramesUntil([&] { return m.IsHangingOnEdge() && Field<float>(m, "_hangTimer") > 0.6f; }, 240), 0);
    ASSERT_GT(FramesUntil([&] { return Field<bool>(m, "_isEdgeClimbing"); }, 10, [&] { m.InputMovement(1); }), 0);
    Frames(1, [&] { m.InputJump(); });
    Frames(2);
    EXPECT_FALSE(Field<bool>(m, "_isEdgeClimbing"));
    EXPECT_FALSE(Field<bool>(m, "_isEdgeJumping"));
    EXPECT_TRUE(Field<bool>(m, "_isJumping"));
}

// However its ledge goes away, during the hang or the climb, the character lets go, falls back
// to the floor and can catch a ledge again.
struct LostLedgeCase {
    const char* name;
    bool climbing;
    void (*lose)(GameObject& ledge);
};
class LostLedge : public MotorEdge, public ::testing::WithParamInterface<LostLedgeCase> {};

TEST_P(LostLedge, LetsGoAndCanCatchAgain) {
    Floor();
    Box("block", Vector3(2.3f, 2, 0), Vector3(4, 4, 4));
    Ledge("ledge", 0, 4);
    Ledge("spare", 0, 4);  // takes over once the first is gone
    objects.back()["active"] = false;
    Hero("hero", Vector3(0, 0, 0));
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(JumpAndHang(), 0);
    if (GetParam().climbing) {
        ASSERT_GT(FramesUntil([&] { return Field<bool>(m, "_isEdgeClimbing"); }, 60, [&] { m.InputMovement(1); }), 0);
        Frames(3);
    } else {
        Frames(10);
    }
    GetParam().lose(Object("ledge"));
    ASSERT_GT(FramesUntil([&] { return m.IsGrounded() && Position("hero").y < 0.05f; }, 180), 0)
        << "still held at " << Position("hero").y;
    EXPECT_FALSE(Field<bool>(m, "_isEdgeClimbing"));
    EXPECT_FALSE(m.IsHangingOnEdge());
    Frames(20);
    Object("spare").SetActive(true);
    Frames(5);
    EXPECT_GT(JumpAndHang(), 0);
    EXPECT_EQ(HeldEdge(), Object("spare").GetComponent<Edge>());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostLedge,
    ::testing::Values(
        LostLedgeCase{"DestroyedWhileClimbing", true, [](GameObject& l) { engine::Destroy(&l); }},
        LostLedgeCase{"SwitchedOffWhileClimbing", true, [](GameObject& l) { l.SetActive(false); }},
        LostLedgeCase{"SwitchedOffWhileHanging", false, [](GameObject& l) { l.SetActive(false); }},
        LostLedgeCase{"EdgeDisabledWhileHanging", false, [](GameObject& l) { l.GetComponent<Edge>()->SetEnabled(false); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorEdge, AClimbOutOfADeepVolumeMovesOnePlayOfTheClimb) {
    // Hanging with the head 1.5 below the top of a volume 5 deep, the character is still inside
    // the volume when the climb's way is done.
    Floor();
    Box("block", Vector3(2.3f, 2, 0), Vector3(4, 4, 4));
    Ledge("ledge", 0, 4);
    objects.back()["position"] = {0, 1.5, 0};
    objects.back()["components"][0]["size"] = {0.6, 5, 0.5};
    Hero("hero", Vector3(0, 0, 0), {{"Climbing", {{"EdgeHeight", -1.5}}}});
    Load();
    Settle();
    CharacterMotor& m = Motor("hero");
    ASSERT_GT(JumpAndHang(), 0);
    Frames(40);
    const float hangY = Position("hero").y;
    float highest = hangY;
    ASSERT_GT(FramesUntil([&] { return Field<bool>(m, "_isEdgeClimbing"); }, 60, [&] { m.InputMovement(1); }), 0);
    ASSERT_GT(FramesUntil([&] { return !Field<bool>(m, "_isEdgeClimbing"); }, 240,
                          [&] { highest = std::max(highest, Position("hero").y); }),
              0);
    EXPECT_NEAR(highest - hangY, 1.6f * m.height(), 0.05f);
}

}  // namespace
}  // namespace motor_test
