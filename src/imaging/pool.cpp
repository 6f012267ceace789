// The worker pool: threads made on first use and kept, a queue of band jobs, and the calling
// thread working on its own job beside them.
#include "imaging/pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace imaging {
namespace {

// One parallel_rows call: its bands are claimed one at a time under the pool's lock, so a job
// lives on its caller's stack and nobody touches it once its last band is counted done.
struct Job {
    FunctionRef<void(int64_t, int64_t)> fn;
    int64_t rows = 0;
    int64_t bands = 0;
    int64_t next = 0;  // the next band to hand out
    int64_t done = 0;  // bands finished (or skipped after a failure)
    std::exception_ptr error;
    std::condition_variable finished;

    explicit Job(FunctionRef<void(int64_t, int64_t)> f) : fn(f) {}
    // Bands differ by at most one row; the first ones take the remainder.
    std::pair<int64_t, int64_t> band(int64_t i) const {
        const int64_t base = rows / bands, extra = rows % bands;
        const int64_t begin = i * base + std::min(i, extra);
        return {begin, begin + base + (i < extra ? 1 : 0)};
    }
};

// Set while a thread runs a band, so that an operation called from inside one runs inline
// instead of queueing bands that its own thread would then wait for.
thread_local bool in_band = false;

int default_thread_count() {
    if (const char* env = std::getenv("VELUMO_THREADS"); env && *env) {
        const int n = std::atoi(env);
        if (n > 0) return std::min(n, MAX_THREADS);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(cores), 1, MAX_THREADS);
}

class Pool {
  public:
    int count() const { return count_.load(std::memory_order_relaxed); }
    void set_count(int n) {
        count_.store(n > 0 ? std::min(n, MAX_THREADS) : default_thread_count());
    }

    void run(int64_t rows, int64_t bands, FunctionRef<void(int64_t, int64_t)> fn) {
        Job job(fn);
        job.rows = rows;
        job.bands = bands;
        {
            std::lock_guard lock(mutex_);
            grow(std::min<int64_t>(count(), bands) - 1);
            queue_.push_back(&job);
        }
        wake_.notify_all();
        std::unique_lock lock(mutex_);
        while (job.next < job.bands)
            run_band(job, lock);
        job.finished.wait(lock, [&] { return job.done == job.bands; });
        if (job.error) std::rethrow_exception(job.error);
    }

  private:
    // Makes worker threads until there are `workers`; they are never ended (the pool lives as
    // long as the process, and a thread waiting on the queue costs nothing).
    void grow(int64_t workers) {
        while (static_cast<int64_t>(threads_) < workers) {
            std::thread([this] { work(); }).detach();
            ++threads_;
        }
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return !queue_.empty(); });
            run_band(*queue_.front(), lock);
        }
    }

    // Claims the job's next band and runs it with the lock released. Called with the lock held
    // and job.next < job.bands; returns with the lock held.
    void run_band(Job& job, std::unique_lock<std::mutex>& lock) {
        const int64_t index = job.next++;
        if (job.next == job.bands) queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
        if (!job.error) {
            const auto [begin, end] = job.band(index);
            lock.unlock();
            std::exception_ptr error;
            in_band = true;
            try {
                job.fn(begin, end);
            } catch (...) {
                error = std::current_exception();
            }
            in_band = false;
            lock.lock();
            if (error && !job.error) job.error = error;
        }
        if (++job.done == job.bands) job.finished.notify_all();
    }

    std::atomic<int> count_{default_thread_count()};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job*> queue_;
    size_t threads_ = 0;
};

// Made once and never destroyed: detached workers may still be waiting on it while the
// process exits.
Pool& pool() {
    static Pool* const instance = new Pool;
    return *instance;
}

}  // namespace

int thread_count() {
    return pool().count();
}

void set_thread_count(int count) {
    pool().set_count(count);
}

int64_t rows_per_band(int64_t row_cost) {
    // About a quarter of a megabyte of work per band: waking a thread costs some microseconds,
    // which this much work hides many times over.
    constexpr int64_t BAND_COST = 256 * 1024;
    return std::max<int64_t>(
        1, (BAND_COST + std::max<int64_t>(row_cost, 1) - 1) / std::max<int64_t>(row_cost, 1));
}

void parallel_rows(int64_t rows, int64_t min_rows_per_band,
                   FunctionRef<void(int64_t begin, int64_t end)> fn) {
    if (rows <= 0) return;
    const int threads = thread_count();
    min_rows_per_band = std::max<int64_t>(min_rows_per_band, 1);
    // A few bands per thread, so that a thread slowed by other work on the machine holds up
    // the rest less.
    const int64_t bands = std::min<int64_t>(rows / min_rows_per_band, int64_t{threads} * 4);
    if (threads <= 1 || bands <= 1 || in_band) {
        fn(0, rows);
        return;
    }
    pool().run(rows, bands, fn);
}

}  // namespace imaging
