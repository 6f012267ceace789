// The main window on the middle picture of a folder with its View menu open, a few seconds
// light and then a few seconds dark, when VELUMO_SCREENSHOT_DEMO is set, so that the folder
// steps can be looked at by eye (VELUMO_SCREENSHOT_SECONDS makes each phase longer).
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.h"
#include "app/resources.h"
#include "imaging/codecs/registry.h"
#include "temp_path.h"
#include "winapp/test_util.h"

TEST(BrowseScreenshotDemo, ViewMenuWithTheFolderSteps) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the window";
    const std::filesystem::path dir = velumo_test::temp_path("velumo-browse-demo");
    std::filesystem::create_directories(dir);
    for (int i = 1; i <= 3; ++i)
        imaging::save_file(imaging::Image::filled(imaging::Mode::RGB, 320, 200,
                                                  imaging::Pixel::of({60, 90, 40.0 * i})),
                           dir / ("photo" + std::to_string(i) + ".png"), "PNG");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    {
        App app({(dir / "photo2.png").wstring()});
        winapp_test::pump(3000, [&] {
            return (GetMenuState(app.hmenu, IDM_NEXT_IMAGE, MF_BYCOMMAND) & MF_GRAYED) == 0;
        });
        const char* seconds = std::getenv("VELUMO_SCREENSHOT_SECONDS");
        const DWORD ms = seconds ? static_cast<DWORD>(std::atoi(seconds) * 1000) : 3000;
        for (bool dark : {false, true}) {
            if (dark) app.send_message(WM_COMMAND, MAKEWPARAM(IDM_DARK, 0), 0);
            SetForegroundWindow(app.hwnd);
            // The menu's own loop runs inside the posted key; it ends when the time is up.
            SetTimer(app.hwnd, 77, ms, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
                KillTimer(hwnd, id);
                EndMenu();
            });
            PostMessageW(app.hwnd, WM_SYSCOMMAND, SC_KEYMENU, 'v');
            winapp_test::pump(ms + 500);
            KillTimer(app.hwnd, 77);
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    }
    std::filesystem::remove_all(dir);
}
