// By-eye checks that need a person or a printer, skipped unless asked for:
// - VELUMO_SCREENSHOT_DEMO: the image information dialog light and dark, then the page set-up
//   dialog, each held a few seconds after "SHOWING <name>" is printed for a screenshot script;
// - VELUMO_PRINT_DEMO: prints a picture of four coloured quarters on the default printer,
//   the print dialog confirmed as it comes, for the page to be looked at afterwards; with
//   VELUMO_PRINT_DEMO=landscape after choosing landscape A4 with 20 mm margins.
#include <windows.h>

#include <dlgs.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/app.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "winapp/test_util.h"

namespace {

using dialog_test::Script;

const std::filesystem::path PHOTO =
    std::filesystem::path(VELUMO_TEST_DATA_DIR) / "metadata" / "photo.jpg";

// Opens the dialog of `command`, announces it and cancels it after `ms`.
void hold(App& app, int command, const std::wstring& caption, const std::string& name, DWORD ms,
          const std::function<void(HWND)>& prepare = {}) {
    dialog_test::hold([&] { app.send_message(WM_COMMAND, MAKEWPARAM(command, 0), 0); }, caption,
                      name, ms, prepare);
}

TEST(InfoPrintScreenshotDemo, InfoLightAndDarkAndPageSetup) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the dialogs";
    const DWORD ms = dialog_test::demo_hold_ms();
    App app({});
    app.load_file(PHOTO);
    winapp_test::pump(300);
    for (bool dark : {false, true}) {
        app.apply_theme(dark);
        winapp_test::pump(300);
        hold(app, IDM_IMAGE_INFOS, L"Image Information", dark ? "info-dark" : "info-light", ms);
    }
    app.apply_theme(false);
    winapp_test::pump(300);
    hold(app, IDM_PAGE_SETUP, L"Setup Page", "page-setup", ms);
}

TEST(InfoPrintScreenshotDemo, PrintsFourQuartersOnTheDefaultPrinter) {
    if (!std::getenv("VELUMO_PRINT_DEMO")) GTEST_SKIP() << "set VELUMO_PRINT_DEMO=1 to print";
    App app({});
    // 400 x 300: red, green / blue, black quarters.
    auto img = std::make_shared<imaging::Image>(imaging::Mode::RGB, 400, 300);
    const imaging::Pixel quarters[4] = {
        imaging::Pixel::of({255, 0, 0}), imaging::Pixel::of({0, 255, 0}),
        imaging::Pixel::of({0, 0, 255}), imaging::Pixel::of({0, 0, 0})};
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            img->put_pixel(x, y, quarters[(y < 150 ? 0 : 2) + (x < 200 ? 0 : 1)]);
    app.load_image(img);
    winapp_test::pump(300);
    if (std::string(std::getenv("VELUMO_PRINT_DEMO")) == "landscape") {
        // Landscape A4 with 20 mm margins chosen first.
        Script setup({dialog_test::on(L"Setup Page", [](HWND d) {
            dialog_test::click(d, rad2);
            for (int id : {edt4, edt5, edt6, edt7})
                dialog_test::type(d, id, L"20");
            dialog_test::click(d, IDOK);
        })});
        app.send_message(WM_COMMAND, MAKEWPARAM(IDM_PAGE_SETUP, 0), 0);
    }
    Script script({[] {
        HWND dialog = dialog_test::find_dialog(L"Print");
        if (!dialog) return false;
        std::printf("SHOWING print\n");
        std::fflush(stdout);
        dialog_test::click(dialog, IDOK);
        return true;
    }});
    app.send_message(WM_COMMAND, MAKEWPARAM(IDM_PRINT, 0), 0);
    EXPECT_TRUE(script.finished());
}

}  // namespace
