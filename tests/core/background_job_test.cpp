// The one-at-a-time worker: a second job is refused while one runs, the result is taken once,
// and ending waits for the job, whose result is dropped.
#include "core/background_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace core {
namespace {

TEST(BackgroundJob, ASecondJobWaitsUntilTheFirstResultIsTaken) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> done_calls{0};
    BackgroundJob<int> job([&] { ++done_calls; });

    EXPECT_FALSE(job.busy());
    EXPECT_FALSE(job.take());
    ASSERT_TRUE(job.start([gate] {
        gate.wait();
        return 1;
    }));
    EXPECT_TRUE(job.busy());
    EXPECT_FALSE(job.start([] { return 2; }));
    EXPECT_FALSE(job.take());  // still running
    release.set_value();
    job.wait();
    // Done but not taken: still busy, so nothing can take its place unseen.
    EXPECT_TRUE(job.busy());
    EXPECT_FALSE(job.start([] { return 3; }));
    std::optional<int> result = job.take();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 1);
    EXPECT_FALSE(job.busy());
    EXPECT_FALSE(job.take());  // once

    ASSERT_TRUE(job.start([] { return 4; }));
    job.wait();
    EXPECT_EQ(job.take(), 4);
    // The callback told of each result (after it could be taken).
    while (done_calls.load() < 2)
        std::this_thread::yield();
    EXPECT_EQ(done_calls.load(), 2);
}

TEST(BackgroundJob, EndingWaitsForTheJobAndDropsItsResult) {
    auto input = std::make_shared<int>(7);
    std::weak_ptr<int> watch = input;
    std::promise<void> started;
    std::atomic<bool> finished{false};
    {
        BackgroundJob<int> job([] {});
        ASSERT_TRUE(job.start([input = std::move(input), &started, &finished] {
            started.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
            return *input;
        }));
        started.get_future().wait();
    }
    // The job ran to its end before the object went, and what it owned went with it.
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(watch.expired());
}

TEST(BackgroundJob, LargePicturesGoToTheWorker) {
    struct Case {
        int64_t width, height;
        bool background;
    } cases[] = {
        {512, 512, false},
        {513, 512, true},
        {1, FOREGROUND_EDIT_MAX_PIXELS, false},
        {1, FOREGROUND_EDIT_MAX_PIXELS + 1, true},
        {0, 1 << 30, false},
        {3840, 2400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(edit_in_background(c.width, c.height), c.background);
    }
}

}  // namespace
}  // namespace core
