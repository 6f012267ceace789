// Time from a camera raw file opened into the window to its first pixels on the screen (the
// preview the camera embedded) and to the developed picture, against developing the file
// alone. Prints the medians and their ratios.
//
//   velumo_camera_raw_display_bench.exe FILE.dng [RUNS]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/app.h"
#include "app/platform/state_storage.h"
#include "core/document/state.h"
#include "imaging/codecs/camera_raw.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

#include "win_bench.h"

int wmain() {
    using win_bench::Clock;
    const std::optional<win_bench::Args> args =
        win_bench::photo_and_count("velumo_camera_raw_display_bench FILE [RUNS]", 5);
    if (!args) return 2;
    const std::filesystem::path file = args->photo;
    std::vector<double> develop, preview, first, full;
    for (int i = 0; i < args->count; ++i) {
        Clock::time_point t = Clock::now();
        {
            imaging::Image img = imaging::open_file(file);
            develop.push_back(win_bench::ms_since(t));
        }
        t = Clock::now();
        {
            auto embedded = imaging::camera_raw_preview(imaging::read_file(file));
            preview.push_back(win_bench::ms_since(t));
        }
        core::State settings = core::default_state();
        settings[core::STATE_QUICK_PREVIEW] = true;
        save_state(settings);
        App app({});
        t = Clock::now();
        app.load_file(file);
        RedrawWindow(app.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        GdiFlush();
        full.push_back(win_bench::ms_since(t));
        first.push_back(
            app.quick_preview_shown > t
                ? std::chrono::duration<double, std::milli>(app.quick_preview_shown - t).count()
                : full.back());
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    }
    const double d = win_bench::median(develop);
    std::printf("camera raw: %ls\n", file.filename().c_str());
    std::printf("develop alone       %8.1f ms\n", d);
    std::printf("embedded preview alone %5.1f ms\n", win_bench::median(preview));
    std::printf("open to first pixels %7.1f ms (%.2f x develop)\n", win_bench::median(first),
                win_bench::median(first) / d);
    std::printf("open to the developed picture %.1f ms (%.2f x develop)\n", win_bench::median(full),
                win_bench::median(full) / d);
    return 0;
}
