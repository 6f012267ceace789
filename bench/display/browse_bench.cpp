// Time from the Next Image command to the picture on the screen when the next picture was
// decoded ahead, against a step to a picture that was not (decoded while the user waits).
// The photo is copied into a scratch folder a few times. Prints medians and the slowest step.
//
//   velumo_browse_bench.exe PHOTO [STEPS]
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

std::vector<double> command_ms;

// The program's windows that a step left to be painted, by class name.
std::string invalid_windows(HWND top) {
    std::string names;
    auto note = [&](HWND w) {
        RECT r;
        if (!GetUpdateRect(w, &r, FALSE)) return;
        char name[64] = "";
        GetClassNameA(w, name, sizeof name);
        names += std::string(names.empty() ? "" : ", ") + name + " " +
                 std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
    };
    note(top);
    EnumChildWindows(
        top,
        [](HWND w, LPARAM param) {
            (*reinterpret_cast<decltype(note)*>(param))(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&note));
    return names;
}

std::string last_invalid;

// One step by command, until what it changed is painted: the way the message loop paints it
// after a key press, with nothing else invalidated.
double timed_step(App& app, int command) {
    const Clock::time_point t = Clock::now();
    app.send_message(WM_COMMAND, MAKEWPARAM(command, 0), 0);
    command_ms.push_back(ms_since(t));
    last_invalid = invalid_windows(app.hwnd);
    RedrawWindow(app.hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    GdiFlush();
    return ms_since(t);
}

}  // namespace

int wmain() {
    const std::optional<win_bench::Args> args =
        win_bench::photo_and_count("velumo_browse_bench PHOTO [STEPS]", 5);
    if (!args) return 2;
    const std::filesystem::path photo = args->photo;
    const int steps = args->count;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "velumo-browse-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::vector<std::filesystem::path> files;
    for (int i = 1; i <= steps + 1; ++i) {
        files.push_back(dir / ("photo" + std::to_string(i) + photo.extension().string()));
        std::filesystem::copy_file(photo, files.back());
    }

    std::vector<double> ahead, waited, repaint;
    {
        App app({files[0].wstring()});
        for (int i = 1; i <= steps; ++i) {
            if (!pump_until([&] { return app.folder_browser->is_ready(files[i]); }, 30000)) {
                std::fprintf(stderr, "%ls was not decoded ahead\n", files[i].filename().c_str());
                return 1;
            }
            pump_until([] { return false; }, 50);  // the window at rest, as between key presses
            ahead.push_back(timed_step(app, IDM_NEXT_IMAGE));
            // The same painting once more: what any full repaint of the window costs.
            const Clock::time_point t = Clock::now();
            RedrawWindow(app.hwnd, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            GdiFlush();
            repaint.push_back(ms_since(t));
            if (app.doc.filename != files[i]) {
                std::fprintf(stderr, "the step did not reach %ls\n", files[i].filename().c_str());
                return 1;
            }
        }
        // From the last picture the first is not a neighbour: it is decoded on the spot.
        pump_until([&] { return app.folder_browser->is_ready(files[steps - 1]); }, 30000);
        waited.push_back(timed_step(app, IDM_FIRST_IMAGE));
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    }
    std::filesystem::remove_all(dir);

    std::printf("photo: %ls, %d steps\n", photo.filename().c_str(), steps);
    std::printf("step to a picture decoded ahead  median %6.1f ms, slowest %6.1f ms\n",
                median(ahead), *std::max_element(ahead.begin(), ahead.end()));
    std::printf("step to a picture not decoded    %6.1f ms\n", waited[0]);
    command_ms.pop_back();
    std::printf("  of which the command (before painting): median %.1f ms\n", median(command_ms));
    std::printf("painting the window again          median %6.1f ms\n", median(repaint));
    std::printf("painted after the last step: %s\n", last_invalid.c_str());
    return 0;
}
