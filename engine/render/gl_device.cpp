// GlRenderDevice: the OpenGL backend, for desktop OpenGL 3.3 core and OpenGL ES 3.0. The
// shaders are written once in the common subset and given each dialect's preamble. A frame is
// a shadow pass (depth only, from the light), the lit opaque surfaces near to far, a sky
// gradient in the pixels they leave, then the transparent surfaces far to near. Surfaces get
// directional light over a hemisphere ambient and a fill from the viewer, a filtered shadow
// map with normal-offset and slope-scaled bias, colours per face direction and patterns from
// the material, a rim on characters, and distance fog toward the horizon colour. Offscreen
// frames are drawn multisampled and resolved on read-back. Meshes are uploaded on change into
// interleaved vertex buffers and freed once no frame has drawn them for a while.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>  // WebGL 2: the OpenGL ES 3.0 path only
#else
// Makes the header declare the functions themselves and not just their pointer types, so the calls
// below link directly. It must come before the include.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <dlfcn.h>
#endif
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// Draw calls Evict on frames divisible by 60, so a mesh goes between 121 and 180 frames after its
// last use.
constexpr int kEvictAfterFrames = 120;  // meshes not drawn for this many frames are freed
// At 4 bytes a float a vertex takes 48 bytes; the attributes start at floats 0, 3, 6 and 10.
// Prepare's layout and its fill loop both depend on this order.
constexpr int kFloatsPerVertex = 12;    // position 3, normal 3, colour 4, texture coordinates 2

// A #version line must come before everything else in a shader, so Compile passes the preamble as
// the first piece of source.
const char* kDesktopPreamble = "#version 330 core\n";
// ES gives fragment shaders no default precision for floats or shadow samplers, so the preamble
// sets them.
const char* kEsPreamble =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\nprecision highp sampler2DShadow;\n";

// The lit shader is compiled per combination of the features a draw uses (see MainKey): a
// software rasteriser runs both sides of every branch, so the pattern, shadow, rim and fog code
// of a surface that has none of them would otherwise be paid for on every fragment, along with
// the interpolation of every varying. Each feature is a preprocessor switch set to 0 or 1
// (PATTERN: 0 none, 1 tiles, 2 crate).
const char* kMainVertex = R"(
#define SURFACE (FACES == 1 || PATTERN != 0)
#define NEEDS_WORLD (UNLIT == 0 || FOG == 1)
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vNormal;
#if SHADOWED
uniform mat4 uShadowVP;
uniform float uNormalOffset;
out vec4 vShadowPos;
#endif
#if SURFACE
uniform vec3 uBoundsMin;
uniform vec3 uBoundsSize;
out vec3 vLocalNormal;
out vec3 vBox;
#endif
#if NEEDS_WORLD
out vec3 vWorld;
#endif
#if VERTEX_COLORS
out vec4 vColor;
#endif
#if PARTICLE || RIBBON
out vec2 vUV;
#endif
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vNormal = uNormalMatrix * aNormal;
#if SURFACE
    vLocalNormal = aNormal;
    vBox = (aPos - uBoundsMin) / max(uBoundsSize, vec3(1e-6));
#endif
#if NEEDS_WORLD
    vWorld = world.xyz;
#endif
#if VERTEX_COLORS
    vColor = aColor;
#endif
#if PARTICLE || RIBBON
    vUV = aUV;
#endif
#if SHADOWED
    float len = length(vNormal);
    vec3 n = len > 1e-6 ? vNormal / len : vec3(0.0);
    vShadowPos = uShadowVP * vec4(world.xyz + n * uNormalOffset, 1.0);
#endif
    gl_Position = uViewProj * world;
}
)";

// SURFACE, NEEDS_WORLD and the #if around each input repeat the vertex shader's; an input that the
// other stage does not write fails to link. The order matters: face colour and pattern, vertex
// colour, light, rim, then fog, so that fog covers everything before it. Shadows dim the direct
// light alone: at strength 0.6 a fully shadowed point keeps 0.4 of it. The bias grows as light
// grazes: it is single at ndl 1 and about 15.7 times as large at ndl 0.2. Fog from 20 to 60 with a
// maximum of 0.8 gives a share of 0.4 at distance 40.
const char* kMainFragment = R"(
#define SURFACE (FACES == 1 || PATTERN != 0)
#define NEEDS_WORLD (UNLIT == 0 || FOG == 1)
in vec3 vNormal;
#if SHADOWED
in vec4 vShadowPos;
uniform float uShadowBias;
uniform sampler2DShadow uShadowMap;
#endif
#if SURFACE
in vec3 vLocalNormal;
in vec3 vBox;
uniform vec4 uTopColor;
uniform vec4 uSideColor;
uniform float uTopBand;
uniform float uPatternScale;
uniform vec3 uBoundsSize;
uniform vec3 uScale;
#endif
#if NEEDS_WORLD
in vec3 vWorld;
uniform vec3 uCameraPos;
#endif
#if VERTEX_COLORS
in vec4 vColor;
#endif
#if PARTICLE || RIBBON
in vec2 vUV;
#endif
#if RIM
uniform float uRim;
#endif
#if FOG
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, end, maximum share
#endif
uniform vec4 uColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform float uShadowStrength;
uniform float uFill;
out vec4 fragColor;

#if SHADOWED
// 1 in full light, 0 in full shadow; outside the map everything is lit. Four bilinear
// comparisons a texel to each side: a soft edge about four texels wide.
float LightVisibility(float slope) {
    vec3 p = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    vec2 texel = 1.0 / vec2(textureSize(uShadowMap, 0));
    float ref = p.z - uShadowBias * (1.0 + 3.0 * slope);
    float sum = texture(uShadowMap, vec3(p.xy + vec2(-1.0, -1.0) * texel, ref));
    sum += texture(uShadowMap, vec3(p.xy + vec2(1.0, -1.0) * texel, ref));
    sum += texture(uShadowMap, vec3(p.xy + vec2(-1.0, 1.0) * texel, ref));
    sum += texture(uShadowMap, vec3(p.xy + vec2(1.0, 1.0) * texel, ref));
    return sum * 0.25;
}
#endif

#if SURFACE
// Units to the nearest seam of a grid of `size` units along each axis.
vec2 SeamDistance(vec2 p, float size) { return abs(fract(p / size - 0.5) - 0.5) * size; }

// The base colour for the face direction, then the material's pattern over it.
vec4 SurfaceColor(vec3 ln) {
    vec4 c = uColor;
    vec3 size = uBoundsSize * uScale;
#if FACES
    bool top = ln.y > 0.5;
    if (top && uTopColor.a > 0.0) c = uTopColor;
    else if (abs(ln.x) > 0.5 && uSideColor.a > 0.0) c = uSideColor;
    if (!top && ln.y > -0.5 && uTopBand > 0.0 && uTopColor.a > 0.0) {
        float below = (1.0 - vBox.y) * size.y;  // units under the top
        if (below < uTopBand) c = uTopColor * (below > uTopBand * 0.7 ? 0.82 : 1.0);
    }
#endif
#if PATTERN != 0
    // The two axes of the face's plane, in units and in 0..1 across the face.
    vec3 a = abs(ln);
    vec2 uv, box, faceSize;
    if (a.x >= a.y && a.x >= a.z) { uv = vBox.zy * size.zy; box = vBox.zy; faceSize = size.zy; }
    else if (a.y >= a.z) { uv = vBox.xz * size.xz; box = vBox.xz; faceSize = size.xz; }
    else { uv = vBox.xy * size.xy; box = vBox.xy; faceSize = size.xy; }
    vec2 fromEdge = min(box, 1.0 - box) * faceSize;
    float edge = min(fromEdge.x, fromEdge.y);
    float shade = 1.0;
#if PATTERN == 1
    vec2 seam = SeamDistance(uv, max(uPatternScale, 0.05));
    shade *= 1.0 - 0.10 * (1.0 - smoothstep(0.01, 0.035, min(seam.x, seam.y)));
    shade *= 1.0 - 0.22 * (1.0 - smoothstep(0.02, 0.08, edge));
#else
    float frame = min(faceSize.x, faceSize.y) * 0.14;
    if (edge < frame) shade *= edge < frame * 0.25 ? 0.62 : 0.8;
    else shade *= 1.0 - 0.18 * (1.0 - smoothstep(0.01, 0.03, SeamDistance(uv, max(uPatternScale, 0.05)).y));
#endif
    c = vec4(c.rgb * shade, c.a);
#endif
    return c;
}
#endif

void main() {
    float len = length(vNormal);
#if SURFACE
    float localLen = length(vLocalNormal);
    vec4 c = len > 1e-4 ? SurfaceColor(vLocalNormal / max(localLen, 1e-6)) : uColor;
#else
    vec4 c = uColor;
#endif
#if RIBBON
    // A ribbon's age runs along u from its young end (0) to its tail (1): opaque at the young
    // end, clear at the tail. Its vertex alpha is not an opacity.
#if VERTEX_COLORS
    c.rgb *= vColor.rgb;
#endif
    c.a *= 1.0 - clamp(vUV.x, 0.0, 1.0);
#elif VERTEX_COLORS
    c *= vColor;
#endif
#if PARTICLE
    c.a *= 1.0 - smoothstep(0.45, 1.0, length(vUV * 2.0 - 1.0));
#endif
#if NEEDS_WORLD
    vec3 toCamera = uCameraPos - vWorld;
    float distance = length(toCamera);
#endif
#if UNLIT == 0
    if (len > 1e-4) {
        // A mesh without normals is drawn as is.
        vec3 n = vNormal / len;
        float ndl = dot(n, -uLightDir);
        float diffuse = max(ndl, 0.0);
#if SHADOWED
        float slope = sqrt(max(1.0 - ndl * ndl, 0.0)) / max(abs(ndl), 0.2);
        float visible = diffuse > 0.0 ? LightVisibility(slope) : 1.0;
#else
        float visible = 1.0;
#endif
        // Hemisphere ambient: faces turned up see more sky than faces turned down.
        vec3 ambient = uAmbient * (0.85 + 0.15 * n.y);
        // A weak fill from the viewer, so faces turned away from the light (the deep sides of
        // blocks) keep their colour instead of going black.
        float facing = clamp(dot(n, toCamera / max(distance, 1e-4)), 0.0, 1.0);
        vec3 fill = uLightColor * uFill * facing;
        c.rgb *= ambient + fill + uLightColor * diffuse * (1.0 - uShadowStrength * (1.0 - visible));
#if RIM
        c.rgb += vec3(1.0, 0.96, 0.88) * uRim * pow(1.0 - facing, 2.0);
#endif
    }
#endif
#if FOG
    float fog = uFog.z * clamp((distance - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
    c.rgb = mix(c.rgb, uFogColor, fog);
#endif
    fragColor = c;
}
)";

// Reads position alone, at the location that Prepare gives it, so the shadow pass can draw the
// same vertex arrays as the lit pass.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uMVP;
void main() { gl_Position = uMVP * vec4(aPos, 1.0); }
)";

// The shadow framebuffer has no colour buffer and its draw buffer is off, so this colour goes
// nowhere; the pass leaves just depth.
const char* kDepthFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// The sky: one triangle over the whole screen at the far plane, coloured by the direction of
// the view ray through each pixel.
const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Carries the pixel back to a point on the far plane and takes the direction from the camera to
// it. Above the horizon the power 0.55 makes the blend toward the zenith quick at first. Below it
// the ground colour is reached in full once -dir.y passes about 0.51, where sqrt(0.51) * 1.4 is 1.
// The glow adds a wide halo (power 6) to a tight core (power 64); looking straight at the sun they
// sum to 1.5 times uGlow.
const char* kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uLightDir;
uniform float uGlow;
out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPos);
    vec3 c = dir.y >= 0.0 ? mix(uHorizon, uZenith, pow(dir.y, 0.55))
                          : mix(uHorizon, uGround, clamp(pow(-dir.y, 0.5) * 1.4, 0.0, 1.0));
    float sun = max(dot(dir, -uLightDir), 0.0);
    c += vec3(1.0, 0.93, 0.78) * uGlow * (pow(sun, 6.0) * 0.5 + pow(sun, 64.0));
    fragColor = vec4(c, 1.0);
}
)";

// The edge filter: anti-aliasing as passes over the finished frame, for renderers where
// multisampling costs more than the whole frame otherwise does (a software rasteriser runs its
// per-sample work on the processor). Each pixel measures the brightness of its four corners
// (each the mean of the 2 × 2 pixels there), takes the direction along the edge from their
// differences, and averages the image along that direction: two samples near the pixel, or
// four reaching further when their mean stays within the brightness range around the pixel.
// Pixels whose neighbourhood has little contrast (the inside of faces, patterns, gradients)
// keep their colour. A software rasteriser shades both sides of a branch, so the frame is
// first copied as it is, a cheap pass marks the pixels with contrast in the stencil buffer
// (nine unfiltered reads), and the filter runs only where the stencil is marked: blocks of
// pixels without an edge are never shaded by it.
const char* kFilterVertex = R"(
out vec2 vUV;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vUV = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Shared by both passes, so that they take the same decision for each pixel. The image's
// edge pixels repeat outward (the texture clamps to its edge).
const char* kFilterCommon = R"(
uniform sampler2D uImage;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float L(ivec2 p, ivec2 d, ivec2 last) { return Luma(texelFetch(uImage, clamp(p + d, ivec2(0), last), 0).rgb); }
// The centre's colour, the corners' brightness (nw, ne, sw, se) and the brightness range;
// true where the pixel has contrast enough to be filtered.
bool Corners(out vec3 m, out vec4 corners, out float lo, out float hi) {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(uImage, 0) - 1;
    m = texelFetch(uImage, p, 0).rgb;
    float c = Luma(m);
    float w = L(p, ivec2(-1, 0), last), e = L(p, ivec2(1, 0), last);
    float n = L(p, ivec2(0, 1), last), s = L(p, ivec2(0, -1), last);
    float nw = (L(p, ivec2(-1, 1), last) + n + w + c) * 0.25;
    float ne = (L(p, ivec2(1, 1), last) + n + e + c) * 0.25;
    float sw = (L(p, ivec2(-1, -1), last) + s + w + c) * 0.25;
    float se = (L(p, ivec2(1, -1), last) + s + e + c) * 0.25;
    corners = vec4(nw, ne, sw, se);
    lo = min(c, min(min(nw, ne), min(sw, se)));
    hi = max(c, max(max(nw, ne), max(sw, se)));
    return hi - lo >= max(0.04, hi * 0.12);
}
)";

// A discarded fragment leaves the stencil as it was, so the mark falls just on pixels with
// contrast. The colour written here is masked off by Finish.
const char* kEdgeMarkFragment = R"(
void main() {
    vec3 m;
    vec4 k;
    float lo, hi;
    if (!Corners(m, k, lo, hi)) discard;
    fragColor = vec4(m, 1.0);
}
)";

// Example: with the upper corners at 1 and the lower at 0, dir starts as (-2, 0) and damp is
// 0.0625, so the x component becomes -32 and is clamped to -8 pixels. The near samples then lie
// about 1.3 pixels to either side along the edge, the far ones 4. The floor of 1/128 in damp keeps
// the division defined where the image is black. A far mean outside the local brightness range has
// picked up something beyond the edge, so the near one is used.
const char* kFilterFragment = R"(
in vec2 vUV;
uniform vec2 uTexel;
void main() {
    vec3 m;
    vec4 k;
    float lo, hi;
    bool edge = Corners(m, k, lo, hi);
    float nw = k.x, ne = k.y, sw = k.z, se = k.w;
    // Along the edge: perpendicular to the corners' brightness gradient, stretched so that
    // its shorter component is about a pixel, at most 8 pixels long.
    vec2 dir = vec2((sw + se) - (nw + ne), (nw + sw) - (ne + se));
    float damp = max((nw + ne + sw + se) * 0.03125, 1.0 / 128.0);
    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + damp), vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 near = 0.5 * (texture(uImage, vUV - dir / 6.0).rgb + texture(uImage, vUV + dir / 6.0).rgb);
    vec3 far = 0.5 * near + 0.25 * (texture(uImage, vUV - dir * 0.5).rgb + texture(uImage, vUV + dir * 0.5).rgb);
    float lf = Luma(far);
    vec3 c = (lf < lo || lf > hi) ? near : far;
    fragColor = vec4(edge ? c : m, 1.0);
}
)";

// Returns a shader the caller must delete, or 0 with the driver's log in `error`. The three pieces
// are joined in the order given; `defines` must precede the source, whose first lines already test
// the switches.
GLuint Compile(GLenum kind, const char* preamble, const char* defines, const char* src, std::string& error) {
    GLuint s = glCreateShader(kind);
    const char* parts[3] = {preamble, defines, src};
    glShaderSource(s, 3, parts, nullptr);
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

// Builds a program from two sources under the same preamble and defines, or returns 0 with the
// reason in `error`. The caller owns the result. On failure nothing made here is left behind.
GLuint Link(const char* preamble, const char* vs, const char* fs, std::string& error, const char* defines = "") {
    GLuint v = Compile(GL_VERTEX_SHADER, preamble, defines, vs, error);
    if (!v) return 0;
    GLuint f = Compile(GL_FRAGMENT_SHADER, preamble, defines, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting an attached shader just marks it; the driver frees it together with the program, so
    // there is nothing to keep track of.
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

// The features of a lit draw, packed into the index of its shader variant.
struct MainKey {
    // The pattern takes the two low bits with values 0 to 2, so the switches start at 4, one bit
    // each. kCount is twice the highest bit and sizes the program table; a further switch needs it
    // doubled, a test in Of and a line in Defines.
    static constexpr int kPatternMask = 3, kShadowed = 4, kRim = 8, kVertexColors = 16, kUnlit = 32, kParticle = 64,
                         kFog = 128, kFaces = 256, kRibbon = 512, kCount = 1024;
    // Example: a lit tiled surface that receives shadows in fog gets 1 | 4 | 128 = 133. Shadow and
    // rim are left out for unlit materials because the shader has that code inside its lit block;
    // setting them would build extra variants that look the same.
    static int Of(const DrawItem& item, bool shadows, bool fog) {
        const Material& m = item.material;
        int key = m.pattern == MaterialPattern::None ? 0 : m.pattern == MaterialPattern::Tiles ? 1 : 2;
        if (shadows && item.receiveShadows && !m.unlit) key |= kShadowed;
        if (m.rim > 0 && !m.unlit) key |= kRim;
        if (m.vertexColors) key |= kVertexColors;
        if (m.unlit) key |= kUnlit;
        if (item.particles) key |= kParticle;
        if (m.ribbon) key |= kRibbon;
        if (fog) key |= kFog;
        if (m.topColor.a > 0 || m.sideColor.a > 0) key |= kFaces;
        return key;
    }
    // Writes each switch as 0 or 1 and leaves none undefined, since the shaders test them with #if
    // and ES treats an undefined name there as an error. Key 133 gives PATTERN 1, SHADOWED 1 and
    // FOG 1, the rest 0.
    static std::string Defines(int key) {
        auto flag = [&](const char* name, int bit) { return std::string("#define ") + name + ((key & bit) ? " 1\n" : " 0\n"); };
        return "#define PATTERN " + std::to_string(key & kPatternMask) + "\n" + flag("SHADOWED", kShadowed) +
               flag("RIM", kRim) + flag("VERTEX_COLORS", kVertexColors) + flag("UNLIT", kUnlit) +
               flag("PARTICLE", kParticle) + flag("FOG", kFog) + flag("FACES", kFaces) +
               flag("RIBBON", kRibbon);
    }
};

// One compiled variant of the lit shader. `id` 0 without `failed` means that it has not been tried
// yet.
struct MainProgram {
    GLuint id = 0;
    bool failed = false;   // reported once, its draws skipped
    // Frames count from 1, so -1 matches none and the first draw sets the shared uniforms.
    int frameSet = -1;     // the frame whose shared uniforms it holds
    // The order of these members must match the brace list in Program, which fills them by
    // position. A uniform that the variant lacks has location -1, which the glUniform calls
    // ignore, so the draw code sets them without asking which features are on.
    struct {
        GLint model, viewProj, normalMatrix, shadowVP, normalOffset, boundsMin, boundsSize, scale, color, topColor,
            sideColor, topBand, patternScale, rim, lightDir, lightColor, ambient, shadowStrength, fill, shadowBias,
            shadowMap, cameraPos, fogColor, fog;
    } u{};
};

// The uploaded copy of a mesh. `version` is the mesh version last examined, drawable or not.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    uint64_t version = 0;
    GLsizei indexCount = 0;
    // The room allocated in the buffers, not the amount in use; it grows and does not shrink while
    // the mesh is kept.
    GLsizeiptr vboBytes = 0, eboBytes = 0;
    Vector3 boundsMin{-0.5f}, boundsSize{1};  // local box of the vertices, for the patterns
    int lastUsed = 0;
    // Remembered with the version, so that an invalid or empty mesh is not validated again until
    // it changes.
    bool drawable = false;
};

class GlRenderDevice final : public RenderDevice {
public:
    GlRenderDevice(bool offscreen, GlApi api) : _offscreen(offscreen), _api(api) {}
    // Makes GL calls, so the context the objects were made in must still be current.
    ~GlRenderDevice() override;
    bool Init(std::string& error);

    void Draw(const FrameData& frame) override;
    bool StartOverlay() override {
        // ImGui's GL loader opens libGL on start and closes it on shutdown. Pinning the library
        // keeps the GLX layer it pulls in loaded for the life of the process, so a second
        // renderer does not reload it and leak checkers can still see what it allocated.
#ifndef __EMSCRIPTEN__
        static void* pinned = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NODELETE);
        (void)pinned;
#endif
        // The GLSL version handed to ImGui must fit the context, as the device's own preambles do.
        return ImGui_ImplOpenGL3_Init(_api == GlApi::ES ? "#version 300 es" : "#version 330 core");
    }
    void StopOverlay() override { ImGui_ImplOpenGL3_Shutdown(); }
    void BeginOverlay() override { ImGui_ImplOpenGL3_NewFrame(); }
    void DrawOverlay(ImDrawData* data) override;
    bool ReadPixels(int width, int height, std::vector<uint8_t>& rgba) override;
    const char* name() const override {
        if (_api == GlApi::ES) return _offscreen ? "OpenGL ES offscreen" : "OpenGL ES";
        return _offscreen ? "OpenGL offscreen" : "OpenGL";
    }
    RenderStats stats() const override { return _stats; }
    AntialiasMode antialiasing() const override { return _aa; }

private:
    // Where the scene is drawn, and where the finished frame (and the overlay over it) is.
    GLuint SceneFbo() const { return !_offscreen && _aa == AntialiasMode::None ? 0 : _sceneFbo; }
    // A window's output is framebuffer 0. Offscreen without anti-aliasing the scene's target is
    // itself the output; with it, the separate target that Finish fills.
    GLuint OutputFbo() const { return !_offscreen ? 0 : _aa == AntialiasMode::None ? _sceneFbo : _outFbo; }
    void EnsureTarget(int w, int h);
    void Finish(int w, int h);
    GpuMesh* Prepare(const Mesh& mesh);
    void Evict();
    void DrawShadows(const FrameData& frame);
    void DrawSky(const FrameData& frame);
    void DrawItems(const std::vector<DrawItem>& items, const FrameData& frame, const Matrix4& viewProj);
    // Expects the program and its uniforms to be set already. Indices are 32-bit and start at the
    // beginning of the index buffer bound in the vertex array.
    void Issue(const GpuMesh& g) {
        glBindVertexArray(g.vao);
        glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
        ++_stats.drawCalls;
        _stats.triangles += g.indexCount / 3;
    }

    bool _offscreen;
    GlApi _api;
    MainProgram* Program(int key, std::string* error = nullptr);
    void SetFrameUniforms(MainProgram& p, const FrameData& frame, const Matrix4& viewProj);

    GLuint _depth = 0, _sky = 0;
    // Has a slot for each key from the start and is not resized, so the pointers returned by
    // Program stay valid for the device's life.
    std::vector<MainProgram> _programs = std::vector<MainProgram>(MainKey::kCount);
    // Saves switching to a program already in use. It must be set to 0 after anything else binds a
    // program, or DrawItems would skip a switch it needs.
    GLuint _current = 0;  // the program in use while the lit surfaces are drawn
    struct {
        GLint invViewProj, cameraPos, zenith, horizon, ground, lightDir, glow;
    } _us{};
    GLint _uMVP = -1;
    GLuint _skyVao = 0;
    GLuint _shadowTex = 0, _shadowFbo = 0;
    // The scene's own target, absent only for a window drawn without anti-aliasing:
    // multisampled (resolved into the output), or a texture the edge filter reads into the
    // output. The output is the window, or offscreen a plain target that is read back.
    AntialiasMode _aa = AntialiasMode::None;  // Multisample, EdgeFilter or None
    // 0 stands for plain single-sampled storage; it stays 0 unless the mode is Multisample.
    int _samples = 0;
    GLuint _sceneFbo = 0, _sceneColorRb = 0, _sceneTex = 0, _sceneDepthRb = 0;
    GLuint _outFbo = 0, _outRb = 0;  // offscreen, and a multisampled window's resolve step
    GLuint _filter = 0, _edgeMark = 0;
    GLint _ufImage = -1, _ufTexel = -1, _umImage = -1;
    int _targetW = 0, _targetH = 0;
    int _frame = 0;
    RenderStats _stats;
    // Keyed by the mesh's uid, not its address, which another mesh could take over after a
    // deletion. Inserting into this map does not move its elements, so a GpuMesh pointer lasts
    // until Evict.
    std::unordered_map<uint64_t, GpuMesh> _meshes;
    std::unordered_set<uint64_t> _reported;  // invalid meshes already reported
    // Kept between uploads so that a mesh changing on each frame does not allocate each time.
    std::vector<float> _scratch;
    std::vector<uint64_t> _evict;
};

// The glDelete calls ignore the name 0, so this also serves after an Init that stopped halfway and
// for targets the chosen mode did not need.
GlRenderDevice::~GlRenderDevice() {
    for (auto& [uid, m] : _meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    }
    for (MainProgram& p : _programs) glDeleteProgram(p.id);
    glDeleteProgram(_depth);
    glDeleteProgram(_sky);
    glDeleteVertexArrays(1, &_skyVao);
    glDeleteFramebuffers(1, &_shadowFbo);
    glDeleteTextures(1, &_shadowTex);
    glDeleteProgram(_filter);
    glDeleteProgram(_edgeMark);
    glDeleteFramebuffers(1, &_sceneFbo);
    glDeleteRenderbuffers(1, &_sceneColorRb);
    glDeleteTextures(1, &_sceneTex);
    glDeleteRenderbuffers(1, &_sceneDepthRb);
    glDeleteFramebuffers(1, &_outFbo);
    glDeleteRenderbuffers(1, &_outRb);
}

// Checks the context first, then builds the programs and the shadow map, and settles the
// anti-aliasing last because it depends on the driver's name. On false, `error` holds the reason,
// and what was already made is left to the destructor.
bool GlRenderDevice::Init(std::string& error) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Versions are compared as major * 10 + minor: 3.3 becomes 33, 3.0 becomes 30.
    const int needed = _api == GlApi::ES ? 30 : 33;
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const bool es = v && std::strncmp(v, "OpenGL ES", 9) == 0;
    // Both tests are needed: a desktop 4.6 context gives 46 and would pass the ES minimum of 30,
    // but it does not accept the ES shaders as the native dialect. A context too old to know the
    // version queries leaves both numbers at 0 and is refused here.
    if (major * 10 + minor < needed || es != (_api == GlApi::ES)) {
        error = std::string(_api == GlApi::ES ? "OpenGL ES 3.0" : "OpenGL 3.3 core") + " is needed; the context offers " +
                (v ? v : "no version");
        return false;
    }
    const char* preamble = _api == GlApi::ES ? kEsPreamble : kDesktopPreamble;
    // The plainest and the fullest lit variants and the particles' one now, so that a shader
    // fault shows at start; the rest on first use.
    using K = MainKey;
    // The errors of these builds go to the caller through `error` instead of the log.
    for (int key : {0, 1 | K::kShadowed | K::kRim | K::kVertexColors | K::kFog | K::kFaces,
                    2 | K::kShadowed | K::kFaces, K::kUnlit | K::kParticle | K::kVertexColors | K::kFog})
        if (!Program(key, &error)) return false;
    _depth = Link(preamble, kDepthVertex, kDepthFragment, error);
    if (!_depth) return false;
    _sky = Link(preamble, kSkyVertex, kSkyFragment, error);
    if (!_sky) return false;
    _filter = Link(preamble, kFilterVertex, (std::string(kFilterCommon) + kFilterFragment).c_str(), error);
    if (!_filter) return false;
    _edgeMark = Link(preamble, kFilterVertex, (std::string(kFilterCommon) + kEdgeMarkFragment).c_str(), error);
    if (!_edgeMark) return false;
    _ufImage = glGetUniformLocation(_filter, "uImage");
    _ufTexel = glGetUniformLocation(_filter, "uTexel");
    _umImage = glGetUniformLocation(_edgeMark, "uImage");
    auto sloc = [&](const char* n) { return glGetUniformLocation(_sky, n); };
    _us = {sloc("uInvViewProj"), sloc("uCameraPos"), sloc("uZenith"), sloc("uHorizon"),
           sloc("uGround"),      sloc("uLightDir"),  sloc("uGlow")};
    _uMVP = glGetUniformLocation(_depth, "uMVP");
    // Holds no attributes. A core context refuses to draw without a vertex array bound, and the
    // full-screen triangles take their corners from gl_VertexID. The edge filter uses it too.
    glGenVertexArrays(1, &_skyVao);

    glGenTextures(1, &_shadowTex);
    glBindTexture(GL_TEXTURE_2D, _shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    // With the comparison mode below, linear filtering blends the results of four neighbouring
    // comparisons and not the depths themselves, which softens the shadow's edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // What a sampler2DShadow requires: a lookup returns 1 where the given depth is at most the
    // stored one, that is, where light arrives.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &_shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadowTex, 0);
    const GLenum none = GL_NONE;
    // There is no colour attachment, so drawing and reading colour are both switched off for this
    // framebuffer.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error = "the shadow map framebuffer is incomplete";
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // The requested mode is resolved once here; a later SetAntialiasing affects devices made
    // afterwards, not this one.
    _aa = ResolveAntialiasing(Antialiasing(), IsSoftwareRenderer(renderer ? renderer : ""));
    if (_aa == AntialiasMode::Multisample) {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // Never asks for more than the driver offers: 4 wanted with a maximum of 8 gives 4. A
        // result of 0 or 1 would smooth nothing, so it falls back to None and spares the extra
        // target.
        _samples = std::min(Multisampling(), static_cast<int>(maxSamples));
        if (_samples < 2) _aa = AntialiasMode::None;
    }
    // EnsureTarget passes this count for the depth buffer in the other modes too, and the edge
    // filter attaches that buffer beside a single-sampled output, so it has to be 0 there.
    if (_aa != AntialiasMode::Multisample) _samples = 0;
    return true;
}

// Makes the framebuffer objects on the first call and afterwards just gives them new storage when
// the size changes. A window without anti-aliasing needs none. ReadPixels compares its size with
// the one remembered here.
void GlRenderDevice::EnsureTarget(int w, int h) {
    if (!_offscreen && _aa == AntialiasMode::None) return;
    if (_sceneFbo && w == _targetW && h == _targetH) return;
    const bool filtered = _aa == AntialiasMode::EdgeFilter;
    // The filter's passes need a stencil buffer beside their output, so a filtered window
    // gets a target of its own too, copied to the window at the end.
    const bool output = _aa != AntialiasMode::None;
    if (!_sceneFbo) {
        glGenFramebuffers(1, &_sceneFbo);
        glGenRenderbuffers(1, &_sceneDepthRb);
        if (filtered) glGenTextures(1, &_sceneTex);
        else glGenRenderbuffers(1, &_sceneColorRb);
        if (output) {
            glGenFramebuffers(1, &_outFbo);
            glGenRenderbuffers(1, &_outRb);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, _sceneFbo);
    if (filtered) {
        glBindTexture(GL_TEXTURE_2D, _sceneTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The texture has a single level. The default minifying filter expects mipmaps and would
        // leave it incomplete; the edge filter also relies on linear reads between pixels.
        // Clamping repeats the border pixels outward.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _sceneTex, 0);
    } else {
        glBindRenderbuffer(GL_RENDERBUFFER, _sceneColorRb);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, _samples, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _sceneColorRb);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, _sceneDepthRb);
    // The sample count must equal that of the colour attachment, or the framebuffer is incomplete.
    // The stencil half is used by the edge filter.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, _samples, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _sceneDepthRb);
    if (output) {
        glBindRenderbuffer(GL_RENDERBUFFER, _outRb);
        // Single-sampled and of the same RGBA8 format as the scene's colour, as a multisample
        // resolve requires.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, _outFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _outRb);
        // The filter marks its pixels in the scene's stencil (single-sampled when filtering).
        if (filtered)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _sceneDepthRb);
    }
    _targetW = w;
    _targetH = h;
}

// The scene's target into the output: resolved, filtered, or (drawn there already) left.
void GlRenderDevice::Finish(int w, int h) {
    // Blitting from a multisampled to a plain framebuffer averages the samples. Source and target
    // rectangles must be equal for that, so no scaling can be done in this step.
    if (_aa == AntialiasMode::Multisample) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _sceneFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _outFbo);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        if (!_offscreen) {
            // A window's own buffer may differ in format, which a resolve does not allow.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, _outFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    } else if (_aa == AntialiasMode::EdgeFilter) {
        // The frame as it is, then the filter over the pixels with contrast only.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _sceneFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _outFbo);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, _outFbo);
        glViewport(0, 0, w, h);
        // The output shares the scene's depth and stencil buffer, so the scene's depths are still
        // in it; the full-screen triangles must neither be tested against them nor change them.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, _sceneTex);
        glBindVertexArray(_skyVao);
        glEnable(GL_STENCIL_TEST);
        glStencilMask(0xFF);
        // Draw cleared the stencil to 0 together with the scene. In the mark pass each fragment
        // that is not discarded writes 1, and the colour mask keeps the copied frame untouched.
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glUseProgram(_edgeMark);
        glUniform1i(_umImage, 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // Colour has to be writable again before the filter pass. From here the stencil is just
        // read: a pixel is shaded where it holds 1.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilFunc(GL_EQUAL, 1, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glUseProgram(_filter);
        glUniform1i(_ufImage, 0);
        // The size of a pixel in texture coordinates: at a width of 800 a step is 0.00125.
        glUniform2f(_ufTexel, 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisable(GL_STENCIL_TEST);
        _stats.drawCalls += 2;
        _stats.triangles += 2;
        // The next frame draws into this texture, so it does not stay bound for reading. The depth
        // state is put back as well.
        glBindTexture(GL_TEXTURE_2D, 0);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        if (!_offscreen) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, _outFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }
    // Whatever the mode, the output is left bound for what follows.
    glBindFramebuffer(GL_FRAMEBUFFER, OutputFbo());
}

// Builds a variant on first use and keeps it. A failure is kept as well, so a broken variant is
// neither compiled nor reported again on each draw. The reason goes to `error` when the caller
// passes one, else to the log. Null tells DrawItems to skip the item.
MainProgram* GlRenderDevice::Program(int key, std::string* error) {
    MainProgram& p = _programs[static_cast<size_t>(key)];
    if (p.id) return &p;
    if (p.failed) return nullptr;
    std::string why;
    const std::string defines = MainKey::Defines(key);
    p.id = Link(_api == GlApi::ES ? kEsPreamble : kDesktopPreamble, kMainVertex, kMainFragment, why, defines.c_str());
    if (!p.id) {
        p.failed = true;
        if (error) *error = why;
        else Log::Error("renderer: a surface shader variant (", key, ") does not build; its draws are skipped: ", why);
        return nullptr;
    }
    auto loc = [&](const char* n) { return glGetUniformLocation(p.id, n); };
    p.u = {loc("uModel"),       loc("uViewProj"),    loc("uNormalMatrix"),   loc("uShadowVP"),   loc("uNormalOffset"),
           loc("uBoundsMin"),   loc("uBoundsSize"),  loc("uScale"),          loc("uColor"),      loc("uTopColor"),
           loc("uSideColor"),   loc("uTopBand"),     loc("uPatternScale"),   loc("uRim"),        loc("uLightDir"),
           loc("uLightColor"),  loc("uAmbient"),     loc("uShadowStrength"), loc("uFill"),       loc("uShadowBias"),
           loc("uShadowMap"),   loc("uCameraPos"),   loc("uFogColor"),       loc("uFog")};
    return &p;
}

// The uniforms every draw of a frame shares, set once per frame in each program that draws.
void GlRenderDevice::SetFrameUniforms(MainProgram& p, const FrameData& frame, const Matrix4& viewProj) {
    p.frameSet = _frame;
    const bool shadows = frame.light.shadows;
    const LightData& l = frame.light;
    const SkyData& sky = frame.sky;
    glUniformMatrix4fv(p.u.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    // Texture unit 1, where Draw binds the shadow map; unit 0 is left to the other passes.
    glUniform1i(p.u.shadowMap, 1);
    glUniformMatrix4fv(p.u.shadowVP, 1, GL_FALSE, glm::value_ptr(l.shadowViewProjection));
    // Moves the looked-up point off the surface by one and a half shadow texels: a texel of 0.02
    // units gives 0.03. Without it lit faces would partly shadow themselves.
    glUniform1f(p.u.normalOffset, shadows ? 1.5f * l.shadowTexel : 0.0f);
    glUniform1f(p.u.shadowBias, 0.0004f);
    glUniform3f(p.u.lightDir, l.direction.x, l.direction.y, l.direction.z);
    // Intensity is multiplied in here, so the shader's direct light and its fill both scale with
    // it.
    glUniform3f(p.u.lightColor, l.color.r * l.intensity, l.color.g * l.intensity, l.color.b * l.intensity);
    glUniform3f(p.u.ambient, l.ambient.r, l.ambient.g, l.ambient.b);
    glUniform1f(p.u.shadowStrength, shadows ? l.shadowStrength : 0.0f);
    glUniform1f(p.u.fill, l.fill);
    glUniform3f(p.u.cameraPos, frame.cameraPosition.x, frame.cameraPosition.y, frame.cameraPosition.z);
    // Fog takes the sky's horizon colour, so that distant shapes merge into the sky behind them.
    glUniform3f(p.u.fogColor, sky.horizon.r, sky.horizon.g, sky.horizon.b);
    glUniform3f(p.u.fog, sky.fogStart, sky.fogEnd, sky.fogMaximum);
}

// Returns the mesh's GPU copy, uploading it if its version has changed, or null if it cannot be
// drawn. The pointer holds until the next Evict, which Draw runs after its last use.
GpuMesh* GlRenderDevice::Prepare(const Mesh& mesh) {
    GpuMesh& g = _meshes[mesh.uid()];
    // Set before the checks, so that an undrawable mesh still in use keeps its entry, and with it
    // the note that it was reported.
    g.lastUsed = _frame;
    if (g.version == mesh.version()) return g.drawable ? &g : nullptr;
    g.version = mesh.version();
    const char* why = nullptr;
    g.drawable = mesh.Validate(&why) && !mesh.triangles().empty();
    if (!g.drawable) {
        // insert() reports true just the first time, so a mesh that stays broken through many
        // versions logs a single error.
        if (why && _reported.insert(mesh.uid()).second) Log::Error("renderer: a mesh is not drawn: ", why);
        return nullptr;
    }
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        // The index buffer's binding is stored in the vertex array, while that of the array buffer
        // is not. This is why the branch for an existing mesh binds the vertex buffer again but
        // not the index buffer.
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
        // Missing streams get neutral values. A zero normal is what the shader recognises as "no
        // normals" and draws without light; white leaves the material's colour unchanged.
        Vector3 nn = n.empty() ? Vector3(0) : n[i];
        Color cc = c.empty() ? Color::White() : c[i];
        Vector2 tt = uv.empty() ? Vector2(0) : uv[i];
        const float values[kFloatsPerVertex] = {v[i].x, v[i].y, v[i].z, nn.x, nn.y, nn.z, cc.r, cc.g, cc.b, cc.a, tt.x, tt.y};
        std::copy(values, values + kFloatsPerVertex, out);
    }
    auto vbytes = static_cast<GLsizeiptr>(_scratch.size() * sizeof(float));
    // Example: 100 vertices allocate 4800 bytes; a later 60 write 2880 into the same storage, and
    // 150 need 7200 and allocate again. Old data past the new end does no harm, since the new
    // indices and indexCount decide what is drawn.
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
    const Bounds bounds = mesh.bounds();
    g.boundsMin = bounds.min();
    g.boundsSize = bounds.size();
    // Unbound so that a later index buffer binding cannot change this vertex array.
    glBindVertexArray(0);
    return &g;
}

// Collects the ids first, because erasing from the map inside the loop over it would invalidate
// the iterator. The report note goes too, so a broken mesh that returns later is reported again.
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

// Fills the shadow map from the light's view. Draw must have switched on depth testing and depth
// writes, or the clear and the casters would leave no trace. Transparent surfaces cast nothing
// here.
void GlRenderDevice::DrawShadows(const FrameData& frame) {
    glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
    glViewport(0, 0, kShadowMapSize, kShadowMapSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Slope-scaled depth offset for the casters; the receivers add a normal offset and a
    // slope-scaled comparison bias in the main shader.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    glUseProgram(_depth);
    for (const DrawItem& item : frame.opaque) {
        // `inView` is not asked: an object outside the camera's view can still throw its shadow
        // into it.
        if (!item.castShadows || !item.inShadowMap) continue;
        GpuMesh* g = Prepare(*item.mesh);
        if (!g) continue;
        Matrix4 mvp = frame.light.shadowViewProjection * item.model;
        glUniformMatrix4fv(_uMVP, 1, GL_FALSE, glm::value_ptr(mvp));
        Issue(*g);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void GlRenderDevice::DrawSky(const FrameData& frame) {
    const SkyData& sky = frame.sky;
    // Undoes projection and view together, so the shader can turn a screen position into a
    // world-space ray.
    Matrix4 inv = glm::inverse(frame.projection * frame.view);
    glUseProgram(_sky);
    glUniformMatrix4fv(_us.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3f(_us.cameraPos, frame.cameraPosition.x, frame.cameraPosition.y, frame.cameraPosition.z);
    glUniform3f(_us.zenith, sky.zenith.r, sky.zenith.g, sky.zenith.b);
    glUniform3f(_us.horizon, sky.horizon.r, sky.horizon.g, sky.horizon.b);
    glUniform3f(_us.ground, sky.ground.r, sky.ground.g, sky.ground.b);
    glUniform3f(_us.lightDir, frame.light.direction.x, frame.light.direction.y, frame.light.direction.z);
    glUniform1f(_us.glow, sky.sunGlow);
    // Drawn after the opaque surfaces at the far plane: only the pixels nothing covers are shaded.
    glDepthMask(GL_FALSE);
    // The sky's depth is exactly 1, the same as the cleared buffer; the usual GL_LESS would reject
    // it everywhere. The setting is restored below for the surfaces that follow.
    glDepthFunc(GL_LEQUAL);
    glBindVertexArray(_skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++_stats.drawCalls;
    ++_stats.triangles;
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
}

// Draws in the order given, so the lists must arrive sorted. An item is skipped when it is out of
// view, its shader variant failed or its mesh is not drawable; the others go on.
void GlRenderDevice::DrawItems(const std::vector<DrawItem>& items, const FrameData& frame, const Matrix4& viewProj) {
    const bool shadows = frame.light.shadows;
    const bool fog = frame.sky.enabled && frame.sky.fogMaximum > 0;
    for (const DrawItem& item : items) {
        if (!item.inView) continue;
        MainProgram* p = Program(MainKey::Of(item, shadows, fog));
        if (!p) continue;
        GpuMesh* g = Prepare(*item.mesh);
        if (!g) continue;
        if (p->id != _current) {
            glUseProgram(p->id);
            _current = p->id;
        }
        // Uniform values belong to the program, so a variant used by many items needs the shared
        // ones once a frame, even if other programs were used in between.
        if (p->frameSet != _frame) SetFrameUniforms(*p, frame, viewProj);
        glm::mat3 m3(item.model);
        // The inverse transpose keeps normals perpendicular under uneven scale: with a scale of
        // (2, 1, 1) a normal's x is halved, not doubled. A model flattened to zero along an axis
        // has no inverse, so its plain matrix is used.
        glm::mat3 normal = std::abs(glm::determinant(m3)) > 1e-12f ? glm::inverseTranspose(m3) : m3;
        // The column lengths are the scale along each local axis. The patterns use them to stay
        // the same size in the world: a box 1 unit wide and scaled by 4 shows four tiles at a
        // pattern scale of 1, not one stretched tile.
        const Vector3 scale(glm::length(m3[0]), glm::length(m3[1]), glm::length(m3[2]));
        glUniformMatrix4fv(p->u.model, 1, GL_FALSE, glm::value_ptr(item.model));
        glUniformMatrix3fv(p->u.normalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
        glUniform3f(p->u.boundsMin, g->boundsMin.x, g->boundsMin.y, g->boundsMin.z);
        glUniform3f(p->u.boundsSize, g->boundsSize.x, g->boundsSize.y, g->boundsSize.z);
        glUniform3f(p->u.scale, scale.x, scale.y, scale.z);
        const Material& m = item.material;
        glUniform4f(p->u.color, m.color.r, m.color.g, m.color.b, m.color.a);
        glUniform4f(p->u.topColor, m.topColor.r, m.topColor.g, m.topColor.b, m.topColor.a);
        glUniform4f(p->u.sideColor, m.sideColor.r, m.sideColor.g, m.sideColor.b, m.sideColor.a);
        glUniform1f(p->u.topBand, m.topBand);
        glUniform1f(p->u.patternScale, m.patternScale);
        glUniform1f(p->u.rim, m.rim);
        Issue(*g);
    }
}

// Runs the passes of a frame: shadow map, opaque surfaces, sky, transparent surfaces, then Finish.
// The order carries meaning: the lit pass reads the shadow map, the sky fills what the opaque
// surfaces leave, and blending needs both behind it.
void GlRenderDevice::Draw(const FrameData& frame) {
    // Counted up first, because `lastUsed` and `frameSet` are compared with this number during the
    // frame.
    ++_frame;
    _stats = {};
    EnsureTarget(frame.width, frame.height);
    // Sets the state the passes rely on, whatever was left before. Depth writes must be on for the
    // clears below to reach the depth buffer.
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);

    bool shadows = frame.hasCamera && frame.light.shadows;
    if (shadows) DrawShadows(frame);

    glBindFramebuffer(GL_FRAMEBUFFER, SceneFbo());
    glViewport(0, 0, frame.width, frame.height);
    const Color& bg = frame.clearColor;
    glClearColor(bg.r, bg.g, bg.b, 1);
    // Clearing obeys this mask, and the edge filter needs the whole stencil at 0 when it starts to
    // mark.
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (frame.hasCamera) {
        Matrix4 viewProj = frame.projection * frame.view;
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, _shadowTex);
        glActiveTexture(GL_TEXTURE0);
        // The shadow pass or an earlier frame may have left another program bound, so the first
        // item must bind its own.
        _current = 0;
        DrawItems(frame.opaque, frame, viewProj);
        if (frame.sky.enabled) {
            DrawSky(frame);
            // DrawSky bound its own program, so the remembered one no longer holds.
            _current = 0;
        }
        if (!frame.transparent.empty()) {
            glEnable(GL_BLEND);
            // Colour blends over; the target's alpha stays opaque.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            // Transparent surfaces are still hidden by opaque ones in front, but do not write
            // depth, so that one does not cut away another drawn after it.
            glDepthMask(GL_FALSE);
            DrawItems(frame.transparent, frame, viewProj);
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
    }
    // Runs without a camera too, so that the clear colour reaches the output.
    Finish(frame.width, frame.height);
    glBindVertexArray(0);
    glUseProgram(0);
    if (_frame % 60 == 0) Evict();
}

// Draws into the finished output, after the resolve or the filter, so the edge filter does not
// blur its text. Call it after Draw and before ReadPixels if the picture should include it.
void GlRenderDevice::DrawOverlay(ImDrawData* data) {
    if (!data) return;
    glBindFramebuffer(GL_FRAMEBUFFER, OutputFbo());
    ImGui_ImplOpenGL3_RenderDrawData(data);
}

// Copies the finished frame into `rgba`, resized to 4 bytes a pixel: 1280 by 720 takes 3,686,400
// bytes. Rows come bottom first, as OpenGL delivers them. Offscreen the size must be that of the
// last frame drawn; otherwise it returns false and leaves `rgba` alone.
bool GlRenderDevice::ReadPixels(int width, int height, std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0) return false;
    if (_offscreen && (!_sceneFbo || width != _targetW || height != _targetH)) return false;
    // Drains errors left by earlier calls, so that the check at the end speaks for this read
    // alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_FRAMEBUFFER, OutputFbo());
    // A window's frame is read from the back buffer, so this has to happen before the buffers are
    // swapped.
    if (!_offscreen) glReadBuffer(GL_BACK);
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return glGetError() == GL_NO_ERROR;
}

}  // namespace

namespace {
// The environment is consulted once, on first use; changing the variable later has no effect,
// while SetGlApi does.
GlApi& SelectedApi() {
    static GlApi api = DefaultGlApi();
    return api;
}
int& SelectedSamples() {
    static int samples = 4;
    return samples;
}
AntialiasMode& SelectedAntialiasing() {
    static AntialiasMode mode = AntialiasMode::Auto;
    return mode;
}
}  // namespace

GlApi DefaultGlApi() {
    const char* e = std::getenv("PLATFORMER_GLES");
    // Just the exact text "1" selects ES; an unset variable or another value means desktop.
    return e && std::strcmp(e, "1") == 0 ? GlApi::ES : GlApi::Desktop;
}

// Out-of-range requests are pulled in: 32 becomes 16, -1 becomes 0. Init lowers the number further
// to what the driver allows, and values below 2 switch multisampling off.
void SetMultisampling(int samples) { SelectedSamples() = std::clamp(samples, 0, 16); }
int Multisampling() { return SelectedSamples(); }
void SetAntialiasing(AntialiasMode mode) { SelectedAntialiasing() = mode; }
AntialiasMode Antialiasing() { return SelectedAntialiasing(); }

// Looks for these names anywhere in the driver's renderer string, with case respected, since the
// string carries further details around them. An empty string counts as hardware.
bool IsSoftwareRenderer(std::string_view renderer) {
    for (std::string_view name : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (renderer.find(name) != std::string_view::npos) return true;
    return false;
}

// An explicit choice is kept even on a software renderer; just Auto looks at the driver.
AntialiasMode ResolveAntialiasing(AntialiasMode wanted, bool software) {
    if (wanted != AntialiasMode::Auto) return wanted;
    return software ? AntialiasMode::EdgeFilter : AntialiasMode::Multisample;
}

void SetGlApi(GlApi api) { SelectedApi() = api; }
GlApi CurrentGlApi() { return SelectedApi(); }

// The matching context must be current before the call, since Init talks to it at once. On failure
// the half-built device is destroyed, null is returned and `error` says why.
std::unique_ptr<RenderDevice> CreateGlRenderDevice(bool offscreen, std::string& error, GlApi api) {
    auto d = std::make_unique<GlRenderDevice>(offscreen, api);
    if (!d->Init(error)) return nullptr;
    return d;
}

}  // namespace engine
