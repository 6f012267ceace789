// Time from a photo given on the command line to its picture on the screen, against the time
// that decoding the file alone takes. Prints the medians and their ratio.
//
//   velumo_display_bench.exe PHOTO [RUNS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/platform/state_storage.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "core/document/state.h"
#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

#include "win_bench.h"

namespace {

using win_bench::Clock;
using win_bench::median;
using win_bench::ms_since;

}  // namespace

int wmain() {
    const std::optional<win_bench::Args> args =
        win_bench::photo_and_count("velumo_display_bench PHOTO [RUNS]", 5);
    if (!args) return 2;
    const std::filesystem::path photo = args->photo;
    const int runs = args->count;

    std::vector<double> with_preview, reduced, decode, bitmap, shown, window, load, paint, repaint,
        view_paint, first;
    for (int i = 0; i < runs; ++i) {
        Clock::time_point t = Clock::now();
        imaging::Image img = imaging::open_file(photo);
        decode.push_back(ms_since(t));

        t = Clock::now();
        {
            // A quick preview's own work: the reduced decode at half size, and its bitmap.
            imaging::JpegPreview preview =
                imaging::decode_jpeg_reduced(imaging::read_file(photo), 2);
            DisplayBitmap made = image_to_hbitmap(preview.image);
            reduced.push_back(ms_since(t));
        }

        t = Clock::now();
        {
            DisplayBitmap made = image_to_hbitmap(img);
            bitmap.push_back(ms_since(t));
        }

        // Without the quick preview (on by default): the full picture is the first one shown.
        {
            core::State settings = core::default_state();
            settings[core::STATE_QUICK_PREVIEW] = false;
            save_state(settings);
        }
        t = Clock::now();
        {
            App app({photo.wstring()});
            // On screen: every window of the program painted, the canvas's bitmap included.
            RedrawWindow(app.hwnd, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            GdiFlush();
            shown.push_back(ms_since(t));
            RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        }
        // The same with the quick preview switched on in the settings: the preview is the
        // first picture on the screen.
        {
            core::State settings = core::default_state();
            settings[core::STATE_QUICK_PREVIEW] = true;
            save_state(settings);
            t = Clock::now();
            App app({photo.wstring()});
            RedrawWindow(app.hwnd, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            GdiFlush();
            with_preview.push_back(ms_since(t));
            first.push_back(
                app.quick_preview_shown > t
                    ? std::chrono::duration<double, std::milli>(app.quick_preview_shown - t).count()
                    : with_preview.back());
            RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        }
        // The same path in its steps: an empty window, loading, painting.
        t = Clock::now();
        {
            App app({});
            window.push_back(ms_since(t));
            t = Clock::now();
            app.load_file(photo);
            load.push_back(ms_since(t));
            t = Clock::now();
            RedrawWindow(app.hwnd, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            GdiFlush();
            paint.push_back(ms_since(t));
            t = Clock::now();
            RedrawWindow(app.hwnd, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            GdiFlush();
            repaint.push_back(ms_since(t));
            t = Clock::now();
            RedrawWindow(app.canvas->static_->hwnd, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_UPDATENOW);
            GdiFlush();
            view_paint.push_back(ms_since(t));
            RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
        }
    }
    const double d = median(decode), b = median(bitmap), s = median(shown);
    std::printf("photo: %ls\n", photo.filename().c_str());
    std::printf("decode alone        %8.1f ms\n", d);
    std::printf("display bitmap      %8.1f ms\n", b);
    std::printf("half-size preview decode and bitmap alone %.1f ms\n", median(reduced));
    std::printf("command line to screen %5.1f ms (quick preview off)\n", s);
    std::printf("  of which: window %.1f ms, load_file %.1f ms, painting %.1f ms\n", median(window),
                median(load), median(paint));
    std::printf("  painting again       %5.1f ms, the image view alone %.1f ms\n", median(repaint),
                median(view_paint));
    std::printf("on screen / decode  %8.2f (goal: at most 1.50)\n", s / d);
    std::printf(
        "with the quick preview: first pixels %.1f ms (%.2f x decode; goal: below 0.50),\n"
        "  the full picture %.1f ms (%.2f x decode)\n",
        median(first), median(first) / d, median(with_preview), median(with_preview) / d);
    return 0;
}
