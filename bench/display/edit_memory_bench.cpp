// Memory of a long edit session on a photo given on the command line, in the main window:
// EDITS edits that change (nearly) every pixel (invert and sepia through their menu commands as
// a click sends them, brightness and gamma as their dialogs' OK applies them), then the private
// memory once the history's background compression has settled; then every edit undone, the pixels
// compared with the photo as opened, and the time of single steps to compressed entries. Private
// memory is PrivateUsage, or PagefileUsage where that reads 0 (both are the commit charge; under
// Wine: anonymous resident memory plus swap).
//
//   velumo_edit_memory_bench.exe PHOTO [EDITS]      (bench/run-edit-memory runs it)
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/resources.h"
#include "core/adjust/param_filter.h"

#include "win_bench.h"

namespace {

using win_bench::Clock;
using win_bench::median;
using win_bench::ms_since;
using win_bench::pump;

double private_mb() {
    PROCESS_MEMORY_COUNTERS_EX pm{};
    pm.cb = sizeof pm;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pm),
                         sizeof pm);
    return static_cast<double>(pm.PrivateUsage ? pm.PrivateUsage : pm.PagefileUsage) / 1e6;
}

// The command, and the edit it hands to the worker applied.
void command(App& app, int id) {
    app.send_message(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    app.finish_job();
}

bool same_image(const imaging::Image& a, const imaging::Image& b) {
    return a.mode() == b.mode() && a.width() == b.width() && a.height() == b.height() &&
           a.palette() == b.palette() && a.byte_size() == b.byte_size() &&
           std::memcmp(a.data(), b.data(), a.byte_size()) == 0;
}

// The share of pixels whose bytes differ between two images of one size and mode.
double changed_share(const imaging::Image& a, const imaging::Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.mode() != b.mode()) return 1;
    const size_t pixel = a.stride() / static_cast<size_t>(a.width());
    size_t changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uint8_t* p = a.row(y);
        const uint8_t* q = b.row(y);
        for (int x = 0; x < a.width(); ++x, p += pixel, q += pixel)
            changed += std::memcmp(p, q, pixel) != 0;
    }
    return static_cast<double>(changed) / (static_cast<double>(a.width()) * a.height());
}

}  // namespace

int wmain() {
    const std::optional<win_bench::Args> args =
        win_bench::photo_and_count("velumo_edit_memory_bench PHOTO [EDITS]", 100);
    if (!args) return 2;
    const std::filesystem::path photo = args->photo;
    const int edits = args->count;
    int status = 0;
    {
        App app({photo.wstring()});
        pump();
        if (!app.doc.img) {
            std::fprintf(stderr, "cannot open %ls\n", photo.c_str());
            return 1;
        }
        const imaging::Image original = app.doc.img->copy();
        std::printf("photo: %ls, %d x %d %s, %.1f MB of pixels\n", photo.filename().c_str(),
                    app.doc.img->width(), app.doc.img->height(),
                    std::string(app.doc.img->mode_name()).c_str(), app.doc.img->byte_size() / 1e6);
        std::printf("private memory when opened: %.0f MB\n", private_mb());

        // Two menu commands, and two adjustments as their dialogs' OK runs them.
        const char* names[] = {"invert", "brightness", "sepia", "gamma"};
        auto edit = [&](int i) {
            switch (i % 4) {
                case 0:
                    command(app, IDM_INVERT);
                    break;
                case 1:
                    app.run_edit([](const imaging::Image& img) {
                        return core::apply_param_filter(img, core::ParamFilter::Brightness, 560);
                    });
                    app.finish_job();
                    break;
                case 2:
                    command(app, IDM_EFFECT_SEPIA);
                    break;
                default:
                    app.run_edit([](const imaging::Image& img) {
                        return core::apply_param_filter(img, core::ParamFilter::GammaCorrection,
                                                        400);
                    });
                    app.finish_job();
                    break;
            }
        };
        double peak = 0;
        double least_changed[4] = {1, 1, 1, 1};
        const Clock::time_point began = Clock::now();
        for (int i = 0; i < edits; ++i) {
            imaging::ImagePtr before = app.doc.img;
            edit(i);
            pump();
            if (app.doc.undo_stack.index() != i + 1) {
                std::fprintf(stderr, "edit %d made no step in the history\n", i + 1);
                return 1;
            }
            least_changed[i % 4] =
                std::min(least_changed[i % 4], changed_share(*before, *app.doc.img));
            before.reset();
            peak = std::max(peak, private_mb());
        }
        const double edit_s = ms_since(began) / 1e3;
        const double unsettled = private_mb();
        const Clock::time_point settle = Clock::now();
        app.doc.undo_stack.wait_idle();
        const double settle_s = ms_since(settle) / 1e3;
        const double settled = private_mb();
        std::printf(
            "%d edits in %.1f s; pixels changed by each at least: %s %.1f%%, %s %.1f%%, "
            "%s %.1f%%, %s %.1f%%\n",
            edits, edit_s, names[0], least_changed[0] * 100, names[1], least_changed[1] * 100,
            names[2], least_changed[2] * 100, names[3], least_changed[3] * 100);
        std::printf(
            "private memory: peak while editing %.0f MB, after the last edit %.0f MB, "
            "settled %.0f MB (%.1f s later); the history holds %.0f MB in memory beyond "
            "the current image\n",
            peak, unsettled, settled, settle_s, app.doc.undo_stack.held_bytes() / 1e6);
        if (settled >= 1000) status = 1;

        std::vector<double> undo_ms;
        for (int i = 0; i < edits; ++i) {
            const Clock::time_point t = Clock::now();
            command(app, IDM_UNDO);
            undo_ms.push_back(ms_since(t));
            pump();
            peak = std::max(peak, private_mb());
        }
        const bool restored = app.doc.undo_stack.index() == 0 && same_image(*app.doc.img, original);
        if (!restored) status = 1;
        std::printf("undo of all %d edits: the photo %s\n", edits,
                    restored ? "came back exactly" : "DIFFERS from the one opened");
        // The first step goes to a neighbour, kept whole; each later one to a compressed entry
        // (moved to the scratch file when the budget ran out), as the history had settled.
        std::printf(
            "undo to the whole neighbour %.0f ms; to a compressed entry: first %.0f ms, "
            "median %.0f ms, slowest %.0f ms\n",
            undo_ms[0], undo_ms.size() > 1 ? undo_ms[1] : 0.0,
            median({undo_ms.begin() + 1, undo_ms.end()}),
            *std::max_element(undo_ms.begin(), undo_ms.end()));
        app.doc.undo_stack.wait_idle();
        std::vector<double> redo_ms;
        for (int i = 0; i < std::min(edits, 5); ++i) {
            const Clock::time_point t = Clock::now();
            command(app, IDM_REDO);
            redo_ms.push_back(ms_since(t));
            pump();
        }
        std::printf(
            "redo to the whole neighbour %.0f ms; to a compressed entry: first %.0f ms, "
            "median of %zu %.0f ms\n",
            redo_ms[0], redo_ms.size() > 1 ? redo_ms[1] : 0.0, redo_ms.size() - 1,
            median({redo_ms.begin() + 1, redo_ms.end()}));
        app.doc.undo_stack.wait_idle();
        std::printf("private memory: peak over the run %.0f MB, at the end %.0f MB\n", peak,
                    private_mb());
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    }
    return status;
}
