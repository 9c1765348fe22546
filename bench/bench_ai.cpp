// Enemies fighting in pairs on the 200-box level: each pair stands face to face on opposite
// sides, set on each other, so that every frame runs the controller, the motor (attacks, hit
// reactions), the weapons' trigger volumes, health and the animator with its rig, as the enemy
// prefab builds them. Reported per frame (simulation only, no rendering) and per character at
// 100, 200 and 1,000 fighters (the cost of one fighter should not grow with the crowd),
// with heap allocations per steady frame, next to the floor (a bare Bullet capsule with the
// motor's probe count, its contacts through Bullet's convex algorithm) and the same floor with
// closed-form contacts, measured in the same run.
// The second argument is the job pool's worker count (0: everything on the main thread; 3: the
// animators evaluated on three workers beside it).
#include "bench/motor_level.h"

#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/assets/scene_loader.h"
#include "engine/core/job_pool.h"
#include "src/ai/ai_controller.h"
#include "src/combat/hit_pause_manager.h"
#include "src/companions/character_health.h"
#include "src/companions/character_side.h"
#include "src/companions/character_sleep.h"
#include "src/motor/characters.h"
#include "src/motor/motor.h"

using namespace bench;

namespace {

// Pair k stands at the k-th start position: one enemy facing right, the other 0.8 units on,
// facing left, each set on the other. Each row of 50 pairs is a fight of its own between two
// sides (1 and 2 in the first row, 3 and 4 in the next, ...): the line of attack looks only
// along the facing, so with two sides over all rows an ally standing level with a pair in
// another row would screen it, and the larger crowds would fight less. Built as scene data,
// as a level would place them.
constexpr int kPairsPerRow = 50;  // StartOf's row length

std::string Id(int i) {
    std::string id = std::to_string(i);
    id.insert(id.begin(), 'e');
    return id;
}

// Damage dealt per character and second of the run, by crowd size.
std::map<int, double>& Damage() {
    static std::map<int, double> d;
    return d;
}

std::string FightersScene(int n) {
    nlohmann::json objects = nlohmann::json::array();
    for (int i = 0; i < n; ++i) {
        const bool second = (i & 1) != 0;
        const Vector3 p = StartOf(i / 2) + Vector3(second ? 0.8f : 0, 0, 0);
        const std::string partner = Id(second ? i - 1 : i + 1);
        const int side = 2 * (i / 2 / kPairsPerRow) + (second ? 2 : 1);
        objects.push_back(
            {{"prefab", "prefabs/enemy.json"},
             {"id", Id(i)},
             {"position", {p.x, p.y, p.z}},
             {"components",
              {{{"type", "AIController"}, {"State", "Attack"}, {"Target", {{"ref", partner}}}},
               {{"type", "CharacterSleep"}, {"enabled", false}},  // no player to wake them
               {{"type", "CharacterSide"}, {"Side", side}},
               // They fight for the whole run (health keeps 1/16 steps at this size).
               {{"type", "CharacterHealth"}, {"Health", 1e6}, {"MaxHealth", 1e6}},
               {{"type", "CharacterMotor"}, {"Direction", second ? "Left" : "Right"}}}}});
    }
    return nlohmann::json{{"physics", {{"fixedDeltaTime", kStep}}}, {"objects", objects}}.dump();
}

// The results' name for a run on `workers` workers.
std::string FightKind(int workers) { return workers ? "fight/" + std::to_string(workers) + "w" : "fight"; }

void BM_FightingEnemies(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    const int workersBefore = JobPool::Shared().workerCount();
    JobPool::Shared().SetWorkerCount(workers);
    Time::Reset();
    Time::SetFixedDeltaTime(kStep);
    Characters::Reset();
    HitPauseManager::Reset();
    auto scene = std::make_unique<Scene>();
    scene->MakeActive();
    BuildBoxes(*scene);
    LoadResult r = SceneLoader::AddSceneText(*scene, FightersScene(n), "fighters.json");
    if (!r.ok) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    std::vector<GameObject*> fighters = r.roots;
    // Hit pauses would freeze the whole run: the swings keep their damage but pause nothing.
    auto frame = [&](long long) {
        HitPauseManager::Reset();
        scene->Step(kStep);
    };
    for (long long f = 0; f < kWarmUpFrames * 5; ++f) frame(f);
    const std::string kind = FightKind(workers);
    Measure(state, kind.c_str(), n, frame);
    state.counters["ms_per_frame"] = Results()[kind][n].usPerCharacter * n / 1000.0;
    // Proof that they fight: the damage dealt over the whole run, per character and second.
    double damage = 0;
    for (GameObject* g : fighters) damage += 1e6 - g->GetComponent<CharacterHealth>()->Health;
    Damage()[n * 100 + workers] = damage / n / (static_cast<double>(state.iterations() + kWarmUpFrames * 5) * kStep);
    state.counters["damage_per_character_second"] = Damage()[n * 100 + workers];
    scene.reset();
    Characters::Reset();
    JobPool::Shared().SetWorkerCount(workersBefore);
}
BENCHMARK(BM_FightingEnemies)
    ->ArgNames({"", "workers"})
    ->Args({100, 0})
    ->Args({200, 0})
    ->Args({1000, 0})
    ->Args({100, 3})
    ->Args({200, 3})
    ->Args({1000, 3})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Floor)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorClosedForm)->Arg(200)->Unit(benchmark::kMillisecond);

void PrintSummary() {
    auto& r = Results();
    for (int workers : {0, 3}) {
        const std::string kind = FightKind(workers);
        if (r[kind].empty()) continue;
        std::printf("\nEnemies fighting in pairs (controller, motor, weapons, health, animator with rig), %d workers\n",
                    workers);
        std::printf("%10s %14s %18s %14s %14s\n", "fighters", "ms per frame", "us per character", "damage/char/s",
                    "allocs/frame");
        for (const auto& [n, f] : r[kind])
            std::printf("%10d %14.3f %18.2f %14.2f %14.2f\n", n, f.usPerCharacter * n / 1000.0, f.usPerCharacter,
                        Damage()[n * 100 + workers], f.allocsPerFrame);
        if (r[kind].count(100) && r[kind].count(1000))
            std::printf("per fighter at 1000 / at 100: %.2f\n",
                        r[kind][1000].usPerCharacter / r[kind][100].usPerCharacter);
        if (r[kind].count(200) && r["floor"].count(200)) {
            const Result f = r[kind][200], b = r["floor"][200];
            std::printf("at 200: fighter %.2f us, floor %.2f us a character, fight/floor %.2f\n", f.usPerCharacter,
                        b.usPerCharacter, f.usPerCharacter / b.usPerCharacter);
            if (r["floor-closed"].count(200)) {
                const Result c = r["floor-closed"][200];
                std::printf("        floor with closed-form contacts %.2f us a character, fight/that floor %.2f\n",
                            c.usPerCharacter, f.usPerCharacter / c.usPerCharacter);
            }
        }
    }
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
