// The worker pool: one set of threads, made once, that whole-image operations split their rows
// over. An operation says how to compute a band of rows; the pool hands the bands out and the
// calling thread computes bands too, so the result is the same bytes at any thread count as
// long as each row depends only on the input. Small images stay on the calling thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace imaging {

// A non-owning reference to something callable, cheap to pass by value: the callable must
// outlive the call it is passed to (a lambda written in the argument list does).
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
  public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, Args...>) FunctionRef(F&& f)
    noexcept  // NOLINT: converts implicitly, like std::function
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(
                  std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

  private:
    void* object_;
    R (*call_)(void*, Args...);
};

// The most threads the pool makes, however many cores the machine has: beyond this, memory
// bandwidth rather than arithmetic bounds the operations.
inline constexpr int MAX_THREADS = 32;

// Threads that whole-image operations use, the calling thread included (1 .. MAX_THREADS).
// By default the machine's cores, capped, or the number in the environment variable
// VELUMO_THREADS when it is set (for tests and benchmarks).
int thread_count();

// Forces the thread count (clamped to 1 .. MAX_THREADS); 0 or less goes back to the default.
// Takes effect for the operations started after it.
void set_thread_count(int count);

// Runs fn(begin, end) over the rows [0, rows) split into contiguous bands of at least
// `min_rows_per_band` rows, spread over the pool; returns when every band is done. With one
// thread, one band, or when called from inside a band (an operation made of operations), the
// whole range runs on the calling thread in one call. The first exception a band throws is
// rethrown here once the bands already running have finished; bands not yet started are
// skipped. Bands run in any order and at the same time: fn writes only its own rows' output.
void parallel_rows(int64_t rows, int64_t min_rows_per_band,
                   FunctionRef<void(int64_t begin, int64_t end)> fn);

// The band height for an image whose rows cost about `row_cost` units (bytes read and written,
// say): enough rows per band that a band is worth handing to another thread.
int64_t rows_per_band(int64_t row_cost);

// parallel_rows for an operation that works one row at a time: row(y) for every y in
// [0, height), in bands sized for rows that cost about `row_cost` units each.
template <class RowFn>
void parallel_for_rows(int height, int64_t row_cost, RowFn&& row) {
    parallel_rows(height, rows_per_band(row_cost), [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y)
            row(static_cast<int>(y));
    });
}

// parallel_rows for an operation on a flat run of n items (bytes, samples or pixels) that costs
// about `item_cost` units each: fn(begin, end) on consecutive pieces of [0, n).
template <class Fn>
void parallel_range(size_t n, int64_t item_cost, Fn&& fn) {
    constexpr size_t PIECE = 4096;
    const auto pieces = static_cast<int64_t>((n + PIECE - 1) / PIECE);
    parallel_rows(pieces, rows_per_band(static_cast<int64_t>(PIECE) * item_cost),
                  [&](int64_t p0, int64_t p1) {
                      fn(static_cast<size_t>(p0) * PIECE,
                         std::min(n, static_cast<size_t>(p1) * PIECE));
                  });
}

}  // namespace imaging
