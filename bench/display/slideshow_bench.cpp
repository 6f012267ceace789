// The slideshow's change time: from a step (the key that a timer tick stands for) to the new
// picture painted on the full screen, when the slideshow had it decoded ahead, against a step
// to a picture it had not (decoded while the user waits), in the same run. The photos of
// FOLDER (JPEG files) are copied into a scratch folder. Prints medians and the slowest change.
//
//   velumo_slideshow_bench.exe FOLDER [CHANGES]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/resources.h"

#include "win_bench.h"

namespace {

using win_bench::Clock;
using win_bench::median;
using win_bench::ms_since;
using win_bench::pump_until;

// One change by the Right key, until it is painted.
double timed_change(App& app) {
    const Clock::time_point t = Clock::now();
    app.send_message(WM_KEYDOWN, VK_RIGHT, 0);
    RedrawWindow(app.hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    return ms_since(t);
}

}  // namespace

int wmain() {
    const std::optional<win_bench::Args> args =
        win_bench::photo_and_count("velumo_slideshow_bench FOLDER [CHANGES]", 10);
    if (!args) return 2;
    std::vector<std::filesystem::path> photos;
    for (const auto& entry : std::filesystem::directory_iterator(args->photo)) {
        std::wstring ext = entry.path().extension().wstring();
        if (ext == L".jpg" || ext == L".JPG" || ext == L".jpeg") photos.push_back(entry.path());
    }
    if (photos.size() < 2) {
        std::fprintf(stderr, "%ls: fewer than two JPEG photos\n", args->photo.c_str());
        return 2;
    }
    std::sort(photos.begin(), photos.end());
    const int changes = args->count;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "velumo-slideshow-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Enough files for every change and the ones not decoded ahead; names keep the order.
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 2 * changes + 2; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "slide%03d.jpg", i);
        files.push_back(dir / name);
        std::filesystem::copy_file(photos[static_cast<size_t>(i) % photos.size()], files.back());
    }

    std::vector<double> ahead, waited;
    int index = 0;
    {
        App app({files[0].wstring()});
        pump_until([&] { return app.folder_browser->files_of(dir) != nullptr; }, 30000);
        app.slideshow_start({60, false, false});  // changes by key only
        for (int c = 0; c < changes; ++c) {
            const std::filesystem::path& next = files[static_cast<size_t>(index + 1)];
            if (!pump_until([&] { return app.folder_browser->is_ready(next); }, 30000)) {
                std::fprintf(stderr, "%ls was not decoded ahead\n", next.filename().c_str());
                return 1;
            }
            pump_until([] { return false; }, 50);  // the screen at rest, as between changes
            ahead.push_back(timed_change(app));
            ++index;
            if (app.doc.filename != next) {
                std::fprintf(stderr, "the change did not reach %ls\n", next.filename().c_str());
                return 1;
            }
            // At once again: the picture after it is not decoded yet (or only begun).
            waited.push_back(timed_change(app));
            ++index;
        }
        app.slideshow_end();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    }
    std::filesystem::remove_all(dir);

    std::printf("photos: %zu from %ls, %d changes each way\n", photos.size(), args->photo.c_str(),
                changes);
    std::printf("change to a picture decoded ahead  median %6.1f ms, slowest %6.1f ms\n",
                median(ahead), *std::max_element(ahead.begin(), ahead.end()));
    std::printf("change to a picture not decoded    median %6.1f ms, slowest %6.1f ms\n",
                median(waited), *std::max_element(waited.begin(), waited.end()));
    std::printf("ratio (not decoded / decoded ahead) %.1f\n", median(waited) / median(ahead));
    return 0;
}
