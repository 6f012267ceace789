// Export for the web on a photo given on the command line: for each format, the time from a
// change of the quality (or colour) setting to the new preview on screen, the time the
// window's thread is held by that change, and, for comparison, the time that encoding,
// decoding and making the display bitmap take when done in one go on the calling thread.
//
//   velumo_web_bench.exe PHOTO [RUNS]
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/resources.h"
#include "app/view/image.h"
#include "core/formats/web_export.h"
#include "imaging/codecs/registry.h"

#include "win_bench.h"

namespace {

using core::WebFormat;
using win_bench::Clock;
using win_bench::median;
using win_bench::ms_since;

std::wstring item_text(HWND dialog, int id) {
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

// Runs the message loop until `done` holds (or 60 seconds pass).
bool pump_until(const std::function<bool()>& done) {
    const Clock::time_point start = Clock::now();
    while (!done()) {
        if (ms_since(start) > 60000) return false;
        win_bench::pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    return true;
}

struct Measure {
    const char* name;
    WebFormat format;
    int slider;  // 0: the colour list instead
    int list;
    std::vector<int> values;
};

struct Timings {
    std::vector<double> preview, held, inline_total;
};

HWND g_main = nullptr;
HWND g_dialog = nullptr;
std::function<void()> g_work;

void CALLBACK run_work(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_dialog = GetLastActivePopup(g_main);
    g_work();
}

}  // namespace

int wmain() {
    const std::optional<win_bench::Args> args =
        win_bench::photo_and_count("velumo_web_bench PHOTO [RUNS]", 5);
    if (!args) return 2;
    const std::filesystem::path photo = args->photo;
    const int runs = args->count;

    App app({});
    app.load_file(photo);
    const imaging::Image& img = *app.doc.img;
    std::printf("photo: %ls (%d x %d)\n", photo.filename().c_str(), img.width(), img.height());

    const std::vector<Measure> measures = {
        {"JPEG quality", WebFormat::JPEG, IDC_WEB_JPEG_TRB_QUAL, 0, {}},
        {"PNG 256 colours", WebFormat::PNG, 0, IDC_WEB_PNG_COMBO_COLORMODE, {}},
        {"WEBP quality", WebFormat::WEBP, IDC_WEB_WEBP_TRB_QUAL, 0, {}},
        {"AVIF quality", WebFormat::AVIF, IDC_WEB_AVIF_TRB_QUAL, 0, {}},
    };
    std::vector<Timings> results(measures.size());

    g_work = [&] {
        HWND d = g_dialog;
        auto caption = [d] { return item_text(d, IDC_WEB_STATIC_OPT_IMG); };
        pump_until([&] { return caption().find(L"bytes") != std::wstring::npos; });
        for (size_t m = 0; m < measures.size(); ++m) {
            const Measure& me = measures[m];
            HWND tabs = GetDlgItem(d, IDC_WEB_TABCTL);
            SendMessageW(tabs, TCM_SETCURSEL, static_cast<int>(me.format), 0);
            NMHDR header{tabs, IDC_WEB_TABCTL, static_cast<UINT>(TCN_SELCHANGE)};
            std::wstring before = caption();
            SendMessageW(d, WM_NOTIFY, IDC_WEB_TABCTL, reinterpret_cast<LPARAM>(&header));
            pump_until([&] { return caption() != before; });
            for (int r = 0; r < runs; ++r) {
                before = caption();
                const Clock::time_point t = Clock::now();
                if (me.slider) {
                    // Quality 30, 40, ...: each a new file, none the one shown (neighbouring
                    // qualities can make the same AVIF file).
                    HWND slider = GetDlgItem(d, me.slider);
                    const int q = 30 + 10 * (r % 7);
                    SendMessageW(slider, TBM_SETPOS, TRUE, q);
                    SendMessageW(d, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, q),
                                 reinterpret_cast<LPARAM>(slider));
                } else {
                    // Alternating 256 and 128 colours.
                    SendDlgItemMessageW(d, me.list, CB_SETCURSEL, 1 + r % 2, 0);
                    SendMessageW(d, WM_COMMAND, MAKEWPARAM(me.list, CBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(GetDlgItem(d, me.list)));
                }
                results[m].held.push_back(ms_since(t));
                if (!pump_until([&] { return caption() != before; })) {
                    std::printf("%s: no new preview within a minute\n", me.name);
                    break;
                }
                UpdateWindow(d);
                results[m].preview.push_back(ms_since(t));
            }
        }
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    };
    g_main = app.hwnd;
    SetTimer(nullptr, 0, 50, run_work);
    app.send_message(WM_COMMAND, IDM_EXPORT_FOR_WEB, 0);

    // The same work done in one go on this thread, as a dialog without a worker would do it.
    for (size_t m = 0; m < measures.size(); ++m) {
        core::WebSettings s;
        s.png_color_mode = 1;
        for (int r = 0; r < runs; ++r) {
            s.jpeg_quality = s.webp_quality = s.avif_quality = 30 + 10 * (r % 7);
            const Clock::time_point t = Clock::now();
            auto bytes = std::make_shared<const imaging::Bytes>(
                core::encode_for_web(img, measures[m].format, s));
            DisplayBitmap shown = image_to_hbitmap(core::decode_web(bytes, measures[m].format));
            results[m].inline_total.push_back(ms_since(t));
        }
    }

    std::printf("%-18s %14s %14s %16s\n", "setting", "to preview ms", "UI held ms", "in one go ms");
    for (size_t m = 0; m < measures.size(); ++m)
        std::printf("%-18s %14.1f %14.2f %16.1f\n", measures[m].name, median(results[m].preview),
                    median(results[m].held), median(results[m].inline_total));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    return 0;
}
