#pragma once
// Screenshots: the scene drawn through its main camera, with the interface overlay, into a
// PNG. HeadlessRenderer needs no window or X server: an EGL surfaceless context with an
// offscreen framebuffer (Mesa), on either GL path. The windowed loop takes its screenshots from the window.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/render_device.h"

namespace engine {

class Renderer;
class Scene;

class HeadlessRenderer {
public:
    // Null with `error` set when no headless context can be made: OpenGL 3.3 core, or
    // OpenGL ES 3.0 on the ES path (CurrentGlApi() unless given).
    static std::unique_ptr<HeadlessRenderer> Create(std::string& error);
    static std::unique_ptr<HeadlessRenderer> Create(GlApi api, std::string& error);
    ~HeadlessRenderer();

    // Draws the scene and the overlay at width × height and reads the image back as RGBA
    // rows from the bottom row up (pixel (x, y) counts from the bottom left, as screen points
    // do). Screen's size is set to width × height for the draw and restored after it, so the
    // camera's screen conversions match the image.
    bool Render(Scene& scene, int width, int height, std::vector<uint8_t>& rgba, std::string& error);
    Renderer& renderer();

private:
    HeadlessRenderer();
    struct Context;
    std::unique_ptr<Context> _context;
    std::unique_ptr<Renderer> _renderer;
};

// Writes RGBA rows (bottom row first) as an opaque PNG. False with `error` on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgbaBottomUp,
              std::string& error);

// Draws the scene headless at width × height and writes it to `path` as a PNG.
bool SaveSceneScreenshot(Scene& scene, const std::string& path, int width, int height, std::string& error);

}  // namespace engine
