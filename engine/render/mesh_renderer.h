#pragma once
// MeshRenderer: draws a mesh at its object's transform with a material. The mesh is either a
// built-in shape named by the designer field `mesh`, or one the code fills through GetMesh()
// (a trail's ribbon, rebuilt every frame).
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

class MeshRenderer : public Component {
public:
    // Designer fields. `mesh` and `center` decide where the renderer's bounds lie; they are
    // Watched so that the scene's culling grid hears of a change at once.
    Watched<std::string> mesh{this};  // built-in shape: "box", "sphere", "capsule", "cylinder", "plane", "quad", "wedge"
    // Where the mesh's centre sits in the object's local space (before its scale), so a block
    // can have its pivot on a face: a box with center (0, -0.5, 0) hangs below its object.
    Watched<Vector3> center{this, Vector3(0)};
    Material material;
    bool castShadows = true;
    bool receiveShadows = true;

    MeshRenderer();
    ~MeshRenderer() override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFieldChanged() override;

    // The renderer's own mesh, created on first call as a copy of the built-in named by `mesh`
    // (empty when it names none). From then on this mesh is drawn and `mesh` is ignored.
    Mesh& GetMesh();
    // Drops the code-filled mesh: the built-in named by `mesh` is drawn again.
    void ResetMesh();
    bool hasOwnMesh() const { return _own != nullptr; }
    // What is drawn this frame: the own mesh, else the built-in, else null. An unknown
    // built-in name is reported once per name.
    const Mesh* drawnMesh() const;
    // The object's local-to-world matrix with `center` applied: where the mesh is drawn.
    Matrix4 drawMatrix() const;
    // World bounds of the drawn mesh (zero box at the object's position when there is none).
    Bounds bounds() const;

private:
    REFLECTED_FRIEND;
    friend class MeshRendererIndex;
    std::unique_ptr<Mesh> _own;
    uint32_t _indexSlot = 0xffffffffu;  // entry in the scene's MeshRendererIndex
    mutable std::string _cachedName;  // `mesh` as last resolved
    mutable const Mesh* _cached = nullptr;
};

}  // namespace engine
