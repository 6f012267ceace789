// What the benchmarks of the Windows program (run under Wine) share: timing, medians, their
// command line (a photo and a count), and handling the thread's messages.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace win_bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 0 for no values.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Args {
    std::filesystem::path photo;
    int count;  // runs, steps, changes or edits: at least 1
};

// PHOTO [COUNT] from the command line, COUNT `default_count` when not given; nullopt after
// printing `usage` when there is no photo. The program's settings are cleared: those of an
// earlier run must not place or size the window differently.
inline std::optional<Args> photo_and_count(const char* usage, int default_count) {
    const std::vector<std::wstring> args = command_line_args();
    if (args.empty()) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return std::nullopt;
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    return Args{args[0], args.size() > 1 ? std::max(1, _wtoi(args[1].c_str())) : default_count};
}

// Dispatches the thread's pending messages.
inline void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Runs the message loop's work until `done` or `ms` milliseconds; whether `done` came.
template <class Done>
bool pump_until(Done done, DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        pump();
        if (done()) return true;
        Sleep(2);
    }
    return false;
}

}  // namespace win_bench
