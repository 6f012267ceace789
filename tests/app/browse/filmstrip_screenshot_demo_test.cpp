// The main window with the filmstrip on a folder of coloured pictures, a few seconds light and
// then a few seconds dark, when VELUMO_SCREENSHOT_DEMO is set, so that the strip can be looked
// at by eye (VELUMO_SCREENSHOT_SECONDS makes each phase longer).
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.h"
#include "app/resources.h"
#include "imaging/codecs/registry.h"
#include "temp_path.h"
#include "winapp/test_util.h"

TEST(FilmstripScreenshotDemo, StripLightAndDark) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the window";
    const std::filesystem::path root = velumo_test::temp_path("velumo-filmstrip-demo");
    const std::filesystem::path dir = root / "photos";
    std::filesystem::create_directories(dir);
    SetEnvironmentVariableW(L"LOCALAPPDATA", (root / "local").c_str());
    for (int i = 1; i <= 14; ++i) {
        // Landscape and upright pictures of changing colours, one with transparency.
        const int w = i % 4 == 0 ? 300 : 480, h = i % 4 == 0 ? 400 : 320;
        const double t = i / 14.0;
        imaging::Image img = imaging::Image::filled(
            imaging::Mode::RGB, w, h,
            imaging::Pixel::of({40 + 200 * t, 160 - 100 * t, 220 - 180 * t}));
        for (int y = h / 3; y < h * 2 / 3; ++y)
            for (int x = w / 4; x < w * 3 / 4; ++x) {
                uint8_t* p = img.row(y) + x * 3;
                p[0] = 250;
                p[1] = static_cast<uint8_t>(200 * t);
                p[2] = 60;
            }
        imaging::save_file(img, dir / ("photo" + std::to_string(i) + ".jpg"), "JPEG");
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    {
        App app({(dir / "photo6.jpg").wstring()});
        app.send_message(WM_COMMAND, MAKEWPARAM(IDM_FILMSTRIP, 0), 0);
        winapp_test::pump(5000, [&] { return app.filmstrip->all_made(); });
        const char* seconds = std::getenv("VELUMO_SCREENSHOT_SECONDS");
        const DWORD ms = seconds ? static_cast<DWORD>(std::atoi(seconds) * 1000) : 3000;
        for (bool dark : {false, true}) {
            if (dark) app.send_message(WM_COMMAND, MAKEWPARAM(IDM_DARK, 0), 0);
            SetForegroundWindow(app.hwnd);
            winapp_test::pump(ms);
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo");
    }
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    std::filesystem::remove_all(root);
}
