/*
 * Turns a scene into a FrameData for the render device and runs the ImGui frame drawn over it.
 * DrawScene calls BuildFrame, which fills _frame with camera, light and sky, lets Collect gather
 * and cull the draw items, then sorts them and leaves the drawing to the device. The light must be
 * set before Collect, because culling reads its shadow matrix, and _walk carries the camera's axes
 * and matrices into that pass. DrawOverlays works in an ImGui context owned by the renderer and
 * puts the caller's context back afterwards.
 */
#include "engine/render/renderer.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/camera.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/running_list.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "engine/render/light.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/mesh_renderer_index.h"
#include "engine/render/overlay.h"
#include "engine/render/particle_system.h"
#include "engine/render/sky.h"

namespace engine {
namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The light a scene without a Light component is drawn with: from above, a little from the
// front and the left, no shadows.
LightData DefaultLight() {
    LightData l;
    l.direction = glm::normalize(Vector3(0.35f, -1.0f, 0.45f));
    l.intensity = 0.75f;
    l.ambient = Color(0.45f, 0.45f, 0.48f, 1);
    l.shadows = false;
    return l;
}

void LoadFonts(ImGuiIO& io) {
    // Pairs of first and last code point, closed by a 0. The array is static because ImGui keeps
    // the pointer, not a copy, until the atlas is built.
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010, 0x205E, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0};
    std::error_code ec;
    // With the error code overload a failed file check does not throw; it counts as a missing
    // font.
    if (!std::filesystem::exists(kFontPath, ec)) {
        static bool warned = false;
        if (!warned) Log::Warning("renderer: ", kFontPath, " not found; the interface uses ImGui's built-in font");
        warned = true;
        io.Fonts->AddFontDefault();
        return;
    }
    // Fonts enter the atlas in the order of fontSizes(), so an index into one list matches the
    // other.
    for (float size : Overlay::fontSizes()) {
        ImFontConfig cfg;
        cfg.OversampleH = 2;
        cfg.OversampleV = 1;
        io.Fonts->AddFontFromFileTTF(kFontPath, size, &cfg, ranges);
    }
    // The inspector reads best at 16 pixels.
    io.FontDefault = io.Fonts->Fonts.Size > 1 ? io.Fonts->Fonts[1] : nullptr;
}

// Whether a box in an object's space (its bounds) may reach into the clip volume of
// `viewProj`: false only when the box, moved by `model`, lies wholly outside one of the six
// planes (each a combination of the matrix's rows, in world space).
bool MayBeSeen(const Matrix4& viewProj, const Matrix4& model, const Bounds& local) {
    // Centre and extents describe an upright world box around the transformed one. Each column of
    // the matrix adds its absolute share: a cube of half-size 1 turned 45 degrees about y gets x
    // and z extents of about 1.414.
    const Vector3 centre = Vector3(model * Vector4(local.center, 1));
    const glm::mat3 m(model);
    Vector3 extents(0);
    for (int c = 0; c < 3; ++c) extents += glm::abs(m[c]) * local.extents[c];
    // glm stores columns first, so a row is picked out one column at a time. Clip space keeps -w
    // <= x <= w and likewise for y and z, hence the sums and differences with the fourth row.
    const Vector4 row3(viewProj[0][3], viewProj[1][3], viewProj[2][3], viewProj[3][3]);
    for (int axis = 0; axis < 3; ++axis) {
        const Vector4 row(viewProj[0][axis], viewProj[1][axis], viewProj[2][axis], viewProj[3][axis]);
        for (const Vector4& plane : {row3 + row, row3 - row}) {
            const Vector3 n(plane);
            // The left side is the plane's value at the box corner furthest inside; if even that
            // is negative, the whole box is outside. Only the sign counts, so the planes need no
            // normalising. A box near a corner of the volume can pass without being visible, which
            // costs a draw but loses nothing.
            if (glm::dot(n, centre) + plane.w + glm::dot(glm::abs(n), extents) < 0) return false;
        }
    }
    return true;
}

// The world box around the volume a view-projection matrix clips to.
Bounds ClipVolumeBounds(const Matrix4& viewProj) {
    const Matrix4 inv = glm::inverse(viewProj);
    Vector3 mn(1e30f), mx(-1e30f);
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: i = 5 gives (1, -1, 1). The division by w afterwards
        // undoes the perspective.
        const Vector4 p = inv * Vector4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1, 1);
        const Vector3 c = Vector3(p) / p.w;
        mn = glm::min(mn, c);
        mx = glm::max(mx, c);
    }
    return Bounds::FromMinMax(mn, mx);
}

// View space looks down negative z, so the sign is flipped to make depth grow in front of the
// camera.
float ViewDepth(const Matrix4& view, const Vector3& world) { return -(view * Vector4(world, 1)).z; }

// Shadow map projection: the light's view of the camera's frustum up to `distance`, widened
// toward the light so that casters behind the view still throw shadows into it.
Matrix4 ShadowViewProjection(const Camera& cam, const Vector3& lightDir, float distance, float& texelSize) {
    // The shadowed range ends at the shadow distance or the camera's far plane, whichever is
    // nearer. The small margin over the near plane keeps a tiny distance from collapsing the
    // frustum.
    float farPlane = std::min(cam.farClipPlane, std::max(distance, cam.nearClipPlane + 0.01f));
    Matrix4 proj = glm::perspective(cam.verticalFieldOfView() * math::Deg2Rad, cam.aspect(), cam.nearClipPlane, farPlane);
    Matrix4 inv = glm::inverse(proj * cam.viewMatrix());
    Vector3 corners[8];
    Vector3 centre(0);
    for (int i = 0; i < 8; ++i) {
        Vector4 p = inv * Vector4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1, 1);
        corners[i] = Vector3(p) / p.w;
        centre += corners[i] / 8.0f;
    }
    // lookAt needs an up vector that is not parallel to the view direction, so a nearly vertical
    // light uses z instead of y.
    Vector3 up = std::abs(lightDir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    Matrix4 lightView = glm::lookAt(centre - lightDir, centre, up);
    Vector3 mn(1e30f), mx(-1e30f);
    for (const Vector3& c : corners) {
        Vector3 l = Vector3(lightView * Vector4(c, 1));
        mn = glm::min(mn, l);
        mx = glm::max(mx, l);
    }
    // Whole texels (of a 2048 map), so the shadows do not crawl as the camera moves.
    Vector2 texel = (Vector2(mx) - Vector2(mn)) / 2048.0f;
    // Keeps the divisions below away from zero if the corners have no spread along an axis.
    texel = glm::max(texel, Vector2(1e-6f));
    // With a texel of 0.02, a left edge at 1.23 is 61.5 texels and moves to 1.22; the right edge
    // is then set 2048 texels, or 40.96 units, further on.
    mn.x = std::floor(mn.x / texel.x) * texel.x;
    mn.y = std::floor(mn.y / texel.y) * texel.y;
    mx.x = mn.x + texel.x * 2048.0f;
    mx.y = mn.y + texel.y * 2048.0f;
    texelSize = std::max(texel.x, texel.y);
    constexpr float kBehind = 100;  // casters up to this far toward the light
    // Points ahead of the light have negative z, so -mx.z is the near distance and -mn.z the far
    // one. For corners from z = -30 to 10 the range is -110 to 30; an orthographic projection
    // accepts a negative near value.
    return glm::ortho(mn.x, mx.x, mn.y, mx.y, -mx.z - kBehind, -mn.z) * lightView;
}

}  // namespace

// The device must not be null. The new context is made current before StartOverlay, which works on
// the current ImGui context.
Renderer::Renderer(std::unique_ptr<RenderDevice> device) : _device(std::move(device)) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    _imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(_imgui);
    ImGuiIO& io = ImGui::GetIO();
    // Null names stop ImGui from writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    LoadFonts(io);
    ImGui::StyleColorsDark();
    _overlayReady = _device->StartOverlay();
    if (!_overlayReady) Log::Warning("renderer: the interface overlay could not start on the ", _device->name(), " device");
    // If no context was current before, the renderer's own stays current.
    ImGui::SetCurrentContext(previous ? previous : _imgui);
}

Renderer::~Renderer() {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(_imgui);
    // The device's overlay has to stop while the context still exists and is current.
    if (_overlayReady) _device->StopOverlay();
    ImGui::DestroyContext(_imgui);
    // If the renderer's own context was current on entry it has just been destroyed, so null is
    // set instead of a dangling pointer.
    ImGui::SetCurrentContext(previous != _imgui ? previous : nullptr);
}

Camera* Renderer::ViewCamera(const Scene& scene) {
    if (Camera* main = Camera::main(scene)) return main;
    // Without a main camera the scene is seen through the enabled camera of highest depth.
    Camera* deepest = nullptr;
    // The comparison is strict, so of several cameras with equal depth the first in the list wins.
    // An empty list yields null, which BuildFrame handles.
    for (Camera* c : RunningList<Camera>::Of(scene))
        if (!deepest || c->depth > deepest->depth) deepest = c;
    return deepest;
}

// Meshes are pooled and reused from frame to frame. Draw items keep raw pointers to them, and
// holding each through a unique_ptr keeps its address fixed when the vector grows.
Mesh& Renderer::ParticleMesh(size_t index) {
    while (_particleMeshes.size() <= index) _particleMeshes.push_back(std::make_unique<Mesh>());
    return *_particleMeshes[index];
}

void Renderer::AddLight(Scene& scene, const Camera* camera) {
    const auto& lights = RunningList<Light>::Of(scene);
    // Only the first light in the running list lights the scene.
    const Light* light = lights.empty() ? nullptr : lights.front();
    if (!light) {
        _frame.light = DefaultLight();
        return;
    }
    LightData& d = _frame.light;
    d.direction = light->direction();
    d.color = light->color;
    d.intensity = light->intensity;
    d.ambient = light->ambientLight;
    d.fill = std::max(light->fill, 0.0f);
    d.shadowStrength = math::Clamp01(light->shadowStrength);
    // A shadow map needs a camera to fit it around. When this is false the shadow matrix and texel
    // size are not refreshed, so they may be read only while shadows is set.
    d.shadows = light->shadows && camera && light->shadowDistance > 0 && d.shadowStrength > 0;
    if (d.shadows)
        d.shadowViewProjection = ShadowViewProjection(*camera, d.direction, light->shadowDistance, d.shadowTexel);
}

void Renderer::AddSky(Scene& scene) {
    SkyData& d = _frame.sky;
    d.enabled = false;
    // The first running Sky wins and the loop ends there. With none, enabled is false and the
    // other fields keep their earlier values.
    for (const Sky* s : RunningList<Sky>::Of(scene)) {
        d.enabled = true;
        d.zenith = s->zenithColor;
        d.horizon = s->horizonColor;
        d.ground = s->groundColor;
        d.sunGlow = math::Clamp01(s->sunGlow);
        d.fogStart = s->fogStart;
        // Keeps the fog range from being empty or reversed: a start of 20 with an end of 10
        // becomes 20 to 20.01.
        d.fogEnd = std::max(s->fogEnd, s->fogStart + 0.01f);
        d.fogMaximum = math::Clamp01(s->fogMaximum);
        break;
    }
}

void Renderer::BuildFrame(Scene& scene, int width, int height) {
    _frame.Clear();
    // A zero or negative size is taken as one pixel.
    _frame.width = std::max(width, 1);
    _frame.height = std::max(height, 1);
    Camera* cam = ViewCamera(scene);
    AddLight(scene, cam);
    AddSky(scene);
    // Clear has already emptied the lists and reset hasCamera, so returning here leaves a valid
    // frame. It does not reset clearColor, which stays that of the last camera, or the default if
    // there was none.
    if (!cam) {
        // Once each time the view goes missing: the screen shows only the clear colour.
        if (!_cameraMissing)
            Log::Warning(scene.path().empty() ? std::string("the scene") : "scene '" + scene.path() + "'",
                         " has no enabled Camera: only the background is drawn (add an object with a Camera "
                         "component, tagged MainCamera)");
        _cameraMissing = true;
        return;
    }
    _cameraMissing = false;
    _frame.hasCamera = true;
    _frame.view = cam->viewMatrix();
    _frame.projection = cam->projectionMatrix();
    _frame.cameraPosition = cam->transform().position();
    _frame.clearColor = cam->backgroundColor;
    const Quaternion camRot = cam->transform().rotation();
    // One pair of axes serves all particle quads, so they lie parallel to the image plane rather
    // than each turning toward the camera's position.
    _walk.right = camRot * Vector3(1, 0, 0);
    _walk.up = camRot * Vector3(0, 1, 0);
    // Hands the pooled particle meshes out from the start again, overwriting last frame's
    // contents.
    _walk.particleMeshes = 0;
    _walk.viewProj = _frame.projection * _frame.view;
    Collect(scene);
    // Opaque near to far, so the depth test rejects hidden surfaces before they are shaded.
    std::sort(_frame.opaque.begin(), _frame.opaque.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.viewDepth < b.viewDepth; });
    // Blending depends on what is already drawn behind, so the farthest item goes first. Items of
    // equal depth come in no fixed order.
    std::sort(_frame.transparent.begin(), _frame.transparent.end(),
              [](const DrawItem& a, const DrawItem& b) { return a.viewDepth > b.viewDepth; });
}

void Renderer::Collect(Scene& scene) {
    const Matrix4& view = _frame.view;
    const PhysicsWorld* physics = scene.FindModule<PhysicsWorld>();
    MeshRendererIndex& index = scene.GetModule<MeshRendererIndex>();
    // The index is brought up to date before it is queried below.
    index.Update();
    // Still scenery is looked up near what the view and the shadow map take in; the rest of
    // the level is not visited.
    Bounds reach = ClipVolumeBounds(_walk.viewProj);
    if (_frame.light.shadows) {
        const Bounds shadow = ClipVolumeBounds(_frame.light.shadowViewProjection);
        // One box around both volumes lets casters outside the view be found as well. It takes in
        // more than either volume, so Cull still tests each mesh.
        reach = Bounds::FromMinMax(glm::min(reach.min(), shadow.min()), glm::max(reach.max(), shadow.max()));
    }
    index.ForEach(reach, [&](MeshRenderer& r) {
        MeshRenderer* mr = &r;
        const Mesh* mesh = mr->drawnMesh();
        if (!mesh || mesh->triangles().empty()) return;
        const Transform& t = mr->transform();
        DrawItem item;
        item.mesh = mesh;
        item.model = t.localToWorldMatrix();
        // Multiplied from the left, the physics correction acts in world space, after the object's
        // own transform.
        if (physics) item.model = physics->DrawCorrection(t) * item.model;
        // Multiplied from the right, the offset is in the object's own space and turns and scales
        // with it.
        if (mr->center != Vector3(0)) item.model = item.model * glm::translate(Matrix4(1), *mr->center);
        item.material = mr->material;
        item.castShadows = mr->castShadows && !mr->material.transparent;
        item.receiveShadows = mr->receiveShadows;
        // Depth is measured at the model's origin, offset included, not at the nearest surface, so
        // large or overlapping transparent meshes are ordered by that single point.
        item.viewDepth = ViewDepth(view, Vector3(item.model[3]));
        // Must follow the final model matrix and castShadows, since Cull reads both.
        Cull(item, mesh->bounds());
        (mr->material.transparent ? _frame.transparent : _frame.opaque).push_back(item);
    });
    for (ParticleSystem* ps : RunningList<ParticleSystem>::Of(scene)) {
        if (ps->particleCount() == 0) continue;
        // Each system with live particles gets a mesh to itself, because the device reads them
        // after the whole list is built.
        Mesh& mesh = ParticleMesh(_walk.particleMeshes++);
        ps->BuildMesh(mesh, _walk.right, _walk.up);
        DrawItem item;
        // The quads are already in world space, so the model matrix stays identity. These items
        // skip Cull and keep inView at its default of true, and each system is sorted as a whole
        // by its object's position.
        item.mesh = &mesh;
        item.material.vertexColors = true;
        item.material.transparent = true;
        item.material.unlit = true;
        item.castShadows = false;
        item.receiveShadows = false;
        item.particles = true;
        item.viewDepth = ViewDepth(view, ps->transform().position());
        _frame.transparent.push_back(item);
    }
    for (BoneRenderer* br : RunningList<BoneRenderer>::Of(scene)) {
        _pieces.clear();
        br->CollectPieces(_pieces);
        // One correction moves the whole set of pieces together; without a physics world it is the
        // identity.
        const Matrix4 drawn = physics ? physics->DrawCorrection(br->transform()) : Matrix4(1);
        for (const BoneRenderer::Piece& p : _pieces) {
            DrawItem item;
            item.mesh = p.mesh;
            item.model = drawn * p.model;
            item.material.color = p.color;
            item.material.rim = br->rim;
            item.material.transparent = p.color.a < 1;  // a see-through copy (a ghost)
            item.castShadows = br->castShadows && !item.material.transparent;
            item.viewDepth = ViewDepth(view, Vector3(item.model[3]));
            Cull(item, p.mesh->bounds());
            (item.material.transparent ? _frame.transparent : _frame.opaque).push_back(item);
        }
    }
}

// The two answers are independent: an object behind the camera can be out of view and still throw
// a shadow into it.
void Renderer::Cull(DrawItem& item, const Bounds& local) const {
    item.inView = MayBeSeen(_walk.viewProj, item.model, local);
    item.inShadowMap = item.castShadows && _frame.light.shadows &&
                       MayBeSeen(_frame.light.shadowViewProjection, item.model, local);
}

// The frame holds pointers to the scene's meshes, so it is drawn at once, before the scene can
// change.
void Renderer::DrawScene(Scene& scene, int width, int height) {
    BuildFrame(scene, width, height);
    _device->Draw(_frame);
}

void Renderer::DrawOverlays(Scene& scene, float deltaTime, const std::function<void()>& extra) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(_imgui);
    ImGuiIO& io = ImGui::GetIO();
    if (_overlayReady) _device->BeginOverlay();
    // The display size must be known before NewFrame; the platform hook takes over that job when
    // one is set.
    if (_platformNewFrame) _platformNewFrame();
    else io.DisplaySize = ImVec2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    // ImGui expects a positive time step, so a zero one, as in a paused game, is replaced by a
    // sixtieth of a second.
    io.DeltaTime = deltaTime > 0 ? deltaTime : 1.0f / 60.0f;
    // A device without an ImGui backend still needs a built atlas for the frame to open.
    if (!io.Fonts->IsBuilt()) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Called for its side effect of building the atlas; the returned pixels are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ImGui::NewFrame();
    Overlay::RunCallbacks(scene);
    // Runs inside the same ImGui frame after the registered callbacks, so it can add windows of
    // its own.
    if (extra) extra();
    // Closes the ImGui frame and produces the draw data, which stays valid until the next
    // NewFrame.
    ImGui::Render();
    _device->DrawOverlay(ImGui::GetDrawData());
    ImGui::SetCurrentContext(previous ? previous : _imgui);
}

}  // namespace engine
