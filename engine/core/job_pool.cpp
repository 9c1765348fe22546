#include "engine/core/job_pool.h"

#include <algorithm>
#include <chrono>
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

#if PLATFORMER_JOB_THREADS
// How long workers told of a coming job wait for it awake, and how long they wait awake
// for the next job after one.
constexpr std::chrono::microseconds kPreparedSpin{2000};
constexpr std::chrono::microseconds kLingerSpin{1000};
#endif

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
        uint32_t parts = 1;  // the calling thread and the workers: one segment of chunks each
        uint32_t segmentBegin(uint32_t s) const {
            return static_cast<uint32_t>(static_cast<uint64_t>(chunks) * s / parts);
        }
    };
    // A segment's next chunk, with the job's serial in the high half: a worker that took an
    // older job can never claim a chunk of a newer one. One cache line each.
    struct alignas(64) Claim {
        std::atomic<uint64_t> next{0};
    };
    std::mutex m;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    std::unique_ptr<Claim[]> claims;  // one per thread, the calling one first
    // Written under m; the serial is also read by spinning workers.
    bool stop = false;
    std::atomic<bool> stopping{false};  // `stop`, for spinning workers
    std::atomic<uint32_t> serial{0};  // of the job last posted
    uint32_t prepared = 0;            // of the last Prepare
    Job job;
    int inJob = 0;  // workers that took the posted job and have not finished with it
    std::exception_ptr error;

    // Each thread starts on its own segment, so that from one call to the next the same
    // indices tend to run on the same thread (their data stays in its cache), then helps
    // with the others' segments.
    void work(const Job& j, uint32_t s, uint32_t self) {
        const uint64_t tag = static_cast<uint64_t>(s) << 32;
        for (uint32_t k = 0; k < j.parts; ++k) {
            const uint32_t seg = (self + k) % j.parts;
            const uint32_t end = j.segmentBegin(seg + 1);
            std::atomic<uint64_t>& next = claims[seg].next;
            uint64_t c = next.load(std::memory_order_acquire);
            for (;;) {
                if ((c & 0xffffffff00000000ull) != tag || static_cast<uint32_t>(c) >= end) break;
                if (!next.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) continue;
                const size_t b = static_cast<size_t>(static_cast<uint32_t>(c)) * j.grain;
                try {
                    j.fn(j.ctx, b, std::min(j.count, b + j.grain));
                } catch (...) {
                    std::lock_guard lk(m);
                    if (!error) error = std::current_exception();
                }
                c = next.load(std::memory_order_acquire);
            }
        }
    }

    void workerLoop(uint32_t self, uint32_t seen, uint32_t seenPrepared) {
        std::unique_lock lk(m);
        for (;;) {
            wake.wait(lk, [&] { return stop || serial.load(std::memory_order_relaxed) != seen || prepared != seenPrepared; });
            if (stop) return;
            if (serial.load(std::memory_order_relaxed) == seen) {
                // Told that a job comes soon: wait for it awake, for a while, so that it starts
                // without the wake-up's delay.
                seenPrepared = prepared;
                lk.unlock();
                wake.notify_one();  // each woken worker wakes the next: the caller pays for one
                spinWhile(seen, kPreparedSpin);
                lk.lock();
                continue;
            }
            seen = serial.load(std::memory_order_relaxed);
            seenPrepared = prepared;
            const Job j = job;
            ++inJob;
            lk.unlock();
            wake.notify_one();
            work(j, seen, self);
            lk.lock();
            if (--inJob == 0) done.notify_all();
            // Calls often come in a steady rhythm (once a frame): the next one of a short
            // frame finds this worker awake.
            lk.unlock();
            spinWhile(seen, kLingerSpin);
            lk.lock();
        }
    }

    // Waits awake (yielding the processor to anything else that wants it) until a job newer
    // than `seen` is posted or `budget` has passed.
    void spinWhile(uint32_t seen, std::chrono::microseconds budget) {
        const auto until = std::chrono::steady_clock::now() + budget;
        for (int i = 0; serial.load(std::memory_order_acquire) == seen && !stopping.load(std::memory_order_relaxed); ++i) {
            std::this_thread::yield();
            if ((i & 63) == 63 && std::chrono::steady_clock::now() > until) break;
        }
    }

    void startThreads() {
        uint32_t s, p;
        {
            std::lock_guard lk(m);
            stop = false;
            stopping.store(false, std::memory_order_relaxed);
            s = serial.load(std::memory_order_relaxed);
            p = prepared;
        }
        claims = std::make_unique<Claim[]>(static_cast<size_t>(wanted) + 1);
        threads.reserve(static_cast<size_t>(wanted));
        while (static_cast<int>(threads.size()) < wanted) {
            const uint32_t self = static_cast<uint32_t>(threads.size()) + 1;
            threads.emplace_back([this, self, s, p] { workerLoop(self, s, p); });
        }
    }

    void stopThreads() {
        {
            std::lock_guard lk(m);
            stop = true;
            stopping.store(true, std::memory_order_relaxed);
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
                     "; running without workers");
    }
    return 0;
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

void JobPool::Prepare() {
#if PLATFORMER_JOB_THREADS
    Impl& p = *_impl;
    if (p.wanted == 0 || p.busy.load(std::memory_order_relaxed)) return;
    if (static_cast<int>(p.threads.size()) != p.wanted) p.startThreads();
    {
        std::lock_guard lk(p.m);
        ++p.prepared;
    }
    p.wake.notify_one();
#endif
}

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
    Impl::Job j{fn, ctx, count, grain, static_cast<uint32_t>((count + grain - 1) / grain),
                static_cast<uint32_t>(p.wanted) + 1};
    uint32_t s;
    {
        std::lock_guard lk(p.m);
        p.job = j;
        s = p.serial.load(std::memory_order_relaxed) + 1;
        const uint64_t tag = static_cast<uint64_t>(s) << 32;
        for (uint32_t k = 0; k < j.parts; ++k) p.claims[k].next.store(tag | j.segmentBegin(k), std::memory_order_relaxed);
        p.serial.store(s, std::memory_order_release);
    }
    p.wake.notify_one();  // workers asleep wake one another
    p.work(j, s, 0);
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
