// The latest-only worker: superseded jobs never show, waiting ends with the latest result.
#include "core/latest_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace core {
namespace {

TEST(LatestJob, OnlyTheLatestSubmissionIsDelivered) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> started;
    std::atomic<int> ran{0};
    std::atomic<int> ready_calls{0};
    std::promise<void> noticed;
    LatestJob<int> worker([&] {
        if (++ready_calls == 1) noticed.set_value();
    });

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
    EXPECT_FALSE(worker.take().has_value());  // taken once
    EXPECT_FALSE(worker.wait().has_value());  // and not again by waiting
    noticed.get_future().wait();              // the notice may come after the result
    EXPECT_EQ(ready_calls, 1);                // only for the last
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

TEST(LatestJob, EndingDoesNotWaitForTheRunningJob) {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::promise<void> ended;
    std::atomic<bool> finished{false};
    std::atomic<int> ready_calls{0};
    {
        LatestJob<std::shared_ptr<int>> worker([&] { ++ready_calls; });
        worker.submit([&] {
            started.set_value();
            gate.wait();
            finished = true;
            ended.set_value();
            return std::make_shared<int>(1);
        });
        started.get_future().wait();
        worker.submit([&] {
            ADD_FAILURE() << "a waiting job started after the end";
            return std::make_shared<int>(2);
        });
    }  // gone while its job still runs
    EXPECT_FALSE(finished);
    release.set_value();
    ended.get_future().wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let a wrong start show
    EXPECT_EQ(ready_calls, 0);
}

}  // namespace
}  // namespace core
