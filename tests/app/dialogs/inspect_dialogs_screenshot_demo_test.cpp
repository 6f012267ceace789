// The raw import, histogram and gradation curve dialogs held open light and then dark, each for a
// few seconds, when VELUMO_SCREENSHOT_DEMO is set, so that they can be looked at by eye. Each time
// a dialog is up, "SHOWING <name>" is printed, for a script that takes the screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "temp_path.h"
#include "app/app.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "winapp/test_util.h"

namespace {

using dialog_test::hold;

TEST(InspectDialogsScreenshotDemo, RawHistogramAndCurveLightAndDark) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the dialogs";
    const DWORD ms = dialog_test::demo_hold_ms();
    const std::filesystem::path raw = velumo_test::temp_path("demo") += ".raw";
    std::ofstream(raw, std::ios::binary) << std::string(196608, '\x40');
    App app({});
    auto img = std::make_shared<imaging::Image>(imaging::Image(imaging::Mode::RGB, 256, 160));
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 256; ++x)
            img->put_pixel(x, y, imaging::Pixel::of({double(x), double((x * y) % 256), double(y)}));
    app.load_image(img);
    winapp_test::pump(300);
    for (bool dark : {false, true}) {
        app.apply_theme(dark);
        winapp_test::pump(300);
        const std::string theme = dark ? "dark" : "light";
        hold([&] { app.load_file(raw); }, L"Open Raw Image", "raw-" + theme, ms);
        app.load_image(img, false);
        winapp_test::pump(200);
        hold([&] { app.send_message(WM_COMMAND, MAKEWPARAM(IDM_HISTOGRAM, 0), 0); }, L"Histogram",
             "histogram-" + theme, ms);
        // A curve through two inner points, the shadows lifted and the highlights held.
        hold([&] { app.send_message(WM_COMMAND, MAKEWPARAM(IDM_GRADATION_CURVE, 0), 0); },
             L"Gradation Curve", "curve-" + theme, ms,
             [](HWND d) {
                 for (auto [x, y] : {std::pair{70, 120}, std::pair{190, 215}}) {
                     const LPARAM at = MAKELPARAM(12 + x, 290 - y);
                     SendMessageW(d, WM_LBUTTONDOWN, MK_LBUTTON, at);
                     SendMessageW(d, WM_LBUTTONUP, 0, at);
                 }
             });
    }
    std::filesystem::remove(raw);
}

}  // namespace
