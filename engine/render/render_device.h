#pragma once
// RenderDevice: the small interface between the scene renderer and a graphics backend. The
// renderer turns a scene into a FrameData (camera, light, draw lists); a device draws it.
// GlRenderDevice draws with OpenGL 3.3 core or OpenGL ES 3.0 into the current context (a
// window, or a headless EGL context with an offscreen target); NullRenderDevice draws nothing and keeps
// the last frame's figures, for tests that need a renderer but no GPU.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/material.h"

struct ImDrawData;

namespace engine {

class Mesh;

// How edges are smoothed (see SetAntialiasing below).
enum class AntialiasMode { Auto, Multisample, EdgeFilter, None };

struct DrawItem {
    const Mesh* mesh = nullptr;
    Matrix4 model{1};
    Material material;
    bool castShadows = true;
    bool receiveShadows = true;
    bool particles = false;  // soft round discs: the texture coordinates span each quad
    // What the renderer's culling found: the mesh's bounds reach into the camera's view, into
    // the shadow map (casters only). A device draws an item only where it reaches.
    bool inView = true;
    bool inShadowMap = true;
    float viewDepth = 0;     // distance along the view direction (transparent items sort by it)
};

struct LightData {
    Vector3 direction{0, -1, 0};  // the way the light travels (unit)
    Color color = Color::White();
    float intensity = 1;
    Color ambient{0.35f, 0.37f, 0.42f, 1};
    float fill = 0;  // share of the light that also comes from the viewer
    bool shadows = false;
    float shadowStrength = 0.6f;
    Matrix4 shadowViewProjection{1};  // world to the shadow map's clip space
    float shadowTexel = 0.02f;        // world size of one shadow map texel
};

struct SkyData {
    bool enabled = false;  // without a sky the clear colour fills the frame and nothing is fogged
    Color zenith{0.30f, 0.52f, 0.85f, 1}, horizon{0.78f, 0.86f, 0.93f, 1}, ground{0.55f, 0.62f, 0.66f, 1};
    float sunGlow = 0;
    float fogStart = 0, fogEnd = 1, fogMaximum = 0;
};

// What a device did for the last frame.
struct RenderStats {
    int drawCalls = 0;  // every draw the device issued, shadow pass and sky included
    int triangles = 0;
};

struct FrameData {
    int width = 1, height = 1;  // pixels of the target
    Matrix4 view{1}, projection{1};
    Vector3 cameraPosition{0};
    Color clearColor{0.1f, 0.1f, 0.12f, 1};
    bool hasCamera = false;  // without one only the clear colour is drawn
    LightData light;
    SkyData sky;
    std::vector<DrawItem> opaque;       // near to far (any order draws the same image)
    std::vector<DrawItem> transparent;  // far to near

    void Clear() {
        opaque.clear();
        transparent.clear();
        hasCamera = false;
    }
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;
    // Draws a frame into the current target, which the device sizes to the frame (an
    // offscreen device resizes its buffers; a window device draws into the window).
    virtual void Draw(const FrameData& frame) = 0;
    // The interface on top of the frame, with the current ImGui context: StartOverlay once
    // (false: the device cannot show it), BeginOverlay before each ImGui frame opens,
    // DrawOverlay with its draw data, StopOverlay before the context goes.
    virtual bool StartOverlay() = 0;
    virtual void StopOverlay() = 0;
    virtual void BeginOverlay() {}
    virtual void DrawOverlay(ImDrawData* data) = 0;
    // The last drawn frame as RGBA rows from the bottom row up; false when the device keeps
    // no pixels.
    virtual bool ReadPixels(int width, int height, std::vector<uint8_t>& rgba) = 0;
    virtual const char* name() const = 0;
    virtual RenderStats stats() const { return {}; }
    // The anti-aliasing this device draws with (Auto resolved).
    virtual AntialiasMode antialiasing() const { return AntialiasMode::None; }
};

// Counts what it was asked to draw.
class NullRenderDevice final : public RenderDevice {
public:
    void Draw(const FrameData& frame) override;
    void DrawOverlay(ImDrawData* data) override;
    bool StartOverlay() override { return true; }
    void StopOverlay() override {}
    bool ReadPixels(int, int, std::vector<uint8_t>&) override { return false; }
    const char* name() const override { return "null"; }

    int frames = 0;
    int lastOpaque = 0, lastTransparent = 0;
    int lastTriangles = 0;
    int overlayFrames = 0;
    int lastOverlayVertices = 0;
    RenderStats stats() const override { return {lastOpaque + lastTransparent, lastTriangles}; }
};

// The two OpenGL paths: desktop OpenGL 3.3 core, and OpenGL ES 3.0 as phones have it. Both
// draw the same frame with the same shaders (in each dialect).
enum class GlApi { Desktop, ES };

// The path that contexts are made for from now on: the windowed game and the headless
// renderer read it when they create their context. Starts as DefaultGlApi(): Desktop, or ES
// when the environment variable PLATFORMER_GLES is set to 1.
void SetGlApi(GlApi api);
GlApi CurrentGlApi();
GlApi DefaultGlApi();

// How edges are smoothed in the frames of devices made from now on. Multisampling draws every
// pixel at several samples (Multisampling() of them); the edge filter is a pass over the
// finished frame that blends across the edges it finds. On a software renderer multisampling
// costs more than the rest of the frame together, so Auto, the default, picks the edge filter
// there and multisampling on a graphics processor. The interface is drawn over the smoothed
// frame.
void SetAntialiasing(AntialiasMode mode);
AntialiasMode Antialiasing();
// What `wanted` becomes on a software renderer (`software`) or a graphics processor.
AntialiasMode ResolveAntialiasing(AntialiasMode wanted, bool software);
// True for the GL_RENDERER strings of Mesa's software rasterisers.
bool IsSoftwareRenderer(std::string_view renderer);

// Samples per pixel when multisampling (0 or 1: none; a device settles for fewer where the
// driver offers fewer). Default 4.
void SetMultisampling(int samples);
int Multisampling();

// An OpenGL device over the context current on this thread, which must be of the kind `api`
// names. `offscreen` keeps the finished frame in a framebuffer of its own sized to each frame
// (headless); otherwise it goes to the default framebuffer (a window), through a target of the
// device's own when the frame is anti-aliased. Null with `error` set when the context lacks
// what the device needs.
std::unique_ptr<RenderDevice> CreateGlRenderDevice(bool offscreen, std::string& error, GlApi api = CurrentGlApi());

}  // namespace engine
