// A worker thread that runs the latest of a series of jobs whose results replace each other
// (a preview redone at every change of a setting): a job submitted while another waits takes
// its place, and the result of a job that a newer one has superseded is dropped, so that the
// user only ever gets to see the result of the settings on screen.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace core {

template <class Result>
class LatestJob {
  public:
    // The result of the job with generation `generation`.
    struct Done {
        uint64_t generation = 0;
        Result result;
    };

    // `on_ready` runs on the worker thread each time the latest job's result can be taken
    // (a window posts itself a message there); it must not call back into this object.
    explicit LatestJob(std::function<void()> on_ready)
        : on_ready_(std::move(on_ready)), thread_([this] { run(); }) {}

    // Waits for a running job to end; a waiting one never starts.
    ~LatestJob() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            pending_.reset();
        }
        wake_.notify_all();
        thread_.join();
    }
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    // Queues `job` in place of any job not started yet; returns its generation (1, 2, ...).
    // The job must not throw: failures belong in its Result.
    uint64_t submit(std::function<Result()> job) {
        uint64_t generation;
        {
            std::lock_guard lock(mutex_);
            generation = ++latest_;
            pending_ = std::move(job);
            ready_.reset();
        }
        wake_.notify_all();
        return generation;
    }

    // The latest job's result, once, when it is there.
    std::optional<Done> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(ready_, std::nullopt);
    }

    // Blocks until the latest job has run, then takes its result as take() does (nothing when
    // it has been taken already or nothing was ever submitted).
    std::optional<Done> wait() {
        std::unique_lock lock(mutex_);
        settled_.wait(lock, [this] { return finished_ == latest_; });
        return std::exchange(ready_, std::nullopt);
    }

    uint64_t latest_generation() const {
        std::lock_guard lock(mutex_);
        return latest_;
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || pending_; });
            if (stop_) return;
            std::function<Result()> job = std::move(*pending_);
            pending_.reset();
            const uint64_t generation = latest_;
            lock.unlock();
            Result result = job();
            lock.lock();
            bool current = generation == latest_;
            if (current) ready_.emplace(Done{generation, std::move(result)});
            finished_ = generation;
            settled_.notify_all();
            if (current && on_ready_) {
                lock.unlock();
                on_ready_();
                lock.lock();
            }
        }
    }

    std::function<void()> on_ready_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable settled_;
    std::optional<std::function<Result()>> pending_;
    std::optional<Done> ready_;
    uint64_t latest_ = 0;
    uint64_t finished_ = 0;  // generation of the last job that ran to its end
    bool stop_ = false;
    std::thread thread_;  // last: starts once everything above is set up
};

}  // namespace core
