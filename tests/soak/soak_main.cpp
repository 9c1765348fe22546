// The soak run: the demo level played by its tapes (keys, then the on-screen controls) again
// and again in one process, each round on fresh saved data, until the game time asked for has
// passed. After every round it samples the process's memory and the live object count, and it
// fails on any logged error, a round that does not end cleanly, objects left behind by a
// round, or memory that keeps growing after the first rounds.
//
//   soak [GAME_SECONDS=3600]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/platformer/runner.h"
#include "engine/core/log.h"
#include "engine/core/object.h"

namespace {
namespace fs = std::filesystem;

// Resident memory in MiB, from /proc/self/statm.
double ResidentMiB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int RunGame(std::vector<std::string> args) {
    args.insert(args.begin(), "platformer");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return platformer::Run(static_cast<int>(argv.size()), argv.data());
}
}  // namespace

int main(int argc, char** argv) {
    const double total = argc > 1 ? std::atof(argv[1]) : 3600;
    constexpr double kRound = 129;     // seconds of game time one tape plays
    constexpr double kGrowthMiB = 64;  // allowed growth over the memory after the warm-up rounds
    constexpr int kWarmUp = 2;
    const fs::path base = fs::temp_directory_path() / ("platformer-soak-" + std::to_string(getpid()));
    fs::create_directories(base);
    const size_t objectsBefore = engine::detail::LiveObjectCount();
    const auto start = std::chrono::steady_clock::now();
    double played = 0, warmMiB = 0, peakMiB = 0;
    int failures = 0;
    for (int round = 0; played < total; ++round) {
        const bool touch = round % 2 == 1;
        const fs::path data = base / ("round" + std::to_string(round));
        const int errorsBefore = engine::Log::Count(engine::LogLevel::Error);
        std::vector<std::string> args = {"--headless", "--input", touch ? "scripts/demo_run_touch.json" : "scripts/demo_run.json",
                                         "--seconds", std::to_string(static_cast<int>(kRound)), "--strict",
                                         "--data-dir", data.string()};
        if (touch) args.insert(args.begin() + 1, "--touch");
        const int rc = RunGame(args);
        played += kRound;
        fs::remove_all(data);
        const int errors = engine::Log::Count(engine::LogLevel::Error) - errorsBefore;
        const size_t objects = engine::detail::LiveObjectCount();
        const double mib = ResidentMiB();
        peakMiB = std::max(peakMiB, mib);
        if (round + 1 == kWarmUp) warmMiB = mib;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("soak: round %d (%s): exit %d, %d errors, %zu live objects after it, %.1f MiB resident; "
                    "%.0f s of game time in %.0f s\n",
                    round, touch ? "touch" : "keys", rc, errors, objects, mib, played, wall);
        std::fflush(stdout);
        if (rc != 0 || errors > 0) ++failures;
        if (objects != objectsBefore) {
            std::printf("soak: round %d left %zu objects alive (%zu before the first round)\n", round, objects,
                        objectsBefore);
            ++failures;
        }
        if (round >= kWarmUp && mib > warmMiB + kGrowthMiB) {
            std::printf("soak: memory grew from %.1f MiB after the warm-up to %.1f MiB\n", warmMiB, mib);
            ++failures;
        }
        if (failures) break;
    }
    fs::remove_all(base);
    std::printf("soak: %s after %.0f s of game time; peak %.1f MiB resident (%.1f after the warm-up)\n",
                failures ? "FAILED" : "passed", played, peakMiB, warmMiB);
    return failures ? 1 : 0;
}
