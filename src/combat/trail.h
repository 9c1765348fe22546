#pragma once
// Trail: a fading ribbon behind a moving object (a blade, a running character). Every frame it
// records where the object is while it is visible, forgets samples older than MaxTime, and
// rebuilds the ribbon through them as a mesh of its object's MeshRenderer: smooth Bézier
// pieces through the samples, each cross-section an edge from the object's position along its
// up axis, fading with age toward the oldest sample. Show and Hide set the visibility it fades
// toward at FadeSpeed; callers may call them every frame. The ribbon's arrays are kept between
// frames, so a steady ribbon allocates nothing.
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"

// One recorded sample of a trail: world position, the object's up axis and the real time.
struct TrailPoint {
    engine::Vector3 Position{0};
    engine::Vector3 Up{0};
    float Time = 0;

    TrailPoint() = default;
    TrailPoint(const engine::Vector3& position, const engine::Vector3& up, float time)
        : Position(position), Up(up), Time(time) {}
};

class Trail : public engine::Component {
public:
    float Height = 1;      // ribbon width along the object's up axis
    float MaxTime = 0.2f;  // seconds a sample stays in the ribbon
    float FadeSpeed = 10;  // fade rate per second

    void Show() { _fadeTarget = 1; }
    void Hide() { _fadeTarget = 0; }
    bool IsShown() const { return _fadeTarget > 0.5f; }
    float Fade() const { return _fade; }
    const std::vector<TrailPoint>& Points() const { return _points; }

    // The object's renderer shows `material` from now on, or its own material again when null.
    void SetMaterialOverride(const engine::Material* material);

    void LateUpdate() override;

    // Ribbon geometry for `n` samples: 3 (n - 1) cross-sections, two vertices each, and two
    // triangles between neighbouring cross-sections; none below three samples.
    static int VertexCount(int n) { return n < 3 ? 0 : 6 * n - 6; }
    static int IndexCount(int n) { return n < 3 ? 0 : 18 * n - 24; }
    // The samples each curve piece takes, in order, for `n` samples (4: a cubic piece, 3: a
    // quadratic one); the pieces share their end samples and end on the last one.
    static void Pieces(int n, std::vector<int>& out);

private:
    REFLECTED_FRIEND;
    void rebuild(engine::Mesh& mesh, float now);

    std::vector<TrailPoint> _points;  // newest first
    engine::Ref<engine::MeshRenderer> _mesh;  // the holder of the ribbon mesh, found on first use
    bool _meshSearched = false;
    float _fade = 0;
    float _fadeTarget = 0;
    std::optional<engine::Material> _defaultMaterial;  // the renderer's own, kept at the first override

    // Arrays of the ribbon, reused every frame.
    std::vector<engine::Vector3> _vertices;
    std::vector<engine::Color> _colors;
    std::vector<engine::Vector2> _uv;
    std::vector<int32_t> _triangles;
};
