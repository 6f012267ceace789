#include "winapp/mainwin.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"
#include "winapp/themes.h"

using winapp::MainWin;

namespace {

constexpr int CMD_ACCEL = 4711;

MainWin::Params plain_params() {
    MainWin::Params p;
    p.width = 400;
    p.height = 300;
    return p;
}

// A modeless dialog with two edit boxes, made from a template in memory.
HWND make_modeless_dialog(HWND owner) {
    alignas(4) static BYTE buffer[512];
    std::memset(buffer, 0, sizeof buffer);
    auto* dlg = reinterpret_cast<DLGTEMPLATE*>(buffer);
    dlg->style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT;
    dlg->cdit = 2;
    dlg->cx = 150;
    dlg->cy = 60;
    auto* p = reinterpret_cast<WORD*>(dlg + 1);
    *p++ = 0;  // menu
    *p++ = 0;  // class
    *p++ = 0;  // title
    *p++ = 8;  // font size
    for (const wchar_t* c = L"MS Shell Dlg"; *c; ++c)
        *p++ = *c;
    *p++ = 0;
    for (int i = 0; i < 2; ++i) {
        p = reinterpret_cast<WORD*>((reinterpret_cast<ULONG_PTR>(p) + 3) & ~ULONG_PTR(3));
        auto* item = reinterpret_cast<DLGITEMTEMPLATE*>(p);
        item->style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
        item->x = 5;
        item->y = static_cast<short>(5 + 20 * i);
        item->cx = 100;
        item->cy = 14;
        item->id = static_cast<WORD>(100 + i);
        p = reinterpret_cast<WORD*>(item + 1);
        *p++ = 0xFFFF;
        *p++ = 0x0081;  // edit
        *p++ = 0;       // text
        *p++ = 0;       // creation data
    }
    return CreateDialogIndirectParamW(
        nullptr, dlg, owner, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
}

}  // namespace

TEST(MainWinLoop, AcceleratorsComeBeforeModelessDialogs) {
    MainWin::Params params = plain_params();
    params.accelerators = {ACCEL{0, VK_F5, CMD_ACCEL}};
    MainWin win(params);
    win.show();
    HWND dialog = make_modeless_dialog(win.hwnd);
    ASSERT_NE(dialog, nullptr);
    win.dialog_hwnds.push_back(dialog);
    HWND edit1 = GetDlgItem(dialog, 100);
    HWND edit2 = GetDlgItem(dialog, 101);
    SetFocus(edit1);

    std::vector<std::wstring> log;
    win.register_message_callback(
        WM_COMMAND, [&](HWND, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
            if (LOWORD(wparam) == CMD_ACCEL) {
                log.push_back(GetFocus() == edit2 ? L"command, dialog had tab" : L"command");
                win.quit();
            }
            return std::nullopt;
        });
    // A tab is not an accelerator: the dialog takes it and moves the focus on. F5 is one:
    // the main window gets the command although the dialog has the focus.
    PostMessageW(edit1, WM_KEYDOWN, VK_TAB, 0);
    PostMessageW(edit1, WM_KEYDOWN, VK_F5, 0);
    EXPECT_EQ(win.run(), 0);
    EXPECT_EQ(log, (std::vector<std::wstring>{L"command, dialog had tab"}));
    EXPECT_EQ(win.hwnd, nullptr);
    DestroyWindow(dialog);
}

TEST(MainWinTimers, NumberingSingleShotAndReplacement) {
    MainWin win(plain_params());
    int repeating = 0;
    int single = 0;
    UINT_PTR a = win.create_timer([&] { ++repeating; }, 10);
    UINT_PTR b = win.create_timer([&] { ++single; }, 10, true);
    EXPECT_EQ(a, 1000u);
    EXPECT_EQ(b, 1001u);
    // Same identifier again: the new callback replaces the old one.
    int replaced = 0;
    EXPECT_EQ(win.create_timer([&] { ++replaced; }, 10, false, a), a);
    win.create_timer([&] { win.quit(); }, 300, true, 77);
    EXPECT_EQ(win.run(), 0);
    EXPECT_EQ(single, 1);
    EXPECT_FALSE(win.has_timer(b));
    win.kill_timer(b);  // already gone: nothing
    EXPECT_EQ(repeating, 0);
    EXPECT_GT(replaced, 1);
}

TEST(MainWinTimers, NumberingSkipsAnIdentifierInUse) {
    // The animation timer's fixed 1000 is running when another part of the program asks for
    // a numbered timer: both keep their callbacks.
    MainWin win(plain_params());
    int animation = 0;
    win.create_timer([&] { ++animation; }, 100000, false, 1000);
    UINT_PTR other = win.create_timer([] {}, 100000);
    EXPECT_NE(other, 1000u);
    win.send_message(WM_TIMER, 1000);
    EXPECT_EQ(animation, 1);
    win.kill_timer(other);
    EXPECT_TRUE(win.has_timer(1000));
}

TEST(MainWinTimers, UnknownTimerIsSwallowedAndOverwriteReplacesTheDispatcher) {
    MainWin win(plain_params());
    EXPECT_EQ(win.send_message(WM_TIMER, 999), 0);
    int own = 0;
    win.create_timer([] {}, 100000, false, 5);
    win.register_message_callback(
        WM_TIMER,
        [&](HWND, WPARAM, LPARAM) -> std::optional<LRESULT> {
            ++own;
            return 3;
        },
        true);
    EXPECT_EQ(win.send_message(WM_TIMER, 5), 3);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(win.message_callback_count(WM_TIMER), 1u);
}

namespace {
class RefusingWin : public MainWin {
  public:
    RefusingWin() : MainWin(plain_params()) {}
    bool allow = false;
    int asked = 0;
    std::optional<LRESULT> quit() override {
        ++asked;
        if (!allow) return 0;
        return MainWin::quit();
    }
};
}  // namespace

TEST(MainWinLoop, CloseGoesThroughTheMostDerivedQuit) {
    RefusingWin win;
    win.create_timer(
        [&] {
            SendMessageW(win.hwnd, WM_CLOSE, 0, 0);  // refused: the window stays
            EXPECT_TRUE(IsWindow(win.hwnd));
            win.allow = true;
            PostMessageW(win.hwnd, WM_CLOSE, 0, 0);
        },
        10, true);
    EXPECT_EQ(win.run(), 0);
    EXPECT_EQ(win.asked, 2);
}

TEST(MainWinDrop, PathsComeBackInOrderWholeEvenPastMaxPath) {
    MainWin win(plain_params());
    std::wstring long_path = L"C:\\" + std::wstring(300, L'x');
    std::vector<std::wstring> paths = {L"C:\\one.png", long_path};
    size_t chars = 1;
    for (auto& s : paths)
        chars += s.size() + 1;
    HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(mem));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* out = reinterpret_cast<wchar_t*>(drop + 1);
    for (auto& s : paths) {
        std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
        out += s.size() + 1;
    }
    GlobalUnlock(mem);
    auto got = win.get_dropped_items(static_cast<HDROP>(mem));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], L"C:\\one.png");
    // A long path (the program is long-path aware) comes whole, not cut to MAX_PATH.
    EXPECT_EQ(got[1], long_path);
}

TEST(MainWinTheme, MenuBarCallbacksFollowTheThemeAndTheClassBrushComesBack) {
    HBRUSH light = CreateSolidBrush(RGB(1, 2, 3));
    MainWin::Params params = plain_params();
    params.hbrush = light;
    params.window_class = L"VelumoThemeTest";
    params.menu_data = winapp::MenuDescription{
        {winapp::MenuRow{L"&File", winapp::MenuItems{winapp::MenuRow{L"&Open\tCtrl+O", {}, 101}}}}};
    MainWin win(params);
    for (bool dark : {true, false, true})
        win.apply_theme(dark);
    for (UINT msg : {winapp::WM_UAHDRAWMENU, winapp::WM_UAHDRAWMENUITEM,
                     static_cast<UINT>(WM_NCPAINT), static_cast<UINT>(WM_NCACTIVATE)})
        EXPECT_EQ(win.message_callback_count(msg), 1u) << msg;
    EXPECT_EQ(GetClassLongPtrW(win.hwnd, GCLP_HBRBACKGROUND),
              reinterpret_cast<LONG_PTR>(DARK_BG_BRUSH));
    win.apply_theme(false);
    EXPECT_EQ(GetClassLongPtrW(win.hwnd, GCLP_HBRBACKGROUND), reinterpret_cast<LONG_PTR>(light));
    EXPECT_FALSE(win.has_message_callbacks(winapp::WM_UAHDRAWMENUITEM));
    DeleteObject(light);

    MainWin no_menu(plain_params());
    no_menu.apply_theme(true);
    EXPECT_FALSE(no_menu.has_message_callbacks(winapp::WM_UAHDRAWMENU));
    EXPECT_FALSE(no_menu.has_message_callbacks(WM_NCPAINT));
}

TEST(MainWinTheme, MissingUxthemeOrdinalsAreSkipped) {
    // Whether or not this system has them, the calls must be harmless.
    winapp::set_preferred_app_mode(winapp::PreferredAppMode::ForceDark);
    winapp::flush_menu_themes();
    winapp::set_preferred_app_mode(winapp::PreferredAppMode::ForceLight);
    HMODULE ux = GetModuleHandleW(L"uxtheme.dll");
    ASSERT_NE(ux, nullptr);
    EXPECT_EQ(winapp::has_set_preferred_app_mode(),
              GetProcAddress(ux, MAKEINTRESOURCEA(135)) != nullptr);
}

TEST(MainWinTheme, DarkMenuBarItemsAreDrawnHotOrPlain) {
    MainWin::Params params = plain_params();
    params.menu_data = winapp::MenuDescription{
        {winapp::MenuRow{L"&File", winapp::MenuItems{winapp::MenuRow{L"Open", {}, 1}}},
         winapp::MenuRow{L"&View", winapp::MenuItems{winapp::MenuRow{L"Zoom", {}, 2}}}}};
    MainWin win(params);
    win.show();
    win.apply_theme(true);
    struct Case {
        UINT state;
        COLORREF fill;
    };
    for (Case c : {Case{0, 0x202020}, Case{ODS_HOTLIGHT, 0x3E3E3E}, Case{ODS_SELECTED, 0x3E3E3E}}) {
        winapp_test::MemoryCanvas canvas(100, 40);
        winapp::UAHDRAWMENUITEM item{};
        item.dis.itemState = c.state;
        item.dis.rcItem = RECT{10, 5, 70, 30};
        item.um.hmenu = win.hmenu;
        item.um.hdc = canvas.dc();
        item.umi.iPosition = 1;
        EXPECT_EQ(win.send_message(winapp::WM_UAHDRAWMENUITEM, 0, reinterpret_cast<LPARAM>(&item)),
                  TRUE);
        EXPECT_EQ(canvas.pixel(11, 6), c.fill);
        EXPECT_EQ(canvas.pixel(5, 5), RGB(255, 0, 255));  // outside the item: untouched
        int text = 0;
        for (int y = 5; y < 30; ++y)
            for (int x = 10; x < 70; ++x)
                if (canvas.pixel(x, y) != c.fill) ++text;
        EXPECT_GT(text, 5);  // the caption is drawn on top
    }
    // The bar itself.
    RECT wr{};
    GetWindowRect(win.hwnd, &wr);
    winapp_test::MemoryCanvas canvas(wr.right - wr.left, wr.bottom - wr.top);
    winapp::UAHMENU menu{win.hmenu, canvas.dc(), 0};
    win.send_message(winapp::WM_UAHDRAWMENU, 0, reinterpret_cast<LPARAM>(&menu));
    MENUBARINFO mbi{};
    mbi.cbSize = sizeof mbi;
    ASSERT_TRUE(GetMenuBarInfo(win.hwnd, OBJID_MENU, 0, &mbi));
    EXPECT_EQ(canvas.pixel(mbi.rcBar.right - 2 - wr.left, mbi.rcBar.top + 1 - wr.top), 0x202020u);
}
