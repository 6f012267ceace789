// The slideshow on a folder of pictures, its dialog, the rename dialog and the File and Sort By
// menus, light and then dark, when VELUMO_SCREENSHOT_DEMO is set, so that they can be looked
// at by eye (VELUMO_SCREENSHOT_SECONDS makes each phase longer). VELUMO_DEMO_PHOTO, when set,
// is a photo to show in the slideshow.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.h"
#include "app/dialog_test_util.h"
#include "app/resources.h"
#include "imaging/codecs/registry.h"
#include "temp_path.h"
#include "winapp/test_util.h"

TEST(SlideshowScreenshotDemo, SlideshowDialogsAndMenus) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the window";
    namespace fs = std::filesystem;
    const fs::path dir = velumo_test::temp_path("velumo-slideshow-demo");
    fs::create_directories(dir);
    if (const char* photo = std::getenv("VELUMO_DEMO_PHOTO"))
        fs::copy_file(photo, dir / ("photo0" + fs::path(photo).extension().string()),
                      fs::copy_options::overwrite_existing);
    for (int i = 1; i <= 3; ++i)
        imaging::save_file(imaging::Image::filled(imaging::Mode::RGB, 640, 400,
                                                  imaging::Pixel::of({40.0 * i, 90, 140})),
                           dir / ("photo" + std::to_string(i) + ".png"), "PNG");
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    {
        const fs::path first =
            std::getenv("VELUMO_DEMO_PHOTO")
                ? dir / ("photo0" + fs::path(std::getenv("VELUMO_DEMO_PHOTO")).extension().string())
                : dir / "photo1.png";
        App app({first.wstring()});
        winapp_test::pump(3000, [&] { return app.folder_browser->files_of(dir) != nullptr; });
        const DWORD ms = dialog_test::demo_hold_ms();
        for (bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            if (dark) app.send_message(WM_COMMAND, MAKEWPARAM(IDM_DARK, 0), 0);
            SetForegroundWindow(app.hwnd);
            dialog_test::hold([&] { app.send_message(WM_COMMAND, IDM_SLIDESHOW, 0); }, L"Slideshow",
                              std::string("slideshow-dialog-") + theme, ms);
            dialog_test::hold([&] { app.send_message(WM_COMMAND, IDM_RENAME_FILE, 0); }, L"Rename",
                              std::string("rename-dialog-") + theme, ms);
            for (char menu : {'f', 'v'}) {
                SetTimer(app.hwnd, 77, ms, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
                    KillTimer(hwnd, id);
                    EndMenu();
                });
                std::printf("SHOWING menu-%c-%s\n", menu, theme);
                std::fflush(stdout);
                PostMessageW(app.hwnd, WM_SYSCOMMAND, SC_KEYMENU, menu);
                winapp_test::pump(ms + 500);
                KillTimer(app.hwnd, 77);
            }
            app.slideshow_start({2, false, true});
            std::printf("SHOWING slideshow-%s\n", theme);
            std::fflush(stdout);
            winapp_test::pump(ms);
            app.slideshow_end();
            std::printf("SHOWING after-slideshow-%s\n", theme);
            std::fflush(stdout);
            winapp_test::pump(ms);
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    }
    std::filesystem::remove_all(dir);
}
