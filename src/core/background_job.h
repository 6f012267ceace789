// BackgroundJob: one long job at a time on a thread of its own, for the work a window hands
// off so that it keeps answering (an edit of a large picture, the encoding of a file). The
// window starts the job, keeps painting and refuses a second one until the first result has
// been taken; the result is handed over by a callback the worker calls when it is done (a
// window posts itself a message there and takes the result on its own thread).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace core {

// Pictures of up to this many pixels are edited on the window's thread: every operation on
// them ends in a few tens of milliseconds, sooner than a change of cursor and status text
// could be seen, so handing them off would only make the window flicker.
inline constexpr int64_t FOREGROUND_EDIT_MAX_PIXELS = 512 * 512;

// Whether an edit of a `width` x `height` picture goes to a worker.
constexpr bool edit_in_background(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width * height > FOREGROUND_EDIT_MAX_PIXELS;
}

template <class Result>
class BackgroundJob {
  public:
    // `on_done` runs on the worker thread once a job's result can be taken; it must only post
    // (it must not call back into this object).
    explicit BackgroundJob(std::function<void()> on_done) : on_done_(std::move(on_done)) {}

    // Waits for a running job to end; its result is dropped. The job owns what it reads, so
    // nothing it uses goes away under it meanwhile.
    ~BackgroundJob() {
        if (thread_.joinable()) thread_.join();
    }
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Starts `job` unless one is running or its result has not been taken yet (false then:
    // the caller tells the user to wait). The job must not throw; failures belong in its
    // Result.
    bool start(std::function<Result()> job) {
        std::lock_guard lock(mutex_);
        if (busy_) return false;
        if (thread_.joinable()) thread_.join();  // the last one has posted and ended
        busy_ = true;
        result_.reset();
        thread_ = std::thread([this, job = std::move(job)]() mutable {
            Result result = job();
            job = nullptr;  // what the job held goes before the result is handed over
            {
                std::lock_guard done(mutex_);
                result_.emplace(std::move(result));
            }
            settled_.notify_all();
            if (on_done_) on_done_();
        });
        return true;
    }

    // From start() until the result is taken.
    bool busy() const {
        std::lock_guard lock(mutex_);
        return busy_;
    }

    // The result once the job is done, once; the object is free for the next job then.
    std::optional<Result> take() {
        std::lock_guard lock(mutex_);
        if (!result_) return std::nullopt;
        busy_ = false;
        return std::exchange(result_, std::nullopt);
    }

    // Blocks until a started job is done (its result is still to be taken).
    void wait() {
        std::unique_lock lock(mutex_);
        settled_.wait(lock, [this] { return !busy_ || result_.has_value(); });
    }

  private:
    std::function<void()> on_done_;
    mutable std::mutex mutex_;
    std::condition_variable settled_;
    std::optional<Result> result_;
    bool busy_ = false;
    std::thread thread_;
};

}  // namespace core
