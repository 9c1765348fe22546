#pragma once
// BoneAttachment: moves its object under a bone of the character's rig when play begins, so
// that a weapon or a shield follows the hand that holds it. The rig is built by the character's
// Animator when the character wakes, after the scene file was read, which is why the object is
// written as a plain child of the character and attached here. Its local position and rotation
// become the offsets from the bone.
#include <string>

#include "engine/core/component.h"

class BoneAttachment : public engine::Component {
public:
    std::string Bone = "RightHand";  // a humanoid bone name or a path below the animated object

    void Start() override;
    bool IsAttached() const { return _isAttached; }

private:
    REFLECTED_FRIEND;
    bool _isAttached = false;
};
