#pragma once
// The humanoid rig: a skeleton of child transforms under a character object, generated with
// proportions for a character of a given height (1.8 units by default). The character's root
// sits at its feet, faces +z with its right along +x; every bone's rest rotation is the
// identity, so clip rotations are expressed in the character's own axes.
#include <optional>
#include <string_view>

#include "engine/math/math.h"

namespace engine {

class GameObject;
class Transform;

enum class HumanBodyBones {
    Hips, Spine, Chest, Neck, Head,
    LeftUpperArm, LeftLowerArm, LeftHand,
    RightUpperArm, RightLowerArm, RightHand,
    LeftUpperLeg, LeftLowerLeg, LeftFoot,
    RightUpperLeg, RightLowerLeg, RightFoot,
    LastBone
};

inline constexpr int kHumanBoneCount = static_cast<int>(HumanBodyBones::LastBone);

// Shape of one bone of the 1.8-unit rig: where it sits in its parent's frame, and the segment
// it spans in its own frame (from its origin to `tip`) with a thickness, for simple drawing.
struct HumanBoneDesc {
    HumanBodyBones bone;
    const char* name;           // the bone's object name, e.g. "LeftUpperArm"
    int parent;                 // index of the parent bone, -1 for the character root
    Vector3 offset;             // rest local position in the parent's frame
    Vector3 tip;                // end of the drawn segment in the bone's own frame
    float thickness;
};

const HumanBoneDesc& HumanBoneInfo(HumanBodyBones bone);
const char* HumanBoneName(HumanBodyBones bone);
std::optional<HumanBodyBones> HumanBoneFromName(std::string_view name);

// Creates the bones as child objects of `character` (Hips under the character, the rest
// nested below it) scaled to `height`, and returns the hips. Bones that already exist under
// the character by name are reused, so calling it twice builds nothing new.
Transform& GenerateHumanoidRig(GameObject& character, float height = 1.8f);

// Depth-first search below `root` (not `root` itself) for a transform named `name`.
Transform* FindDescendant(const Transform& root, std::string_view name);

}  // namespace engine
