// The export-for-web dialog held open light and then dark, with a photograph, when
// VELUMO_SCREENSHOT_DEMO is set, so that it can be looked at by eye. Once each preview is shown,
// "SHOWING <name>" is printed, for a script that takes the screenshots.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "core/formats/web_export.h"
#include "winapp/test_util.h"

namespace {

using dialog_test::Script;

TEST(WebDialogScreenshotDemo, LightAndDark) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the dialog";
    const char* seconds = std::getenv("VELUMO_SCREENSHOT_SECONDS");
    const DWORD ms = seconds ? static_cast<DWORD>(std::atoi(seconds) * 1000) : 3000;
    const char* file = std::getenv("VELUMO_SCREENSHOT_IMAGE");
    App app({});
    if (file) {
        app.load_file(file);
    } else {
        auto img = std::make_shared<imaging::Image>(imaging::Image(imaging::Mode::RGB, 640, 400));
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x)
                img->put_pixel(
                    x, y,
                    imaging::Pixel::of({double(x % 256), double((x * y) % 256), double(y % 256)}));
        app.load_image(img);
    }
    ShowWindow(app.hwnd, SW_MAXIMIZE);
    winapp_test::pump(300);
    // Light shows the JPEG page, dark the PNG page with a palette; then the JPEG XL page in both.
    struct Look {
        bool dark;
        int tab;
        const char* name;
    };
    const int jxl_tab = static_cast<int>(core::WebFormat::JXL);
    for (const Look& look :
         {Look{false, 0, "web-light"}, Look{true, 1, "web-dark"},
          Look{false, jxl_tab, "web-jxl-light"}, Look{true, jxl_tab, "web-jxl-dark"}}) {
        const bool dark = look.dark;
        app.apply_theme(dark);
        winapp_test::pump(300);
        const std::string name = look.name;
        DWORD shown = 0;
        Script script({[&] {
            HWND d = GetLastActivePopup(app.hwnd);
            if (!d || d == app.hwnd) return false;
            wchar_t caption[128] = {};
            GetDlgItemTextW(d, IDC_WEB_STATIC_OPT_IMG, caption, 128);
            if (!std::wcsstr(caption, L"bytes")) return false;  // no preview yet
            if (!shown && SendDlgItemMessageW(d, IDC_WEB_TABCTL, TCM_GETCURSEL, 0, 0) != look.tab) {
                HWND tabs = GetDlgItem(d, IDC_WEB_TABCTL);
                SendMessageW(tabs, TCM_SETCURSEL, look.tab, 0);
                NMHDR header{tabs, IDC_WEB_TABCTL, static_cast<UINT>(TCN_SELCHANGE)};
                SendMessageW(d, WM_NOTIFY, IDC_WEB_TABCTL, reinterpret_cast<LPARAM>(&header));
                if (look.tab == 1) {
                    SendDlgItemMessageW(d, IDC_WEB_PNG_COMBO_COLORMODE, CB_SETCURSEL, 3, 0);
                    SendMessageW(
                        d, WM_COMMAND, MAKEWPARAM(IDC_WEB_PNG_COMBO_COLORMODE, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(GetDlgItem(d, IDC_WEB_PNG_COMBO_COLORMODE)));
                }
                SetDlgItemTextW(d, IDC_WEB_STATIC_OPT_IMG, L"");  // wait for the new preview
                return false;
            }
            if (!shown) {
                shown = GetTickCount();
                std::printf("SHOWING %s\n", name.c_str());
                std::fflush(stdout);
            }
            if (GetTickCount() - shown < ms) return false;
            dialog_test::click(d, IDCANCEL);
            return true;
        }});
        app.send_message(WM_COMMAND, IDM_EXPORT_FOR_WEB, 0);
    }
}

}  // namespace
