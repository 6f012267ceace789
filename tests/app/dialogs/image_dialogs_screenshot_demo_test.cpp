// The new-image, resize and colour depth dialogs held open light and then dark, each for a few
// seconds, when VELUMO_SCREENSHOT_DEMO is set, so that they can be looked at by eye. Each time a
// dialog is up, "SHOWING <name>" is printed, for a script that takes the screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "winapp/test_util.h"

namespace {

// Opens the dialog of `command`, announces it and cancels it after `ms`.
void hold(App& app, int command, const std::wstring& caption, const std::string& name, DWORD ms,
          const std::function<void(HWND)>& prepare = {}) {
    dialog_test::hold([&] { app.send_message(WM_COMMAND, MAKEWPARAM(command, 0), 0); }, caption,
                      name, ms, prepare);
}

TEST(ImageDialogsScreenshotDemo, NewResizeAndDepthLightAndDark) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the dialogs";
    const DWORD ms = dialog_test::demo_hold_ms();
    App app({});
    app.load_image(std::make_shared<imaging::Image>(
        imaging::Image::filled(imaging::Mode::RGB, 320, 240, imaging::Pixel::of({90, 140, 200}))));
    winapp_test::pump(300);
    for (bool dark : {false, true}) {
        app.apply_theme(dark);
        winapp_test::pump(300);
        const std::string theme = dark ? "dark" : "light";
        hold(app, IDM_NEW, L"New Image", "new-" + theme, ms);
        hold(app, IDM_RESIZE, L"Resize Image", "resize-" + theme, ms);
        hold(app, IDM_CHANGE_DEPTH, L"Color Depth", "depth-" + theme, ms);
    }
}

}  // namespace
