/*
 * Decides what a renderer draws and where, and registers the renderer, its material, the sky and
 * the light with reflection. Drawing, bounds and the culling index all go through `drawnMesh()`,
 * which prefers a mesh filled by code over the built-in one named by `mesh`. Enabling a renderer
 * enters it in the scene's index; later changes to its fields are passed on there so that stored
 * bounds do not go stale. Mesh names are checked twice: a load rejects an unknown one with an
 * error, while a name set later is logged and draws nothing.
 */
#include "engine/render/mesh_renderer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <string>

#include "engine/assets/scene_loader.h"
#include "engine/core/running_list.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/serialize.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer_index.h"
#include "engine/render/sky.h"

namespace engine {

MeshRenderer::MeshRenderer() = default;
MeshRenderer::~MeshRenderer() = default;

// The result is dropped: the call fills the name cache, so a bad name is logged on waking and not
// at the first draw.
void MeshRenderer::Awake() { drawnMesh(); }
void MeshRenderer::OnEnable() { scene().GetModule<MeshRendererIndex>().Add(*this); }
void MeshRenderer::OnDisable() {
    // The scene may have no index at this point, hence the null check.
    if (auto* index = scene().FindModule<MeshRendererIndex>()) index->Remove(*this);
}
// What is drawn, or where, changed: the culling grid takes the renderer's bounds again.
void MeshRenderer::OnFieldChanged() {
    // Not in the index, so no bounds are stored there to refresh. `Add` starts each renderer as
    // moving, and its bounds are read only when it comes to rest.
    if (_indexSlot == 0xffffffffu) return;
    if (auto* index = scene().FindModule<MeshRendererIndex>()) index->Changed(*this);
}

Mesh& MeshRenderer::GetMesh() {
    if (!_own) {
        const Mesh* builtin = Mesh::Builtin(*mesh);
        // Built-ins are shared and read-only, so the caller gets a copy to edit; the copy has its
        // own uid and so its own upload cache entry.
        _own = builtin ? std::make_unique<Mesh>(*builtin) : std::make_unique<Mesh>();
        // The caller may fill it with anything: a still renderer moves, and never rests while
        // it draws a mesh of its own.
        OnFieldChanged();
    }
    return *_own;
}

// References obtained from `GetMesh()` dangle after this. The index needs no notice: a renderer
// with its own mesh is already in the moving list, and its bounds are taken afresh when it rests.
void MeshRenderer::ResetMesh() { _own.reset(); }

const Mesh* MeshRenderer::drawnMesh() const {
    if (_own) return _own.get();
    // The lookup runs only when the name differs from the last one resolved. A failed lookup is
    // cached as null too, so a bad name is not logged again each frame.
    if (mesh != _cachedName) {
        _cachedName = *mesh;
        _cached = Mesh::Builtin(*mesh);
        // An empty name is a valid way to draw nothing and is not reported.
        if (!_cached && !mesh->empty()) {
            std::string known;
            for (std::string_view n : Mesh::BuiltinNames()) known += (known.empty() ? "" : ", ") + std::string(n);
            const std::string& file = gameObject().scene().path();
            Log::Error(file, file.empty() ? "" : ": ", "MeshRenderer on '", gameObject().path(), "': unknown mesh '", *mesh,
                       "' (built-in meshes: ", known, ")");
        }
    }
    return _cached;
}

Bounds MeshRenderer::bounds() const {
    const Mesh* m = drawnMesh();
    const Matrix4& w = transform().localToWorldMatrix();
    // Column 3 of the matrix is the object's world position; `center` plays no part when there is
    // nothing to draw.
    if (!m || m->vertices().empty()) return {Vector3(w[3]), Vector3(0)};
    Bounds local = m->bounds();
    // Shifted before the matrix is applied, so the offset is scaled and rotated with the object. A
    // unit box with center (0, -0.5, 0) and y scale 2 at the origin spans y from -2 to 0.
    local.center += *center;
    // Starts as a point inside the box; starting from a zero box would stretch the result to the
    // world origin.
    Bounds out{Vector3(w * Vector4(local.center, 1)), Vector3(0)};
    for (int i = 0; i < 8; ++i) {
        // The bits of `i` pick the signs of x, y and z: 5 is binary 101, giving (+, -, +). All
        // eight corners are needed because rotation can make any of them the outermost: a unit box
        // turned 45 degrees about y grows from 0.5 to about 0.707 in half-width.
        Vector3 corner = local.center + Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1) * local.extents;
        out.Encapsulate(Vector3(w * Vector4(corner, 1)));
    }
    return out;
}

Matrix4 MeshRenderer::drawMatrix() const {
    Matrix4 m = transform().localToWorldMatrix();
    // Multiplied on the right, so the offset acts in local space before scale and rotation,
    // matching `bounds()`.
    if (center != Vector3(0)) m = m * glm::translate(Matrix4(1), *center);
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
    // Registered during static initialisation; the bool exists only to make the lambda run.
    SceneLoader::RegisterComponentCheck("MeshRenderer", [](const Component& c) {
        const std::string& name = static_cast<const MeshRenderer&>(c).mesh;
        // An empty name passes, which leaves room for a renderer whose mesh is filled by code.
        if (name.empty() || Mesh::Builtin(name)) return;
        throw LoadError("mesh", "unknown mesh '" + name + "' (valid: " + BuiltinMeshNames() + ")");
    });
    return true;
}();
}  // namespace

Vector3 Light::direction() const { return math::SafeNormalize(transform().forward()); }

// Join and Leave are paired on enable and disable, so a disabled light or sky is not left in its
// list.
void Light::OnEnable() { RunningList<Light>::Join(*this); }
void Light::OnDisable() { RunningList<Light>::Leave(*this); }
void Sky::OnEnable() { RunningList<Sky>::Join(*this); }
void Sky::OnDisable() { RunningList<Sky>::Leave(*this); }

}  // namespace engine

REFLECT_ENUM(engine::MaterialPattern) {
    t.Member("None", engine::MaterialPattern::None);
    t.Member("Tiles", engine::MaterialPattern::Tiles);
    t.Member("Crate", engine::MaterialPattern::Crate);
}

REFLECT_RECORD(engine::Material) {
    t.Field("color", &engine::Material::color, "the surface colour [r, g, b, a]");
    t.Field("vertexColors", &engine::Material::vertexColors, "multiply by the mesh's vertex colours");
    t.Field("transparent", &engine::Material::transparent, "blend by alpha, drawn after solid surfaces");
    t.Field("unlit", &engine::Material::unlit, "ignore lights and shadows");
    t.Field("topColor", &engine::Material::topColor, "colour of the faces pointing up (alpha 0: use color)");
    t.Field("sideColor", &engine::Material::sideColor, "colour of the other faces (alpha 0: use color)");
    t.Field("topBand", &engine::Material::topBand, "height of a topColor band down the sides (a grass edge), units");
    // The pattern names are repeated by hand in this text; keep it in step with the enum above.
    t.Field("pattern", &engine::Material::pattern, "drawn pattern: None, Tiles or Crate");
    t.Field("patternScale", &engine::Material::patternScale, "size of one pattern cell, units");
    t.Field("rim", &engine::Material::rim, "strength of the light rim round the outline");
    t.Field("ribbon", &engine::Material::ribbon, "a trail ribbon: opacity fades with age along the ribbon's length");
}

REFLECT_COMPONENT(engine::MeshRenderer) {
    t.Doc("Draws a built-in shape with a material.");
    // This list is written by hand, unlike the error messages, which build theirs from
    // `Mesh::BuiltinNames()`; a new shape must be added here too.
    t.Field("mesh", &engine::MeshRenderer::mesh, "the shape: \"box\", \"sphere\", \"capsule\", \"cylinder\", \"plane\", \"quad\" or \"wedge\"");
    t.Field("center", &engine::MeshRenderer::center, "moves the mesh in the object's space (a block's pivot on a face)");
    t.Field("material", &engine::MeshRenderer::material, "how it looks");
    t.Field("castShadows", &engine::MeshRenderer::castShadows, "casts shadows");
    t.Field("receiveShadows", &engine::MeshRenderer::receiveShadows, "shows shadows cast on it");
}

REFLECT_COMPONENT(engine::Sky) {
    t.Doc("The scene's sky gradient and distance fog.");
    t.Field("zenithColor", &engine::Sky::zenithColor, "colour overhead");
    t.Field("horizonColor", &engine::Sky::horizonColor, "colour at the horizon (and of the fog)");
    t.Field("groundColor", &engine::Sky::groundColor, "colour below the horizon");
    // The range is given in the text alone; no limits are passed with the field.
    t.Field("sunGlow", &engine::Sky::sunGlow, "glow round the light's direction, 0 to 1");
    t.Field("fogStart", &engine::Sky::fogStart, "distance from the camera where the fog begins, units");
    t.Field("fogEnd", &engine::Sky::fogEnd, "distance where it reaches fogMaximum");
    t.Field("fogMaximum", &engine::Sky::fogMaximum, "largest share of the horizon colour in a surface, 0 to 1");
}

REFLECT_COMPONENT(engine::Light) {
    t.Doc("The scene's directional light (the sun), along its object's forward axis.");
    t.Field("color", &engine::Light::color, "the light's colour");
    t.Field("intensity", &engine::Light::intensity, "brightness; 1 normal");
    t.Field("ambientLight", &engine::Light::ambientLight, "light from everywhere, lighting the shade");
    t.Field("shadows", &engine::Light::shadows, "casts shadows");
    t.Field("shadowStrength", &engine::Light::shadowStrength, "0 no darkening, 1 black shadows");
    t.Field("shadowDistance", &engine::Light::shadowDistance, "shadows are cast within this distance from the camera, units");
    t.Field("fill", &engine::Light::fill, "light from the viewer on the sides turned away from the sun");
}
