// The IK solver on a bare bone chain: reaching, weights, bone order and the node pool.
#include <gtest/gtest.h>

#include "engine/animation/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "src/motor/ik.h"
#include "tests/support/test_support.h"

namespace {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

class IKTest : public ::testing::Test {
protected:
    IKTest() { engine::Time::Reset(); }

    // An arm hanging down from a shoulder at (0, 2, 0): upper and lower bone of length 1, the
    // hand at its end, under a character object that carries an Animator.
    void Arm() {
        engine::GameObject& character = scene.CreateGameObject("Hero");
        character.AddComponent<engine::Animator>();
        shoulder = &Bone("Shoulder", &character.transform(), Vector3(0, 2, 0));
        elbow = &Bone("Elbow", shoulder, Vector3(0, -1, 0));
        hand = &Bone("Hand", elbow, Vector3(0, -1, 0));
        ik.Target = hand;
    }
    Transform& Bone(const char* name, Transform* parent, const Vector3& local) {
        Transform& t = scene.CreateGameObject(name, parent).transform();
        t.SetLocalPosition(local);
        return t;
    }
    void Chain(std::initializer_list<std::pair<Transform*, float>> bones) {
        ik.Bones.clear();
        for (const auto& [t, w] : bones) ik.Bones.push_back(IKBone{engine::Ref<Transform>(t), w, nullptr});
    }

    engine::Scene scene;
    IK ik;
    Transform* shoulder = nullptr;
    Transform* elbow = nullptr;
    Transform* hand = nullptr;
};

TEST_F(IKTest, TwoBoneChainBringsTheHandToAReachableTarget) {
    Arm();
    // The elbow starts a little bent so the chain has a way to fold.
    elbow->SetLocalRotation(engine::math::Euler(0, 0, 10));
    Chain({{shoulder, 1}, {elbow, 1}});
    const Vector3 target(1.2f, 1.6f, 0.3f);  // 1.3 from the shoulder, within its reach of 2
    ik.UpdateMove(target, 0, 1, 10);
    EXPECT_LT(glm::length(hand->position() - target), 0.02f);
    // The bones keep their lengths: only rotations were written.
    EXPECT_NEAR(glm::length(elbow->position() - shoulder->position()), 1, 1e-4f);
}

// Three bones bent in different planes: the solver's own copy of the chain composes each
// bone's turn after its parent's, as the real bones do, or the hand misses a target off the
// chain's plane.
TEST_F(IKTest, AThreeBoneChainBentOutOfItsPlaneReachesTheTarget) {
    Arm();
    Transform& wrist = Bone("Wrist", hand, Vector3(0, -0.5f, 0));
    ik.Target = &wrist;
    shoulder->SetLocalRotation(engine::math::Euler(20, 0, 0));
    elbow->SetLocalRotation(engine::math::Euler(0, 30, 15));
    hand->SetLocalRotation(engine::math::Euler(25, 0, -20));
    Chain({{shoulder, 1}, {elbow, 1}, {hand, 1}});
    const Vector3 target(0.9f, 1.1f, 1.0f);
    ik.UpdateMove(target, 0, 1, 20);
    EXPECT_LT(glm::length(wrist.position() - target), 0.02f);
}

TEST_F(IKTest, WeightZeroLeavesTheAnimatedPose) {
    Arm();
    Chain({{shoulder, 1}, {elbow, 1}});
    const Quaternion s = shoulder->rotation(), e = elbow->rotation();
    const Vector3 target(1, 2, 0);
    const float start = glm::length(hand->position() - target);
    ik.UpdateMove(target, 0, 0, 4);
    EXPECT_EQ(shoulder->rotation(), s);
    EXPECT_EQ(elbow->rotation(), e);
    // Half the weight turns only part of the way.
    ik.UpdateMove(target, 0, 0.5f, 4);
    const float half = glm::length(hand->position() - target);
    EXPECT_LT(half, start - 0.3f);
    EXPECT_GT(half, 0.2f);
}

TEST_F(IKTest, ABoneOfWeightZeroNeverTurns) {
    Arm();
    Chain({{shoulder, 0}, {elbow, 1}});
    const Quaternion s = shoulder->rotation();
    ik.UpdateMove(Vector3(0.8f, 1.2f, 0), 0, 1, 8);
    EXPECT_EQ(shoulder->rotation(), s);
    EXPECT_GT(std::fabs(glm::dot(elbow->up(), Vector3(1, 0, 0))), 0.3f);  // the elbow did turn
}

TEST_F(IKTest, BonesListedBottomFirstStayUnmatched) {
    Arm();
    // Listed bottom first, the walk up from the hand meets the elbow before the search reaches
    // the shoulder's entry; the shoulder is never matched and never turns.
    Chain({{elbow, 1}, {shoulder, 1}});
    const Quaternion s = shoulder->rotation();
    ik.UpdateMove(Vector3(1, 1.5f, 0), 0, 1, 4);
    EXPECT_EQ(shoulder->rotation(), s);
    EXPECT_EQ(ik.Bones[1].Link, nullptr);
    EXPECT_NE(ik.Bones[0].Link, nullptr);
}

TEST_F(IKTest, AChainLongerThanThePoolIsRefusedNamingTheCharacter) {
    engine::GameObject& character = scene.CreateGameObject("Longarm");
    character.AddComponent<engine::Animator>();
    std::vector<Transform*> bones;
    Transform* parent = &character.transform();
    for (int i = 0; i < 20; ++i) {
        bones.push_back(&Bone("Link", parent, Vector3(0, -0.1f, 0)));
        parent = bones.back();
    }
    ik.Target = bones.back();
    Chain({{bones[0], 1}, {bones[18], 1}});
    std::vector<Quaternion> before;
    for (Transform* b : bones) before.push_back(b->rotation());
    {
        engine::test::ExpectLogError expect("Longarm");
        ik.UpdateMove(Vector3(1, 0, 0), 0, 1, 4);
        ik.UpdateMove(Vector3(1, 0, 0), 0, 1, 4);  // reported once
        EXPECT_EQ(expect.count(), 1);
    }
    for (size_t i = 0; i < bones.size(); ++i) EXPECT_EQ(bones[i]->rotation(), before[i]) << i;
    // Sixteen levels, the target included, still fit.
    Chain({{bones[4], 1}, {bones[18], 1}});
    ik.UpdateMove(Vector3(1, 0, 0), 0, 1, 4);
    EXPECT_NE(bones[4]->rotation(), before[4]);
}

}  // namespace
