// The generated humanoid rig, bone lookup, and how the animator writes bones.
#include <string>

#include "engine/animation/humanoid.h"
#include "tests/animation/animation_fixture.h"

namespace engine::test {
namespace {

// One looping clip turns just RightUpperArm about z: 0 degrees at 0 s, 90 at 0.5 s, 0 again at 1
// s. The head and hips have no track, and the last test of the file relies on that.
const char* kHumanoid = R"({ "layers": [ { "name": "Base", "states": [ { "name": "Wave", "clip": {
    "length": 1, "loop": true, "tracks": [
      { "bone": "RightUpperArm", "rotation": [[0, [0, 0, 0]], [0.5, [0, 0, 90]], [1, [0, 0, 0]]] } ] } } ] } ] })";

TEST_F(AnimationTest, TheRigHasHumanProportionsAndIsBuiltOnce) {
    GameObject& c = scene->CreateGameObject("Hero");
    // The layer is set before the rig is generated, because the Neck check below expects the bones
    // to take layer 8 from the root.
    c.SetLayer(8);
    Transform& hips = GenerateHumanoidRig(c);
    EXPECT_EQ(&hips.gameObject().transform(), FindDescendant(c.transform(), "Hips"));
    EXPECT_EQ(hips.parent(), &c.transform());

    auto at = [&](HumanBodyBones b) { return FindDescendant(c.transform(), HumanBoneName(b))->position(); };
    Vector3 head = at(HumanBodyBones::Head);
    // The tip is an offset from the bone's joint, so joint height plus tip height gives the full
    // height of the figure.
    EXPECT_NEAR(head.y + HumanBoneInfo(HumanBodyBones::Head).tip.y, 1.8f, 1e-4f) << "top of the head";
    EXPECT_LT(at(HumanBodyBones::LeftHand).x, 0) << "the left side is -x";
    EXPECT_GT(at(HumanBodyBones::RightFoot).x, 0);
    EXPECT_GT(at(HumanBodyBones::LeftFoot).y, 0);
    EXPECT_LT(at(HumanBodyBones::LeftFoot).y, 0.12f);
    EXPECT_LT(at(HumanBodyBones::RightHand).y, at(HumanBodyBones::Hips).y + 0.05f) << "arms hang to the hips";
    EXPECT_EQ(FindDescendant(c.transform(), "LeftLowerArm")->parent()->gameObject().name(), "LeftUpperArm");
    EXPECT_EQ(FindDescendant(c.transform(), "Neck")->gameObject().layer(), 8);

    // The second call must find the existing bones and add none. The total is the Hero object plus
    // one object per bone.
    size_t before = 0;
    scene->ForEachObject([&](GameObject&) { ++before; });
    GenerateHumanoidRig(c);
    size_t after = 0;
    scene->ForEachObject([&](GameObject&) { ++after; });
    EXPECT_EQ(before, after);
    EXPECT_EQ(before, 1u + kHumanBoneCount);

    GameObject& kid = scene->CreateGameObject("Kid");
    GenerateHumanoidRig(kid, 0.9f);
    EXPECT_NEAR(FindDescendant(kid.transform(), "Hips")->position().y, 0.475f, 1e-5f);
}

TEST_F(AnimationTest, AHumanoidControllerBuildsTheRigAndFindsBonesByEnumAndName) {
    Make(kHumanoid);  // writes Character.json
    GameObject& g = scene->CreateGameObject("Built");
    // The object stays inactive until the controller path is set. Adding the Animator to an active
    // object would run Awake with no path to load.
    g.SetActive(false);
    Animator& b = g.AddComponent<Animator>();
    b.controller = dir + "/Character.json";
    g.SetActive(true);  // Awake loads the controller and builds the bones
    Transform* hand = b.GetBoneTransform(HumanBodyBones::RightHand);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand, b.GetBoneTransform("RightHand"));
    EXPECT_EQ(hand->gameObject().name(), "RightHand");
    EXPECT_TRUE(hand->IsChildOf(g.transform()));
    EXPECT_EQ(b.GetBoneTransform("NoSuchBone"), nullptr);

    GameObject& plain = scene->CreateGameObject("Door");
    Animator& d = plain.AddComponent<Animator>();
    d.SetController(Write("door.json", R"({ "layers": [ { "name": "Base", "states": [ { "name": "Shut", "clip": {
        "length": 1, "tracks": [ { "bone": "", "position": [[0, [0, 0, 0]], [1, [0, 2, 0]]] } ] } } ] } ] })"));
    EXPECT_EQ(d.GetBoneTransform(HumanBodyBones::Hips), nullptr) << "no rig for a controller that animates no humanoid bone";
    // The door moves after the controller was set, so Rebind has to take x = 5 as the new rest
    // position. Halfway between the keys 0 and 2 the offset is 1, which gives y = 1 and leaves x
    // at 5.
    plain.transform().SetPosition({5, 0, 0});
    d.Rebind();
    d.Advance(0.5f);
    EXPECT_NEAR(plain.transform().position().y, 1, 1e-5f) << "position keys are offsets from the rest position";
    EXPECT_NEAR(plain.transform().position().x, 5, 1e-5f);
}

TEST_F(AnimationTest, EveryHumanoidBoneReturnsToTheAnimatedPoseEachEvaluation) {
    Animator& a = Make(kHumanoid);
    Transform* arm = a.GetBoneTransform(HumanBodyBones::RightUpperArm);
    Transform* head = a.GetBoneTransform(HumanBodyBones::Head);
    Transform* hips = a.GetBoneTransform(HumanBodyBones::Hips);
    ASSERT_TRUE(arm && head && hips);
    Frames(5);  // half a play: the arm is raised
    EXPECT_NEAR(AngleOf(arm->localRotation()), 90, 0.01f);
    Vector3 hipsRest = hips->localPosition();

    // Corrections made after the animation (inverse kinematics) last one frame only, even on
    // bones no clip animates.
    head->SetLocalRotation(math::Euler(0, 40, 0));
    hips->SetLocalPosition(hipsRest + Vector3(0, -0.3f, 0));
    arm->SetLocalRotation(math::Identity());
    // Advancing by zero evaluates the pose again without moving the clip time, so the arm must
    // come back to exactly the 90 degrees it had before the overwrite.
    a.Advance(0);
    EXPECT_NEAR(AngleOf(head->localRotation()), 0, 0.01f);
    EXPECT_NEAR(glm::distance(hips->localPosition(), hipsRest), 0, 1e-6f);
    EXPECT_NEAR(AngleOf(arm->localRotation()), 90, 0.01f);
}

}  // namespace
}  // namespace engine::test
