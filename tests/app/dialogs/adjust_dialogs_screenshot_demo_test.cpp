// The parametric filter and colour balance dialogs held open light and then dark, each for a
// few seconds with a slider moved, when VELUMO_SCREENSHOT_DEMO is set, so that they can be
// looked at by eye. Each time a dialog is up, "SHOWING <name>" is printed, for a script that
// takes the screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "imaging/ops/channels.h"
#include "winapp/test_util.h"

namespace {

// Opens the dialog of `command`, announces it and cancels it after `ms`.
void hold(App& app, int command, const std::wstring& caption, const std::string& name, DWORD ms,
          const std::function<void(HWND)>& prepare = {}) {
    dialog_test::hold([&] { app.send_message(WM_COMMAND, MAKEWPARAM(command, 0), 0); }, caption,
                      name, ms, prepare);
}

// A 480 x 320 picture with colour gradients and a transparent corner.
imaging::ImagePtr picture() {
    imaging::Image rgb(imaging::Mode::RGB, 480, 320);
    imaging::Image alpha(imaging::Mode::L, 480, 320);
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 480; ++x) {
            rgb.put_pixel(x, y, imaging::Pixel::of({x * 255.0 / 479, y * 255.0 / 319, 120}));
            alpha.put_pixel(x, y, imaging::Pixel::of({x < 120 && y < 80 ? 0.0 : 255.0}));
        }
    return std::make_shared<imaging::Image>(imaging::put_alpha(rgb, alpha));
}

TEST(AdjustDialogsScreenshotDemo, FilterAndColorBalanceLightAndDark) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the dialogs";
    const DWORD ms = dialog_test::demo_hold_ms();
    App app({});
    app.load_image(picture());
    winapp_test::pump(300);
    for (bool dark : {false, true}) {
        app.apply_theme(dark);
        winapp_test::pump(300);
        const std::string theme = dark ? "dark" : "light";
        hold(app, IDM_FILTER_PARAM_SATURATION, L"Saturation", "filter-" + theme, ms,
             [](HWND d) { dialog_test::slide(d, IDC_FILTER_SLIDER, 900); });
        hold(app, IDM_COLOR_BALANCE, L"Color Balance", "balance-" + theme, ms, [](HWND d) {
            dialog_test::slide(d, IDC_SLIDER_R, 40);
            dialog_test::slide(d, IDC_SLIDER_B, 170);
        });
        // Grown, the blur's preview shows the picture at 1:1; Page Down moved the slider by a
        // page from 600 to 650 while the pointer rests at the channel's left end.
        hold(app, IDM_FILTER_PARAM_GAUSSIAN_BLUR, L"Gaussian Blur", "blur-grown-" + theme, ms,
             [](HWND d) {
                 SetWindowPos(d, nullptr, 0, 0, 700, 560, SWP_NOMOVE | SWP_NOZORDER);
                 dialog_test::slide(d, IDC_FILTER_SLIDER, 600);
                 RECT rc{};
                 GetWindowRect(GetDlgItem(d, IDC_FILTER_SLIDER), &rc);
                 SetCursorPos(rc.left + 12, (rc.top + rc.bottom) / 2);
                 dialog_test::press(d, IDC_FILTER_SLIDER, VK_NEXT);
             });
    }
}

}  // namespace
