/*
 * Turns an object's recent positions into a ribbon mesh once a frame. LateUpdate moves the fade,
 * records a sample at the front, drops the old ones and hands the rest to rebuild, which blends
 * them into cross-sections and joins these with triangles. Samples are stamped and aged in real
 * time but the fade moves with deltaTime, so at a time scale of 0 the fade holds while samples
 * still expire.
 */
#include "src/combat/trail.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace math = engine::math;
using engine::Color;
using engine::Vector2;
using engine::Vector3;

namespace {

// Samples of the piece starting where `remaining` samples are left: a cubic piece takes 4
// (leaving 4 or at least 6 would otherwise strand one or two), a quadratic piece 3.
int PieceSize(int remaining) { return (remaining == 4 || remaining >= 6) ? 4 : 3; }

// `x` moved toward `target` by at most `step`, never past it.
float StepToward(float x, float target, float step) {
    // The min and max stop the step at the target: 0.9 moved toward 1 by 0.2 gives 1, not 1.1.
    if (x < target) return std::min(x + step, target);
    return std::max(x - step, target);
}

}  // namespace

// Must cut the samples exactly as the loop in rebuild does. Six samples give 4 then 3: the first
// piece takes samples 0 to 3, the second 3 to 5. Five give 3 and 3.
void Trail::Pieces(int n, std::vector<int>& out) {
    out.clear();
    if (n < 3) return;
    for (int e = 0; e < n - 1;) {
        const int size = PieceSize(n - e);
        out.push_back(size);
        e += size - 1;
    }
}

void Trail::SetMaterialOverride(const engine::Material* material) {
    engine::MeshRenderer* renderer = GetComponent<engine::MeshRenderer>();
    if (!renderer) return;
    // Saved before the first overwrite, even when that call passes null, so the dereference below
    // has a value.
    if (!_defaultMaterial) _defaultMaterial = renderer->material;
    renderer->material = material ? *material : *_defaultMaterial;
}

void Trail::LateUpdate() {
    const float now = engine::Time::realtimeSinceStartup();
    _fade = StepToward(_fade, _fadeTarget, FadeSpeed * engine::Time::deltaTime());
    // Recording goes on while a hidden trail fades out and stops at 0; what is left then ages
    // away. Inserting at the front keeps the newest first, and rebuild relies on the last sample
    // being the oldest.
    if (math::Positive(_fade)) {
        const engine::Transform& t = transform();
        _points.insert(_points.begin(), TrailPoint(t.position(), t.up(), now));
    }
    std::erase_if(_points, [&](const TrailPoint& p) { return now - p.Time > MaxTime; });

    // The search is made once, found or not, so an object without a renderer does not repeat it
    // every frame.
    if (!_meshSearched) {
        _mesh = GetComponent<engine::MeshRenderer>();
        _meshSearched = true;
    }
    engine::MeshRenderer* holder = _mesh.get();
    if (!holder) return;
    rebuild(holder->GetMesh(), now);
}

void Trail::rebuild(engine::Mesh& mesh, float now) {
    const int n = static_cast<int>(_points.size());
    // An idle trail's mesh is already empty: leaving it untouched keeps the renderer from
    // seeing a new version every frame.
    if (n < 3) {
        if (mesh.vertexCount() > 0 || !mesh.triangles().empty()) mesh.Clear();
        return;
    }
    mesh.Clear();
    _vertices.clear();
    _colors.clear();
    _uv.clear();
    _triangles.clear();

    // Age along the ribbon is measured against the oldest sample; samples all of one instant
    // (no real time passed) count as new rather than dividing by zero.
    const float span = now - _points.back().Time;
    // Samples are in world space and the mesh in the object's own, so they are converted with this
    // frame's matrix; otherwise the old part of the ribbon would move along with the object.
    const engine::Transform& local = transform();
    const engine::Matrix4 toLocal = local.worldToLocalMatrix();
    auto section = [&](const Vector3& p, const Vector3& up, float time) {
        // 0 for a sample taken now, 1 for the oldest: with a span of 0.2 s, a sample 0.05 s old
        // gets 0.25.
        const float u = span > 0 ? math::Clamp01((now - time) / span) : 0.0f;
        const float a = math::Clamp01(math::Clamp01(1 - u) * _fade);
        const Color c(1, 1, 1, _fade * (1 - a));
        _vertices.push_back(Vector3(toLocal * engine::Vector4(p, 1)));
        _vertices.push_back(Vector3(toLocal * engine::Vector4(p + up * Height, 1)));
        _colors.push_back(c);
        _colors.push_back(c);
        _uv.push_back(Vector2(u, 0));
        _uv.push_back(Vector2(u, 1));
    };

    for (int e = 0; e < n - 1;) {
        const int size = PieceSize(n - e);
        const TrailPoint* s = &_points[static_cast<size_t>(e)];
        // Three sections per gap between samples, which VertexCount counts on: six samples give 9
        // + 6 = 15 sections and 30 vertices.
        const int subdivisions = size == 4 ? 9 : 6;
        for (int k = 0; k < subdivisions; ++k) {
            // t stops short of 1 because the next piece starts on the shared sample, which would
            // otherwise get two sections.
            const float t = static_cast<float>(k) / static_cast<float>(subdivisions);
            const float r = 1 - t;
            float w[4];
            if (size == 4) {
                // Bézier weights, summing to 1: t = 1/3 gives 8/27, 12/27, 6/27 and 1/27. The
                // curve meets the piece's end samples; the middle ones only pull it.
                w[0] = r * r * r, w[1] = 3 * t * r * r, w[2] = 3 * t * t * r, w[3] = t * t * t;
            } else {
                w[0] = r * r, w[1] = 2 * t * r, w[2] = t * t, w[3] = 0;
            }
            Vector3 p(0), up(0);
            float time = 0;
            for (int i = 0; i < size; ++i) {
                p += s[i].Position * w[i];
                up += s[i].Up * w[i];
                time += s[i].Time * w[i];
            }
            const float length = glm::length(up);
            // Blended axes come out shorter than 1 and opposite ones can cancel; then the section
            // shrinks to a point instead of dividing by zero.
            up = length > 0.00001f ? up / length : Vector3(0);
            section(p, up, time);
        }
        e += size - 1;
    }

    const int sections = static_cast<int>(_vertices.size()) / 2;
    for (int j = 0; j + 1 < sections; ++j) {
        const int32_t v = 2 * j;
        // Even vertices lie on the object's path, odd ones Height away. The first two sections
        // give triangles 0 1 2 and 2 1 3, sharing the edge 1 to 2.
        _triangles.insert(_triangles.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
    }
    mesh.SetVertices(_vertices);
    mesh.SetColors(_colors);
    mesh.SetUVs(_uv);
    mesh.SetTriangles(_triangles);
}

REFLECT_RECORD(TrailPoint) {
    t.Field("Position", &TrailPoint::Position, "world position");
    t.Field("Up", &TrailPoint::Up, "the object's up axis");
    t.Field("Time", &TrailPoint::Time, "real time, seconds");
}

REFLECT_COMPONENT(Trail) {
    t.Doc("A fading ribbon behind a moving object (a blade), drawn through its object's MeshRenderer.");
    t.Field("Height", &Trail::Height, "ribbon width along the object's up axis, units");
    t.Field("MaxTime", &Trail::MaxTime, "seconds a sample stays in the ribbon");
    t.Field("FadeSpeed", &Trail::FadeSpeed, "rate of showing and hiding, per second");
    t.State("_points", &Trail::_points);
    t.State("_fade", &Trail::_fade);
    t.State("_fadeTarget", &Trail::_fadeTarget);
    t.Method("Show", &Trail::Show);
    t.Method("Hide", &Trail::Hide);
}
