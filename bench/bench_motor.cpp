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
//    frame as the motor does (4 on the ground, 3 in the air) and walk and jump, their contacts
//    with the level tested by Bullet's own convex algorithm; "floor cf" is the same with the
//    contacts in closed form, as every other scene here runs them;
//  - peer: Bullet's own kinematic character controller walking the same level in a plain
//    Bullet world;
//  - fight: pairs of characters with weapons swinging at each other (animators running, no
//    rig), and hang: characters hanging on ledges and ropes with and without inverse kinematics.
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

#include <nlohmann/json.hpp>

#include "bench/motor_level.h"
#include "engine/animation/animator.h"
#include "engine/assets/scene_loader.h"
#include "engine/core/job_pool.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "src/combat/hit_pause_manager.h"
#include "src/combat/weapon.h"
#include "src/motor/characters.h"
#include "src/motor/motor.h"

using namespace engine;
using namespace bench;

namespace {

// A new active scene with the clock, the character registry and the hit pause reset.
std::unique_ptr<Scene> FreshScene() {
    Time::Reset();
    Time::SetFixedDeltaTime(kStep);
    Characters::Reset();
    HitPauseManager::Reset();
    auto scene = std::make_unique<Scene>();
    scene->MakeActive();
    return scene;
}

// --- motor -----------------------------------------------------------------------------------

void BM_Motor(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto scene = FreshScene();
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

// The second argument is the job pool's worker count (the animators on the workers).
void BM_Character(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    const int workersBefore = JobPool::Shared().workerCount();
    JobPool::Shared().SetWorkerCount(workers);
    auto scene = FreshScene();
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
    Measure(state, workers ? "character/workers" : "character", n, frame, &clock);
    scene.reset();
    Characters::Reset();
    JobPool::Shared().SetWorkerCount(workersBefore);
}
BENCHMARK(BM_Character)
    ->ArgNames({"", "workers"})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({500, 0})
    ->Args({100, 3})
    ->Args({500, 3})
    ->Unit(benchmark::kMicrosecond);

// --- fighting characters ---------------------------------------------------------------------

// Pairs of characters one unit apart, facing each other, each with a weapon whose trigger volume
// reaches the other and the sword's three-step combo (the third step a strong dash). Each presses
// attack every 25 frames, so they swing, strike, reel and are knocked down and get up. The
// animators run (the motor follows their states), without a rig: no pose is evaluated.
Vector3 FighterStartOf(int i) {
    const int pair = i / 2;
    return Vector3(-100 + 4.0f * static_cast<float>(pair % 50) + (i % 2 ? 1.0f : 0.0f), 0.05f,
                   -12 + 2.4f * static_cast<float>(pair / 50));
}

void BM_Fighting(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto scene = FreshScene();
    std::vector<GameObject*> roots;
    scene->BeginStaging();
    BuildBoxes(*scene, &roots);
    std::vector<CharacterMotor*> motors;
    for (int i = 0; i < n; ++i) {
        GameObject& g = BuildCapsule(*scene, i);
        g.transform().SetPosition(FighterStartOf(i));
        Animator& animator = g.AddComponent<Animator>();
        animator.controller = "animation/character.json";
        animator.generateRig = false;
        GameObject& w = scene->CreateGameObject("weapon");
        w.SetLayer(2);
        w.transform().SetParent(&g.transform(), false);
        w.transform().SetLocalPosition(Vector3(0, 1.0f, 0.3f));
        auto& box = w.AddComponent<BoxCollider>();
        box.isTrigger = true;
        box.size = Vector3(0.4f, 0.4f, 1.2f);
        box.center = Vector3(0, 0, 0.4f);
        Weapon& weapon = w.AddComponent<Weapon>();
        for (int k = 1; k <= 3; ++k) {
            ::Attack a;
            a.AnimationState = "Combo " + std::to_string(k);
            a.Start = 0.3f;
            a.Duration = 0.55f;
            a.Damage = 15;
            if (k == 3) {
                a.Dash = 1.5f;
                a.IsStrongDash = true;
            }
            weapon.Combo.push_back(a);
        }
        CharacterMotor& m = g.AddComponent<CharacterMotor>();
        m.Weapon = &weapon;
        motors.push_back(&m);
        roots.push_back(&g);
    }
    scene->EndStaging();
    scene->Commit(roots);

    auto frame = [&](long long f) {
        for (int i = 0; i < n; ++i) {
            CharacterMotor& m = *motors[static_cast<size_t>(i)];
            const CharacterMotor& other = *motors[static_cast<size_t>((i ^ 1) < n ? (i ^ 1) : i)];
            const bool right = other.transform().position().x >= m.transform().position().x;
            m.Direction = right ? CharacterDirection::Right : CharacterDirection::Left;
            if ((f + i * 17) % 25 == 0) m.InputAttack();
        }
        scene->Step(kStep);
    };
    for (long long f = 0; f < 4 * kWarmUpFrames; ++f) frame(-4 * kWarmUpFrames + f);
    // How much fighting goes on: the share of frames in which a character reels or is down.
    long long reeling = 0, down = 0, frames = 0;
    auto counted = [&](long long f) {
        frame(f);
        for (CharacterMotor* m : motors) {
            reeling += m->IsGettingHit();
            down += m->IsFalling();
        }
        ++frames;
    };
    Measure(state, "fight", n, counted);
    state.counters["reeling"] = static_cast<double>(reeling) / static_cast<double>(frames * n);
    state.counters["down"] = static_cast<double>(down) / static_cast<double>(frames * n);
    scene.reset();
    Characters::Reset();
}
BENCHMARK(BM_Fighting)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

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

// --- hanging on ledges and ropes ------------------------------------------------------------

// Characters made from the character prefab (rig, animator, IK chains) hanging in lanes of
// their own: even ones from a ledge, odd ones from a rope they swing back and forth every 2 s.
// The animators run (the hands, head and hips are corrected on their poses), so this counts the
// pose evaluation too; with the IK bones removed (second argument 0) the difference is the
// inverse kinematics.
void BM_MotorHanging(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool ik = state.range(1) != 0;
    auto scene = FreshScene();
    using json = nlohmann::json;
    json objects = json::array();
    for (int i = 0; i < n; ++i) {
        const float z = 3.0f * static_cast<float>(i);
        json hero = {{"prefab", "prefabs/character.json"}, {"id", "hero" + std::to_string(i)}};
        if (!ik) {
            const json none = {{"Bones", json::array()}};
            hero["components"] = json::array({{{"type", "CharacterMotor"},
                                               {"IK", {{"LeftArmChain", none}, {"RightArmChain", none}, {"UpperBodyChain", none},
                                                       {"LeftHand", nullptr}, {"RightHand", nullptr}, {"Head", nullptr}}}}});
        }
        if (i % 2 == 0) {
            objects.push_back({{"name", "ledge"},
                               {"position", {0.3, 3.25, z}},
                               {"components", json::array({{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", {0.6, 1.5, 0.5}}},
                                                           {{"type", "Edge"}}})}});
            hero["position"] = {0.3, 2.3, z};
        } else {
            objects.push_back({{"prefab", "prefabs/rope.json"}, {"position", {0.4, 7, z}}});
            hero["position"] = {0, 2, z};
        }
        objects.push_back(hero);
    }
    const json doc = {{"physics", {{"fixedDeltaTime", kStep}}}, {"objects", objects}};
    const LoadResult loaded = SceneLoader::AddSceneText(*scene, doc.dump(), "bench_hanging.json");
    if (!loaded.ok) {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    std::vector<CharacterMotor*> motors;
    for (int i = 0; i < n; ++i)
        motors.push_back(scene->FindById("hero" + std::to_string(i))->GetComponent<CharacterMotor>());

    auto frame = [&](long long f) {
        for (int i = 1; i < n; i += 2) motors[static_cast<size_t>(i)]->InputMovement((f % 200) < 100 ? 1.0f : -1.0f);
        scene->Step(kStep);
    };
    for (long long f = 0; f < 3 * kWarmUpFrames; ++f) frame(f);
    int hanging = 0;
    for (CharacterMotor* m : motors) hanging += m->IsHangingOnEdge() || m->IsHangingOnRope();
    if (hanging != n) {
        state.SkipWithError("not every character hangs");
        return;
    }
    Measure(state, ik ? "hang" : "hang-noik", n, frame);
    scene.reset();
    Characters::Reset();
}
BENCHMARK(BM_MotorHanging)->Args({10, 1})->Args({100, 1})->Args({10, 0})->Args({100, 0})->Unit(benchmark::kMicrosecond);

// --- floor -----------------------------------------------------------------------------------

BENCHMARK(BM_Floor)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorClosedForm)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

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
    for (int n : {100, 500})
        if (r["character/workers"].count(n) && r["floor"].count(n))
            std::printf("%10d characters, animators on 3 workers: %.2f us a character, character/floor %.2f\n", n,
                        r["character/workers"][n].usPerCharacter,
                        r["character/workers"][n].usPerCharacter / r["floor"][n].usPerCharacter);
    std::printf("\nWhole character against the floor (Bullet's contacts; cf: closed-form contacts)\n");
    std::printf("%10s %10s %8s %10s %12s %15s\n", "characters", "character", "floor", "floor cf", "char/floor",
                "char/floor cf");
    for (int n : {10, 100, 500}) {
        if (!r["character"].count(n) || !r["floor"].count(n) || !r["floor-closed"].count(n)) continue;
        const double c = r["character"][n].usPerCharacter, f = r["floor"][n].usPerCharacter,
                     g = r["floor-closed"][n].usPerCharacter;
        std::printf("%10d %10.2f %8.2f %10.2f %12.2f %15.2f\n", n, c, f, g, c / f, c / g);
    }
    std::printf("character: motor + animator evaluating the rig + physics; physics%%: its world step's share\n");
    std::printf("feed: the motor's animator parameter writes and state reads alone (part of motor)\n");
    std::printf("\nFighting characters (motor with weapons, running animators, no rig)\n");
    std::printf("%10s %8s %8s %13s\n", "characters", "fight", "motor", "fight allocs");
    for (int n : {10, 100, 500}) {
        if (!r["fight"].count(n) || !r["motor"].count(n)) continue;
        std::printf("%10d %8.2f %8.2f %13.2f\n", n, r["fight"][n].usPerCharacter, r["motor"][n].usPerCharacter,
                    r["fight"][n].allocsPerFrame);
    }

    std::printf("\nHanging on ledges and ropes (half each), animators posing the rig\n");
    std::printf("%10s %10s %14s %10s %12s %16s\n", "characters", "hang", "hang, no IK", "walking", "hang allocs",
                "no-IK allocs");
    for (int n : {10, 100}) {
        if (!r["hang"].count(n) || !r["hang-noik"].count(n)) continue;
        const Result h = r["hang"][n], q = r["hang-noik"][n];
        const double walk = r["motor"].count(n) ? r["motor"][n].usPerCharacter : 0;
        std::printf("%10d %10.2f %14.2f %10.2f %12.2f %16.2f\n", n, h.usPerCharacter, q.usPerCharacter, walk,
                    h.allocsPerFrame, q.allocsPerFrame);
    }
    std::printf("walking: the motor row above (animators off); hang includes pose evaluation and, with IK, its solves\n");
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
