// Replays and recording. BM_ApplyTape: one frame of a tape's keys and pointers (and its calls)
// applied, for tapes of 1,000 and 80,000 events at four events a frame; the cost follows the
// frame's own events, not the tape's length. BM_RecordFrame: the recorder's cost for one frame of live input (keys
// changing, a finger dragging, a varying step), with the heap allocations per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "apps/platformer/input_script.h"
#include "engine/core/scene.h"
#include "engine/input/scripted_input.h"
#include "engine/input/tape_recorder.h"
#include "tests/support/alloc_counter.h"

using namespace engine;

namespace {
// A tape of `events` events spread over `frames` frames: key spans and taps, finger downs,
// moves and ups.
std::string MakeTape(int events, int frames) {
    static const char* const keys[] = {"LeftArrow", "RightArrow", "Space", "Alpha1", "UpArrow"};
    std::string out = "{\"events\": [";
    for (int i = 0; i < events; ++i) {
        const double at = (static_cast<double>(i) * frames / events + 1) / 60.0;
        if (i) out += ",";
        char buf[160];
        switch (i % 4) {
            case 0: std::snprintf(buf, sizeof buf, "{\"at\": %.6f, \"until\": %.6f, \"key\": \"%s\"}", at, at + 0.3, keys[i % 5]); break;
            case 1: std::snprintf(buf, sizeof buf, "{\"at\": %.6f, \"key\": \"Space\", \"tap\": true}", at); break;
            case 2: std::snprintf(buf, sizeof buf, "{\"at\": %.6f, \"pointer\": \"down\", \"id\": 1, \"x\": 100, \"y\": 200}", at); break;
            default: std::snprintf(buf, sizeof buf, "{\"at\": %.6f, \"pointer\": \"up\", \"id\": 1}", at); break;
        }
        out += buf;
    }
    return out + "]}";
}

void BM_ApplyTape(benchmark::State& state) {
    const int events = static_cast<int>(state.range(0));
    const int frames = events / 4;  // the same four events a frame, whatever the length
    Scene scene;
    platformer::ScriptedInputDriver driver;
    platformer::InputScript script;
    if (std::string err = script.Load(MakeTape(events, frames), "bench.json", scene, driver, 60); !err.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    int frame = 1;
    for (auto _ : state) {
        script.ApplyInput(frame, driver);
        script.ApplyCalls(frame);
        if (++frame > frames) frame = 1;  // a new round starts the walk again
    }
    state.counters["events"] = events;
}
BENCHMARK(BM_ApplyTape)->Arg(1000)->Arg(80000);

void BM_RecordFrame(benchmark::State& state) {
    Input::Reset();
    TapeRecorder rec;
    ScriptedInput live;
    rec.Start(0);
    int n = 0;
    auto frame = [&] {
        ++n;
        rec.Step(1.0 / 60 + (n % 9) * 1e-5);
        live.SetKey(KeyCode::RightArrow, n % 40 < 25);
        if (n % 90 == 0) live.PointerDown(0, 100, 100);
        else if (n % 90 == 60) live.PointerUp(0);
        else live.PointerMove(0, 100.0f + static_cast<float>(n % 90), 120.0f);
        live.Commit();
    };
    for (int i = 0; i < 600; ++i) frame();  // warm-up
    uint64_t frames = 0, allocs = 0;
    for (auto _ : state) {
        const uint64_t before = alloc::Count();
        frame();
        allocs += alloc::Count() - before;
        if (++frames % 1000 == 0) {
            // What a checkpoint does: the buffers become text (this allocates; frames do not).
            state.PauseTiming();
            rec.Flush();
            state.ResumeTiming();
        }
    }
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    rec.Stop();
}
BENCHMARK(BM_RecordFrame);
}  // namespace

BENCHMARK_MAIN();
