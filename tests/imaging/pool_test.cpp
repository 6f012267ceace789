// The worker pool: every row exactly once, failures carried back, nesting and several callers.
#include "imaging/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace imaging {
namespace {

// Restores the pool's default after a test that forces a count.
struct ThreadCount {
    explicit ThreadCount(int n) { set_thread_count(n); }
    ~ThreadCount() { set_thread_count(0); }
};

TEST(Pool, EveryRowRunsExactlyOnceInBandsOfAtLeastTheMinimum) {
    struct Case {
        int threads;
        int64_t rows, min_rows;
    };
    for (const Case c : {Case{1, 1000, 1}, Case{8, 1000, 1}, Case{8, 1000, 300}, Case{8, 7, 1},
                         Case{3, 1, 1}, Case{8, 999, 1000}, Case{32, 100003, 17}}) {
        ThreadCount forced(c.threads);
        std::vector<std::atomic<int>> seen(static_cast<size_t>(c.rows));
        std::atomic<int64_t> smallest{c.rows};
        std::atomic<int> calls{0};
        parallel_rows(c.rows, c.min_rows, [&](int64_t begin, int64_t end) {
            ++calls;
            int64_t old = smallest.load();
            while (end - begin < old && !smallest.compare_exchange_weak(old, end - begin)) {
            }
            for (int64_t y = begin; y < end; ++y)
                ++seen[static_cast<size_t>(y)];
        });
        for (int64_t y = 0; y < c.rows; ++y)
            ASSERT_EQ(seen[static_cast<size_t>(y)], 1) << c.threads << " threads, row " << y;
        if (c.threads == 1 || c.rows < 2 * c.min_rows)
            EXPECT_EQ(calls, 1) << c.threads << " threads, " << c.rows << " rows";
        else
            EXPECT_GE(smallest, c.min_rows);
    }
}

TEST(Pool, ABandsExceptionReachesTheCallerAndThePoolGoesOn) {
    ThreadCount forced(8);
    EXPECT_THROW(parallel_rows(1000, 1,
                               [](int64_t begin, int64_t end) {
                                   if (begin <= 500 && 500 < end) throw std::runtime_error("x");
                               }),
                 std::runtime_error);
    std::atomic<int64_t> total{0};
    parallel_rows(1000, 1, [&](int64_t begin, int64_t end) { total += end - begin; });
    EXPECT_EQ(total, 1000);
}

TEST(Pool, ACallFromInsideABandRunsInline) {
    ThreadCount forced(4);
    std::atomic<int> inner_calls{0};
    std::atomic<int64_t> rows{0};
    parallel_rows(64, 1, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y)
            parallel_rows(100, 1, [&](int64_t b, int64_t e) {
                ++inner_calls;
                rows += e - b;
            });
    });
    EXPECT_EQ(inner_calls, 64);
    EXPECT_EQ(rows, 6400);
}

TEST(Pool, SeveralCallersAtOnceEachGetTheirOwnRows) {
    ThreadCount forced(6);
    std::vector<int64_t> sums(5);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < sums.size(); ++i)
        callers.emplace_back([&, i] {
            for (int round = 0; round < 50; ++round) {
                std::atomic<int64_t> sum{0};
                parallel_rows(2000, 10, [&](int64_t begin, int64_t end) {
                    for (int64_t y = begin; y < end; ++y)
                        sum += y;
                });
                sums[i] += sum;
            }
        });
    for (auto& t : callers)
        t.join();
    for (const int64_t s : sums)
        EXPECT_EQ(s, 50 * (1999 * 2000 / 2));
}

TEST(Pool, TheCountIsClampedAndZeroRestoresTheDefault) {
    const int initial = thread_count();
    set_thread_count(1000);
    EXPECT_EQ(thread_count(), MAX_THREADS);
    set_thread_count(3);
    EXPECT_EQ(thread_count(), 3);
    set_thread_count(0);
    EXPECT_EQ(thread_count(), initial);
    EXPECT_GE(initial, 1);
}

}  // namespace
}  // namespace imaging
