#include "engine/core/job_pool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <utility>

#include "engine/core/log.h"

// Browsers run the WebAssembly build on one thread unless it is built for shared memory,
// which this project's web build is not.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define PLATFORMER_JOB_THREADS 0
#else
#define PLATFORMER_JOB_THREADS 1
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace engine {

namespace {

void RunInline(size_t count, size_t grain, void (*fn)(void*, size_t, size_t), void* ctx) {
    for (size_t b = 0; b < count; b += grain) fn(ctx, b, std::min(count, b + grain));
}

}  // namespace

struct JobPool::Impl {
    int wanted = 0;
    std::atomic<bool> busy{false};
#if PLATFORMER_JOB_THREADS
    struct Job {
        RangeFn fn = nullptr;
        void* ctx = nullptr;
        size_t count = 0, grain = 1;
        uint32_t chunks = 0;
    };
    std::mutex m;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    // Guarded by m.
    bool stop = false;
    uint32_t serial = 0;  // of the job last posted
    Job job;
    int inJob = 0;  // workers that took the posted job and have not finished with it
    std::exception_ptr error;
    // The job's serial in the high half, the next chunk to hand out in the low half: a worker
    // that took an older job can never claim a chunk of a newer one.
    std::atomic<uint64_t> claim{0};

    void work(const Job& j, uint32_t s) {
        const uint64_t tag = static_cast<uint64_t>(s) << 32;
        uint64_t c = claim.load(std::memory_order_acquire);
        for (;;) {
            if ((c & 0xffffffff00000000ull) != tag || static_cast<uint32_t>(c) >= j.chunks) return;
            if (!claim.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) continue;
            const size_t b = static_cast<size_t>(static_cast<uint32_t>(c)) * j.grain;
            try {
                j.fn(j.ctx, b, std::min(j.count, b + j.grain));
            } catch (...) {
                std::lock_guard lk(m);
                if (!error) error = std::current_exception();
            }
            c = claim.load(std::memory_order_acquire);
        }
    }

    void workerLoop(uint32_t seen) {
        std::unique_lock lk(m);
        for (;;) {
            wake.wait(lk, [&] { return stop || serial != seen; });
            if (stop) return;
            seen = serial;
            const Job j = job;
            ++inJob;
            lk.unlock();
            work(j, seen);
            lk.lock();
            if (--inJob == 0) done.notify_all();
        }
    }

    void startThreads() {
        uint32_t s;
        {
            std::lock_guard lk(m);
            stop = false;
            s = serial;
        }
        threads.reserve(static_cast<size_t>(wanted));
        while (static_cast<int>(threads.size()) < wanted) threads.emplace_back([this, s] { workerLoop(s); });
    }

    void stopThreads() {
        {
            std::lock_guard lk(m);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    }
#endif
};

JobPool& JobPool::Shared() {
    static JobPool pool(DefaultWorkerCount());
    return pool;
}

bool JobPool::ThreadsAvailable() { return PLATFORMER_JOB_THREADS != 0; }

int JobPool::DefaultWorkerCount() {
    if (!ThreadsAvailable()) return 0;
    if (const char* v = std::getenv("PLATFORMER_WORKERS"); v && *v) {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (end && *end == 0 && n >= 0 && n <= kMaxWorkers) return static_cast<int>(n);
        Log::Warning("PLATFORMER_WORKERS: '", v, "' is not a worker count from 0 to ", kMaxWorkers,
                     "; using the default");
    }
#if PLATFORMER_JOB_THREADS
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 0, kDefaultWorkers);
#else
    return 0;
#endif
}

JobPool::JobPool(int workers) : _impl(std::make_unique<Impl>()) { SetWorkerCount(workers); }

JobPool::~JobPool() {
#if PLATFORMER_JOB_THREADS
    _impl->stopThreads();
#endif
}

void JobPool::SetWorkerCount(int workers) {
    workers = ThreadsAvailable() ? std::clamp(workers, 0, kMaxWorkers) : 0;
#if PLATFORMER_JOB_THREADS
    if (workers != static_cast<int>(_impl->threads.size())) _impl->stopThreads();
#endif
    _impl->wanted = workers;
}

int JobPool::workerCount() const { return _impl->wanted; }

void JobPool::run(size_t count, size_t grain, RangeFn fn, void* ctx) {
    if (count == 0) return;
    grain = std::max<size_t>(grain, 1);
    Impl& p = *_impl;
    if (p.wanted == 0 || count <= grain || p.busy.exchange(true, std::memory_order_acquire)) {
        RunInline(count, grain, fn, ctx);
        return;
    }
#if PLATFORMER_JOB_THREADS
    struct Release {
        std::atomic<bool>& busy;
        ~Release() { busy.store(false, std::memory_order_release); }
    } release{p.busy};
    if (static_cast<int>(p.threads.size()) != p.wanted) p.startThreads();
    // Chunk numbers fit the low half of the claim word.
    grain = std::max(grain, count / 0x7fffffffu + 1);
    Impl::Job j{fn, ctx, count, grain, static_cast<uint32_t>((count + grain - 1) / grain)};
    uint32_t s;
    {
        std::lock_guard lk(p.m);
        p.job = j;
        s = ++p.serial;
        p.claim.store(static_cast<uint64_t>(s) << 32, std::memory_order_release);
    }
    p.wake.notify_all();
    p.work(j, s);
    std::exception_ptr error;
    {
        std::unique_lock lk(p.m);
        p.done.wait(lk, [&] { return p.inJob == 0; });
        error = std::exchange(p.error, nullptr);
    }
    if (error) std::rethrow_exception(error);
#else
    RunInline(count, grain, fn, ctx);
#endif
}

}  // namespace engine
