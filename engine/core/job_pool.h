#pragma once
// JobPool: a few worker threads that share the calling thread's loops over index ranges.
// The threads start on the first call that needs them and then wait for work; a call
// allocates nothing. With no workers (or in a build without threads, such as the
// WebAssembly one) every range runs on the calling thread, in order.
//
// The engine's pool (`Shared`) takes its worker count from PLATFORMER_WORKERS when that is set,
// otherwise it has none (the runner's --workers sets it too). Work given to it must touch only
// data no other range touches: which thread runs a range is not fixed.
#include <cstddef>
#include <memory>
#include <type_traits>

namespace engine {

class JobPool {
public:
    static constexpr int kMaxWorkers = 64;

    static JobPool& Shared();
    // The count PLATFORMER_WORKERS gives, 0 without it (what `Shared` starts with).
    static int DefaultWorkerCount();
    // Whether this build can run threads at all.
    static bool ThreadsAvailable();

    explicit JobPool(int workers);
    ~JobPool();
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;

    // Stops the running workers and keeps `workers` (clamped to 0..kMaxWorkers; always 0
    // without threads) for the next call. This and Prepare: from the thread that makes the
    // calls, never from inside a job.
    void SetWorkerCount(int workers);
    int workerCount() const;

    // Tells the workers that a call comes soon (within about two milliseconds): they wake now
    // and wait for it awake, so that it does not wait for them to wake. A hint only.
    void Prepare();

    // Calls fn(begin, end) for consecutive ranges of at most `grain` indices that together
    // cover [0, count) once each, on the workers and the calling thread, and returns when all
    // have run. A call made while the pool is busy (from a job, or from a second thread) runs
    // on its own thread. An exception thrown by a range reaches the caller once the ranges
    // running at that moment are done (the first one, if several threw); whether the ranges
    // not yet started still run is left open.
    template <class F>
    void ParallelFor(size_t count, size_t grain, F&& fn) {
        using Fn = std::remove_reference_t<F>;
        run(count, grain, [](void* f, size_t b, size_t e) { (*static_cast<Fn*>(f))(b, e); },
            const_cast<void*>(static_cast<const void*>(&fn)));
    }

private:
    using RangeFn = void (*)(void*, size_t, size_t);
    void run(size_t count, size_t grain, RangeFn fn, void* ctx);

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
