#pragma once
// Renderer: draws a scene through its main camera with a RenderDevice, then the interface
// overlay in an ImGui frame. The scene walk (which renderers, particle systems and rigs are
// drawn, and how) is the same for every device, so the null device shows what a GL frame
// would contain.
//
//     Renderer r(std::make_unique<NullRenderDevice>());
//     r.DrawScene(scene, Screen::width(), Screen::height());   // the 3D frame
//     r.DrawOverlays(scene, Time::unscaledDeltaTime());         // the interface on top
#include <functional>
#include <memory>
#include <vector>

#include "engine/render/bone_renderer.h"
#include "engine/render/render_device.h"

struct ImGuiContext;

namespace engine {

class Camera;
class GameObject;
class Scene;
class ParticleSystem;
class Light;
class Sky;

class Renderer {
public:
    explicit Renderer(std::unique_ptr<RenderDevice> device);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    RenderDevice& device() { return *_device; }

    // The camera a frame is drawn through: the main camera, else the enabled camera of an
    // active object with the highest depth, else null (the frame is only cleared).
    static Camera* ViewCamera(const Scene& scene);

    // Builds the frame of `scene` at `width` × `height` pixels and draws it. The camera's
    // projection uses Screen's aspect, as the core's screen conversions do, so the size
    // should match Screen's.
    void DrawScene(Scene& scene, int width, int height);
    // Opens an ImGui frame over the last drawn scene, runs the overlay callbacks and then
    // `extra` (the inspector), and draws the result. `platformNewFrame` (the window's ImGui
    // platform backend) runs before the frame opens; without one the display is Screen's size.
    void DrawOverlays(Scene& scene, float deltaTime, const std::function<void()>& extra = {});
    void SetPlatformNewFrame(std::function<void()> fn) { _platformNewFrame = std::move(fn); }

    // What the last DrawScene handed to the device.
    const FrameData& lastFrame() const { return _frame; }
    ImGuiContext* imgui() const { return _imgui; }

private:
    void BuildFrame(Scene& scene, int width, int height);
    // The draws of every running mesh renderer, particle system and rig.
    void Collect(Scene& scene);
    // Marks whether the item reaches into the view and into the shadow map (the device draws
    // it only there; the frame keeps every item, so it lists what the scene holds).
    void Cull(DrawItem& item, const Bounds& local) const;
    void AddLight(Scene& scene, const Camera* camera);
    void AddSky(Scene& scene);
    Mesh& ParticleMesh(size_t index);

    std::unique_ptr<RenderDevice> _device;
    ImGuiContext* _imgui = nullptr;
    bool _overlayReady = false;
    std::function<void()> _platformNewFrame;
    FrameData _frame;
    bool _cameraMissing = false;  // the last frame had no camera (warned)
    struct {
        Vector3 right{1, 0, 0}, up{0, 1, 0};  // the camera's axes, for particle quads
        Matrix4 viewProj{1};
        size_t particleMeshes = 0;
    } _walk;
    // Reused every frame.
    std::vector<std::unique_ptr<Mesh>> _particleMeshes;
    std::vector<BoneRenderer::Piece> _pieces;
};

}  // namespace engine
