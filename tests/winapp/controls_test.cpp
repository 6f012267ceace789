/*
 * Tests for the winapp control wrappers: status bar, toolbar, edit, static, button, check box and
 * up-down control. Each test builds a MainWin from frame(), puts controls on it, and reads the
 * result back two ways: through Win32 messages and styles, and through the wrappers' own fields.
 * Theme changes go through win.apply_theme(true/false). The tests check that the parent's colour
 * and paint callbacks are added while dark and removed in light mode or when a control is
 * destroyed. Pixel checks draw into a test_util MemoryCanvas, or read the live window when the
 * display allows it.
 */
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/resources.h"
#include "test_util.h"
#include "winapp/controls/button.h"
#include "winapp/controls/edit.h"
#include "winapp/controls/static.h"
#include "winapp/controls/statusbar.h"
#include "winapp/controls/toolbar.h"
#include "winapp/controls/updown.h"
#include "winapp/mainwin.h"
#include "winapp/themes.h"

using winapp::MainWin;
using winapp::StatusBar;
using winapp::ToolBar;
using winapp::ToolBarButton;

namespace {

// Places the frame at the origin, 400 high. The StatusBarLayout test asserts that the outer window
// rect is exactly the requested width, and that width is what the right-aligned edges are computed
// from.
MainWin::Params frame(int width = 800) {
    MainWin::Params p;
    p.left = 0;
    p.top = 0;
    p.width = width;
    p.height = 400;
    return p;
}

// SB_GETPARTS fills up to 16 right edges and returns the part count, so the vector holds only the
// filled edges. An edge of -1 means the part runs to the bar's right end.
std::vector<int> part_edges(const StatusBar& bar) {
    int edges[16] = {};
    auto n = static_cast<int>(bar.send_message(SB_GETPARTS, 16, reinterpret_cast<LPARAM>(edges)));
    return std::vector<int>(edges, edges + n);
}

// Sixteen entries, three of them separators, leaving 13 buttons to match num_images in the toolbar
// test. Entries given a state of 0, such as Save, come up disabled, as that test checks. Two-field
// entries such as Open come up enabled.
std::vector<ToolBarButton> main_buttons() {
    return {
        {L"New...", IDM_NEW},
        {L"Open...", IDM_OPEN},
        {L"Save...", IDM_SAVE, BTNS_BUTTON, 0},
        {L"Print...", IDM_PRINT, BTNS_BUTTON, 0},
        ToolBarButton::separator(),
        {L"Copy", IDM_COPY, BTNS_BUTTON, 0},
        {L"Paste", IDM_PASTE},
        {L"Undo", IDM_UNDO, BTNS_BUTTON, 0},
        ToolBarButton::separator(),
        {L"Image Infos...", IDM_IMAGE_INFOS, BTNS_BUTTON, 0},
        {L"Zoom in", IDM_ZOOM_IN, BTNS_BUTTON, 0},
        {L"Zoom out", IDM_ZOOM_OUT, BTNS_BUTTON, 0},
        {L"Previous Frame", IDM_FRAME_PREVIOUS, BTNS_BUTTON, 0},
        {L"Next Frame", IDM_FRAME_NEXT, BTNS_BUTTON, 0},
        ToolBarButton::separator(),
        {L"About...", IDM_ABOUT},
    };
}

}  // namespace

// Right-aligned parts are laid out leftwards from the width. For 800 with fixed widths 60, 70, 45,
// 60, 130, 130 from the right, the edges are 740, 670, 625, 565, 435 and 305. The first part,
// width 0, takes what is left. The last edge reads -1. Without the flag, the values come back as
// given except the last, which becomes -1. A single part is reported as not right-aligned.
TEST(StatusBarLayout, PartsAreLaidOutFromTheRightOrLeft) {
    MainWin win(frame(800));
    RECT wr = win.get_window_rect();
    ASSERT_EQ(wr.right - wr.left, 800);
    StatusBar bar({&win});
    // A new bar has one part spanning the whole bar.
    EXPECT_EQ(part_edges(bar), (std::vector<int>{-1}));
    bar.set_parts({0, 130, 130, 60, 45, 70, 60}, true);
    EXPECT_TRUE(bar.parts_right_aligned);
    EXPECT_EQ(part_edges(bar), (std::vector<int>{305, 435, 565, 625, 670, 740, -1}));
    bar.right_align_parts(400);  // narrower than the fixed widths: negative edges stay
    // Same widths from 400: 400-60=340, 340-70=270, 270-45=225, 225-60=165, 165-130=35,
    // 35-130=-95.
    EXPECT_EQ(part_edges(bar), (std::vector<int>{-95, 35, 165, 225, 270, 340, -1}));
    bar.set_parts({100, 200, 50});
    EXPECT_FALSE(bar.parts_right_aligned);
    EXPECT_EQ(part_edges(bar), (std::vector<int>{100, 200, -1}));
    bar.set_parts({42}, true);
    EXPECT_FALSE(bar.parts_right_aligned);
    EXPECT_EQ(part_edges(bar), (std::vector<int>{-1}));
    EXPECT_GT(bar.height, 10);
}

// Texts set again are not sent again; a new set of parts forgets what was sent, so a part the
// control dropped gets its text back.
TEST(StatusBarLayout, TextsStayRightAcrossRepeatsAndNewParts) {
    MainWin win(frame(800));
    StatusBar bar({&win});
    // Reads a part's text back from the control itself, not from the wrapper, so a skipped send
    // shows up. 64 characters is enough for the 40-character text used below.
    auto text = [&](int part) {
        wchar_t buffer[64] = L"";
        bar.send_message(SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buffer));
        return std::wstring(buffer);
    };
    bar.set_parts({0, 100, 100}, true);
    bar.set_text(L"one", 2);
    bar.set_text(L"two", 2);
    // The last text sent was "two", so this "one" must be sent again rather than treated as a
    // repeat.
    bar.set_text(L"one", 2);
    EXPECT_EQ(text(2), L"one");
    // An empty text is a real change and has to clear the part.
    bar.set_text(L"", 2);
    EXPECT_EQ(text(2), L"");
    bar.set_text(L"one", 2);
    bar.set_parts({0, 100}, true);
    // Shrinking to two parts and back drops part 2's text in the control. The "one" below matches
    // what was sent before, so it only reaches the control if the new parts reset the record of
    // sent texts.
    bar.set_parts({0, 100, 100}, true);
    bar.set_text(L"one", 2);
    EXPECT_EQ(text(2), L"one");
    // A right-aligned part still grows for a text wider than it.
    const std::wstring wide(40, L'W');
    bar.set_text(wide, 2);
    EXPECT_EQ(text(2), wide);
    // The part's stored width is at least the measured text width, even though the layout is
    // right-aligned.
    EXPECT_GE(bar.parts[2], bar.text_width(wide));
}

// Once the theme is dark, the bar paints itself through a WM_PAINT callback. The pixel at part 1's
// right edge should be the separator colour, and a pixel inside the part should be the dark
// background.
TEST(StatusBarLayout, DarkPaintingDrawsTextAndSeparators) {
    MainWin win(frame(800));
    win.show();
    StatusBar bar({&win});
    bar.set_parts({0, 130, 130, 60, 45, 70, 60}, true);
    // Lays the parts out against the client width, so SB_GETRECT below returns the painted
    // geometry.
    bar.update_size(win.get_client_rect().right);
    bar.set_text(L"Loaded", 0);
    win.apply_theme(true);
    EXPECT_TRUE(bar.has_message_callbacks(WM_PAINT));
    RECT part{};
    bar.send_message(SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
    RedrawWindow(bar.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(bar.hwnd);
    COLORREF separator = GetPixel(dc, part.right - 1, part.top + 3);
    COLORREF inside = GetPixel(dc, part.left + 60, part.top + 2);
    ReleaseDC(bar.hwnd, dc);
    // GetPixel returns CLR_INVALID when the screen cannot be read back, and then the colour checks
    // are skipped.
    if (separator != CLR_INVALID) {  // a display that can be read back
        EXPECT_EQ(separator, winapp::DARK_SEPARATOR_COLOR);
        EXPECT_EQ(inside, winapp::DARK_BG_COLOR);
    }
    // Light mode must remove both the paint and the erase-background callbacks, handing drawing
    // back to the control.
    win.apply_theme(false);
    EXPECT_FALSE(bar.has_message_callbacks(WM_PAINT));
    EXPECT_FALSE(bar.has_message_callbacks(WM_ERASEBKGND));
}

// Builds the main toolbar with light and dark strips loaded from the test module's resources. It
// checks image numbering, the border handling, the initial enabled states, and that switching the
// theme swaps the strip without losing those states.
TEST(ToolBarButtons, ImagesSkipSeparatorsAndStatesAreKept) {
    MainWin win(frame());
    HINSTANCE inst = GetModuleHandleW(nullptr);
    HBITMAP light = LoadBitmapW(inst, MAKEINTRESOURCEW(IDB_TOOLBAR_MAIN));
    HBITMAP dark = LoadBitmapW(inst, MAKEINTRESOURCEW(IDB_TOOLBAR_MAIN_DARK));
    ASSERT_NE(light, nullptr);
    ASSERT_NE(dark, nullptr);
    ToolBar::Params p;
    p.parent_window = &win;
    p.buttons = main_buttons();
    p.hbitmap = light;
    p.hbitmap_dark = dark;
    p.himagelist_dark_disabled = nullptr;
    p.style = WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT;
    p.hide_text = true;
    p.num_images = 13;
    ToolBar bar(p);
    // The wrapper records the requested border in has_border, yet the created window carries no
    // WS_BORDER style.
    EXPECT_TRUE(bar.has_border);
    EXPECT_FALSE(GetWindowLongPtrW(bar.hwnd, GWL_STYLE) & WS_BORDER);
    ASSERT_EQ(bar.send_message(TB_BUTTONCOUNT), 16);
    int image = 0;
    // Images are numbered in order over the buttons only. Separators take no image, so 16 entries
    // with 3 separators use images 0 to 12.
    for (int i = 0; i < 16; ++i) {
        TBBUTTON tb{};
        bar.send_message(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&tb));
        if (tb.fsStyle & BTNS_SEP) continue;
        EXPECT_EQ(tb.iBitmap, image++) << i;
    }
    EXPECT_EQ(image, 13);
    EXPECT_TRUE(bar.send_message(TB_ISBUTTONENABLED, IDM_OPEN));
    EXPECT_FALSE(bar.send_message(TB_ISBUTTONENABLED, IDM_SAVE));

    // The strip on show follows the theme: the outline of the first icon is dark grey in
    // the light strip and light grey in the dark one.
    auto outline = [&] {
        auto list = reinterpret_cast<HIMAGELIST>(bar.send_message(TB_GETIMAGELIST));
        winapp_test::MemoryCanvas canvas(16, 16, RGB(255, 0, 255));
        ImageList_Draw(list, 0, canvas.dc(), 0, 0, ILD_NORMAL);
        return canvas.pixel(3, 14);
    };
    EXPECT_EQ(outline(), RGB(64, 64, 64));
    win.apply_theme(true);
    EXPECT_EQ(outline(), RGB(205, 205, 205));
    // Dark mode with a null himagelist_dark_disabled leaves the toolbar with no disabled image
    // list at all.
    EXPECT_EQ(bar.send_message(TB_GETDISABLEDIMAGELIST), 0);  // a null dark list removes it
    win.apply_theme(false);
    EXPECT_EQ(outline(), RGB(64, 64, 64));
    // Save stays disabled after two theme switches, so swapping strips keeps button states.
    EXPECT_FALSE(bar.send_message(TB_ISBUTTONENABLED, IDM_SAVE));
    DeleteObject(light);
    DeleteObject(dark);
}

// Feeds hand-built NM_CUSTOMDRAW notifications through the main window while dark. It checks the
// fills drawn for the hot, checked and disabled item states, and which notifications are kept from
// the application's own WM_NOTIFY handler.
TEST(ToolBarDrawing, HotButtonBoxAndForeignNotificationsPassOn) {
    MainWin win(frame());
    ToolBar::Params p;
    p.parent_window = &win;
    p.buttons = {{L"A", 1}, {L"B", 2}};
    // The first toolbar has no disabled strip. The second, built from the same params plus a grey
    // list, has one.
    ToolBar bar(p);
    HIMAGELIST grey = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
    p.himagelist_dark_disabled = grey;
    ToolBar with_strip(p);
    int app_saw = 0;
    // Counts the notifications that reach the application and answers 99, so a passed-on
    // notification is recognisable by its result.
    win.register_message_callback(WM_NOTIFY, [&](HWND, WPARAM, LPARAM) -> std::optional<LRESULT> {
        ++app_saw;
        return 99;
    });
    win.apply_theme(true);
    winapp_test::MemoryCanvas canvas(40, 30);
    NMTBCUSTOMDRAW cd{};
    cd.nmcd.hdr.hwndFrom = bar.hwnd;
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.hdc = canvas.dc();
    cd.nmcd.rc = RECT{2, 2, 30, 26};
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    // Prepaint fills the whole rect with the dark background and asks for per-item notifications.
    EXPECT_EQ(win.send_message(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&cd)), CDRF_NOTIFYITEMDRAW);
    EXPECT_EQ(canvas.pixel(5, 5), winapp::DARK_BG_COLOR);
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    cd.nmcd.dwItemSpec = 1;
    cd.nmcd.uItemState = CDIS_HOT;
    LRESULT r = win.send_message(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&cd));
    // For a hot item the box is drawn by the handler and the toolbar is told to skip its own
    // background, offset, etching and edges. Row 2 is the border and row 14 is inside the 2..26
    // rect.
    EXPECT_EQ(r, TBCDRF_NOBACKGROUND | TBCDRF_NOOFFSET | TBCDRF_NOETCHEDEFFECT | TBCDRF_NOEDGES);
    EXPECT_EQ(canvas.pixel(15, 14), winapp::DARK_TOOLBAR_BUTTON_ROLLOVER_BG_COLOR);
    EXPECT_EQ(canvas.pixel(15, 2), winapp::DARK_TOOLBAR_BUTTON_ROLLOVER_BORDER_COLOR);
    cd.nmcd.uItemState = CDIS_CHECKED;
    win.send_message(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&cd));
    EXPECT_EQ(canvas.pixel(15, 14), winapp::DARK_TOOLBAR_BUTTON_CHECKED_BG_COLOR);
    cd.nmcd.uItemState = CDIS_DISABLED;
    // A disabled button on a bar without a disabled strip gets TBCDRF_BLENDICON, so the toolbar
    // dims its normal icon.
    EXPECT_EQ(win.send_message(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&cd)), TBCDRF_BLENDICON);
    // The toolbar's own notifications were handled entirely, with none passed to the application.
    EXPECT_EQ(app_saw, 0);

    // With a disabled strip for the dark bar the toolbar draws its picture itself.
    cd.nmcd.hdr.hwndFrom = with_strip.hwnd;
    EXPECT_EQ(win.send_message(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&cd)), CDRF_DODEFAULT);

    // The same notification from another control reaches the application's handler.
    cd.nmcd.hdr.hwndFrom = win.hwnd;
    EXPECT_EQ(win.send_message(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&cd)), 99);
    EXPECT_EQ(app_saw, 1);
    ImageList_Destroy(grey);
}

// While dark, an edit's client edge is swapped for a plain WS_BORDER. A colour request from that
// edit gets the DC brush with dark background and text colours set on the DC. Light mode restores
// WS_EX_CLIENTEDGE and removes the parent's WM_CTLCOLOREDIT callback.
TEST(BasicControls, EditSwapsItsFrameAndAnswersItsOwnColour) {
    MainWin win(frame());
    winapp::Edit edit({&win, WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE, 10, 10, 100, 20});
    winapp::Edit other({&win, WS_CHILD | WS_VISIBLE, 0, 10, 40, 100, 20});
    win.apply_theme(true);
    EXPECT_TRUE(GetWindowLongPtrW(edit.hwnd, GWL_STYLE) & WS_BORDER);
    EXPECT_FALSE(GetWindowLongPtrW(edit.hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    winapp_test::MemoryCanvas canvas(4, 4);
    auto dc = reinterpret_cast<WPARAM>(canvas.dc());
    EXPECT_EQ(win.send_message(WM_CTLCOLOREDIT, dc, reinterpret_cast<LPARAM>(edit.hwnd)),
              reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH)));
    EXPECT_EQ(GetBkColor(canvas.dc()), winapp::DARK_CONTROL_BG_COLOR);
    EXPECT_EQ(GetTextColor(canvas.dc()), winapp::DARK_TEXT_COLOR);
    win.apply_theme(false);
    EXPECT_FALSE(GetWindowLongPtrW(edit.hwnd, GWL_STYLE) & WS_BORDER);
    EXPECT_TRUE(GetWindowLongPtrW(edit.hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_FALSE(win.has_message_callbacks(WM_CTLCOLOREDIT));
}

// Each Static registers its own WM_CTLCOLORSTATIC callback on the parent, even in light mode.
// While dark, each answers only for its own window, so the DC brush colour follows whichever
// static asked. Destroying a static removes its callback.
TEST(BasicControls, StaticsKeepTheirOwnDarkBackgrounds) {
    MainWin win(frame());
    winapp::Static::Params a{&win};
    a.dark_bg_color = RGB(10, 20, 30);
    winapp::Static::Params b{&win};
    b.dark_bg_color = RGB(40, 50, 60);
    winapp::Static first(a);
    winapp::Static second(b);
    winapp_test::MemoryCanvas canvas(4, 4);
    auto dc = reinterpret_cast<WPARAM>(canvas.dc());
    // Light: no answer from either, the system's colours stay.
    EXPECT_EQ(win.message_callback_count(WM_CTLCOLORSTATIC), 2u);
    win.apply_theme(true);
    win.send_message(WM_CTLCOLORSTATIC, dc, reinterpret_cast<LPARAM>(second.hwnd));
    EXPECT_EQ(GetDCBrushColor(canvas.dc()), RGB(40, 50, 60));
    win.send_message(WM_CTLCOLORSTATIC, dc, reinterpret_cast<LPARAM>(first.hwnd));
    EXPECT_EQ(GetDCBrushColor(canvas.dc()), RGB(10, 20, 30));
    second.destroy_window();
    EXPECT_EQ(win.message_callback_count(WM_CTLCOLORSTATIC), 1u);
}

// A group box gets a separate caption static. For a box at (20, 30) and 200 wide, the caption is
// 10 in at x 30, sits at y 30 and is 184 wide. A check box puts its title into a child label with
// the '&' removed and keeps no text itself.
TEST(BasicControls, GroupBoxCaptionAndCheckBoxLabel) {
    MainWin win(frame());
    winapp::Button group(
        {&win, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 20, 30, 200, 100, L"Options"});
    ASSERT_TRUE(group.caption_static);
    RECT rc = group.caption_static->get_window_rect();
    MapWindowPoints(nullptr, win.hwnd, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, 30);
    EXPECT_EQ(rc.top, 30);
    EXPECT_EQ(rc.right - rc.left, 184);
    EXPECT_EQ(group.caption_static->get_window_text(), L"Options");
    EXPECT_TRUE(GetWindowLongPtrW(group.caption_static->hwnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT);

    winapp::CheckBox::Params cp{&win};
    cp.width = 120;
    cp.height = 20;
    cp.window_title = L"&Resize window";
    winapp::CheckBox check(cp);
    // "&Resize window" loses its ampersand in the label.
    EXPECT_EQ(check.checkbox_static->get_window_text(), L"Resize window");
    EXPECT_EQ(check.get_window_text(), L"");
    check.apply_theme(true);
    winapp_test::MemoryCanvas canvas(4, 4);
    auto dc = reinterpret_cast<WPARAM>(canvas.dc());
    // The label asks the check box, its parent; the check box asks the window.
    check.send_message(WM_CTLCOLORSTATIC, dc,
                       reinterpret_cast<LPARAM>(check.checkbox_static->hwnd));
    EXPECT_EQ(GetTextColor(canvas.dc()), winapp::DARK_TEXT_COLOR);
    EXPECT_EQ(win.send_message(WM_CTLCOLORSTATIC, dc, reinterpret_cast<LPARAM>(check.hwnd)),
              reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH)));
}

// The three controls that answer while dark: only for their own window, and the answer goes
// back in light mode and when the control's window is destroyed.
TEST(BasicControls, DarkColourAnswersComeAndGoWithTheTheme) {
    using Make = std::function<std::unique_ptr<winapp::Window>(MainWin&)>;
    // Pairs the colour request a control answers with the DC brush colour expected, plus a factory
    // for that control.
    struct Case {
        UINT request;
        COLORREF brush;
        Make make;
    };
    const Case cases[] = {
        {WM_CTLCOLORBTN, winapp::DARK_BG_COLOR,
         [](MainWin& w) { return std::make_unique<winapp::Button>(winapp::Button::Params{&w}); }},
        {WM_CTLCOLORSTATIC, winapp::DARK_BG_COLOR,
         [](MainWin& w) {
             return std::make_unique<winapp::CheckBox>(winapp::CheckBox::Params{&w});
         }},
        {WM_CTLCOLOREDIT, winapp::DARK_CONTROL_BG_COLOR,
         [](MainWin& w) { return std::make_unique<winapp::Edit>(winapp::Edit::Params{&w}); }},
    };
    // A fresh window for each case, so callback counts start from zero.
    for (const Case& c : cases) {
        MainWin win(frame());
        std::unique_ptr<winapp::Window> control = c.make(win);
        winapp_test::MemoryCanvas canvas(4, 4);
        auto dc = reinterpret_cast<WPARAM>(canvas.dc());
        EXPECT_EQ(win.message_callback_count(c.request), 0u) << c.request;
        win.apply_theme(true);
        EXPECT_EQ(win.message_callback_count(c.request), 1u) << c.request;
        // Presets a brush colour as a marker. A request naming the window itself rather than the
        // control must leave it untouched.
        SetDCBrushColor(canvas.dc(), RGB(1, 2, 3));
        win.send_message(c.request, dc, reinterpret_cast<LPARAM>(win.hwnd));
        EXPECT_EQ(GetDCBrushColor(canvas.dc()), RGB(1, 2, 3)) << c.request;
        EXPECT_EQ(win.send_message(c.request, dc, reinterpret_cast<LPARAM>(control->hwnd)),
                  reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH)));
        EXPECT_EQ(GetDCBrushColor(canvas.dc()), c.brush) << c.request;
        win.apply_theme(false);
        EXPECT_EQ(win.message_callback_count(c.request), 0u) << c.request;
        // Destroying the control while dark must also remove its callback, not just switching to
        // light.
        win.apply_theme(true);
        control->destroy_window();
        EXPECT_EQ(win.message_callback_count(c.request), 0u) << c.request;
    }
}

// Covers a signed 32-bit range, buddy attachment, and where the spin ends up after a move. The raw
// window sits at 61, just past the buddy's right edge at 10 + 50. The wrapper's get_window_rect
// starts at the buddy's left edge.
TEST(BasicControls, UpDownRangeAndBuddyPlacement) {
    MainWin win(frame());
    winapp::Edit buddy({&win, WS_CHILD | WS_VISIBLE, 0, 10, 10, 50, 20});
    winapp::UpDown spin({&win, WS_CHILD | WS_VISIBLE, 0, 0, 0, 16, 20});
    spin.set_range32(-5, 500);
    EXPECT_EQ(spin.get_range32(), (std::pair<int, int>{-5, 500}));
    spin.set_buddy(buddy);
    EXPECT_EQ(spin.get_buddy(), buddy.hwnd);
    spin.set_window_pos(10, 70, 0, 0, nullptr, SWP_NOSIZE | SWP_NOZORDER);
    RECT rc{};
    GetWindowRect(spin.hwnd, &rc);
    MapWindowPoints(nullptr, win.hwnd, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, 61);
    RECT whole = spin.get_window_rect();
    RECT b = buddy.get_window_rect();
    EXPECT_EQ(whole.left, b.left);
    spin.set_pos32(42);
    EXPECT_EQ(spin.get_pos32(), 42);
}
