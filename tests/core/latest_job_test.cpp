// The latest-only worker: superseded jobs never show, waiting ends with the latest result.
#include "core/latest_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace core {
namespace {

TEST(LatestJob, OnlyTheLatestSubmissionIsDelivered) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> started;
    std::atomic<int> ran{0};
    std::atomic<int> ready_calls{0};
    LatestJob<int> worker([&] { ++ready_calls; });

    // The first job holds the worker while three more arrive; the middle two are replaced
    // before they start and the first one's result is stale when it ends.
    worker.submit([&] {
        started.set_value();
        gate.wait();
        ++ran;
        return 1;
    });
    started.get_future().wait();
    worker.submit([&] {
        ++ran;
        return 2;
    });
    worker.submit([&] {
        ++ran;
        return 3;
    });
    const uint64_t last = worker.submit([&] {
        ++ran;
        return 4;
    });
    EXPECT_FALSE(worker.take().has_value());
    release.set_value();

    std::optional<LatestJob<int>::Done> done = worker.wait();
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->generation, last);
    EXPECT_EQ(done->result, 4);
    EXPECT_EQ(ran, 2);                        // the first and the last
    EXPECT_EQ(ready_calls, 1);                // only for the last
    EXPECT_FALSE(worker.take().has_value());  // taken once
    EXPECT_FALSE(worker.wait().has_value());  // and not again by waiting
}

TEST(LatestJob, ResultsOfSuccessiveJobsArriveInTurn) {
    LatestJob<std::vector<int>> worker({});
    EXPECT_FALSE(worker.wait().has_value());  // nothing submitted: no wait
    for (int i = 1; i <= 3; ++i) {
        worker.submit([i] { return std::vector<int>(i, i); });
        auto done = worker.wait();
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(done->result, std::vector<int>(i, i));
    }
}

TEST(LatestJob, EndsWithoutStartingAWaitingJob) {
    std::promise<void> started;
    std::atomic<bool> second_ran{false};
    {
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        LatestJob<int> worker({});
        worker.submit([&] {
            started.set_value();
            gate.wait();
            return 1;
        });
        started.get_future().wait();
        worker.submit([&] {
            second_ran = true;
            return 2;
        });
        release.set_value();
        // Destroyed while the first job may still be running: it ends, the second never runs.
    }
    EXPECT_FALSE(second_ran);
}

}  // namespace
}  // namespace core
