// The save dialog with the options panel of a few types, light and then dark, each held open
// for a few seconds when VELUMO_SCREENSHOT_DEMO is set, so that they can be looked at by eye.
// Each time one is up, "SHOWING <name>" is printed, for a script that takes the screenshots.
#include <windows.h>

#include <dlgs.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "core/formats/save_rules.h"
#include "imaging/codecs/registry.h"
#include "winapp/test_util.h"

namespace {

// Opens Save As with the file type `type` (1-based) chosen, announces it and cancels it;
// `lossless` ticks the JPEG XL panel's Lossless box.
void hold_type(App& app, int type, const std::string& name, DWORD ms, bool lossless = false) {
    dialog_test::hold([&] { app.send_message(WM_COMMAND, MAKEWPARAM(IDM_SAVE, 0), 0); }, L"Save",
                      name, ms,
                      [type, lossless](HWND dialog) {
                          HWND types = GetDlgItem(dialog, cmb1);
                          SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(type - 1), 0);
                          for (WORD code : {CBN_SELCHANGE, CBN_SELENDOK})
                              SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, code),
                                           reinterpret_cast<LPARAM>(types));
                          HWND panel = nullptr;
                          while ((panel = FindWindowExW(dialog, panel, L"#32770", nullptr)))
                              if (lossless && GetDlgItem(panel, IDC_JXL_CHK1))
                                  dialog_test::click(panel, IDC_JXL_CHK1);
                      });
}

TEST(SaveDialogScreenshotDemo, OptionsPanelsLightAndDark) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the dialog";
    const DWORD ms = dialog_test::demo_hold_ms();
    App app({});
    app.load_image(std::make_shared<imaging::Image>(
        imaging::Image::filled(imaging::Mode::RGB, 320, 240, imaging::Pixel::of({90, 140, 200}))));
    winapp_test::pump(300);
    for (bool dark : {false, true}) {
        app.apply_theme(dark);
        winapp_test::pump(300);
        const std::string theme = dark ? "dark" : "light";
        hold_type(app, core::save_filter_index("JPEG"), "jpeg-" + theme, ms);
        hold_type(app, core::save_filter_index("JXL"), "jxl-" + theme, ms);
        hold_type(app, core::save_filter_index("PDF"), "pdf-" + theme, ms);
        hold_type(app, core::save_filter_index("PNG"), "png-" + theme, ms);
        hold_type(app, core::save_filter_index("TIFF"), "tiff-" + theme, ms);
    }
    // A JPEG opened from its file, saved losslessly as JPEG XL: the note that it is kept.
    const std::filesystem::path jpeg =
        std::filesystem::temp_directory_path() / "velumo-demo-photo.jpg";
    imaging::save_file(*app.doc.img, jpeg, "JPEG");
    app.load_file(jpeg);
    winapp_test::pump(300);
    for (bool dark : {false, true}) {
        app.apply_theme(dark);
        winapp_test::pump(300);
        hold_type(app, core::save_filter_index("JXL"),
                  std::string("jxl-jpeg-") + (dark ? "dark" : "light"), ms, true);
    }
    std::error_code ec;
    std::filesystem::remove(jpeg, ec);
}

}  // namespace
