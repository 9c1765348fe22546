/*
 * Stores triangle mesh data and generates the built-in shapes. The generators collect vertices and
 * indices in an Arrays value, whose To replaces the target mesh's contents through the public
 * setters. Setters copy data without comparing array sizes, so a mesh may be inconsistent while it
 * is being filled; Validate checks the finished result. Changes to the arrays end in Touch, while
 * UpdateBounds records the version its box was computed from. Builtin creates the shared shapes on
 * the first request and finds them by name.
 */
#include "engine/render/mesh.h"

#include <array>
#include <atomic>
#include <memory>

namespace engine {
namespace {

// Hands out ids from 1 upwards. Relaxed ordering is enough because only the uniqueness of the
// number matters and no other data is published with it.
uint64_t NextMeshUid() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Copies the span's elements. The span must not view dst itself, since vector::assign does not
// allow iterators into its own storage.
template <class T> void Assign(std::vector<T>& dst, std::span<const T> src) { dst.assign(src.begin(), src.end()); }

// Builders append into plain arrays, then hand them to the mesh in one go.
struct Arrays {
    // The three vertex arrays grow together through Add, so one index addresses the position,
    // normal and texture coordinate of the same vertex.
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<int32_t> t;
    int32_t Add(const Vector3& p, const Vector3& normal, const Vector2& tc) {
        v.push_back(p);
        n.push_back(normal);
        uv.push_back(tc);
        return static_cast<int32_t>(v.size() - 1);
    }
    // Takes the corners in order around the perimeter and splits along the a-c diagonal: Quad(0,
    // 1, 2, 3) gives triangles 0 1 2 and 0 2 3.
    void Quad(int32_t a, int32_t b, int32_t c, int32_t d) { t.insert(t.end(), {a, b, c, a, c, d}); }
    void To(Mesh& m) const {
        // Clearing first also drops vertex colours, which the builders do not supply and whose
        // count might not fit the new vertices.
        m.Clear();
        m.SetVertices(v);
        m.SetNormals(n);
        m.SetUVs(uv);
        m.SetTriangles(t);
    }
};

// Builds a latitude and longitude grid from the top pole down. Both segments and rings must be
// positive because they are divisors. With 24 segments and 16 rings it has 17 rows of 25 vertices,
// 425 in all.
void Sphere(Mesh& out, float radius, int segments, int rings) {
    Arrays a;
    for (int r = 0; r <= rings; ++r) {
        float phi = math::kPi * static_cast<float>(r) / static_cast<float>(rings);
        // The inclusive bound repeats the first column at the seam: the position is the same, but
        // u is 1 instead of 0, so the texture does not run backwards across the last segment.
        for (int s = 0; s <= segments; ++s) {
            float theta = 2 * math::kPi * static_cast<float>(s) / static_cast<float>(segments);
            Vector3 n(std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta));
            a.Add(n * radius, n, {static_cast<float>(s) / segments, 1 - static_cast<float>(r) / rings});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // i1 is the vertex straight below i0, one row of segments + 1 entries further on. At
            // the poles one edge of the quad collapses to a point, leaving one of its triangles
            // without area.
            int32_t i0 = r * (segments + 1) + s, i1 = i0 + segments + 1;
            a.Quad(i0, i1, i1 + 1, i0 + 1);
        }
    a.To(out);
}

void Cylinder(Mesh& out, float radius, float height, int segments) {
    Arrays a;
    float h = height * 0.5f;
    // Side vertices are stored in pairs, the top one at 2 * s and the bottom one at 2 * s + 1,
    // which is the layout the quad indices below rely on.
    for (int s = 0; s <= segments; ++s) {
        float theta = 2 * math::kPi * static_cast<float>(s) / static_cast<float>(segments);
        Vector3 n(std::sin(theta), 0, std::cos(theta));
        float u = static_cast<float>(s) / segments;
        a.Add(n * radius + Vector3(0, h, 0), n, {u, 1});
        a.Add(n * radius - Vector3(0, h, 0), n, {u, 0});
    }
    for (int s = 0; s < segments; ++s) a.Quad(2 * s, 2 * s + 1, 2 * s + 3, 2 * s + 2);
    // The caps get their own vertices because their normals point along the axis, while the side's
    // normals at the same rim point outwards.
    for (float sign : {1.0f, -1.0f}) {
        Vector3 n(0, sign, 0);
        int32_t centre = a.Add({0, sign * h, 0}, n, {0.5f, 0.5f});
        for (int s = 0; s <= segments; ++s) {
            float theta = 2 * math::kPi * static_cast<float>(s) / static_cast<float>(segments);
            a.Add({std::sin(theta) * radius, sign * h, std::cos(theta) * radius}, n,
                  {0.5f + 0.5f * std::sin(theta), 0.5f + 0.5f * std::cos(theta)});
        }
        for (int s = 0; s < segments; ++s) a.t.insert(a.t.end(), {centre, centre + 1 + s, centre + 2 + s});
    }
    a.To(out);
}

void Plane(Mesh& out, float size) {
    Arrays a;
    float h = size * 0.5f;
    Vector3 up(0, 1, 0);
    int32_t i0 = a.Add({-h, 0, -h}, up, {0, 0});
    int32_t i1 = a.Add({h, 0, -h}, up, {1, 0});
    int32_t i2 = a.Add({h, 0, h}, up, {1, 1});
    int32_t i3 = a.Add({-h, 0, h}, up, {0, 1});
    // Going from i0 to i3 first makes the triangles' cross product point to +y, in agreement with
    // the stored normal.
    a.Quad(i0, i3, i2, i1);
    a.To(out);
}

void QuadMesh(Mesh& out) {
    Arrays a;
    Vector3 n(0, 0, -1);
    int32_t i0 = a.Add({-0.5f, -0.5f, 0}, n, {0, 0});
    int32_t i1 = a.Add({0.5f, -0.5f, 0}, n, {1, 0});
    int32_t i2 = a.Add({0.5f, 0.5f, 0}, n, {1, 1});
    int32_t i3 = a.Add({-0.5f, 0.5f, 0}, n, {0, 1});
    a.Quad(i0, i1, i2, i3);
    a.To(out);
}

// The order is tied to the slots filled in Builtin: a name's index here is its mesh's index there.
constexpr std::array<std::string_view, 7> kBuiltinNames = {"box", "sphere", "capsule", "cylinder", "plane", "quad", "wedge"};

}  // namespace

Mesh::Mesh() : _uid(NextMeshUid()) {}

// A copy is a separate mesh with its own uid, so anything keyed by uid does not confuse it with
// the source.
Mesh::Mesh(const Mesh& o)
    : _uid(NextMeshUid()), _vertices(o._vertices), _normals(o._normals), _colors(o._colors), _uv(o._uv),
      _triangles(o._triangles) {}

// Assignment replaces the contents but keeps this mesh's uid, and Touch marks the change.
// Self-assignment leaves everything as it was.
Mesh& Mesh::operator=(const Mesh& o) {
    if (this != &o) {
        _vertices = o._vertices;
        _normals = o._normals;
        _colors = o._colors;
        _uv = o._uv;
        _triangles = o._triangles;
        Touch();
    }
    return *this;
}

// Each setter replaces one array and leaves the others alone, so after a change in vertex count
// the remaining arrays have to be set or cleared too.
void Mesh::SetVertices(std::span<const Vector3> v) {
    Assign(_vertices, v);
    Touch();
}
void Mesh::SetNormals(std::span<const Vector3> n) {
    Assign(_normals, n);
    Touch();
}
void Mesh::SetColors(std::span<const Color> c) {
    Assign(_colors, c);
    Touch();
}
void Mesh::SetUVs(std::span<const Vector2> uv) {
    Assign(_uv, uv);
    Touch();
}
void Mesh::SetTriangles(std::span<const int32_t> t) {
    Assign(_triangles, t);
    Touch();
}

void Mesh::Clear() {
    _vertices.clear();
    _normals.clear();
    _colors.clear();
    _uv.clear();
    _triangles.clear();
    Touch();
}

// Builds smooth normals by summing the face normals at each shared vertex. The cross product is
// not normalised first; its length is twice the triangle's area, so large faces weigh more than
// small ones.
void Mesh::RecalculateNormals() {
    _normals.assign(_vertices.size(), Vector3(0));
    const size_t n = _vertices.size();
    // One or two leftover indices are ignored: with 7 indices, triangles start at 0 and 3 and the
    // last index is unused.
    for (size_t i = 0; i + 2 < _triangles.size(); i += 3) {
        auto a = static_cast<size_t>(_triangles[i]), b = static_cast<size_t>(_triangles[i + 1]),
             c = static_cast<size_t>(_triangles[i + 2]);
        // A negative index has become a huge size_t in the cast, so this one comparison rejects
        // both negative and too large indices.
        if (a >= n || b >= n || c >= n) continue;
        Vector3 face = glm::cross(_vertices[b] - _vertices[a], _vertices[c] - _vertices[a]);
        _normals[a] += face;
        _normals[b] += face;
        _normals[c] += face;
    }
    for (Vector3& v : _normals) v = math::SafeNormalize(v);
    Touch();
}

void Mesh::UpdateBounds() const {
    // Recorded before the early return, so the default bounds of an empty mesh also count as
    // computed for this version.
    _boundsVersion = _version;
    if (_vertices.empty()) {
        _bounds = {};
        return;
    }
    Vector3 mn = _vertices[0], mx = _vertices[0];
    for (const Vector3& v : _vertices) {
        mn = glm::min(mn, v);
        mx = glm::max(mx, v);
    }
    _bounds = Bounds::FromMinMax(mn, mx);
}

// Checks that the arrays fit together and stops at the first problem. Normals, colours and texture
// coordinates may be absent, but if present need one entry per vertex. The why pointer may be
// null; otherwise it receives a string literal, or null on success. A completely empty mesh
// passes.
bool Mesh::Validate(const char** why) const {
    auto fail = [&](const char* w) {
        if (why) *why = w;
        return false;
    };
    const size_t n = _vertices.size();
    if (_triangles.size() % 3 != 0) return fail("the triangle index count is not a multiple of 3");
    for (int32_t i : _triangles)
        if (i < 0 || static_cast<size_t>(i) >= n) return fail("a triangle index is out of range of the vertices");
    if (!_normals.empty() && _normals.size() != n) return fail("the normal count differs from the vertex count");
    if (!_colors.empty() && _colors.size() != n) return fail("the colour count differs from the vertex count");
    if (!_uv.empty() && _uv.size() != n) return fail("the texture coordinate count differs from the vertex count");
    if (why) *why = nullptr;
    return true;
}

// Centres the box on the origin. In the table the cross product of the two in-plane axes equals
// the normal, which makes the quads wind outwards; a new or changed row must keep that.
void Mesh::BuildBox(Mesh& out, const Vector3& size) {
    Arrays a;
    Vector3 h = size * 0.5f;
    // Each face: its normal and two in-plane axes, so every face gets its own four vertices.
    const Vector3 faces[6][3] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& f : faces) {
        Vector3 n = f[0], u = f[1], v = f[2];
        // Multiplying by h picks the half extent along each axis. For size (2, 4, 6) the +x face
        // has c = (1, 0, 0), du = (0, 0, -3) and dv = (0, 2, 0), so its first corner is (1, -2,
        // 3).
        Vector3 c = n * h;
        Vector3 du = u * h, dv = v * h;
        int32_t i0 = a.Add(c - du - dv, n, {0, 0});
        int32_t i1 = a.Add(c + du - dv, n, {1, 0});
        int32_t i2 = a.Add(c + du + dv, n, {1, 1});
        int32_t i3 = a.Add(c - du + dv, n, {0, 1});
        a.Quad(i0, i1, i2, i3);
    }
    a.To(out);
}

// Builds a ramp that rises from -x to +x. Corners are given as signs of the half size, and their
// order makes each computed normal point outwards, so reversing one face flips both its normal and
// its winding.
void Mesh::BuildWedge(Mesh& out, const Vector3& size) {
    Arrays a;
    Vector3 h = size * 0.5f;
    // Bottom (-y), back (+x), the slope, and the two triangular ends (±z); flat normals.
    auto quad = [&](Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3) {
        // Scaling comes before the cross product because a non-uniform size changes the angle of
        // the slope's normal.
        p0 *= h, p1 *= h, p2 *= h, p3 *= h;
        Vector3 n = math::SafeNormalize(glm::cross(p1 - p0, p3 - p0));
        int32_t i0 = a.Add(p0, n, {0, 0}), i1 = a.Add(p1, n, {1, 0});
        int32_t i2 = a.Add(p2, n, {1, 1}), i3 = a.Add(p3, n, {0, 1});
        a.Quad(i0, i1, i2, i3);
    };
    auto tri = [&](Vector3 p0, Vector3 p1, Vector3 p2) {
        p0 *= h, p1 *= h, p2 *= h;
        Vector3 n = math::SafeNormalize(glm::cross(p1 - p0, p2 - p0));
        int32_t i0 = a.Add(p0, n, {0, 0}), i1 = a.Add(p1, n, {1, 0}), i2 = a.Add(p2, n, {1, 1});
        a.t.insert(a.t.end(), {i0, i1, i2});
    };
    quad({-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1});
    quad({1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1});
    quad({-1, -1, -1}, {-1, -1, 1}, {1, 1, 1}, {1, 1, -1});
    tri({-1, -1, -1}, {1, 1, -1}, {1, -1, -1});
    tri({-1, -1, 1}, {1, -1, 1}, {1, 1, 1});
    a.To(out);
}

void Mesh::BuildCapsule(Mesh& out, float radius, float height, int segments, int rings) {
    Arrays a;
    // A height below twice the radius gives 0 here: the equators coincide and the shape becomes a
    // sphere of the given radius, taller than requested.
    float half = std::max(height * 0.5f - radius, 0.0f);  // half length of the straight part
    // Latitude rows: the top cap from its pole to its equator, then the bottom cap from its
    // equator to its pole; joining the two equators forms the straight part.
    const int rows = 2 * (rings + 1);
    for (int r = 0; r < rows; ++r) {
        bool top = r <= rings;
        // The equator is used twice. With 8 rings, row 8 is the top cap's equator and row 9 the
        // bottom cap's, both with k = 8 and the same normals but at +half and -half; the last row,
        // 17, has k = 16, the bottom pole.
        int k = top ? r : r - 1;  // 0..rings for the top cap, rings..2*rings for the bottom one
        float phi = 0.5f * math::kPi * static_cast<float>(k) / static_cast<float>(rings);
        float y = top ? half : -half;
        for (int s = 0; s <= segments; ++s) {
            float theta = 2 * math::kPi * static_cast<float>(s) / static_cast<float>(segments);
            Vector3 n(std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta));
            Vector3 p = n * radius + Vector3(0, y, 0);
            // The v coordinate follows the height, from 0 at the bottom to 1 at the top, so the
            // texture is not squeezed into the caps. The lower limit on the divisor prevents a
            // division by zero height.
            a.Add(p, n, {static_cast<float>(s) / segments, (p.y + height * 0.5f) / std::max(height, 1e-6f)});
        }
    }
    for (int r = 0; r + 1 < rows; ++r)
        for (int s = 0; s < segments; ++s) {
            int32_t i0 = r * (segments + 1) + s, i1 = i0 + segments + 1;
            a.Quad(i0, i1, i1 + 1, i0 + 1);
        }
    a.To(out);
}

// Returns the shared mesh for an exact, case-sensitive name, or null for an unknown one.
// Initialisation of the local static is thread-safe, so concurrent first calls still build the set
// once.
const Mesh* Mesh::Builtin(std::string_view name) {
    // Built once, on first use, and never freed: draw lists hold plain pointers to them.
    static const std::array<std::unique_ptr<Mesh>, 7> meshes = [] {
        std::array<std::unique_ptr<Mesh>, 7> m;
        for (auto& p : m) p = std::make_unique<Mesh>();
        BuildBox(*m[0], Vector3(1));
        Sphere(*m[1], 0.5f, 24, 16);
        BuildCapsule(*m[2], 0.5f, 2.0f, 24, 8);
        Cylinder(*m[3], 0.5f, 2.0f, 24);
        Plane(*m[4], 10.0f);
        QuadMesh(*m[5]);
        BuildWedge(*m[6], Vector3(1));
        return m;
    }();
    for (size_t i = 0; i < kBuiltinNames.size(); ++i)
        if (kBuiltinNames[i] == name) return meshes[i].get();
    return nullptr;
}

// The span views a constant with static storage, so callers may keep it.
std::span<const std::string_view> Mesh::BuiltinNames() { return kBuiltinNames; }

}  // namespace engine
