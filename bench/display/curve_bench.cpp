// Time from a changed gradation curve to its preview on the screen, for a photo given on the
// command line shown in the main window (reduced to fit, as a large photo is). Prints the
// medians of the wall time and of the process's CPU time per change.
//
//   velumo_curve_bench.exe PHOTO [CHANGES]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dialogs/dialog_gradation_curve.h"
#include "app/view/canvas.h"
#include "app/view/image.h"

#include "win_bench.h"

namespace {

using win_bench::Clock;
using win_bench::median;
using win_bench::ms_since;

// User and kernel time of the whole process (both preview threads), in ms.
double process_cpu_ms() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto ms = [](FILETIME t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e4;
    };
    return ms(kernel) + ms(user);
}

void paint_now(HWND hwnd) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
}

}  // namespace

int wmain() {
    const std::optional<win_bench::Args> args =
        win_bench::photo_and_count("velumo_curve_bench PHOTO [CHANGES]", 20);
    if (!args) return 2;
    const std::filesystem::path photo = args->photo;
    const int changes = args->count;
    {
        App app({photo.wstring()});
        paint_now(app.hwnd);
        if (!app.doc.img) {
            std::fprintf(stderr, "cannot open %ls\n", photo.c_str());
            return 1;
        }
        dialogs::gradation_curve::CurvePreview preview(*app.canvas, *app.doc.img);
        std::vector<double> wall, cpu, write;
        for (int i = 0; i < changes; ++i) {
            // A different gamma-like curve each time, as a dragged point gives.
            imaging::Lut table;
            const double gamma = 0.6 + 0.8 * (i % 7) / 6.0;
            for (int v = 0; v < 256; ++v)
                table[static_cast<size_t>(v)] =
                    static_cast<int>(std::lround(255.0 * std::pow(v / 255.0, gamma)));
            const double cpu_start = process_cpu_ms();
            const Clock::time_point t = Clock::now();
            preview.show(table, 0);
            write.push_back(ms_since(t));
            paint_now(app.canvas->static_->hwnd);
            wall.push_back(ms_since(t));
            cpu.push_back(process_cpu_ms() - cpu_start);
        }
        std::printf("photo: %ls, %d x %d shown at zoom %.3f\n", photo.filename().c_str(),
                    app.doc.img->width(), app.doc.img->height(), app.canvas->zoom());
        std::printf("curve change to screen  %6.1f ms (of which the pixels %.1f ms), CPU %.1f ms\n",
                    median(wall), median(write), median(cpu));
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    }
    return 0;
}
