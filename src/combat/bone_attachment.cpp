/*
 * Looks for an Animator from the parent upward, asks it for the named bone and moves the object
 * there; if any link is missing, it warns and leaves the object unattached.
 */
#include "src/combat/bone_attachment.h"

#include "engine/animation/animator.h"
#include "engine/core/log.h"

void BoneAttachment::Start() {
    if (_isAttached) return;
    engine::Transform* parent = transform().parent();
    engine::Animator* animator = parent ? parent->gameObject().GetComponentInParent<engine::Animator>() : nullptr;
    engine::Transform* bone = animator ? animator->GetBoneTransform(std::string_view(Bone)) : nullptr;
    if (!bone) {
        engine::Log::Warning("BoneAttachment on '", gameObject().path(), "': no bone '", Bone,
                             "' in an Animator above it; the object stays where it is");
        return;
    }
    // Passing false keeps the local numbers rather than the world pose: a local offset of 0.1
    // becomes 0.1 from the bone.
    transform().SetParent(bone, false);
    _isAttached = true;
}

REFLECT_COMPONENT(BoneAttachment) {
    t.Doc("Moves its object under a bone of the character's rig at start, keeping its local pose as the offset (a sword in the hand).");
    t.Field("Bone", &BoneAttachment::Bone, "a humanoid bone name (\"RightHand\") or a path below the animated object");
    t.State("_isAttached", &BoneAttachment::_isAttached);
}
