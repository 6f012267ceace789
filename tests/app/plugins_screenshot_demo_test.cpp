// The Image menu with the jpeg_transform items and the plug-in manager, light and then dark,
// each held for a few seconds when VELUMO_SCREENSHOT_DEMO is set; "SHOWING <name>" is printed
// when each is up, for a script that takes the screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/dialog_test_util.h"
#include "app/dialogs/dialog_plugin_manager.h"
#include "imaging/codecs/registry.h"
#include "temp_path.h"
#include "winapp/test_util.h"

namespace {

void announce(const std::string& name) {
    std::printf("SHOWING %s\n", name.c_str());
    std::fflush(stdout);
}

TEST(PluginsScreenshotDemo, ImageMenuAndManagerLightAndDark) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the menu and the dialog";
    const DWORD ms = 3000;
    const std::filesystem::path jpeg = velumo_test::temp_path("demo") += ".jpg";
    imaging::Image img(imaging::Mode::RGB, 320, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            img.put_pixel(x, y, imaging::Pixel::of({double(x % 256), double(y), 120.0}));
    imaging::save_file(img, jpeg, "JPEG");
    App app({});
    app.state[core::STATE_PLUGINS] = core::StateList{"jpeg_transform"};
    app.load_plugins(VELUMO_DIST_PLUGINS);
    app.load_file(jpeg);
    winapp_test::pump(300);
    for (bool dark : {false, true}) {
        app.apply_theme(dark);
        winapp_test::pump(300);
        const std::string theme = dark ? "dark" : "light";
        DWORD shown = 0;
        dialog_test::Script menu({[&] {
            if (!shown) {
                shown = GetTickCount();
                announce("menu-" + theme);
            }
            if (GetTickCount() - shown < ms) return false;
            EndMenu();
            return true;
        }});
        // Alt+I: the Image menu opens in its modal loop, which the script's timer runs in.
        app.send_message(WM_SYSCOMMAND, SC_KEYMENU, 'i');
        winapp_test::pump(300);
        shown = 0;
        dialog_test::Script manager({[&] {
            HWND d = dialog_test::find_dialog(L"Plugins");
            if (!d) return false;
            if (!shown) {
                shown = GetTickCount();
                announce("manager-" + theme);
            }
            if (GetTickCount() - shown < ms) return false;
            PostMessageW(d, WM_CLOSE, 0, 0);
            return true;
        }});
        dialogs::plugin_manager::show(app, VELUMO_DIST_PLUGINS);
    }
    std::filesystem::remove(jpeg);
}

}  // namespace
