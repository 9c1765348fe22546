// GlRenderDevice: the OpenGL 3.3 core backend. One lit shader (directional light, ambient,
// a 3 × 3 filtered shadow map), one depth-only shader for the shadow pass, meshes uploaded
// on change into interleaved vertex buffers and freed once no frame has drawn them for a while.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <dlfcn.h>

#include <cstdio>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/render/mesh.h"
#include "engine/render/render_device.h"

namespace engine {
namespace {

constexpr int kShadowMapSize = 2048;
constexpr int kEvictAfterFrames = 120;  // meshes not drawn for this many frames are freed
constexpr int kFloatsPerVertex = 12;    // position 3, normal 3, colour 4, texture coordinates 2

const char* kMainVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
uniform mat4 uShadowVP;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUV;
out vec4 vShadowPos;
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vNormal = uNormalMatrix * aNormal;
    vColor = aColor;
    vUV = aUV;
    vShadowPos = uShadowVP * world;
    gl_Position = uViewProj * world;
}
)";

const char* kMainFragment = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
in vec2 vUV;
in vec4 vShadowPos;
uniform vec4 uColor;
uniform bool uVertexColors;
uniform bool uUnlit;
uniform bool uParticle;
uniform bool uShadowed;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uShadowStrength;
uniform sampler2DShadow uShadowMap;
out vec4 fragColor;

// 1 in full light, 0 in full shadow; outside the map everything is lit.
float LightVisibility() {
    vec3 p = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    vec2 texel = 1.0 / vec2(textureSize(uShadowMap, 0));
    float sum = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            sum += texture(uShadowMap, vec3(p.xy + vec2(x, y) * texel, p.z - 0.0015));
    return sum / 9.0;
}

void main() {
    vec4 c = uColor;
    if (uVertexColors) c *= vColor;
    if (uParticle) c.a *= 1.0 - smoothstep(0.45, 1.0, length(vUV * 2.0 - 1.0));
    if (!uUnlit) {
        float len = length(vNormal);
        // A mesh without normals is drawn as is.
        if (len > 1e-4) {
            vec3 n = vNormal / len;
            float diffuse = max(dot(n, -uLightDir), 0.0);
            float visible = (uShadowed && diffuse > 0.0) ? LightVisibility() : 1.0;
            c.rgb *= uAmbient + uLightColor * diffuse * (1.0 - uShadowStrength * (1.0 - visible));
        }
    }
    fragColor = c;
}
)";

const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uMVP;
void main() { gl_Position = uMVP * vec4(aPos, 1.0); }
)";

const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

GLuint Compile(GLenum kind, const char* src, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader compile failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint Link(const char* vs, const char* fs, std::string& error) {
    GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shader link failed: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    uint64_t version = 0;
    GLsizei indexCount = 0;
    GLsizeiptr vboBytes = 0, eboBytes = 0;
    int lastUsed = 0;
    bool drawable = false;
};

class GlRenderDevice final : public RenderDevice {
public:
    explicit GlRenderDevice(bool offscreen) : _offscreen(offscreen) {}
    ~GlRenderDevice() override;
    bool Init(std::string& error);

    void Draw(const FrameData& frame) override;
    bool StartOverlay() override {
        // ImGui's GL loader opens libGL on start and closes it on shutdown. Pinning the library
        // keeps the GLX layer it pulls in loaded for the life of the process, so a second
        // renderer does not reload it and leak checkers can still see what it allocated.
        static void* pinned = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NODELETE);
        (void)pinned;
        return ImGui_ImplOpenGL3_Init("#version 330 core");
    }
    void StopOverlay() override { ImGui_ImplOpenGL3_Shutdown(); }
    void BeginOverlay() override { ImGui_ImplOpenGL3_NewFrame(); }
    void DrawOverlay(ImDrawData* data) override;
    bool ReadPixels(int width, int height, std::vector<uint8_t>& rgba) override;
    const char* name() const override { return _offscreen ? "OpenGL offscreen" : "OpenGL"; }

private:
    void BindTarget();
    void EnsureTarget(int w, int h);
    GpuMesh* Prepare(const Mesh& mesh);
    void Evict();
    void DrawShadows(const FrameData& frame);
    void DrawItems(const std::vector<DrawItem>& items, const FrameData& frame, const Matrix4& viewProj);

    bool _offscreen;
    GLuint _main = 0, _depth = 0;
    struct {
        GLint model, viewProj, normalMatrix, shadowVP, color, vertexColors, unlit, particle, shadowed, lightDir,
            lightColor, ambient, shadowStrength, shadowMap;
    } _u{};
    GLint _uMVP = -1;
    GLuint _shadowTex = 0, _shadowFbo = 0;
    GLuint _fbo = 0, _colorRb = 0, _depthRb = 0;
    int _targetW = 0, _targetH = 0;
    int _frame = 0;
    std::unordered_map<uint64_t, GpuMesh> _meshes;
    std::unordered_set<uint64_t> _reported;  // invalid meshes already reported
    std::vector<float> _scratch;
    std::vector<uint64_t> _evict;
};

GlRenderDevice::~GlRenderDevice() {
    for (auto& [uid, m] : _meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    }
    glDeleteProgram(_main);
    glDeleteProgram(_depth);
    glDeleteFramebuffers(1, &_shadowFbo);
    glDeleteTextures(1, &_shadowTex);
    glDeleteFramebuffers(1, &_fbo);
    glDeleteRenderbuffers(1, &_colorRb);
    glDeleteRenderbuffers(1, &_depthRb);
}

bool GlRenderDevice::Init(std::string& error) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 33) {
        const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        error = std::string("OpenGL 3.3 core is needed; the context offers ") + (v ? v : "no version");
        return false;
    }
    _main = Link(kMainVertex, kMainFragment, error);
    if (!_main) return false;
    _depth = Link(kDepthVertex, kDepthFragment, error);
    if (!_depth) return false;
    auto loc = [&](const char* n) { return glGetUniformLocation(_main, n); };
    _u = {loc("uModel"), loc("uViewProj"), loc("uNormalMatrix"), loc("uShadowVP"), loc("uColor"), loc("uVertexColors"),
          loc("uUnlit"), loc("uParticle"), loc("uShadowed"), loc("uLightDir"), loc("uLightColor"), loc("uAmbient"),
          loc("uShadowStrength"), loc("uShadowMap")};
    _uMVP = glGetUniformLocation(_depth, "uMVP");

    glGenTextures(1, &_shadowTex);
    glBindTexture(GL_TEXTURE_2D, _shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &_shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadowTex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "the shadow map framebuffer is incomplete";
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void GlRenderDevice::EnsureTarget(int w, int h) {
    if (!_offscreen) return;
    if (_fbo && w == _targetW && h == _targetH) return;
    if (!_fbo) {
        glGenFramebuffers(1, &_fbo);
        glGenRenderbuffers(1, &_colorRb);
        glGenRenderbuffers(1, &_depthRb);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, _colorRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, _depthRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colorRb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depthRb);
    _targetW = w;
    _targetH = h;
}

void GlRenderDevice::BindTarget() { glBindFramebuffer(GL_FRAMEBUFFER, _offscreen ? _fbo : 0); }

GpuMesh* GlRenderDevice::Prepare(const Mesh& mesh) {
    GpuMesh& g = _meshes[mesh.uid()];
    g.lastUsed = _frame;
    if (g.version == mesh.version()) return g.drawable ? &g : nullptr;
    g.version = mesh.version();
    const char* why = nullptr;
    g.drawable = mesh.Validate(&why) && !mesh.triangles().empty();
    if (!g.drawable) {
        if (why && _reported.insert(mesh.uid()).second) Log::Error("renderer: a mesh is not drawn: ", why);
        return nullptr;
    }
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        const GLsizei stride = kFloatsPerVertex * sizeof(float);
        auto attrib = [&](GLuint index, GLint size, int offset) {
            glEnableVertexAttribArray(index);
            glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(offset * sizeof(float))));
        };
        attrib(0, 3, 0);
        attrib(1, 3, 3);
        attrib(2, 4, 6);
        attrib(3, 2, 10);
    } else {
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    }
    const auto& v = mesh.vertices();
    const auto& n = mesh.normals();
    const auto& c = mesh.colors();
    const auto& uv = mesh.uv();
    _scratch.resize(v.size() * kFloatsPerVertex);
    float* out = _scratch.data();
    for (size_t i = 0; i < v.size(); ++i, out += kFloatsPerVertex) {
        Vector3 nn = n.empty() ? Vector3(0) : n[i];
        Color cc = c.empty() ? Color::White() : c[i];
        Vector2 tt = uv.empty() ? Vector2(0) : uv[i];
        const float values[kFloatsPerVertex] = {v[i].x, v[i].y, v[i].z, nn.x, nn.y, nn.z, cc.r, cc.g, cc.b, cc.a, tt.x, tt.y};
        std::copy(values, values + kFloatsPerVertex, out);
    }
    auto vbytes = static_cast<GLsizeiptr>(_scratch.size() * sizeof(float));
    if (vbytes > g.vboBytes) {
        glBufferData(GL_ARRAY_BUFFER, vbytes, _scratch.data(), GL_DYNAMIC_DRAW);
        g.vboBytes = vbytes;
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, vbytes, _scratch.data());
    }
    const auto& t = mesh.triangles();
    auto ibytes = static_cast<GLsizeiptr>(t.size() * sizeof(int32_t));
    if (ibytes > g.eboBytes) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, ibytes, t.data(), GL_DYNAMIC_DRAW);
        g.eboBytes = ibytes;
    } else {
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, ibytes, t.data());
    }
    g.indexCount = static_cast<GLsizei>(t.size());
    glBindVertexArray(0);
    return &g;
}

void GlRenderDevice::Evict() {
    _evict.clear();
    for (auto& [uid, m] : _meshes)
        if (_frame - m.lastUsed > kEvictAfterFrames) _evict.push_back(uid);
    for (uint64_t uid : _evict) {
        GpuMesh& m = _meshes[uid];
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
        _meshes.erase(uid);
        _reported.erase(uid);
    }
}

void GlRenderDevice::DrawShadows(const FrameData& frame) {
    glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
    glViewport(0, 0, kShadowMapSize, kShadowMapSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(_depth);
    for (const DrawItem& item : frame.opaque) {
        if (!item.castShadows) continue;
        GpuMesh* g = Prepare(*item.mesh);
        if (!g) continue;
        Matrix4 mvp = frame.light.shadowViewProjection * item.model;
        glUniformMatrix4fv(_uMVP, 1, GL_FALSE, glm::value_ptr(mvp));
        glBindVertexArray(g->vao);
        glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void GlRenderDevice::DrawItems(const std::vector<DrawItem>& items, const FrameData& frame, const Matrix4& viewProj) {
    for (const DrawItem& item : items) {
        GpuMesh* g = Prepare(*item.mesh);
        if (!g) continue;
        glm::mat3 m3(item.model);
        glm::mat3 normal = std::abs(glm::determinant(m3)) > 1e-12f ? glm::inverseTranspose(m3) : m3;
        glUniformMatrix4fv(_u.model, 1, GL_FALSE, glm::value_ptr(item.model));
        glUniformMatrix4fv(_u.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniformMatrix3fv(_u.normalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
        const Color& c = item.material.color;
        glUniform4f(_u.color, c.r, c.g, c.b, c.a);
        glUniform1i(_u.vertexColors, item.material.vertexColors);
        glUniform1i(_u.unlit, item.material.unlit);
        glUniform1i(_u.particle, item.particles);
        glUniform1i(_u.shadowed, frame.light.shadows && item.receiveShadows);
        glBindVertexArray(g->vao);
        glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
    }
}

void GlRenderDevice::Draw(const FrameData& frame) {
    ++_frame;
    EnsureTarget(frame.width, frame.height);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);

    bool shadows = frame.hasCamera && frame.light.shadows;
    if (shadows) DrawShadows(frame);

    BindTarget();
    glViewport(0, 0, frame.width, frame.height);
    const Color& bg = frame.clearColor;
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (frame.hasCamera) {
        Matrix4 viewProj = frame.projection * frame.view;
        glUseProgram(_main);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, _shadowTex);
        glActiveTexture(GL_TEXTURE0);
        glUniform1i(_u.shadowMap, 1);
        const LightData& l = frame.light;
        glUniformMatrix4fv(_u.shadowVP, 1, GL_FALSE, glm::value_ptr(l.shadowViewProjection));
        glUniform3f(_u.lightDir, l.direction.x, l.direction.y, l.direction.z);
        glUniform3f(_u.lightColor, l.color.r * l.intensity, l.color.g * l.intensity, l.color.b * l.intensity);
        glUniform3f(_u.ambient, l.ambient.r, l.ambient.g, l.ambient.b);
        glUniform1f(_u.shadowStrength, shadows ? l.shadowStrength : 0.0f);
        DrawItems(frame.opaque, frame, viewProj);
        if (!frame.transparent.empty()) {
            glEnable(GL_BLEND);
            // Colour blends over; the target's alpha stays opaque.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            DrawItems(frame.transparent, frame, viewProj);
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
        glBindVertexArray(0);
        glUseProgram(0);
    }
    if (_frame % 60 == 0) Evict();
}

void GlRenderDevice::DrawOverlay(ImDrawData* data) {
    if (!data) return;
    BindTarget();
    ImGui_ImplOpenGL3_RenderDrawData(data);
}

bool GlRenderDevice::ReadPixels(int width, int height, std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0) return false;
    if (_offscreen && (!_fbo || width != _targetW || height != _targetH)) return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    BindTarget();
    if (!_offscreen) glReadBuffer(GL_BACK);
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return glGetError() == GL_NO_ERROR;
}

}  // namespace

std::unique_ptr<RenderDevice> CreateGlRenderDevice(bool offscreen, std::string& error) {
    auto d = std::make_unique<GlRenderDevice>(offscreen);
    if (!d->Init(error)) return nullptr;
    return d;
}

}  // namespace engine
