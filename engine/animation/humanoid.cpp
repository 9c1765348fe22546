/*
 * Keeps the rest pose of the rig in one table and serves lookups and rig building from it. The
 * table is indexed by the enum's value, and a row's parent is again a table index, so enum order
 * and row order must stay the same. Rig building walks the rows once from the top, searching the
 * character for a bone of that name before creating one.
 */
#include "engine/animation/humanoid.h"

#include <cassert>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {
namespace {

using B = HumanBodyBones;
constexpr int I(B b) { return static_cast<int>(b); }

// Proportions of a 1.8-unit character: hips at 0.95, shoulders at 1.46, head top at 1.80,
// ankles at 0.08. Limbs hang along -y from their joints.
const HumanBoneDesc kBones[kHumanBoneCount] = {
    {B::Hips, "Hips", -1, {0, 0.95f, 0}, {0, 0.10f, 0}, 0.30f},
    {B::Spine, "Spine", I(B::Hips), {0, 0.10f, 0}, {0, 0.20f, 0}, 0.28f},
    {B::Chest, "Chest", I(B::Spine), {0, 0.20f, 0}, {0, 0.25f, 0}, 0.34f},
    {B::Neck, "Neck", I(B::Chest), {0, 0.25f, 0}, {0, 0.08f, 0}, 0.10f},
    {B::Head, "Head", I(B::Neck), {0, 0.08f, 0}, {0, 0.22f, 0}, 0.22f},
    {B::LeftUpperArm, "LeftUpperArm", I(B::Chest), {-0.20f, 0.21f, 0}, {0, -0.28f, 0}, 0.09f},
    {B::LeftLowerArm, "LeftLowerArm", I(B::LeftUpperArm), {0, -0.28f, 0}, {0, -0.25f, 0}, 0.08f},
    {B::LeftHand, "LeftHand", I(B::LeftLowerArm), {0, -0.25f, 0}, {0, -0.09f, 0}, 0.08f},
    {B::RightUpperArm, "RightUpperArm", I(B::Chest), {0.20f, 0.21f, 0}, {0, -0.28f, 0}, 0.09f},
    {B::RightLowerArm, "RightLowerArm", I(B::RightUpperArm), {0, -0.28f, 0}, {0, -0.25f, 0}, 0.08f},
    {B::RightHand, "RightHand", I(B::RightLowerArm), {0, -0.25f, 0}, {0, -0.09f, 0}, 0.08f},
    {B::LeftUpperLeg, "LeftUpperLeg", I(B::Hips), {-0.10f, -0.02f, 0}, {0, -0.43f, 0}, 0.13f},
    {B::LeftLowerLeg, "LeftLowerLeg", I(B::LeftUpperLeg), {0, -0.43f, 0}, {0, -0.42f, 0}, 0.11f},
    {B::LeftFoot, "LeftFoot", I(B::LeftLowerLeg), {0, -0.42f, 0}, {0, -0.05f, 0.17f}, 0.10f},
    {B::RightUpperLeg, "RightUpperLeg", I(B::Hips), {0.10f, -0.02f, 0}, {0, -0.43f, 0}, 0.13f},
    {B::RightLowerLeg, "RightLowerLeg", I(B::RightUpperLeg), {0, -0.43f, 0}, {0, -0.42f, 0}, 0.11f},
    {B::RightFoot, "RightFoot", I(B::RightLowerLeg), {0, -0.42f, 0}, {0, -0.05f, 0.17f}, 0.10f},
};

}  // namespace

const HumanBoneDesc& HumanBoneInfo(HumanBodyBones bone) {
    // LastBone equals the bone count, so it is not a valid argument.
    assert(I(bone) >= 0 && I(bone) < kHumanBoneCount);
    return kBones[I(bone)];
}

const char* HumanBoneName(HumanBodyBones bone) { return HumanBoneInfo(bone).name; }

std::optional<HumanBodyBones> HumanBoneFromName(std::string_view name) {
    // The match is exact and case-sensitive; "LastBone" has no row and gives nullopt.
    for (const HumanBoneDesc& d : kBones)
        if (name == d.name) return d.bone;
    return std::nullopt;
}

Transform* FindDescendant(const Transform& root, std::string_view name) {
    // A child is tested before its own subtree, and that subtree before the next sibling, so among
    // duplicate names the first in this order wins.
    for (Transform* c : root.children()) {
        if (c->gameObject().name() == name) return c;
        if (Transform* t = FindDescendant(*c, name)) return t;
    }
    return nullptr;
}

Transform& GenerateHumanoidRig(GameObject& character, float height) {
    assert(height > 0 && "a rig needs a positive height");
    // A height of 0.9 gives 0.5, which puts the hips at 0.475 instead of 0.95.
    const float scale = height / 1.8f;
    Transform* made[kHumanBoneCount] = {};
    for (int i = 0; i < kHumanBoneCount; ++i) {
        const HumanBoneDesc& d = kBones[i];
        // Each row's parent stands earlier in the table, so its slot in `made` is already filled;
        // a child moved above its parent would dereference null here.
        Transform& parent = d.parent < 0 ? character.transform() : *made[d.parent];
        // The search spans the whole character, not just `parent`; a bone found keeps its current
        // parent, pose and layer.
        Transform* t = FindDescendant(character.transform(), d.name);
        if (!t) {
            GameObject& bone = character.scene().CreateGameObject(d.name, &parent);
            bone.SetLayer(character.layer());
            t = &bone.transform();
            // Offsets are local to the parent, so scaling each one scales the whole chain. At
            // scale 1 the ankle lands at 0.95 - 0.02 - 0.43 - 0.42 = 0.08.
            t->SetLocalPositionAndRotation(d.offset * scale, math::Identity());
        }
        made[i] = t;
    }
    return *made[I(B::Hips)];
}

}  // namespace engine
