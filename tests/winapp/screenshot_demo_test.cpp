// A main window with the program's menu, toolbar and status bar, kept open for a few seconds
// when VELUMO_SCREENSHOT_DEMO is "light" or "dark", so that it can be looked at by eye.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/resources.h"
#include "winapp/controls/statusbar.h"
#include "winapp/controls/toolbar.h"
#include "winapp/mainwin.h"

TEST(ScreenshotDemo, MainWindowWithMenuToolbarAndStatusBar) {
    const char* mode = std::getenv("VELUMO_SCREENSHOT_DEMO");
    if (!mode) GTEST_SKIP() << "set VELUMO_SCREENSHOT_DEMO=light or dark to show the window";
    const char* seconds = std::getenv("VELUMO_SCREENSHOT_SECONDS");
    UINT ms = seconds ? static_cast<UINT>(std::atoi(seconds) * 1000) : 6000;
    HINSTANCE inst = GetModuleHandleW(nullptr);

    winapp::MainWin::Params p;
    p.window_title = L"Velumo";
    p.left = 40;
    p.top = 30;
    p.width = 760;
    p.height = 520;
    p.hmenu = LoadMenuW(inst, MAKEINTRESOURCEW(IDR_MAINMENU));
    p.haccel = LoadAcceleratorsW(inst, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    p.hicon = LoadIconW(inst, MAKEINTRESOURCEW(VELUMO));
    winapp::MainWin win(p);

    HBITMAP light = LoadBitmapW(inst, MAKEINTRESOURCEW(IDB_TOOLBAR_MAIN));
    HBITMAP dark = LoadBitmapW(inst, MAKEINTRESOURCEW(IDB_TOOLBAR_MAIN_DARK));
    HIMAGELIST disabled = ImageList_LoadImageW(inst, MAKEINTRESOURCEW(IDB_TOOLBAR_MAIN_DISABLED),
                                               16, 0, CLR_NONE, IMAGE_BITMAP, LR_CREATEDIBSECTION);
    winapp::ToolBar::Params tp;
    tp.parent_window = &win;
    tp.buttons = {
        {L"New...", IDM_NEW},
        {L"Open...", IDM_OPEN},
        {L"Save...", IDM_SAVE, BTNS_BUTTON, 0},
        {L"Print...", IDM_PRINT, BTNS_BUTTON, 0},
        winapp::ToolBarButton::separator(),
        {L"Copy", IDM_COPY},
        {L"Paste", IDM_PASTE},
        {L"Undo", IDM_UNDO, BTNS_BUTTON, 0},
        winapp::ToolBarButton::separator(),
        {L"Image Infos...", IDM_IMAGE_INFOS},
        {L"Zoom in", IDM_ZOOM_IN},
        {L"Zoom out", IDM_ZOOM_OUT},
        {L"Previous Frame", IDM_FRAME_PREVIOUS, BTNS_BUTTON, 0},
        {L"Next Frame", IDM_FRAME_NEXT, BTNS_BUTTON, 0},
        winapp::ToolBarButton::separator(),
        {L"About...", IDM_ABOUT},
    };
    tp.hbitmap = light;
    tp.himagelist_disabled = disabled;
    tp.hbitmap_dark = dark;
    tp.himagelist_dark_disabled = nullptr;
    tp.height = 28;
    tp.style =
        WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT | WS_VISIBLE;
    tp.ex_style = WS_EX_COMPOSITED;
    tp.window_title = L"Main";
    tp.hide_text = true;
    tp.num_images = 13;
    winapp::ToolBar toolbar(tp);
    toolbar.set_indent(3);

    winapp::StatusBar status({&win});
    status.set_parts({0, 130, 130, 60, 45, 70, 60}, true);
    const wchar_t* texts[] = {
        L"Ready", L"10, 20  64 x 48", L" 640 x 480 x 24 BPP", L"PNG", L"RGB", L"1 / 1", L"100 %"};
    for (int i = 0; i < 7; ++i)
        status.set_text(texts[i], i);

    win.register_message_callback(WM_SIZE,
                                  [&](HWND, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
                                      toolbar.update_size();
                                      status.update_size(LOWORD(lparam));
                                      return std::nullopt;
                                  });
    if (std::string(mode) == "dark") {
        CheckMenuItem(win.hmenu, IDM_DARK, MF_BYCOMMAND | MF_CHECKED);
        win.apply_theme(true);
    }
    win.show();
    RECT rc = win.get_client_rect();
    win.send_message(WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom));
    win.create_timer([&] { win.quit(); }, ms, true);
    EXPECT_EQ(win.run(), 0);
    ImageList_Destroy(disabled);
    DeleteObject(light);
    DeleteObject(dark);
}
