// What the benches that decode files (heif_bench, jxl_bench, camera_raw_bench) share: their
// clocks, the median of a number of runs, and the "[--runs N] FILE..." command line.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Process CPU time (every thread counted): a shared machine's other work is not measured.
inline double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall time, for comparing with a tool that reports its own wall-clock speed.
inline double wall_ms() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The median of `runs` timings of `work` on `clock`.
inline double median_ms(int runs, const std::function<void()>& work, double (*clock)() = cpu_ms) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = clock();
        work();
        times.push_back(clock() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// "[--runs N] FILE...": the number of runs (5 unless given, at least 1) and the files.
struct FileArgs {
    int runs = 5;
    std::vector<std::string> files;
};

inline FileArgs file_args(int argc, char** argv) {
    FileArgs args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            args.runs = std::max(1, std::atoi(argv[++i]));
        else
            args.files.push_back(arg);
    }
    return args;
}

}  // namespace bench
