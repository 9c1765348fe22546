// Ropes: the Rope segment's geometry and chain walks, and the motor's grab, lock, climb,
// calming, climb-off, jump-off and swing push.
#include <cmath>

#include "src/motor/util.h"
#include "tests/motor/motor_fixture.h"

namespace motor_test {
namespace {

using engine::Ref;
using engine::Rigidbody;

// prefix + number + suffix (appending sidesteps a false -Wrestrict warning of GCC 12).
std::string Name(std::string prefix, int i, const char* suffix = "") {
    prefix.append(std::to_string(i));
    prefix.append(suffix);
    return prefix;
}

class MotorRope : public MotorWorld {
protected:
    // The rope prefab (six segments of 0.8 hanging from `top`; the bottom is 4.8 below it).
    void RopePrefab(const std::string& id, float x, float top = 7) {
        objects.push_back({{"prefab", "prefabs/rope.json"}, {"id", id}, {"position", {x, top, 0}}});
    }
    // A chain of `count` free segments of length `length` below a bodiless root at `top`:
    // nested bodies without gravity or joints, so each keeps exactly the push it gets.
    void FreeRope(const std::string& id, float x, float top, int count, float length) {
        json below = json();
        for (int i = count; i >= 1; --i) {
            const std::string n = Name(id, i);
            json seg = {{"id", n},
                        {"name", n},
                        {"position", {0, i == 1 ? -length / 2 : -length, 0}},
                        {"components", json::array({{{"type", "Rigidbody"}, {"useGravity", false}}})},
                        {"children",
                         json::array({{{"id", Name(id, i, "grab")},
                                       {"name", "Grab"},
                                       {"components",
                                        json::array({{{"type", "CapsuleCollider"}, {"isTrigger", true}, {"radius", 0.25},
                                                      {"height", length}},
                                                     {{"type", "Rope"}}})}}})}};
            if (!below.is_null()) seg["children"].push_back(below);
            below = seg;
        }
        objects.push_back({{"id", id}, {"name", id}, {"position", {x, top, 0}}, {"children", json::array({below})}});
    }
    Rope* Held() { return Field<CharacterMotor::RopeBit>(Motor("hero"), "_handGrabbedRope").Object.get(); }
    Rope* Segment(const std::string& grabId) { return Object(grabId).GetComponent<Rope>(); }
    Rigidbody& SegmentBody(const std::string& segId) { return Body(segId); }
    // The hero dropped from height `y` beside one rope "a" at x 0.4 over a deep floor, hanging
    // on it and settled.
    CharacterMotor& HangingOnOneRope(float y = 2) {
        Floor(-5);
        RopePrefab("a", 0.4f);
        Hero("hero", Vector3(0, y, 0));
        Load();
        HangOn("a");
        return Motor("hero");
    }
    // Hangs the hero (dropped beside rope `id` at x 0.4) and lets it settle for a second.
    void HangOn(const std::string& rope) {
        ASSERT_GT(FramesUntil([&] { return Held() != nullptr; }, 30), 0);
        EXPECT_EQ(Held()->Root(), Segment(rope + "/grab1"));
        Frames(60);
    }
};

// --- the segment --------------------------------------------------------------------------

struct AxisCase {
    const char* name;
    int axis;
    Vector3 up, forward;  // in the grab object's axes (right, up, forward)
};
class RopeAxis : public MotorWorld, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(RopeAxis, UpAndForwardFollowTheCapsuleAxis) {
    const AxisCase& c = GetParam();
    objects.push_back({{"id", "grab"},
                       {"name", "grab"},
                       {"position", {1, 5, 0}},
                       {"rotation", {0, 30, 20}},
                       {"components",
                        json::array({{{"type", "CapsuleCollider"}, {"isTrigger", true}, {"radius", 0.2}, {"height", 1},
                                      {"direction", c.axis}},
                                     {{"type", "Rope"}}})}});
    Load();
    const Rope& r = *Object("grab").GetComponent<Rope>();
    const engine::Transform& t = Object("grab").transform();
    auto world = [&](const Vector3& v) { return t.right() * v.x + t.up() * v.y + t.forward() * v.z; };
    EXPECT_LT(glm::length(r.Up() - world(c.up)), 1e-5f);
    EXPECT_LT(glm::length(r.Forward() - world(c.forward)), 1e-5f);
    EXPECT_NEAR(glm::dot(r.Up(), r.Forward()), 0, 1e-5f);
    // The ends lie along Up, half the height of the world bounds away.
    const float half = Object("grab").GetComponent<engine::CapsuleCollider>()->bounds().extents.y;
    EXPECT_LT(glm::length(r.Top() - (t.position() + r.Up() * half)), 1e-5f);
    EXPECT_LT(glm::length(r.Bottom() - (t.position() - r.Up() * half)), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Axes, RopeAxis,
                         ::testing::Values(AxisCase{"X", 0, {1, 0, 0}, {0, -1, 0}},
                                           AxisCase{"Y", 1, {0, 1, 0}, {1, 0, 0}},
                                           AxisCase{"Z", 2, {0, 0, 1}, {1, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorRope, ChainWalksAndCalming) {
    RopePrefab("rope", 0);
    Load();
    Frames(1);
    Rope* top = Segment("rope/grab1");
    Rope* bottom = Segment("rope/grab6");
    EXPECT_EQ(bottom->Root(), top);
    EXPECT_EQ(top->Root(), top);
    EXPECT_EQ(Rope::findRope(&Object("rope/segment4").transform()), Segment("rope/grab3"));
    // Hanging straight: one unit up plus the 4 × 0.8 up to the top segment.
    EXPECT_LT(glm::length(bottom->OffsetToParent() - Vector3(0, 1 + 5 * 0.8f, 0)), 1e-3f);
    EXPECT_TRUE(bottom->IsCalm());
    // Calming damps the horizontal velocity of the held segment's body and of every body above
    // it by 1 − 20 × frame time; the vertical part is kept.
    for (int i = 1; i <= 6; ++i) Body(Name("rope/segment", i)).velocity = Vector3(3, 1, -2);
    Segment("rope/grab4")->Calm();
    const float keep = 1 - 20.0f / 60.0f;
    for (int i = 1; i <= 4; ++i)
        EXPECT_LT(glm::length(Body(Name("rope/segment", i)).velocity - Vector3(3 * keep, 1, -2 * keep)), 1e-5f) << i;
    EXPECT_EQ(Body("rope/segment5").velocity, Vector3(3, 1, -2));
    // Swung out, the lower segments are not calm and reach farther from the top.
    Body("rope/segment6").velocity = Vector3(6, 0, 0);
    Frames(15);
    EXPECT_FALSE(bottom->IsCalm());
    EXPECT_GT(std::fabs(bottom->OffsetToParent().x), 0.3f);
}

// --- grabbing -------------------------------------------------------------------------------

TEST_F(MotorRope, TouchingGrabsAtHandHeightAndDrawsInGently) {
    Floor(-5);
    RopePrefab("rope", 0.4f);
    Hero("hero", Vector3(0, 2, 0));
    Load();
    const int frames = FramesUntil([&] { return Held() != nullptr; }, 10);
    ASSERT_GT(frames, 0);
    CharacterMotor& m = Motor("hero");
    // The segment spanning the hands (3.0 to 3.8), held at the hands' height, without input.
    EXPECT_EQ(Held(), Segment("rope/grab5"));
    const auto& bit = Field<CharacterMotor::RopeBit>(m, "_handGrabbedRope");
    const float gripY = Held()->transform().TransformPoint(bit.LastLocalPosition).y;
    EXPECT_GT(gripY, 3.38f);
    EXPECT_LE(gripY, 3.44f);
    // Drawn in slowly at first: the first frame closes only a small part of the gap.
    EXPECT_LT(std::fabs(Position("hero").x), 0.02f);
    Frames(60);
    // Then held with the hands 0.3 behind the rope, facing right.
    EXPECT_NEAR(Position("hero").x, Held()->transform().position().x - 0.3f, 0.03f);
    EXPECT_NEAR(Position("hero").y + 0.8f * m.height(), gripY, 0.05f);
    EXPECT_TRUE(m.IsHangingOnRope());
}

struct BoundsCase {
    const char* name;
    float segmentAboveHand;  // segment centre minus hand height (the segment is 1 long)
    bool grabs;
};
class MotorRopeBounds : public MotorRope, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(MotorRopeBounds, TheHandMustLieStrictlyInsideASegment) {
    const BoundsCase& c = GetParam();
    const float hand = 0.8f * 1.8f;
    objects.push_back({{"id", "grab"},
                       {"name", "grab"},
                       {"position", {0.4, hand + c.segmentAboveHand, 0}},
                       {"components", json::array({{{"type", "CapsuleCollider"}, {"isTrigger", true}, {"radius", 0.25}, {"height", 1}},
                                                   {{"type", "Rope"}}})}});
    Hero("hero", Vector3(0, 0, 0), {{"Air", {{"Gravity", 0}}}});
    Load();
    Frames(5);
    EXPECT_EQ(Field<std::vector<CharacterMotor::RopeBit>>(Motor("hero"), "_collidedRopeBits").size(), 1u);
    EXPECT_EQ(Held() != nullptr, c.grabs);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorRopeBounds,
                         ::testing::Values(BoundsCase{"AtBottom", 0.5f, false}, BoundsCase{"JustAboveBottom", 0.49f, true},
                                           BoundsCase{"AtTop", -0.5f, false}, BoundsCase{"JustBelowTop", -0.49f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorRope, TheRopeJustLeftIsLockedAndAnotherIsNot) {
    Floor(-5);
    RopePrefab("a", 0.4f);
    RopePrefab("b", 1.6f);
    Hero("hero", Vector3(0, 2, 0));
    Load();
    HangOn("a");
    CharacterMotor& m = Motor("hero");
    // Jumping off toward the other rope: it is caught at once; the first never again.
    Frames(1, [&] { m.InputJump(); m.InputMovement(1); });
    ASSERT_GT(FramesUntil([&] { return Held() == nullptr; }, 3, [&] { m.InputMovement(1); }), 0);
    bool heldA = false;
    const int caught = FramesUntil([&] { return Held() && Held()->Root() == Segment("b/grab1"); }, 60, [&] {
        m.InputMovement(1);
        heldA = heldA || (Held() && Held()->Root() == Segment("a/grab1"));
    });
    EXPECT_FALSE(heldA);
    ASSERT_GT(caught, 0);
    EXPECT_LT(caught, 40);  // well within the lock of the first rope
}

// Switching the held segment off lets go, as destroying it does: the character falls to the
// floor instead of hanging in the air.
TEST_F(MotorRope, SwitchingTheHeldSegmentOffLetsGo) {
    for (const bool wholeObject : {true, false}) {
        SCOPED_TRACE(wholeObject ? "object switched off" : "Rope disabled");
        Floor(-5);
        RopePrefab("a", 0.4f);
        Hero("hero", Vector3(0, 2, 0));
        Load();
        HangOn("a");
        Rope* held = Held();
        ASSERT_NE(held, nullptr);
        if (wholeObject) held->gameObject().SetActive(false);
        else held->SetEnabled(false);
        // Other segments may be caught again while falling past them; the switched-off one never.
        bool heldAgain = false;
        ASSERT_GT(FramesUntil(
                      [&] {
                          heldAgain = heldAgain || Held() == held;
                          return Motor("hero").IsGrounded() && Position("hero").y < -4.9f;
                      },
                      240),
                  0)
            << "still at " << Position("hero").y;
        EXPECT_FALSE(heldAgain);
        scene = std::make_unique<engine::Scene>();
        scene->MakeActive();
        Characters::Reset();
    }
}

TEST_F(MotorRope, JumpingStraightUpRegrabsOnlyAfterTheLock) {
    CharacterMotor& m = HangingOnOneRope(3);
    Frames(1, [&] { m.InputJump(); });
    ASSERT_GT(FramesUntil([&] { return Held() == nullptr; }, 3), 0);
    // Touching the same rope all along, yet held again only once RopeIgnoreTime has passed.
    const int again = FramesUntil([&] { return Held() != nullptr; }, 120, [&] {
        EXPECT_FALSE(Field<std::vector<CharacterMotor::RopeBit>>(m, "_collidedRopeBits").empty());
    });
    EXPECT_GE(again, 59);
    EXPECT_LE(again, 63);
}

// --- climbing -------------------------------------------------------------------------------

struct ClimbCase {
    const char* name;
    bool swinging;
};
class MotorRopeClimb : public MotorRope, public ::testing::WithParamInterface<ClimbCase> {};

TEST_P(MotorRopeClimb, ClimbIntentRisesOnlyOnAQuietRope) {
    CharacterMotor& m = HangingOnOneRope();
    Frames(30, [&] {
        m.InputClimb(1);
        if (GetParam().swinging)
            for (int i = 1; i <= 6; ++i) Body(Name("a/segment", i)).velocity.x = 4;
    });
    const float climb = Field<float>(m, "_ropeClimb");
    if (GetParam().swinging) EXPECT_LT(climb, 0.1f);
    else EXPECT_GT(climb, 0.9f);
    EXPECT_EQ(m.IsRopeClimbing(), !GetParam().swinging);
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorRopeClimb, ::testing::Values(ClimbCase{"Quiet", false}, ClimbCase{"Swinging", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorRope, ClimbingUpMovesTheGripAndOffTheBottomLetsGo) {
    CharacterMotor& m = HangingOnOneRope();
    const float start = Position("hero").y;
    // Up for a second: about RopeClimbSpeed × the clip's one unit per second, minus the ramp.
    Frames(60, [&] { m.InputClimb(1); });
    EXPECT_GT(Position("hero").y - start, 1.0f);
    EXPECT_LT(Position("hero").y - start, 2.1f);
    // Down until the hands leave the last segment's volume: let go, and the rope is locked.
    ASSERT_GT(FramesUntil([&] { return Held() == nullptr; }, 600, [&] { m.InputClimb(-1); }), 0);
    EXPECT_EQ(Field<Ref<Rope>>(m, "_freeTimedRope").get(), Segment("a/grab1"));
    Frames(10);
    EXPECT_LT(Field<float>(m, "_freeRopeTimer"), m.Climbing.RopeIgnoreTime - 0.1f);
    EXPECT_LT(Body("hero").velocity.y, 0);
}

// A rope swinging fast cannot be climbed: the climbing intent stays low however long the
// input is held (it would reach 0.9 in half a second).
TEST_F(MotorRope, AFastSwingingRopeIsNotClimbed) {
    CharacterMotor& m = HangingOnOneRope();
    float most = 0;
    Frames(30, [&] {
        m.InputClimb(1);
        for (Rope* r = Held(); r; r = nullptr)
            r->transform().parent()->gameObject().GetComponent<Rigidbody>()->velocity = Vector3(3, 0, 0);
        most = std::max(most, std::fabs(Field<float>(m, "_ropeClimb")));
    });
    EXPECT_LT(most, 0.4f);
}

TEST_F(MotorRope, JumpOffTakesAtMostRopeJumpStrengthOfTheRopesSpeed) {
    CharacterMotor& m = HangingOnOneRope();
    auto fling = [&] { for (int i = 1; i <= 6; ++i) Body(Name("a/segment", i)).velocity = Vector3(25, 0, 0); };
    Frames(1, [&] { fling(); m.InputJump(); });
    Frames(1, fling);
    ASSERT_EQ(Held(), nullptr);
    const Vector3 carried = Body("hero").velocity - Vector3(0, m.Air.AirJumpStrength, 0);
    EXPECT_NEAR(glm::length(carried), m.Climbing.RopeJumpStrength, 0.05f);
    EXPECT_GT(carried.x, 9.9f);
}

// --- swinging -------------------------------------------------------------------------------

struct PushCase {
    const char* name;
    int segments;   // of 0.5 below y = 4.5; the hands at 3.74, the hip at 3.02, the legs at 2.66
    int pushed;     // the segment that takes the push
};
class MotorRopePush : public MotorRope, public ::testing::WithParamInterface<PushCase> {};

TEST_P(MotorRopePush, TheLowestHeldSegmentTakesThePush) {
    const PushCase& c = GetParam();
    FreeRope("r", 0.4f, 4.5f, c.segments, 0.5f);
    Hero("hero", Vector3(0, 2.3f, 0), {{"Air", {{"Gravity", 0}}}});
    Load();
    ASSERT_GT(FramesUntil([&] { return Held() != nullptr; }, 5), 0);
    EXPECT_EQ(Held(), Segment("r2grab"));
    CharacterMotor& m = Motor("hero");
    Frames(5, [&] { m.InputMovement(1); });
    for (int i = 1; i <= c.segments; ++i) {
        const Vector3 v = Body(Name("r", i)).velocity;
        if (i == c.pushed) EXPECT_GT(v.x, 1.0f) << i;
        else EXPECT_LT(glm::length(v), 1e-4f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MotorRopePush,
                         ::testing::Values(PushCase{"Legs", 4, 4}, PushCase{"Hips", 3, 3}, PushCase{"Hands", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace motor_test
