// Physics costs: one ray in a level of 200 static boxes and 50 capsules (the engine's Raycast
// against plain Bullet rayTest on the same Bullet world, in the same run), sphere overlaps, a
// world step against the number of moving bodies, and loading many triggers piled on one spot
// against the same number spread out. Heap allocations (operator new, malloc and
// Bullet's own allocator, tests/support/alloc_counter.h) are counted; steady-state queries and
// steps must allocate nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/assets/scene_loader.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_world.h"
#include "tests/support/alloc_counter.h"

namespace {

using namespace engine;

// A level: 200 static boxes 1 unit apart (a 20 × 10 grid of platforms at varying heights) and
// up to 50 capsules standing on them (more share their spots), driven along x like characters.
struct Level {
    Scene scene;
    std::vector<Rigidbody*> capsules;
    std::vector<Vector3> rayOrigins;

    explicit Level(int movingCapsules = 50) {
        Time::Reset();
        for (int i = 0; i < 200; ++i) {
            GameObject& g = scene.CreateGameObject("box");
            float x = static_cast<float>(i % 20) * 1.0f, z = static_cast<float>(i / 20) * 1.0f;
            float y = static_cast<float>((i * 7) % 5) * 0.25f;
            g.transform().SetPosition(Vector3(x, y - 0.5f, z));
            g.AddComponent<BoxCollider>().size = Vector3(0.95f, 1, 0.95f);
            rayOrigins.push_back(Vector3(x + 0.1f, y + 0.6f, z));
        }
        for (int i = 0; i < movingCapsules; ++i) {
            GameObject& g = scene.CreateGameObject("capsule");
            g.SetLayer(8);
            float x = static_cast<float>((i % 10) * 2), z = static_cast<float>(((i / 10) * 2) % 10) + 0.5f * static_cast<float>(i / 50);
            g.transform().SetPosition(Vector3(x, 3, z));
            auto& c = g.AddComponent<CapsuleCollider>();
            c.radius = 0.3f;
            c.height = 1.8f;
            c.center = Vector3(0, 0.9f, 0);
            c.friction = 0;
            auto& rb = g.AddComponent<Rigidbody>();
            rb.freezeRotation = true;
            capsules.push_back(&rb);
        }
        PhysicsWorld& w = scene.GetModule<PhysicsWorld>();
        for (int i = 0; i < 100; ++i) Step(w);  // settle; pair caches and buffers reach their size
    }
    void Step(PhysicsWorld& w) {
        for (size_t i = 0; i < capsules.size(); ++i)
            capsules[i]->velocity = Vector3((i % 2 ? 0.5f : -0.5f), capsules[i]->velocity.y, 0);
        w.OnFixedStep();
    }
};

// Writes hits into a fixed array, as game probes do.
struct FixedHits final : btCollisionWorld::RayResultCallback {
    std::array<float, 32> fractions{};
    int count = 0;
    FixedHits() {
        m_collisionFilterGroup = -1;
        m_collisionFilterMask = static_cast<int>(Physics::DefaultRaycastLayers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
        if (count < 32) fractions[static_cast<size_t>(count++)] = r.m_hitFraction;
        return m_closestHitFraction;  // keep going: every hit, like the engine's query
    }
};

Level& SharedLevel() {
    static Level level;
    return level;
}

void ReportAllocations(benchmark::State& state, uint64_t before, const char* name) {
    state.counters[name] = benchmark::Counter(static_cast<double>(alloc::Count() - before) /
                                              static_cast<double>(state.iterations()));
}

void BM_EngineRaycast(benchmark::State& state) {
    Level& level = SharedLevel();
    std::array<RaycastHit, 32> hits{};
    size_t i = 0, total = 0;
    Physics::Raycast(level.scene, level.rayOrigins[0], Vector3(0, -1, 0), 1, hits);  // first use
    uint64_t before = alloc::Count();
    for (auto _ : state) {
        const Vector3& o = level.rayOrigins[i++ % level.rayOrigins.size()];
        total += static_cast<size_t>(Physics::Raycast(level.scene, o, Vector3(0, -1, 0), 1, hits));
        benchmark::DoNotOptimize(hits);
    }
    ReportAllocations(state, before, "allocs/query");
    state.counters["hits/query"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EngineRaycast);

void BM_BulletRayTest(benchmark::State& state) {
    Level& level = SharedLevel();
    btDiscreteDynamicsWorld& world = physics_detail::BulletWorld(level.scene.GetModule<PhysicsWorld>());
    size_t i = 0, total = 0;
    {
        FixedHits cb;
        world.rayTest(btVector3(0, 5, 0), btVector3(0, 4, 0), cb);
    }
    uint64_t before = alloc::Count();
    for (auto _ : state) {
        const Vector3& o = level.rayOrigins[i++ % level.rayOrigins.size()];
        FixedHits cb;
        world.rayTest(btVector3(o.x, o.y, o.z), btVector3(o.x, o.y - 1, o.z), cb);
        total += static_cast<size_t>(cb.count);
        benchmark::DoNotOptimize(cb.fractions);
    }
    ReportAllocations(state, before, "allocs/query");
    state.counters["hits/query"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BulletRayTest);

// Both rays interleaved in one loop, so that the ratio does not depend on the machine's mood
// between two benchmarks.
void BM_RayRatio(benchmark::State& state) {
    Level& level = SharedLevel();
    btDiscreteDynamicsWorld& world = physics_detail::BulletWorld(level.scene.GetModule<PhysicsWorld>());
    std::array<RaycastHit, 32> hits{};
    using Clock = std::chrono::steady_clock;
    Clock::duration engineTime{}, bulletTime{};
    constexpr int kBatch = 256;
    size_t n = level.rayOrigins.size();
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int k = 0; k < kBatch; ++k) {
            const Vector3& o = level.rayOrigins[static_cast<size_t>(k) % n];
            benchmark::DoNotOptimize(Physics::Raycast(level.scene, o, Vector3(0, -1, 0), 1, hits));
        }
        auto t1 = Clock::now();
        for (int k = 0; k < kBatch; ++k) {
            const Vector3& o = level.rayOrigins[static_cast<size_t>(k) % n];
            FixedHits cb;
            world.rayTest(btVector3(o.x, o.y, o.z), btVector3(o.x, o.y - 1, o.z), cb);
            benchmark::DoNotOptimize(cb.count);
        }
        auto t2 = Clock::now();
        engineTime += t1 - t0;
        bulletTime += t2 - t1;
    }
    double rays = static_cast<double>(state.iterations()) * kBatch;
    double e = std::chrono::duration<double, std::nano>(engineTime).count() / rays;
    double b = std::chrono::duration<double, std::nano>(bulletTime).count() / rays;
    state.counters["engine_ns"] = e;
    state.counters["bullet_ns"] = b;
    state.counters["engine/bullet"] = e / b;
}
BENCHMARK(BM_RayRatio);

void BM_OverlapSphere(benchmark::State& state) {
    Level& level = SharedLevel();
    std::array<Collider*, 32> out{};
    size_t i = 0;
    Physics::OverlapSphere(level.scene, level.rayOrigins[0], 0.8f, out);
    uint64_t before = alloc::Count();
    for (auto _ : state) {
        const Vector3& o = level.rayOrigins[i++ % level.rayOrigins.size()];
        benchmark::DoNotOptimize(Physics::OverlapSphere(level.scene, o, 0.8f, out));
    }
    ReportAllocations(state, before, "allocs/query");
}
BENCHMARK(BM_OverlapSphere);

// One world step (sync, Bullet step, write-back, contact diff and events) of the 200-box level
// with N moving capsules.
void BM_WorldStep(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    PhysicsWorld& w = level.scene.GetModule<PhysicsWorld>();
    uint64_t before = alloc::Count();
    for (auto _ : state) level.Step(w);
    ReportAllocations(state, before, "allocs/step");
}
BENCHMARK(BM_WorldStep)->Arg(0)->Arg(1)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same static level stepped with Bullet recomputing every object's bounds each step (its
// default): what putting static scenery to sleep saves.
void BM_WorldStepAllBoundsRecomputed(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    PhysicsWorld& w = level.scene.GetModule<PhysicsWorld>();
    btDiscreteDynamicsWorld& world = physics_detail::BulletWorld(w);
    world.setForceUpdateAllAabbs(true);
    for (auto _ : state) level.Step(w);
    world.setForceUpdateAllAabbs(false);
}
BENCHMARK(BM_WorldStepAllBoundsRecomputed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Scene text of N box triggers (2 units wide), all at the origin or 3 units apart on a square
// grid in the ground plane, and a ball above them that falls through them onto a floor below.
std::string TriggerScene(int n, bool stacked) {
    std::string text = R"({"objects": [)";
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        float x = stacked ? 0 : 3.0f * static_cast<float>(i % side), z = stacked ? 0 : 3.0f * static_cast<float>(i / side);
        text += R"({"name": "t", "position": [)" + std::to_string(x) + ", 0, " + std::to_string(z) +
                R"(], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}]},)";
    }
    text += R"({"name": "floor", "position": [0, -3.5, 0], "components": [{"type": "BoxCollider", "size": [4, 1, 4]}]},
              {"name": "ball", "position": [0, 4, 0], "components": [{"type": "SphereCollider", "radius": 0.5},
              {"type": "Rigidbody"}]}]})";
    return text;
}

// Loading N triggers and running the first step (where the broadphase meets them all), piled
// (arg 1) or spread (arg 0). The teardown is timed apart.
void BM_TriggersLoad(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool stacked = state.range(1) != 0;
    const std::string text = TriggerScene(n, stacked);
    using Clock = std::chrono::steady_clock;
    Clock::duration teardown{};
    for (auto _ : state) {
        Time::Reset();
        Scene scene;
        scene.MakeActive();
        LoadResult r = SceneLoader::AddSceneText(scene, text, "scenes/triggers.json");
        if (!r) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        scene.Step(Time::fixedDeltaTime());
        state.PauseTiming();
        auto t0 = Clock::now();
        scene.Clear();
        teardown += Clock::now() - t0;
        state.ResumeTiming();
    }
    state.counters["teardown_ms"] = std::chrono::duration<double, std::milli>(teardown).count() /
                                    static_cast<double>(state.iterations());
}
BENCHMARK(BM_TriggersLoad)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"n", "stacked"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Frames after the load: a step of the scene of N triggers, piled or spread, once the ball
// fell through them and rests on the floor.
void BM_TriggersStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool stacked = state.range(1) != 0;
    Time::Reset();
    Scene scene;
    scene.MakeActive();
    if (LoadResult r = SceneLoader::AddSceneText(scene, TriggerScene(n, stacked), "scenes/triggers.json"); !r) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    for (int i = 0; i < 200; ++i) scene.Step(Time::fixedDeltaTime());
    uint64_t before = alloc::Count();
    for (auto _ : state) scene.Step(Time::fixedDeltaTime());
    ReportAllocations(state, before, "allocs/step");
    scene.Clear();
}
BENCHMARK(BM_TriggersStep)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"n", "stacked"})
    ->Unit(benchmark::kMicrosecond);


// --- one pair test at a time ------------------------------------------------------------------

using Poses = std::array<btTransform, 256>;

// A reproducible stream of numbers in [-1, 1).
struct Unit {
    uint32_t seed = 1;
    float operator()() { return static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f * 2 - 1; }
};

// Times `dispatcher`'s algorithm for the pair of `moving` (posed in turn at each of `poses`) and
// `other`, one test an iteration; `dropPoints`: the pair's points are dropped before each test,
// as a step does for trigger pairs. Counts the share of tests that find the shapes touching.
void TimePairTests(benchmark::State& state, btCollisionDispatcher& dispatcher, btCollisionObject& moving,
                   btCollisionObject& other, const Poses& poses, bool dropPoints) {
    btCollisionObjectWrapper wo(nullptr, other.getCollisionShape(), &other, other.getWorldTransform(), -1, -1);
    btCollisionObjectWrapper probe(nullptr, moving.getCollisionShape(), &moving, moving.getWorldTransform(), -1, -1);
    btCollisionAlgorithm* algo = dispatcher.findAlgorithm(&probe, &wo, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    btDispatcherInfo info;
    size_t i = 0;
    int touching = 0;
    btManifoldArray manifolds;
    for (auto _ : state) {
        const btTransform& pose = poses[i++ & 255];
        btCollisionObjectWrapper wm(nullptr, moving.getCollisionShape(), &moving, pose, -1, -1);
        btManifoldResult result(&wm, &wo);
        if (dropPoints) {
            manifolds.resize(0);
            algo->getAllContactManifolds(manifolds);
            if (manifolds.size()) manifolds[0]->clearManifold();
        }
        algo->processCollision(&wm, &wo, info, &result);
        btPersistentManifold* m = result.getPersistentManifold();
        touching += m->getNumContacts() && m->getContactPoint(0).getDistance() < 0;
    }
    state.counters["touching"] = static_cast<double>(touching) / static_cast<double>(state.iterations());
    algo->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(algo);
}

// One test of a trigger pair of a weapon's box and a character's capsule, as a world's step runs
// it (the pair's points dropped first), over 256 poses around touching: Bullet's convex test
// (arg 0) against the closed form (arg 1).
void BM_TriggerBoxCapsulePair(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    physics_detail::CapsulePairFunc funcs[4];
    if (state.range(0) != 0) physics_detail::UseClosedFormCapsulePairs(dispatcher, config, funcs);
    btBoxShape box(btVector3(0.225f, 0.225f, 0.45f));
    box.setMargin(0.04f);
    btCapsuleShape capsule(0.3f, 1.2f);
    btCollisionObject weapon, body;
    weapon.setCollisionShape(&box);
    weapon.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    body.setCollisionShape(&capsule);
    Poses poses;
    Unit unit;
    for (btTransform& t : poses) {
        btQuaternion q(unit(), unit(), unit(), unit() + 1.5f);
        t = btTransform(q.normalized(), btVector3(0.6f * unit(), 0.9f * unit(), 0.6f * unit()));
    }
    TimePairTests(state, dispatcher, weapon, body, poses, true);
}
BENCHMARK(BM_TriggerBoxCapsulePair)->Arg(0)->Arg(1);

// One test of a solid pair of a level's floor tile and a character's upright capsule, as a
// world's step runs it (the manifold kept from test to test, as for a body standing on the
// tile), over 256 poses around standing on the tile and against its sides: Bullet's convex test
// (arg 0) against the closed form (arg 1).
void BM_SolidBoxCapsulePair(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    physics_detail::CapsulePairFunc funcs[4];
    physics_detail::UseClosedFormCapsulePairs(dispatcher, config, funcs);
    for (auto& f : funcs) f.closedFormSolids = state.range(0) != 0;
    btBoxShape box(btVector3(1, 0.5f, 15));
    box.setMargin(0.04f);
    btCapsuleShape capsule(0.3f, 1.2f);
    btCollisionObject tile, body;
    tile.setCollisionShape(&box);
    body.setCollisionShape(&capsule);
    Poses poses;
    Unit unit;
    for (btTransform& t : poses) {
        // Centre 0.9 above the capsule's bottom: standing at y = 1.4 on the tile's top (y = 0.5).
        t = btTransform(btQuaternion::getIdentity(), btVector3(1.4f * unit(), 1.4f + 0.05f * unit(), 0));
    }
    TimePairTests(state, dispatcher, body, tile, poses, false);
}
BENCHMARK(BM_SolidBoxCapsulePair)->Arg(0)->Arg(1);

// The same for a ramp (a wedge 4 wide and 2 high, as the world builds it) and an upright
// capsule over 256 poses around standing on its slope.
void BM_SolidWedgeCapsulePair(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    physics_detail::CapsulePairFunc funcs[4];
    physics_detail::UseClosedFormCapsulePairs(dispatcher, config, funcs);
    for (auto& f : funcs) f.closedFormSolids = state.range(0) != 0;
    const btVector3 h(2, 1, 2);
    const btVector3 points[6] = {{-h.x(), -h.y(), -h.z()}, {h.x(), -h.y(), -h.z()}, {h.x(), h.y(), -h.z()},
                                 {-h.x(), -h.y(), h.z()},  {h.x(), -h.y(), h.z()},  {h.x(), h.y(), h.z()}};
    btConvexHullShape wedge(&points[0].x(), 6, sizeof(btVector3));
    wedge.setMargin(0.005f);
    wedge.setUserIndex(physics_detail::kWedgeShapeTag);
    btCapsuleShape capsule(0.3f, 1.2f);
    btCollisionObject ramp, body;
    ramp.setCollisionShape(&wedge);
    body.setCollisionShape(&capsule);
    Poses poses;
    Unit unit;
    for (btTransform& t : poses) {
        // The slope rises 1 in 2 through the centre; the cap's sphere (its centre 0.6 below the
        // capsule's) touches it with its centre 0.305 / cos(atan 0.5) = 0.341 above it.
        const float x = 1.8f * unit();
        t = btTransform(btQuaternion::getIdentity(), btVector3(x, 0.5f * x + 0.941f + 0.05f * unit(), 0));
    }
    TimePairTests(state, dispatcher, body, ramp, poses, false);
}
BENCHMARK(BM_SolidWedgeCapsulePair)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
