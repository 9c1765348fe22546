#include "engine/render/mesh_renderer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <string>

#include "engine/assets/scene_loader.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/serialize.h"
#include "engine/render/light.h"
#include "engine/render/sky.h"

namespace engine {

MeshRenderer::MeshRenderer() = default;
MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::Awake() { drawnMesh(); }

Mesh& MeshRenderer::GetMesh() {
    if (!_own) {
        const Mesh* builtin = Mesh::Builtin(mesh);
        _own = builtin ? std::make_unique<Mesh>(*builtin) : std::make_unique<Mesh>();
    }
    return *_own;
}

void MeshRenderer::ResetMesh() { _own.reset(); }

const Mesh* MeshRenderer::drawnMesh() const {
    if (_own) return _own.get();
    if (mesh != _cachedName) {
        _cachedName = mesh;
        _cached = Mesh::Builtin(mesh);
        if (!_cached && !mesh.empty()) {
            std::string known;
            for (std::string_view n : Mesh::BuiltinNames()) known += (known.empty() ? "" : ", ") + std::string(n);
            const std::string& file = gameObject().scene().path();
            Log::Error(file, file.empty() ? "" : ": ", "MeshRenderer on '", gameObject().path(), "': unknown mesh '", mesh,
                       "' (built-in meshes: ", known, ")");
        }
    }
    return _cached;
}

Bounds MeshRenderer::bounds() const {
    const Mesh* m = drawnMesh();
    const Matrix4& w = transform().localToWorldMatrix();
    if (!m || m->vertices().empty()) return {Vector3(w[3]), Vector3(0)};
    Bounds local = m->bounds();
    local.center += center;
    Bounds out{Vector3(w * Vector4(local.center, 1)), Vector3(0)};
    for (int i = 0; i < 8; ++i) {
        Vector3 corner = local.center + Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1) * local.extents;
        out.Encapsulate(Vector3(w * Vector4(corner, 1)));
    }
    return out;
}

Matrix4 MeshRenderer::drawMatrix() const {
    Matrix4 m = transform().localToWorldMatrix();
    if (center != Vector3(0)) m = m * glm::translate(Matrix4(1), center);
    return m;
}

namespace {
std::string BuiltinMeshNames() {
    std::string known;
    for (std::string_view n : Mesh::BuiltinNames()) known += (known.empty() ? "" : ", ") + std::string(n);
    return known;
}

// A mesh name in scene data must name a built-in mesh: the load fails like any other bad value.
const bool g_meshCheck = [] {
    SceneLoader::RegisterComponentCheck("MeshRenderer", [](const Component& c) {
        const std::string& name = static_cast<const MeshRenderer&>(c).mesh;
        if (name.empty() || Mesh::Builtin(name)) return;
        throw LoadError("mesh", "unknown mesh '" + name + "' (valid: " + BuiltinMeshNames() + ")");
    });
    return true;
}();
}  // namespace

Vector3 Light::direction() const { return math::SafeNormalize(transform().forward()); }

}  // namespace engine

REFLECT_ENUM(engine::MaterialPattern) {
    t.Member("None", engine::MaterialPattern::None);
    t.Member("Tiles", engine::MaterialPattern::Tiles);
    t.Member("Crate", engine::MaterialPattern::Crate);
}

REFLECT_RECORD(engine::Material) {
    t.Field("color", &engine::Material::color);
    t.Field("vertexColors", &engine::Material::vertexColors);
    t.Field("transparent", &engine::Material::transparent);
    t.Field("unlit", &engine::Material::unlit);
    t.Field("topColor", &engine::Material::topColor);
    t.Field("sideColor", &engine::Material::sideColor);
    t.Field("topBand", &engine::Material::topBand);
    t.Field("pattern", &engine::Material::pattern);
    t.Field("patternScale", &engine::Material::patternScale);
    t.Field("rim", &engine::Material::rim);
    t.Field("ribbon", &engine::Material::ribbon);
}

REFLECT_COMPONENT(engine::MeshRenderer) {
    t.Field("mesh", &engine::MeshRenderer::mesh);
    t.Field("center", &engine::MeshRenderer::center);
    t.Field("material", &engine::MeshRenderer::material);
    t.Field("castShadows", &engine::MeshRenderer::castShadows);
    t.Field("receiveShadows", &engine::MeshRenderer::receiveShadows);
}

REFLECT_COMPONENT(engine::Sky) {
    t.Field("zenithColor", &engine::Sky::zenithColor);
    t.Field("horizonColor", &engine::Sky::horizonColor);
    t.Field("groundColor", &engine::Sky::groundColor);
    t.Field("sunGlow", &engine::Sky::sunGlow);
    t.Field("fogStart", &engine::Sky::fogStart);
    t.Field("fogEnd", &engine::Sky::fogEnd);
    t.Field("fogMaximum", &engine::Sky::fogMaximum);
}

REFLECT_COMPONENT(engine::Light) {
    t.Field("color", &engine::Light::color);
    t.Field("intensity", &engine::Light::intensity);
    t.Field("ambientLight", &engine::Light::ambientLight);
    t.Field("shadows", &engine::Light::shadows);
    t.Field("shadowStrength", &engine::Light::shadowStrength);
    t.Field("shadowDistance", &engine::Light::shadowDistance);
    t.Field("fill", &engine::Light::fill);
}
