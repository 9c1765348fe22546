/*
 * Emits and moves particles on the CPU and turns them into camera-facing quads. Update passes the
 * frame's time to Simulate, which first ages and moves the live particles, then walks the emission
 * clock and hands stretches of the cycle to EmitWindow; from there Emit and EmitOne append to
 * _particles. BuildMesh reads that list separately and changes no particle. Emission draws its
 * random numbers from _rng, which Play reseeds, so the sequence of calls and time steps decides
 * what a seed produces.
 */
#include "engine/render/particle_system.h"

#include <algorithm>

#include "engine/core/running_list.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace engine {
namespace {

constexpr float kGravity = 9.81f;
// A frame far longer than the cycle (a stall, or a tiny duration) emits at most this many
// cycles' worth.
constexpr int kMaxCyclesPerStep = 64;

// Multiplies alpha as well, so a fade over the lifetime scales the start colour's own alpha
// instead of replacing it.
Color Mul(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
Color Lerp(const Color& a, const Color& b, float t) {
    return {math::Lerp(a.r, b.r, t), math::Lerp(a.g, b.g, t), math::Lerp(a.b, b.b, t), math::Lerp(a.a, b.a, t)};
}

}  // namespace

void ParticleSystem::Awake() {
    // Only the reservation is capped at 100000: EmitOne checks the unclamped maxParticles, and the
    // list grows past the reserve if it must. The lower bound keeps a negative maximum from
    // becoming a huge size_t.
    _particles.reserve(static_cast<size_t>(std::clamp(maxParticles, 0, 100000)));
    if (playOnAwake) Play(false);
}

void ParticleSystem::OnEnable() {
    RunningList<ParticleSystem>::Join(*this);
    if (!playOnAwake) return;
    Clear();
    // Play does nothing while _playing is set, so the flag is dropped first to make the cycle, the
    // carry and the random sequence start over.
    _playing = false;
    Play(false);
}

void ParticleSystem::OnDisable() { RunningList<ParticleSystem>::Leave(*this); }

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

void ParticleSystem::Play(bool withChildren) {
    // Particles still out from an earlier run stay in the list; a restart resets the clock and the
    // random state, not the particles.
    if (!_playing) {
        _playing = true;
        _emitting = true;
        _time = 0;
        _rateCarry = 0;
        _rng = randomSeed * 0x9E3779B97F4A7C15ull + 1;
    }
    if (!withChildren) return;
    std::vector<ParticleSystem*> all;
    gameObject().GetComponentsInChildren<ParticleSystem>(all, true);
    // The list already reaches down the whole hierarchy, so each system is started with false;
    // passing true would walk the same subtrees again.
    for (ParticleSystem* ps : all)
        if (ps != this) ps->Play(false);
}

// Only the flag changes. Simulate keeps moving the remaining particles, and the next Play begins a
// new cycle rather than resuming this one.
void ParticleSystem::Stop(bool withChildren) {
    _playing = false;
    if (!withChildren) return;
    std::vector<ParticleSystem*> all;
    gameObject().GetComponentsInChildren<ParticleSystem>(all, true);
    for (ParticleSystem* ps : all)
        if (ps != this) ps->Stop(false);
}

void ParticleSystem::Clear() { _particles.clear(); }

// A zero or negative count emits nothing, and EmitOne drops whatever exceeds maxParticles.
void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) EmitOne();
}

float ParticleSystem::Random01() {
    // splitmix64: small, fast and the same on every machine.
    uint64_t z = (_rng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 24 bits fit a float exactly, so the result lies in [0, 1): the largest value is
    // 16777215 / 16777216 and rounding cannot lift it to 1.
    return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

void ParticleSystem::EmitOne() {
    if (startLifetime <= 0 || static_cast<int>(_particles.size()) >= maxParticles) return;
    // A direction spread evenly over the cone's cap around +z.
    float cosA = std::cos(std::clamp(shapeAngle, 0.0f, 180.0f) * math::Deg2Rad);
    // Equal steps in z cut equal areas from a sphere, so a uniform z gives an even spread where a
    // uniform angle would crowd the axis. With shapeAngle 25, z runs from 1 down to about 0.906;
    // 180 degrees covers the whole sphere.
    float z = math::Lerp(1.0f, cosA, Random01());
    float phi = 2 * math::kPi * Random01();
    float s = std::sqrt(std::max(0.0f, 1 - z * z));
    Vector3 dir(s * std::cos(phi), s * std::sin(phi), z);
    Vector3 offset(0);
    if (shapeRadius > 0) {
        float oz = 2 * Random01() - 1, ophi = 2 * math::kPi * Random01();
        float os = std::sqrt(std::max(0.0f, 1 - oz * oz));
        // The cube root evens out the density by volume: a draw of 0.125 gives half the radius,
        // and the inner half holds an eighth of the sphere's volume.
        offset = Vector3(os * std::cos(ophi), os * std::sin(ophi), oz) * (shapeRadius * std::cbrt(Random01()));
    }
    Particle p;
    p.lifetime = startLifetime;
    if (worldSpace) {
        p.position = transform().TransformPoint(offset);
        // Rotation alone is applied, so the object's scale does not alter the speed of world-space
        // particles.
        p.velocity = transform().rotation() * dir * startSpeed;
    } else {
        p.position = offset;
        p.velocity = dir * startSpeed;
    }
    _particles.push_back(p);
}

void ParticleSystem::EmitWindow(float from, float to) {
    // The fraction carries over between calls, so low rates survive short frames: 10 per second
    // over 0.016 s adds 0.16, and the seventh such frame reaches 1.12, emits one and keeps 0.12.
    _rateCarry += std::max(rateOverTime, 0.0f) * (to - from);
    int n = static_cast<int>(_rateCarry);
    _rateCarry -= static_cast<float>(n);
    Emit(n);
    // The window includes its start and excludes its end, so a burst on the border of two windows
    // fires once, in the later one.
    for (const ParticleBurst& b : bursts)
        if (b.time >= from && b.time < to) Emit(b.count);
}

void ParticleSystem::Simulate(float dt) {
    // Written this way round so that a NaN step is refused along with zero and negative ones.
    if (!(dt > 0)) return;
    Vector3 gravity(0, -kGravity * gravityModifier, 0);
    // Local particles are turned with the object when drawn, so world-down is first expressed in
    // the object's axes.
    if (!worldSpace) gravity = glm::inverse(transform().rotation()) * gravity;
    for (size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap and i stays put, so the moved one is still aged in
            // this step. Removal is cheap but does not keep the list's order.
            p = _particles.back();
            _particles.pop_back();
            continue;
        }
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        ++i;
    }
    if (_playing && _emitting) {
        const float cycle = std::max(duration, 1e-3f);
        float from = _time, to = _time + dt;
        // Splits the step at cycle ends. With duration 5, _time 4.9 and dt 0.3, it emits for 4.9
        // to 5, then for 0 to 0.2, and leaves _time at 0.2. Particles born here first move in the
        // next step.
        for (int k = 0;; ++k) {
            if (to < cycle) {
                EmitWindow(from, to);
                _time = to;
                break;
            }
            EmitWindow(from, cycle);
            if (!looping) {
                _emitting = false;
                _time = cycle;
                break;
            }
            to -= cycle;
            from = 0;
            if (k + 1 >= kMaxCyclesPerStep) {
                // Whole cycles beyond the limit are skipped, but the clock keeps its place within
                // the cycle.
                _time = std::fmod(to, cycle);
                break;
            }
        }
    }
    // Tested after emission, so particles born in the closing window keep the system playing until
    // they die.
    if (_playing && !_emitting && _particles.empty()) _playing = false;
}

void ParticleSystem::BuildMesh(Mesh& out, const Vector3& cameraRight, const Vector3& cameraUp) const {
    _v.clear();
    _c.clear();
    _uv.clear();
    _t.clear();
    const Matrix4& world = transform().localToWorldMatrix();
    for (const Particle& p : _particles) {
        // The division is sound because EmitOne refuses lifetimes of zero or less.
        float t = math::Clamp01(p.age / p.lifetime);
        Vector3 centre = worldSpace ? p.position : Vector3(world * Vector4(p.position, 1));
        // With startSize 0.2 and sizeOverLifetime 0.5, a particle halfway through its life has
        // factor 0.75 and a half-width of 0.075.
        float half = 0.5f * startSize * math::Lerp(1.0f, sizeOverLifetime, t);
        Color c = Mul(startColor, Lerp(Color::White(), colorOverLifetime, t));
        Vector3 r = cameraRight * half, u = cameraUp * half;
        auto base = static_cast<int32_t>(_v.size());
        _v.insert(_v.end(), {centre - r - u, centre + r - u, centre + r + u, centre - r + u});
        _c.insert(_c.end(), {c, c, c, c});
        _uv.insert(_uv.end(), {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)});
        // Two triangles share the diagonal from the first corner to the third; the second
        // particle, with base 4, gets 4, 5, 6 and 4, 6, 7.
        _t.insert(_t.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    out.Clear();
    out.SetVertices(_v);
    out.SetColors(_c);
    out.SetUVs(_uv);
    out.SetTriangles(_t);
}

}  // namespace engine

REFLECT_RECORD(engine::ParticleBurst) {
    t.Field("time", &engine::ParticleBurst::time, "seconds into the cycle");
    t.Field("count", &engine::ParticleBurst::count, "particles emitted at once");
}

REFLECT_COMPONENT(engine::ParticleSystem) {
    t.Doc("Emits particles in a cone along its object's forward axis (dust, sparks).");
    using P = engine::ParticleSystem;
    t.Field("playOnAwake", &P::playOnAwake, "start emitting when switched on");
    t.Field("looping", &P::looping, "repeat the cycle");
    t.Field("duration", &P::duration, "seconds of one emission cycle");
    t.Field("startLifetime", &P::startLifetime, "seconds a particle lives");
    t.Field("startSpeed", &P::startSpeed, "units per second along the emission direction");
    t.Field("startSize", &P::startSize, "diameter, units");
    t.Field("startColor", &P::startColor, "colour at birth");
    t.Field("gravityModifier", &P::gravityModifier, "multiple of the standard gravity (9.81 down)");
    t.Field("rateOverTime", &P::rateOverTime, "particles per second while emitting");
    t.Field("bursts", &P::bursts, "particles emitted at once at given times");
    t.Field("maxParticles", &P::maxParticles, "emissions beyond this many live particles are dropped");
    t.Field("sizeOverLifetime", &P::sizeOverLifetime, "size factor at the end of life (from 1)");
    t.Field("colorOverLifetime", &P::colorOverLifetime, "colour factor at the end of life (from white)");
    t.Field("shapeAngle", &P::shapeAngle, "half-angle of the emission cone, degrees");
    t.Field("shapeRadius", &P::shapeRadius, "particles start inside a sphere of this radius, units");
    t.Field("worldSpace", &P::worldSpace, "particles stay where emitted when the object moves");
    t.Field("randomSeed", &P::randomSeed, "seed of the particles' randomness (same seed, same effect)");
    t.State("_playing", &P::_playing);
    t.State("_time", &P::_time);
    // Play and Stop are overloaded, so the cast picks the version without arguments, which
    // includes the children.
    t.Method("Play", static_cast<void (P::*)()>(&P::Play));
    t.Method("Stop", static_cast<void (P::*)()>(&P::Stop));
    t.Method("Clear", &P::Clear);
    t.Method("Emit", &P::Emit);
}
