/*
 * Renders a scene without a window and writes its pixels to a PNG file. SaveSceneScreenshot chains
 * the steps: HeadlessRenderer::Create makes an EGL context current, then builds a GL device and a
 * Renderer on it; Render draws and reads the RGBA pixels back; WritePng flips the rows and encodes
 * them. The context has to exist before the device and outlive it, so teardown runs in the
 * opposite order to creation. Failures come back as false or null with a message in `error`.
 */
#include "engine/render/screenshot.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <stb_image_write.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/camera.h"
#include "engine/core/time.h"
#include "engine/platform/paths.h"
#include "engine/render/renderer.h"

namespace engine {

// An OpenGL 3.3 core or OpenGL ES 3.0 context on Mesa's surfaceless EGL platform: no window
// system at all.
struct HeadlessRenderer::Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    // Each handle is stored in its member as soon as it exists, so when a later step fails the
    // destructor still releases what was made.
    bool Create(GlApi api, std::string& error) {
        const bool es = api == GlApi::ES;
        // This is an extension entry point, so it is looked up at run time rather than linked.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            error = "EGL lacks eglGetPlatformDisplayEXT";
            return false;
        }
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
            // Both destructors test for EGL_NO_DISPLAY before they call EGL, so a display that
            // failed to initialise is put back to that value.
            display = EGL_NO_DISPLAY;
            error = "no surfaceless EGL display (Mesa's EGL is needed)";
            return false;
        }
        // eglCreateContext makes a context for whichever API is bound on the thread, so the
        // binding has to come before it.
        if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) {
            error = es ? "EGL cannot bind OpenGL ES" : "EGL cannot bind desktop OpenGL";
            return false;
        }
        // Surfaceless contexts render into framebuffer objects; the config only has to exist,
        // and only pbuffer configs do on this platform.
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                        es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                        EGL_BLUE_SIZE, 8, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // eglChooseConfig can succeed with zero matches, hence the separate test of `count`.
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
            error = "no EGL config for OpenGL";
            return false;
        }
        const EGLint desktopAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                         EGL_NONE};
        const EGLint esAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, es ? esAttribs : desktopAttribs);
        if (context == EGL_NO_CONTEXT) {
            error = es ? "cannot create an OpenGL ES 3.0 context with EGL"
                       : "cannot create an OpenGL 3.3 core context with EGL";
            return false;
        }
        // On success the context stays current, which the GL device created next depends on.
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            error = "cannot make the surfaceless EGL context current";
            return false;
        }
        return true;
    }

    ~Context() {
        if (display == EGL_NO_DISPLAY) return;
        // EGL only marks a current context for deletion, so it is released from the thread before
        // it is destroyed.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        // The display stays initialised: it is one per process, shared by every headless
        // renderer, and terminating it would take the other renderers' contexts with it.
    }
};

HeadlessRenderer::HeadlessRenderer() = default;

HeadlessRenderer::~HeadlessRenderer() {
    // GL objects go while their context is still current.
    if (_context && _context->display != EGL_NO_DISPLAY)
        eglMakeCurrent(_context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context->context);
    // Reset here, straight after the context is made current; `_context` itself is destroyed with
    // the members, once this body has ended.
    _renderer.reset();
}

std::unique_ptr<HeadlessRenderer> HeadlessRenderer::Create(std::string& error) {
    return Create(CurrentGlApi(), error);
}

std::unique_ptr<HeadlessRenderer> HeadlessRenderer::Create(GlApi api, std::string& error) {
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<HeadlessRenderer> h(new HeadlessRenderer());
    h->_context = std::make_unique<Context>();
    // An early return destroys `h`, and with it whatever part of the context was set up.
    if (!h->_context->Create(api, error)) return nullptr;
    std::unique_ptr<RenderDevice> device = CreateGlRenderDevice(true, error, api);
    if (!device) return nullptr;
    h->_renderer = std::make_unique<Renderer>(std::move(device));
    return h;
}

Renderer& HeadlessRenderer::renderer() { return *_renderer; }

bool HeadlessRenderer::Render(Scene& scene, int width, int height, std::vector<uint8_t>& rgba, std::string& error) {
    // Sizes are refused before the EGL context or Screen is touched, so a bad request changes
    // nothing.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        error = "the image size must be between 1 and 16384 pixels a side";
        return false;
    }
    // Another renderer may have made its own context current since the last call, so this one is
    // selected again for each image.
    if (!eglMakeCurrent(_context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context->context)) {
        error = "cannot make the headless EGL context current";
        return false;
    }
    const int oldW = Screen::width(), oldH = Screen::height();
    Screen::SetSize(width, height);
    _renderer->DrawScene(scene, width, height);
    _renderer->DrawOverlays(scene, Time::unscaledDeltaTime());
    // The pixels are read before Screen's size is put back, and the size is put back even when the
    // read fails.
    bool ok = _renderer->device().ReadPixels(width, height, rgba);
    Screen::SetSize(oldW, oldH);
    if (!ok) error = "cannot read the rendered image back";
    return ok;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error) {
    const size_t row = static_cast<size_t>(width) * 4;
    // A buffer longer than needed is accepted and its tail ignored. A 2 × 2 image has 8-byte rows
    // and needs at least 16 bytes.
    if (width < 1 || height < 1 || rgba.size() < row * static_cast<size_t>(height)) {
        error = "no image to write";
        return false;
    }
    // PNG rows run top to bottom; the image is written opaque.
    std::vector<uint8_t> flipped(row * static_cast<size_t>(height));
    // Source row y lands in row height - 1 - y: with height 3, row 0 goes to row 2 and row 1
    // stays. Alpha is the fourth byte of each pixel, so offsets 3, 7, 11 and so on become 255.
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = flipped.data() + static_cast<size_t>(height - 1 - y) * row;
        std::memcpy(dst, rgba.data() + static_cast<size_t>(y) * row, row);
        for (size_t x = 3; x < row; x += 4) dst[x] = 255;
    }
    std::string why;
    const int fd = Paths::OpenForWriting(path, false, why);
    if (fd < 0) {
        error = path + ": cannot write the PNG file: " + why;
        return false;
    }
    struct Sink {
        int fd;
        bool ok = true;
    } sink{fd};
    // The encoder takes a plain function pointer, so the lambda captures nothing and reaches the
    // descriptor through `context`. Once a write fails, `ok` stays false and later chunks are
    // skipped.
    auto write = [](void* context, void* data, int size) {
        Sink& s = *static_cast<Sink*>(context);
        const char* p = static_cast<const char*>(data);
        while (s.ok && size > 0) {
            // write may take only part of the chunk, so the loop advances by what was accepted; an
            // interrupted call is simply retried.
            ssize_t w = ::write(s.fd, p, static_cast<size_t>(size));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                s.ok = false;
            } else {
                p += w;
                size -= static_cast<int>(w);
            }
        }
    };
    const bool encoded = stbi_write_png_to_func(write, &sink, width, height, 4, flipped.data(), static_cast<int>(row));
    // The file is closed whether or not encoding worked, and a failed close counts as a failed
    // write because some errors are reported only then.
    const bool closed = ::close(fd) == 0;
    if (!encoded || !sink.ok || !closed) {
        error = path + ": cannot write the PNG file";
        return false;
    }
    return true;
}

bool SaveSceneScreenshot(Scene& scene, const std::string& path, int width, int height, std::string& error) {
    std::unique_ptr<HeadlessRenderer> h = HeadlessRenderer::Create(error);
    if (!h) {
        error = "no headless renderer: " + error;
        return false;
    }
    std::vector<uint8_t> rgba;
    // The && keeps WritePng from running, and so from opening `path`, when rendering failed.
    return h->Render(scene, width, height, rgba, error) && WritePng(path, width, height, rgba, error);
}

}  // namespace engine
