#pragma once
// The level and the reference walker shared by the character benchmarks: 200 boxes, start
// positions, walking and jumping patterns, a bare velocity-driven capsule with the motor's
// probe count (the floor a character's cost is compared with), the per-character result table
// and the physics step clock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_world.h"
#include "tests/support/alloc_counter.h"

namespace bench {

using namespace engine;

constexpr float kStep = 0.02f;
constexpr int kWarmUpFrames = 120;

// --- the level -------------------------------------------------------------------------------

struct BoxDesc {
    Vector3 center, size;
};

// 150 floor tiles 2 units long covering x in [-150, 150] (top at y = 0, 30 deep) and 50 low
// blocks on them, one every 6 units, which the walkers run into and jump over.
inline std::vector<BoxDesc> LevelBoxes() {
    std::vector<BoxDesc> boxes;
    for (int i = 0; i < 150; ++i) boxes.push_back({Vector3(-150 + 1 + 2.0f * i, -0.5f, 0), Vector3(2, 1, 30)});
    for (int i = 0; i < 50; ++i) boxes.push_back({Vector3(-147 + 6.0f * i, 0.2f, 0), Vector3(0.5f, 0.4f, 30)});
    return boxes;
}

inline Vector3 StartOf(int i) {
    return Vector3(-100 + 4.0f * static_cast<float>(i % 50), 0.05f, -12 + 2.4f * static_cast<float>(i / 50));
}
// The walk pattern of character i at frame f: back and forth every 2.4 s, a jump every 2 s
// (about half of the time is spent in the air).
inline float InputOf(int i, long long f) { return ((f + i * 13) % 240) < 120 ? 1.0f : -1.0f; }
inline bool JumpOf(int i, long long f) { return (f + i * 7) % 100 == 0; }

inline void BuildBoxes(Scene& scene, std::vector<GameObject*>* roots = nullptr) {
    for (const BoxDesc& b : LevelBoxes()) {
        GameObject& g = scene.CreateGameObject("box");
        g.transform().SetPosition(b.center);
        g.AddComponent<BoxCollider>().size = b.size;
        if (roots) roots->push_back(&g);
    }
}

inline GameObject& BuildCapsule(Scene& scene, int i) {
    GameObject& g = scene.CreateGameObject("character");
    g.SetLayer(8);
    g.transform().SetPosition(StartOf(i));
    auto& rb = g.AddComponent<Rigidbody>();
    rb.useGravity = false;
    rb.freezeRotation = true;
    auto& c = g.AddComponent<CapsuleCollider>();
    c.radius = 0.3f;
    c.height = 1.8f;
    c.center = Vector3(0, 0.9f, 0);
    c.friction = 0;
    return g;
}

// --- floor: a bare velocity-driven capsule with the motor's probe count ------------------------

class BareCapsule : public Component {
public:
    float input = 0;
    bool jump = false;

    void Awake() override {
        _body = GetComponent<Rigidbody>();
        _hits.resize(32);
    }
    void LateUpdate() override {
        const Vector3 p = transform().position();
        const Vector3 ahead(input >= 0 ? 1.0f : -1.0f, 0, 0);
        _grounded = probe(p + Vector3(0, 0.1f, 0), Vector3(0, -1, 0), 0.3f);
        probe(p + Vector3(0, 0.27f, 0), ahead, 0.4f);
        if (_grounded) probe(p + Vector3(0, 0.81f, 0), ahead, 0.4f);
        probe(p + Vector3(0, 0.81f, 0), ahead, 0.35f);
        if (jump && _grounded) _body->velocity.y = 10;
        jump = false;
    }
    void FixedUpdate() override {
        const float dt = Time::deltaTime();
        Vector3 v = _body->velocity;
        v.x = math::MoveToward(v.x, input * 5, math::Clamp01(10 * dt));
        v.z = 0;
        v.y -= 20 * dt;
        _body->velocity = v;
    }

private:
    bool probe(const Vector3& origin, const Vector3& direction, float length) {
        int n = Physics::Raycast(scene(), origin, direction, length, std::span<RaycastHit>(_hits),
                                 Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore);
        for (int i = 0; i < n; ++i)
            if (&_hits[static_cast<size_t>(i)].collider->gameObject() != &gameObject()) return true;
        return false;
    }
    Rigidbody* _body = nullptr;
    std::vector<RaycastHit> _hits;
    bool _grounded = false;
};

// --- results ---------------------------------------------------------------------------------

struct Result {
    double usPerCharacter = 0;
    double allocsPerFrame = 0;
    double physicsShare = -1;  // of the frame's time, when measured
};
inline std::map<std::string, std::map<int, Result>>& Results() {
    static std::map<std::string, std::map<int, Result>> r;
    return r;
}

// Times the physics world's fixed step: two modules run just before and just after it.
struct StepClock {
    std::chrono::steady_clock::time_point started;
    double seconds = 0;
};
class StepTimerStart : public SceneModule {
public:
    explicit StepTimerStart(Scene& s) : SceneModule(s) {}
    StepClock* clock = nullptr;
    int order() const override { return -100; }
    void OnFixedStep() override {
        if (clock) clock->started = std::chrono::steady_clock::now();
    }
};
class StepTimerEnd : public SceneModule {
public:
    explicit StepTimerEnd(Scene& s) : SceneModule(s) {}
    StepClock* clock = nullptr;
    int order() const override { return 100; }
    void OnFixedStep() override {
        if (clock) clock->seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - clock->started).count();
    }
};

template <class Frame>
void Measure(benchmark::State& state, const char* kind, int n, Frame&& frame, StepClock* physics = nullptr) {
    long long frames = 0;
    // Counted around the frames only: the benchmark library allocates in its own loop.
    uint64_t allocs = 0;
    if (physics) physics->seconds = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const uint64_t before = alloc::Count();
        frame(frames);
        allocs += alloc::Count() - before;
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Result r;
    r.usPerCharacter = seconds * 1e6 / static_cast<double>(frames) / n;
    r.allocsPerFrame = static_cast<double>(allocs) / static_cast<double>(frames);
    if (physics) {
        r.physicsShare = physics->seconds / seconds;
        state.counters["physics_share"] = r.physicsShare;
    }
    Results()[kind][n] = r;
    state.counters["us_per_character"] = r.usPerCharacter;
    state.counters["allocs_per_frame"] = r.allocsPerFrame;
    state.counters["characters"] = n;
}

// The floor itself: state.range(0) bare capsules walking and jumping on the level. The floor
// is a bare Bullet capsule: BM_Floor runs its contacts with the level through Bullet's own
// convex algorithm and is stored as "floor"; BM_FloorClosedForm runs them as every other scene
// does, in closed form, stored as "floor-closed". Register them with BENCHMARK in the program
// that compares with them.
inline void RunFloor(benchmark::State& state, const char* kind, bool closedForm) {
    const int n = static_cast<int>(state.range(0));
    Time::Reset();
    Time::SetFixedDeltaTime(kStep);
    auto scene = std::make_unique<Scene>();
    scene->MakeActive();
    physics_detail::UseClosedFormSolidPairs(scene->GetModule<PhysicsWorld>(), closedForm);
    BuildBoxes(*scene);
    std::vector<BareCapsule*> walkers;
    for (int i = 0; i < n; ++i) walkers.push_back(&BuildCapsule(*scene, i).AddComponent<BareCapsule>());

    auto frame = [&](long long f) {
        for (int i = 0; i < n; ++i) {
            BareCapsule& w = *walkers[static_cast<size_t>(i)];
            w.input = InputOf(i, f);
            if (JumpOf(i, f)) w.jump = true;
        }
        scene->Step(kStep);
    };
    for (long long f = 0; f < kWarmUpFrames; ++f) frame(-kWarmUpFrames + f);
    Measure(state, kind, n, frame);
}
inline void BM_Floor(benchmark::State& state) { RunFloor(state, "floor", false); }
inline void BM_FloorClosedForm(benchmark::State& state) { RunFloor(state, "floor-closed", true); }
}  // namespace bench
