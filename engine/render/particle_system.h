#pragma once
// ParticleSystem: emits short-lived billboard particles from its object, as a steady rate and
// as timed bursts, and moves them under gravity; landing dust, hit sparks and checkpoint
// glows are made of these. Particles live in game time (they freeze while the time scale
// is 0) and are drawn as soft round camera-facing discs.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/render/mesh.h"

namespace engine {

// `count` particles emitted at `time` seconds into each emission cycle.
struct ParticleBurst {
    float time = 0;
    int count = 10;
};

class ParticleSystem : public Component {
public:
    // Designer fields.
    bool playOnAwake = true;
    bool looping = true;
    float duration = 5;           // seconds of one emission cycle
    float startLifetime = 1;      // seconds a particle lives
    float startSpeed = 5;         // units per second along the emission direction
    float startSize = 0.2f;       // diameter in world units
    Color startColor = Color::White();
    float gravityModifier = 0;    // multiple of the standard gravity (9.81 down) applied
    float rateOverTime = 10;      // particles per second while emitting
    std::vector<ParticleBurst> bursts;
    int maxParticles = 1000;      // emissions beyond this many live particles are dropped
    float sizeOverLifetime = 1;   // size factor reached at the end of life (linear from 1)
    Color colorOverLifetime{1, 1, 1, 0};  // colour factor reached at the end of life (from white)
    float shapeAngle = 25;        // half-angle in degrees of the emission cone about the forward axis
    float shapeRadius = 0;        // particles start inside a sphere of this radius
    bool worldSpace = true;       // particles stay where they were emitted when the object moves
    uint32_t randomSeed = 1;      // same seed, same particles

    // Starts emitting from the beginning of a cycle (nothing when already playing); with
    // `withChildren` the particle systems of every descendant start too.
    void Play() { Play(true); }
    void Play(bool withChildren);
    // Stops emitting; particles already out live their lifetime. With children as above.
    void Stop() { Stop(true); }
    void Stop(bool withChildren);
    // Removes every live particle.
    void Clear();
    // Emits `count` particles now, playing or not.
    void Emit(int count);

    // Between Play and Stop; a system that does not loop stops playing by itself once its
    // cycle is over and its last particle has died.
    bool isPlaying() const { return _playing; }
    bool isEmitting() const { return _playing && _emitting; }
    int particleCount() const { return static_cast<int>(_particles.size()); }
    // Seconds into the current emission cycle.
    float time() const { return _time; }

    // Advances the particles by `dt` seconds (Update does this with the frame's time step).
    void Simulate(float dt);

    // Camera-facing quads of the live particles into `out` (world space), for the renderer.
    void BuildMesh(Mesh& out, const Vector3& cameraRight, const Vector3& cameraUp) const;

    void Awake() override;
    // With playOnAwake, every activation starts the effect afresh (an object switched off and on
    // again, as recycled effects are, plays again).
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    REFLECTED_FRIEND;
    struct Particle {
        Vector3 position{0};  // world, or local when not worldSpace
        Vector3 velocity{0};
        float age = 0;
        float lifetime = 1;
    };
    void EmitOne();
    float Random01();
    void EmitWindow(float from, float to);

    std::vector<Particle> _particles;
    bool _playing = false;
    bool _emitting = true;   // false once a non-looping cycle has ended
    float _time = 0;
    float _rateCarry = 0;    // fractional particles owed by the rate
    uint64_t _rng = 0;

    // Reused arrays of BuildMesh.
    mutable std::vector<Vector3> _v;
    mutable std::vector<Color> _c;
    mutable std::vector<Vector2> _uv;
    mutable std::vector<int32_t> _t;
};

}  // namespace engine
