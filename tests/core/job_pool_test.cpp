// The job pool: every index once, in ranges of at most the grain, on however many threads;
// nested and failing work; many calls in a row.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/job_pool.h"

namespace engine {
namespace {

TEST(JobPool, EveryIndexRunsOnceInRangesOfAtMostTheGrain) {
    struct Case {
        int workers;
        size_t count, grain;
    };
    const Case cases[] = {{0, 100, 7}, {3, 0, 4}, {3, 1, 4}, {3, 4, 4}, {3, 5, 4}, {3, 1000, 1}, {3, 999, 16},
                          {1, 64, 0}, {8, 37, 3}};
    for (const Case& c : cases) {
        JobPool pool(c.workers);
        std::vector<std::atomic<int>> hits(c.count);
        std::atomic<int> badRanges{0};
        auto fn = [&](size_t b, size_t e) {
            if (b >= e || e - b > std::max<size_t>(c.grain, 1) || e > c.count) ++badRanges;
            for (size_t i = b; i < e; ++i) ++hits[i];
        };
        pool.ParallelFor(c.count, c.grain, fn);
        for (size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(hits[i].load(), 1) << c.workers << " workers, " << c.count << " by " << c.grain << ": index " << i;
        EXPECT_EQ(badRanges.load(), 0);
    }
}

TEST(JobPool, WithoutWorkersRangesRunInOrderOnTheCallingThread) {
    JobPool pool(0);
    std::vector<size_t> begins;
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    pool.ParallelFor(10, 3, [&](size_t b, size_t) {
        begins.push_back(b);
        elsewhere |= std::this_thread::get_id() != caller;
    });
    EXPECT_EQ(begins, (std::vector<size_t>{0, 3, 6, 9}));
    EXPECT_FALSE(elsewhere);
}

TEST(JobPool, WorkersShareTheWork) {
    if (!JobPool::ThreadsAvailable()) GTEST_SKIP() << "no threads in this build";
    JobPool pool(3);
    // Each range waits until another thread has taken one, so one thread alone could not finish.
    std::atomic<int> started{0};
    std::vector<std::thread::id> ids(4);
    pool.ParallelFor(4, 1, [&](size_t b, size_t) {
        ids[b] = std::this_thread::get_id();
        ++started;
        while (started.load() < 2) std::this_thread::yield();
    });
    int others = 0;
    for (const auto& id : ids) others += id != std::this_thread::get_id();
    EXPECT_GT(others, 0);
}

TEST(JobPool, NestedCallsRunInlineAndErrorsReachTheCaller) {
    JobPool pool(3);
    std::atomic<int> inner{0};
    pool.ParallelFor(8, 1, [&](size_t, size_t) {
        pool.ParallelFor(10, 2, [&](size_t b, size_t e) { inner += static_cast<int>(e - b); });
    });
    EXPECT_EQ(inner.load(), 80);

    std::atomic<int> ran{0};
    EXPECT_THROW(pool.ParallelFor(64, 1,
                                  [&](size_t b, size_t) {
                                      ++ran;
                                      if (b == 5) throw std::runtime_error("range 5");
                                  }),
                 std::runtime_error);
    EXPECT_GE(ran.load(), 6);
    // The pool is whole afterwards.
    std::atomic<int> after{0};
    pool.ParallelFor(100, 3, [&](size_t b, size_t e) { after += static_cast<int>(e - b); });
    EXPECT_EQ(after.load(), 100);
}

// Many short calls in a row, with the worker count changed between them: a worker that wakes
// late for one call must not take ranges of the next.
TEST(JobPool, ManyShortCallsInARowCoverEachIndexOnce) {
    JobPool pool(3);
    std::vector<int> hits(40);
    for (int call = 0; call < 3000; ++call) {
        if (call == 1000) pool.SetWorkerCount(1);
        if (call == 2000) pool.SetWorkerCount(5);
        pool.ParallelFor(hits.size(), 2, [&](size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) ++hits[i];
        });
    }
    for (int h : hits) ASSERT_EQ(h, 3000);
    EXPECT_EQ(pool.workerCount(), JobPool::ThreadsAvailable() ? 5 : 0);
}

}  // namespace
}  // namespace engine
