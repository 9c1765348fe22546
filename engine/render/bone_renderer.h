#pragma once
// BoneRenderer: draws a character's humanoid rig as shaded capsules, one along each bone
// from its joint to the next, found by name below its object. The limbs of the character's
// right side are tinted apart so that facing and stride read at a glance.
#include <memory>
#include <vector>

#include "engine/animation/humanoid.h"
#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

class Transform;

class BoneRenderer : public Component {
public:
    // Designer fields.
    Color color{0.85f, 0.55f, 0.35f, 1};      // body, head and left limbs
    Color rightColor{0.70f, 0.40f, 0.25f, 1}; // right arm and leg
    bool castShadows = true;
    float rim = 0.55f;  // a light rim on the silhouette, so the character stands out from the level

    BoneRenderer();
    ~BoneRenderer() override;
    void OnEnable() override;
    void OnDisable() override;

    // One shape to draw: its mesh, the bone's world matrix, the colour and the bone it shows.
    struct Piece {
        const Mesh* mesh;
        Matrix4 model;
        Color color;
        HumanBodyBones bone;
    };
    // The pieces of this frame into `out` (appended). Bones missing from the rig are skipped;
    // the bone list is looked up again when the rig changes.
    void CollectPieces(std::vector<Piece>& out);
    int boneCount();

private:
    REFLECTED_FRIEND;
    struct Bone;
    void Resolve();
    std::vector<Bone> _bones;
    std::vector<std::unique_ptr<Mesh>> _meshes;  // one capsule per bone, sized to it
    float _builtScale = -1;
    int _childStamp = -1;
};

}  // namespace engine
