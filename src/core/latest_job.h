// A worker thread that runs the latest of a series of jobs whose results replace each other
// (a preview redone at every change of a setting): a job submitted while another waits takes
// its place, and the result of a job that a newer one has superseded is dropped, so that the
// user only ever gets to see the result of the settings on screen.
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

template <class Result>
class LatestJob {
  public:
    // The result of the job with generation `generation`.
    struct Done {
        uint64_t generation = 0;
        Result result;
    };

    // `on_ready` runs on the worker thread each time the latest job's result can be taken
    // (a window posts itself a message there); it must not call back into this object. It may
    // still run once just after this object is gone, so it must only post.
    explicit LatestJob(std::function<void()> on_ready) : state_(std::make_shared<State>()) {
        state_->on_ready = std::move(on_ready);
        std::thread([state = state_] { run(*state); }).detach();
    }

    // Does not wait for a running job (an encoding of seconds must not hold up closing a
    // window): the job ends on its own, its result is dropped, and a waiting job never starts.
    ~LatestJob() {
        {
            std::lock_guard lock(state_->mutex);
            state_->stop = true;
            state_->pending.reset();
            state_->ready.reset();
        }
        state_->wake.notify_all();
    }
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    // Queues `job` in place of any job not started yet; returns its generation (1, 2, ...).
    // The job must not throw: failures belong in its Result. It may outlive this object, so
    // it owns (shares) what it reads.
    uint64_t submit(std::function<Result()> job) {
        uint64_t generation;
        {
            std::lock_guard lock(state_->mutex);
            generation = ++state_->latest;
            state_->pending = std::move(job);
            state_->ready.reset();
        }
        state_->wake.notify_all();
        return generation;
    }

    // The latest job's result, once, when it is there.
    std::optional<Done> take() {
        std::lock_guard lock(state_->mutex);
        return std::exchange(state_->ready, std::nullopt);
    }

    // Blocks until the latest job has run, then takes its result as take() does (nothing when
    // it has been taken already or nothing was ever submitted).
    std::optional<Done> wait() {
        State& s = *state_;
        std::unique_lock lock(s.mutex);
        s.settled.wait(lock, [&s] { return s.finished == s.latest; });
        return std::exchange(s.ready, std::nullopt);
    }

    uint64_t latest_generation() const {
        std::lock_guard lock(state_->mutex);
        return state_->latest;
    }

  private:
    // Shared with the worker thread, which may outlive the object.
    struct State {
        std::function<void()> on_ready;
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable settled;
        std::optional<std::function<Result()>> pending;
        std::optional<Done> ready;
        uint64_t latest = 0;
        uint64_t finished = 0;  // generation of the last job that ran to its end
        bool stop = false;
    };

    static void run(State& s) {
        std::unique_lock lock(s.mutex);
        for (;;) {
            s.wake.wait(lock, [&s] { return s.stop || s.pending; });
            if (s.stop) return;
            std::function<Result()> job = std::move(*s.pending);
            s.pending.reset();
            const uint64_t generation = s.latest;
            lock.unlock();
            Result result = job();
            job = nullptr;  // what the job holds goes now, not with the next one
            lock.lock();
            if (s.stop) return;
            const bool current = generation == s.latest;
            if (current) s.ready.emplace(Done{generation, std::move(result)});
            s.finished = generation;
            s.settled.notify_all();
            if (current && s.on_ready) {
                lock.unlock();
                s.on_ready();
                lock.lock();
            }
        }
    }

    std::shared_ptr<State> state_;
};

}  // namespace core
