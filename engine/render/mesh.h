#pragma once
// Mesh: triangles over vertices with optional per-vertex colours, texture coordinates and
// normals, in the local space of the object that draws it. Code fills a mesh through the
// setters (a trail rebuilds its ribbon every frame); each change bumps `version()` so the
// renderer re-uploads it. The built-in shapes ("box", "sphere", ...) are shared read-only
// meshes of unit size.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/math/math.h"

namespace engine {

class Mesh {
public:
    Mesh();
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);

    // Unique for the life of the process (a copy gets a new one); with `version` it keys the
    // renderer's upload cache.
    uint64_t uid() const { return _uid; }
    uint64_t version() const { return _version; }

    const std::vector<Vector3>& vertices() const { return _vertices; }
    const std::vector<Vector3>& normals() const { return _normals; }
    const std::vector<Color>& colors() const { return _colors; }
    const std::vector<Vector2>& uv() const { return _uv; }
    const std::vector<int32_t>& triangles() const { return _triangles; }
    int vertexCount() const { return static_cast<int>(_vertices.size()); }

    // The setters copy into the mesh's own arrays, which keep their capacity, so a mesh
    // rebuilt every frame allocates nothing once it has reached its largest size. Colours,
    // texture coordinates and normals may be left empty (white, zero, unlit) or have one entry
    // per vertex; other lengths make the mesh invalid until fixed.
    void SetVertices(std::span<const Vector3> v);
    void SetNormals(std::span<const Vector3> n);
    void SetColors(std::span<const Color> c);
    void SetUVs(std::span<const Vector2> uv);
    // Three indices per triangle into the vertices.
    void SetTriangles(std::span<const int32_t> t);
    // Empties every array (capacity kept).
    void Clear();
    // Smooth normals: each vertex gets the normalised sum of the normals of its triangles.
    void RecalculateNormals();
    // Local bounding box of the vertices (zero box when empty); computed once per version.
    const Bounds& bounds() const {
        if (_boundsVersion != _version) UpdateBounds();
        return _bounds;
    }

    // Empty or drawable: whole triangles, every index in range, and optional arrays either
    // empty or one per vertex. `why` names the first problem.
    bool Validate(const char** why = nullptr) const;

    // Built-in shapes of unit size centred on the origin: "box" (1 × 1 × 1), "sphere"
    // (diameter 1), "capsule" (height 2, diameter 1, along y), "cylinder" (height 2,
    // diameter 1, along y), "plane" (10 × 10 on the xz plane, facing +y), "quad" (1 × 1 on the
    // xy plane, facing -z), "wedge" (the half of the unit box under the slope rising from the
    // bottom edge at -x to the top edge at +x; the shape of a WedgeCollider). Null for an
    // unknown name.
    static const Mesh* Builtin(std::string_view name);
    static std::span<const std::string_view> BuiltinNames();

    // Shape builders (the built-ins use them): a capsule along y centred on the origin, total
    // height `height` (at least 2 × radius); a box of the given size.
    static void BuildCapsule(Mesh& out, float radius, float height, int segments = 16, int rings = 6);
    static void BuildBox(Mesh& out, const Vector3& size);
    static void BuildWedge(Mesh& out, const Vector3& size);

private:
    void Touch() { ++_version; }
    void UpdateBounds() const;

    uint64_t _uid;
    uint64_t _version = 1;
    std::vector<Vector3> _vertices;
    std::vector<Vector3> _normals;
    std::vector<Color> _colors;
    std::vector<Vector2> _uv;
    std::vector<int32_t> _triangles;
    mutable Bounds _bounds;
    mutable uint64_t _boundsVersion = 0;
};

}  // namespace engine
