// How fast the filmstrip fills on a folder of photos: from opening the first photo with the
// strip on to the thumbnails in view all made (the first screenful), and to every thumbnail
// made; cold (an empty thumbnail cache) and again with the cache the cold run filled. Against
// the time one photo of the folder takes to decode whole, measured in the same run. The times
// at which the window was up and the strip had the folder's list are printed too: the
// thumbnails' own part is what comes after them.
//
//   velumo_filmstrip_bench.exe FOLDER [RUNS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/resources.h"
#include "core/browse/folder_browse.h"
#include "core/document/open_document.h"

#include "win_bench.h"

namespace {

using win_bench::Clock;
using win_bench::median;
using win_bench::ms_since;

struct Fill {
    double window = 0;  // the window up with the first photo
    double listed = 0;  // the strip given the folder's list
    double first_screen = 0;
    double all = 0;
    size_t count = 0;
    size_t in_view = 0;
};

// One run: the app opened on `first` with the strip on, timed until it is filled.
bool fill_once(const std::filesystem::path& first, Fill& fill) {
    const Clock::time_point t = Clock::now();
    App app({first.wstring()});
    fill.window = ms_since(t);
    while (app.filmstrip->pictures().empty()) {
        win_bench::pump();
        if (ms_since(t) > 120000) return false;
        Sleep(1);
    }
    fill.listed = ms_since(t);
    while (!app.filmstrip->visible_made()) {
        win_bench::pump();
        if (ms_since(t) > 120000) return false;
        Sleep(1);
    }
    fill.first_screen = ms_since(t);
    while (!app.filmstrip->all_made()) {
        win_bench::pump();
        if (ms_since(t) > 600000) return false;
        Sleep(1);
    }
    fill.all = ms_since(t);
    fill.count = app.filmstrip->pictures().size();
    const auto r = app.filmstrip->visible();
    fill.in_view = r.end - r.first;
    return true;
}

}  // namespace

int wmain() {
    const std::vector<std::wstring> args = command_line_args();
    if (args.empty()) {
        std::fprintf(stderr, "usage: velumo_filmstrip_bench FOLDER [RUNS]\n");
        return 2;
    }
    const std::filesystem::path folder = args[0];
    const int runs = args.size() > 1 ? std::max(1, _wtoi(args[1].c_str())) : 3;
    std::vector<std::filesystem::path> files =
        core::list_browsable_files(folder, core::browsable_extensions());
    if (files.empty()) {
        std::fprintf(stderr, "no pictures in %ls\n", folder.c_str());
        return 1;
    }
    const std::filesystem::path local =
        std::filesystem::temp_directory_path() / "velumo-filmstrip-bench";
    SetEnvironmentVariableW(L"LOCALAPPDATA", local.c_str());

    std::vector<double> decode;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point t = Clock::now();
        core::open_document(files[0], {});
        decode.push_back(ms_since(t));
    }

    std::vector<double> window, listed, warm_window, warm_listed, cold_first, cold_all, warm_first,
        warm_all;
    Fill fill;
    for (int i = 0; i < runs; ++i) {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        HKEY key = nullptr;
        // The strip on from the start, as a user who turned it on before.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Velumo", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr) == ERROR_SUCCESS) {
            const DWORD on = 1;
            RegSetValueExW(key, L"show_filmstrip", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on),
                           sizeof on);
            RegCloseKey(key);
        }
        std::error_code ec;
        std::filesystem::remove_all(local, ec);
        if (!fill_once(files[0], fill)) return 1;
        window.push_back(fill.window);
        listed.push_back(fill.listed);
        cold_first.push_back(fill.first_screen);
        cold_all.push_back(fill.all);
        if (!fill_once(files[0], fill)) return 1;
        warm_window.push_back(fill.window);
        warm_listed.push_back(fill.listed);
        warm_first.push_back(fill.first_screen);
        warm_all.push_back(fill.all);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    std::error_code ec;
    std::filesystem::remove_all(local, ec);

    const double one = median(decode);
    std::printf("folder: %zu pictures (%zu in the strip, %zu in view), %d runs, %u cores\n",
                files.size(), fill.count, fill.in_view, runs,
                static_cast<unsigned>(std::thread::hardware_concurrency()));
    std::printf("one photo decoded whole                 %8.1f ms\n", one);
    auto row = [&](const char* name, const std::vector<double>& v) {
        std::printf("%-40s %8.1f ms  %6.2f x one decode\n", name, median(v), median(v) / one);
    };
    row("the window up with the first photo", window);
    row("the strip given the folder's list", listed);
    row("cold: first screenful of thumbnails", cold_first);
    row("cold: all thumbnails", cold_all);
    row("cached: the window up", warm_window);
    row("cached: the strip given the list", warm_listed);
    row("cached: first screenful of thumbnails", warm_first);
    row("cached: all thumbnails", warm_all);
    return 0;
}
