/*
 * Turns a rig of named transforms into capsule draw pieces. CollectPieces first calls boneCount,
 * which repeats the lookup in Resolve when the remembered bones no longer hold, then measures the
 * rig's scale, rebuilds the capsules if that changed, and appends a piece for each active bone.
 * Enabling and disabling the component adds it to and takes it off the RunningList of its type.
 */
#include "engine/render/bone_renderer.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/animation/humanoid.h"
#include "engine/core/running_list.h"
#include "engine/core/game_object.h"

namespace engine {

struct BoneRenderer::Bone {
    Ref<Transform> transform;
    HumanBodyBones bone;
};

namespace {

bool IsRightSide(HumanBodyBones b) {
    using B = HumanBodyBones;
    switch (b) {
        case B::RightUpperArm: case B::RightLowerArm: case B::RightHand:
        case B::RightUpperLeg: case B::RightLowerLeg: case B::RightFoot: return true;
        default: return false;
    }
}

// Rotation taking +y to the unit vector `d`.
Quaternion FromUp(const Vector3& d) {
    Vector3 up(0, 1, 0);
    float c = glm::dot(up, d);
    // Near +y or -y the cross product below is almost zero and cannot be normalised, so both cases
    // are answered directly.
    if (c > 0.9999f) return math::Identity();
    if (c < -0.9999f) return math::AngleAxis(180, Vector3(1, 0, 0));
    return glm::angleAxis(std::acos(c), glm::normalize(glm::cross(up, d)));
}

}  // namespace

BoneRenderer::BoneRenderer() = default;
BoneRenderer::~BoneRenderer() = default;
void BoneRenderer::OnEnable() { RunningList<BoneRenderer>::Join(*this); }
void BoneRenderer::OnDisable() { RunningList<BoneRenderer>::Leave(*this); }

void BoneRenderer::Resolve() {
    _bones.clear();
    _childStamp = transform().childCount();
    for (int i = 0; i < kHumanBoneCount; ++i) {
        auto b = static_cast<HumanBodyBones>(i);
        if (Transform* t = FindDescendant(transform(), HumanBoneName(b))) _bones.push_back({t, b});
    }
}

int BoneRenderer::boneCount() {
    // An object where no bone was found is searched again only when its number of direct children
    // changes, which spares a search on each call. Otherwise one destroyed bone is enough.
    bool stale = _bones.empty() ? transform().childCount() != _childStamp : false;
    for (const Bone& b : _bones) stale = stale || !b.transform;
    if (stale) Resolve();
    return static_cast<int>(_bones.size());
}

void BoneRenderer::CollectPieces(std::vector<Piece>& out) {
    if (boneCount() == 0) return;
    // The rig's scale, from where its spine sits on the hips (0.10 on the 1.8-unit rig). Not
    // from the hips: clips move them (a slide or a landing crouches, lying lowers them).
    float scale = 1;
    for (const Bone& b : _bones)
        if (b.bone == HumanBodyBones::Spine) {
            float rest = glm::length(HumanBoneInfo(HumanBodyBones::Spine).offset);
            float now = glm::length(b.transform->localPosition());
            if (rest > 0 && now > 0) scale = now / rest;
        }
    // Pieces point into `_meshes`, so those collected before a change of scale must not be used
    // after it. Capsules are built for missing bones too, because the bone's enum value is the
    // index. With thickness 0.1, tip length 0.4 and scale 1 the radius is 0.05 and the capsule 0.5
    // long.
    if (scale != _builtScale) {
        _meshes.clear();
        for (int i = 0; i < kHumanBoneCount; ++i) {
            const HumanBoneDesc& d = HumanBoneInfo(static_cast<HumanBodyBones>(i));
            float radius = 0.5f * d.thickness * scale;
            auto m = std::make_unique<Mesh>();
            // Spans joint to joint with round ends overlapping the neighbours.
            Mesh::BuildCapsule(*m, radius, glm::length(d.tip) * scale + 2 * radius, 12, 4);
            _meshes.push_back(std::move(m));
        }
        _builtScale = scale;
    }
    for (const Bone& b : _bones) {
        const Transform* t = b.transform.get();
        if (!t->gameObject().activeInHierarchy()) continue;
        const HumanBoneDesc& d = HumanBoneInfo(b.bone);
        Vector3 tip = d.tip * scale;
        float len = glm::length(tip);
        // Moves the capsule's centre halfway to the next joint: a tip of (0, 0.4, 0) puts it at
        // (0, 0.2, 0).
        Matrix4 local = glm::translate(Matrix4(1), tip * 0.5f);
        if (len > 0) local = local * glm::mat4_cast(FromUp(tip / len));
        out.push_back({_meshes[static_cast<size_t>(b.bone)].get(), t->localToWorldMatrix() * local,
                       IsRightSide(b.bone) ? rightColor : color, b.bone});
    }
}

}  // namespace engine

REFLECT_COMPONENT(engine::BoneRenderer) {
    t.Doc("Draws a character's rig as solid limbs.");
    t.Field("color", &engine::BoneRenderer::color, "the limbs' colour");
    t.Field("rightColor", &engine::BoneRenderer::rightColor, "the right side's colour");
    t.Field("castShadows", &engine::BoneRenderer::castShadows, "casts shadows");
    t.Field("rim", &engine::BoneRenderer::rim, "strength of the light rim round the outline");
}
