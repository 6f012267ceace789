// A window with a canvas showing a gradient zoomed 1.5 times, with scroll bars and a visible
// selection, kept open for 3 seconds light and then 3 seconds dark when VELUMO_SCREENSHOT_DEMO
// is set, so that it can be looked at by eye (VELUMO_SCREENSHOT_SECONDS makes each phase
// longer, to try the mouse gestures on it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/view/canvas.h"
#include "app/view/selection.h"
#include "app/view_test_util.h"
#include "core/ui/status_texts.h"
#include "winapp/mainwin.h"
#include "winapp/test_util.h"

TEST(ViewScreenshotDemo, CanvasWithScrollBarsAndSelection) {
    if (!std::getenv("VELUMO_SCREENSHOT_DEMO"))
        GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=1 to show the window";
    winapp::MainWin::Params p;
    p.window_title = L"Velumo canvas";
    p.window_class = L"VelumoViewDemo";
    p.left = 40;
    p.top = 30;
    p.width = 640;
    p.height = 480;
    winapp::MainWin win(p);
    Canvas canvas(&win);
    Selection selection(canvas);
    win.register_message_callback(WM_SIZE, [&canvas](HWND, WPARAM, LPARAM lparam) {
        canvas.move_window(0, 0, LOWORD(lparam), HIWORD(lparam));
        return std::optional<LRESULT>();
    });
    RECT client = win.get_client_rect();
    canvas.move_window(0, 0, client.right, client.bottom);
    canvas.load_hbitmap(
        view_test::make_bitmap(
            480, 360,
            [](int x, int y) { return RGB(x * 255 / 479, y * 255 / 359, 255 - x * 255 / 479); }),
        false, false, 1.5);
    // The gestures work on the shown window; the title shows the selection in image pixels.
    attach_selection_gestures(
        win, canvas, selection,
        [&](const core::Rect& r) {
            std::string text = core::selection_text(r, canvas.zoom());
            win.set_window_text(std::wstring(text.begin(), text.end()));
        },
        [&](bool shown) {
            if (!shown) win.set_window_text(L"Velumo canvas");
        });
    selection.set_rect({150, 120, 240, 160});
    selection.show();
    win.show();
    const char* seconds = std::getenv("VELUMO_SCREENSHOT_SECONDS");
    const DWORD ms = seconds ? static_cast<DWORD>(std::atoi(seconds) * 1000) : 3000;
    winapp_test::pump(ms);
    win.apply_theme(true);
    winapp_test::pump(ms);
}
