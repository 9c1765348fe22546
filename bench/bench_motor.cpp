// The character motor's cost per character and frame, on a level of 200 boxes with 10, 100 and
// 500 characters walking back and forth and jumping, next to a whole character and two
// references measured in the same run:
//  - motor: a full scene frame (the motors' late steps and fixed steps and the world step they
//    share) divided by the number of characters; the animators are switched off and build no
//    rig, so pose evaluation is not counted (the motor still sets every parameter and reads
//    the states);
//  - character: the whole character as the prefab builds it: the motor with its animator
//    switched on and the humanoid rig generated, so every frame evaluates the poses; the
//    physics share is the part of the frame spent in the world step (timed around it);
//  - floor: the same scene with bare velocity-driven capsules that cast as many probe rays per
//    frame as the motor does (4 on the ground, 3 in the air) and walk and jump;
//  - peer: Bullet's own kinematic character controller walking the same level in a plain
//    Bullet world.
// Every frame is one fixed step of 0.02 s. Heap allocations are counted over the timed frames
// and reported per steady-state frame. The program ends with a table of them all: the ratios
// motor/floor and motor/peer, the physics share of the whole character's frame, and the part
// of the motor's cost that is its animator's parameter lookups ("feed", measured alone).
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "engine/animation/animator.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "src/combat/hit_pause_manager.h"
#include "src/motor/characters.h"
#include "src/motor/motor.h"

using namespace engine;

namespace {

constexpr float kStep = 0.02f;
constexpr int kWarmUpFrames = 120;

// --- the level -------------------------------------------------------------------------------

struct BoxDesc {
    Vector3 center, size;
};

// 150 floor tiles 2 units long covering x in [-150, 150] (top at y = 0, 30 deep) and 50 low
// blocks on them, one every 6 units, which the walkers run into and jump over.
std::vector<BoxDesc> LevelBoxes() {
    std::vector<BoxDesc> boxes;
    for (int i = 0; i < 150; ++i) boxes.push_back({Vector3(-150 + 1 + 2.0f * i, -0.5f, 0), Vector3(2, 1, 30)});
    for (int i = 0; i < 50; ++i) boxes.push_back({Vector3(-147 + 6.0f * i, 0.2f, 0), Vector3(0.5f, 0.4f, 30)});
    return boxes;
}

Vector3 StartOf(int i) {
    return Vector3(-100 + 4.0f * static_cast<float>(i % 50), 0.05f, -12 + 2.4f * static_cast<float>(i / 50));
}
// The walk pattern of character i at frame f: back and forth every 2.4 s, a jump every 2 s
// (about half of the time is spent in the air).
float InputOf(int i, long long f) { return ((f + i * 13) % 240) < 120 ? 1.0f : -1.0f; }
bool JumpOf(int i, long long f) { return (f + i * 7) % 100 == 0; }

void BuildBoxes(Scene& scene, std::vector<GameObject*>* roots = nullptr) {
    for (const BoxDesc& b : LevelBoxes()) {
        GameObject& g = scene.CreateGameObject("box");
        g.transform().SetPosition(b.center);
        g.AddComponent<BoxCollider>().size = b.size;
        if (roots) roots->push_back(&g);
    }
}

GameObject& BuildCapsule(Scene& scene, int i) {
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
std::map<std::string, std::map<int, Result>>& Results() {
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

// --- motor -----------------------------------------------------------------------------------

void BM_Motor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Time::Reset();
    Time::SetFixedDeltaTime(kStep);
    Characters::Reset();
    HitPauseManager::Reset();
    auto scene = std::make_unique<Scene>();
    scene->MakeActive();
    std::vector<GameObject*> roots;
    // Staged, so that each motor wakes up with its body, capsule and animator in place.
    scene->BeginStaging();
    BuildBoxes(*scene, &roots);
    std::vector<CharacterMotor*> motors;
    for (int i = 0; i < n; ++i) {
        GameObject& g = BuildCapsule(*scene, i);
        Animator& animator = g.AddComponent<Animator>();
        animator.controller = "animation/character.json";
        animator.generateRig = false;  // no bone objects: the poses are not evaluated here
        motors.push_back(&g.AddComponent<CharacterMotor>());
        roots.push_back(&g);
    }
    scene->EndStaging();
    scene->Commit(roots);
    for (CharacterMotor* m : motors) m->GetComponent<Animator>()->SetEnabled(false);

    auto frame = [&](long long f) {
        for (int i = 0; i < n; ++i) {
            CharacterMotor& m = *motors[static_cast<size_t>(i)];
            const float input = InputOf(i, f);
            m.Direction = input > 0 ? CharacterDirection::Right : CharacterDirection::Left;
            m.InputMovement(input);
            if (JumpOf(i, f)) m.InputJump();
        }
        scene->Step(kStep);
    };
    for (long long f = 0; f < kWarmUpFrames; ++f) frame(-kWarmUpFrames + f);
    Measure(state, "motor", n, frame);
    scene.reset();
    Characters::Reset();
}
BENCHMARK(BM_Motor)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// --- the whole character ---------------------------------------------------------------------

void BM_Character(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Time::Reset();
    Time::SetFixedDeltaTime(kStep);
    Characters::Reset();
    HitPauseManager::Reset();
    auto scene = std::make_unique<Scene>();
    scene->MakeActive();
    StepClock clock;
    scene->GetModule<StepTimerStart>().clock = &clock;
    scene->GetModule<PhysicsWorld>();
    scene->GetModule<StepTimerEnd>().clock = &clock;
    std::vector<GameObject*> roots;
    scene->BeginStaging();
    BuildBoxes(*scene, &roots);
    std::vector<CharacterMotor*> motors;
    for (int i = 0; i < n; ++i) {
        GameObject& g = BuildCapsule(*scene, i);
        g.AddComponent<Animator>().controller = "animation/character.json";  // rig generated
        motors.push_back(&g.AddComponent<CharacterMotor>());
        roots.push_back(&g);
    }
    scene->EndStaging();
    scene->Commit(roots);

    auto frame = [&](long long f) {
        for (int i = 0; i < n; ++i) {
            CharacterMotor& m = *motors[static_cast<size_t>(i)];
            const float input = InputOf(i, f);
            m.Direction = input > 0 ? CharacterDirection::Right : CharacterDirection::Left;
            m.InputMovement(input);
            if (JumpOf(i, f)) m.InputJump();
        }
        scene->Step(kStep);
    };
    for (long long f = 0; f < kWarmUpFrames; ++f) frame(-kWarmUpFrames + f);
    Measure(state, "character", n, frame, &clock);
    scene.reset();
    Characters::Reset();
}
BENCHMARK(BM_Character)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// --- the animator feed alone ----------------------------------------------------------------

// The parameter writes (through resolved parameter ids, as the motor makes them) and state
// reads the motor makes on its animator each frame, without the motor: the share of the
// motor's cost that is feeding the animator.
void BM_AnimatorFeed(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Time::Reset();
    auto scene = std::make_unique<Scene>();
    std::vector<Animator*> animators;
    for (int i = 0; i < n; ++i) {
        Animator& a = BuildCapsule(*scene, i).AddComponent<Animator>();
        a.SetController("animation/character.json");
        a.SetEnabled(false);
        animators.push_back(&a);
    }
    static const AnimatorParameterId kBools[] = {
        AnimatorParameterId("IsJumping"),      AnimatorParameterId("IsGrounded"),     AnimatorParameterId("IsPushing"),
        AnimatorParameterId("IsHangingOnEdge"), AnimatorParameterId("IsHangingOnRope"), AnimatorParameterId("IsEdgeJumping"),
        AnimatorParameterId("KnockOut"),       AnimatorParameterId("KeepFalling"),    AnimatorParameterId("WasJustHit"),
        AnimatorParameterId("IsSliding"),      AnimatorParameterId("IsEdgeClimbing"), AnimatorParameterId("IsOnWall"),
        AnimatorParameterId("IsRopeClimbing"), AnimatorParameterId("ComboBreak"),     AnimatorParameterId("SecondJump")};
    static const AnimatorParameterId kJumpLeg("JumpLeg"), kWalk("Walk"), kClimb("Climb"), kTurn("Turn");
    auto frame = [&](long long f) {
        const bool on = (f & 1) != 0;
        for (Animator* a : animators) {
            benchmark::DoNotOptimize(a->GetCurrentAnimatorStateInfo(0));
            benchmark::DoNotOptimize(a->GetNextAnimatorStateInfo(0));
            a->SetFloat(kJumpLeg, on ? 1.0f : -1.0f);
            a->SetFloat(kWalk, on ? 1.0f : 0.0f, 0.05f, kStep);
            for (const AnimatorParameterId& b : kBools) a->SetBool(b, on);
            a->SetFloat(kClimb, 0);
            a->SetFloat(kTurn, 0);
            a->speed = 1;
        }
    };
    for (long long f = 0; f < kWarmUpFrames; ++f) frame(f);
    Measure(state, "feed", n, frame);
}
BENCHMARK(BM_AnimatorFeed)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// --- floor -----------------------------------------------------------------------------------

void BM_Floor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Time::Reset();
    Time::SetFixedDeltaTime(kStep);
    auto scene = std::make_unique<Scene>();
    scene->MakeActive();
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
    Measure(state, "floor", n, frame);
}
BENCHMARK(BM_Floor)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// --- peer: Bullet's kinematic character controller -------------------------------------------

struct PeerWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btBoxShape>> boxShapes;
    std::vector<std::unique_ptr<btCollisionObject>> boxes;
    btCapsuleShape capsule{0.3f, 1.2f};
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;

    explicit PeerWorld(int n) {
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
        world.setGravity(btVector3(0, -20, 0));
        world.setForceUpdateAllAabbs(false);
        for (const BoxDesc& b : LevelBoxes()) {
            boxShapes.push_back(std::make_unique<btBoxShape>(btVector3(b.size.x / 2, b.size.y / 2, b.size.z / 2)));
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(boxShapes.back().get());
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(b.center.x, b.center.y, b.center.z)));
            world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            boxes.push_back(std::move(o));
        }
        for (int i = 0; i < n; ++i) {
            const Vector3 p = StartOf(i) + Vector3(0, 0.9f, 0);
            auto g = std::make_unique<btPairCachingGhostObject>();
            g->setCollisionShape(&capsule);
            g->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            g->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            world.addCollisionObject(g.get(), btBroadphaseProxy::CharacterFilter, btBroadphaseProxy::AllFilter);
            auto c = std::make_unique<btKinematicCharacterController>(g.get(), &capsule, 0.35f, btVector3(0, 1, 0));
            c->setGravity(btVector3(0, -20, 0));
            c->setJumpSpeed(10);
            world.addAction(c.get());
            ghosts.push_back(std::move(g));
            controllers.push_back(std::move(c));
        }
    }
    ~PeerWorld() {
        for (auto& c : controllers) world.removeAction(c.get());
        for (auto& g : ghosts) world.removeCollisionObject(g.get());
        for (auto& b : boxes) world.removeCollisionObject(b.get());
    }
};

void BM_Peer(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto peer = std::make_unique<PeerWorld>(n);
    auto frame = [&](long long f) {
        for (int i = 0; i < n; ++i) {
            btKinematicCharacterController& c = *peer->controllers[static_cast<size_t>(i)];
            c.setWalkDirection(btVector3(InputOf(i, f) * 5 * kStep, 0, 0));
            if (JumpOf(i, f) && c.onGround()) c.jump();
        }
        peer->world.stepSimulation(kStep, 0, kStep);
    };
    for (long long f = 0; f < kWarmUpFrames; ++f) frame(-kWarmUpFrames + f);
    Measure(state, "peer", n, frame);
}
BENCHMARK(BM_Peer)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void PrintSummary() {
    auto& r = Results();
    std::printf("\nMicroseconds per character per frame (one fixed step and one late step a frame)\n");
    std::printf("%10s %8s %10s %9s %8s %8s %12s %11s %8s %20s %13s %13s %13s\n", "characters", "motor", "character",
                "physics%", "floor", "peer", "motor/floor", "motor/peer", "feed", "(motor-feed)/floor",
                "motor allocs", "char allocs", "floor allocs");
    for (int n : {10, 100, 500}) {
        if (!r["motor"].count(n) || !r["floor"].count(n) || !r["peer"].count(n) || !r["feed"].count(n) ||
            !r["character"].count(n))
            continue;
        const Result m = r["motor"][n], c = r["character"][n], f = r["floor"][n], p = r["peer"][n], a = r["feed"][n];
        std::printf("%10d %8.2f %10.2f %9.1f %8.2f %8.2f %12.2f %11.2f %8.2f %20.2f %13.2f %13.2f %13.2f\n", n,
                    m.usPerCharacter, c.usPerCharacter, 100 * c.physicsShare, f.usPerCharacter, p.usPerCharacter,
                    m.usPerCharacter / f.usPerCharacter, m.usPerCharacter / p.usPerCharacter, a.usPerCharacter,
                    (m.usPerCharacter - a.usPerCharacter) / f.usPerCharacter, m.allocsPerFrame, c.allocsPerFrame,
                    f.allocsPerFrame);
    }
    std::printf("character: motor + animator evaluating the rig + physics; physics%%: its world step's share\n");
    std::printf("feed: the motor's animator parameter writes and state reads alone (part of motor)\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
    benchmark::Shutdown();
    return 0;
}
