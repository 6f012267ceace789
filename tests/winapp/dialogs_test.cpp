/*
 * Tests the dark dialog helpers, message boxes, common file and colour dialogs, dialog centring
 * and the about box. Modal dialogs run inside the test through test_util's ModalDriver. Its
 * callback returns false until the thread's dialog appears, then inspects the dialog and posts a
 * command to close it. The hand-built template dialog reports what it saw during WM_INITDIALOG
 * through the globals g_init and g_dark_init, because it is started with a zero parameter. The
 * test reads g_init only after DialogBoxIndirectParamW returns.
 */
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"
#include "winapp/dialog.h"
#include "winapp/mainwin.h"
#include "winapp/themes.h"

using winapp::MainWin;

namespace {

// Frame at (100, 100), 500 by 400, used as the owner for each dialog here.
MainWin::Params small() {
    MainWin::Params p;
    p.left = 100;
    p.top = 100;
    p.width = 500;
    p.height = 400;
    return p;
}

// One control in the in-memory template. Position and size are in dialog units, and WS_CHILD |
// WS_VISIBLE is added to style.
struct Item {
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style;
    DWORD ex_style;
    WORD id;
    short x, y, cx, cy;
};

// A dialog template in memory (DLGTEMPLATEEX is not needed: extended styles go on items
// through DLGITEMTEMPLATE's dwExtendedStyle).
std::vector<WORD> make_template(const std::vector<Item>& items) {
    // A zero-filled fixed buffer, so any field left unwritten reads as zero.
    std::vector<WORD> t(2048, 0);
    auto* dlg = reinterpret_cast<DLGTEMPLATE*>(t.data());
    dlg->style = WS_POPUP | WS_CAPTION | DS_SETFONT | DS_MODALFRAME;
    dlg->cdit = static_cast<WORD>(items.size());
    dlg->cx = 200;
    dlg->cy = 120;
    // After the header come the menu, class and title, each empty (0). DS_SETFONT then requires a
    // point size of 8 and the typeface name.
    auto* p = reinterpret_cast<WORD*>(dlg + 1);
    *p++ = 0;
    *p++ = 0;
    *p++ = 0;
    *p++ = 8;
    for (const wchar_t* c = L"MS Shell Dlg"; *c; ++c)
        *p++ = *c;
    *p++ = 0;
    for (const Item& it : items) {
        // Each DLGITEMTEMPLATE must start on a 4-byte boundary, so the pointer is rounded up to
        // the next multiple of 4.
        p = reinterpret_cast<WORD*>((reinterpret_cast<ULONG_PTR>(p) + 3) & ~ULONG_PTR(3));
        auto* item = reinterpret_cast<DLGITEMTEMPLATE*>(p);
        item->style = WS_CHILD | WS_VISIBLE | it.style;
        item->dwExtendedStyle = it.ex_style;
        item->x = it.x;
        item->y = it.y;
        item->cx = it.cx;
        item->cy = it.cy;
        item->id = it.id;
        // Class name and text follow as zero-terminated strings, then a zero count of creation
        // data.
        p = reinterpret_cast<WORD*>(item + 1);
        for (const wchar_t* c = it.cls; *c; ++c)
            *p++ = *c;
        *p++ = 0;
        for (const wchar_t* c = it.text; *c; ++c)
            *p++ = *c;
        *p++ = 0;
        *p++ = 0;
    }
    return t;
}

// Values taken inside WM_INITDIALOG, while the dialog's windows still exist, for the test to check
// after the dialog closes.
struct InitResult {
    std::wstring check_caption;
    HWND check_label = nullptr;
    HWND tristate_label = nullptr;
    RECT edit_light{};
    RECT edit_dark{};
    bool edit_flat = false;
    LRESULT label_brush = 0;
    COLORREF label_text = 0;
    COLORREF disabled_label_text = 0;
};

InitResult g_init;
bool g_dark_init = true;

// In dark mode the check box's label is created as a child window of it, so its first child is
// that label.
HWND first_child(HWND parent) {
    return GetWindow(parent, GW_CHILD);
}

RECT client_rect_of(HWND dialog, HWND child) {
    RECT rc{};
    GetWindowRect(child, &rc);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

// On init, records the edit's rect before and after the dark restyle and the check box's caption
// and label. It then asks the check box for its label's colours, once enabled and once disabled.
// The cancel is posted rather than sent, so it is handled by the modal loop after init returns.
INT_PTR CALLBACK test_dialog_proc(HWND dialog, UINT msg, WPARAM wparam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        HWND edit = GetDlgItem(dialog, 30);
        g_init.edit_light = client_rect_of(dialog, edit);
        if (g_dark_init) winapp::DarkDialogInit(dialog);
        g_init.edit_dark = client_rect_of(dialog, edit);
        g_init.edit_flat = (GetWindowLongPtrW(edit, GWL_STYLE) & WS_BORDER) &&
                           !(GetWindowLongPtrW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
        HWND check = GetDlgItem(dialog, 10);
        wchar_t text[64] = {};
        GetWindowTextW(check, text, 64);
        g_init.check_caption = text;
        g_init.check_label = first_child(check);
        g_init.tristate_label = first_child(GetDlgItem(dialog, 11));
        if (g_init.check_label) {
            HDC dc = GetDC(g_init.check_label);
            g_init.label_brush =
                SendMessageW(check, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(g_init.check_label));
            g_init.label_text = GetTextColor(dc);
            EnableWindow(check, FALSE);
            SendMessageW(check, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(g_init.check_label));
            g_init.disabled_label_text = GetTextColor(dc);
            ReleaseDC(g_init.check_label, dc);
        }
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    // Without dark init it returns FALSE for everything, so the system handles colours as usual.
    return g_dark_init ? winapp::DarkDialogHandleMessages(msg, wparam) : FALSE;
}

}  // namespace

// Runs the same template light and then dark. In light mode nothing changes. In dark mode the auto
// check box loses its '&' into a child label and the BS_3STATE box gets no label. The client-edged
// edit becomes flat: 1 further right and 2 narrower.
TEST(DarkDialog, InitRestylesControlsByClass) {
    std::vector<WORD> t = make_template({
        {L"Button", L"&Check", BS_AUTOCHECKBOX, 0, 10, 5, 5, 80, 12},
        {L"Button", L"Three", BS_3STATE, 0, 11, 5, 20, 80, 12},
        {L"Button", L"Group", BS_GROUPBOX, 0, 12, 100, 5, 90, 50},
        {L"Edit", L"", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 30, 5, 40, 80, 14},
        {L"ComboBox", L"", CBS_DROPDOWN, 0, 40, 5, 60, 80, 60},
    });
    for (bool dark : {false, true}) {
        g_init = {};
        g_dark_init = dark;
        INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<DLGTEMPLATE*>(t.data()),
                                            nullptr, test_dialog_proc, 0);
        EXPECT_EQ(r, IDCANCEL);
        if (!dark) {
            EXPECT_EQ(g_init.check_caption, L"&Check");
            EXPECT_EQ(g_init.check_label, nullptr);
            EXPECT_EQ(g_init.edit_dark.left, g_init.edit_light.left);
            continue;
        }
        EXPECT_EQ(g_init.check_caption, L"Check");
        ASSERT_NE(g_init.check_label, nullptr);
        wchar_t label[64] = {};
        GetWindowTextW(g_init.check_label, label, 64);
        EXPECT_EQ(g_init.tristate_label, nullptr);  // non-automatic three-state: untouched
        EXPECT_EQ(g_init.label_brush, reinterpret_cast<LRESULT>(DARK_BG_BRUSH));
        EXPECT_EQ(g_init.label_text, winapp::DARK_TEXT_COLOR);
        EXPECT_EQ(g_init.disabled_label_text, winapp::DARK_DISABLED_TEXT_COLOR);
        EXPECT_TRUE(g_init.edit_flat);
        EXPECT_EQ(g_init.edit_dark.left, g_init.edit_light.left + 1);
        EXPECT_EQ(g_init.edit_dark.right - g_init.edit_dark.left,
                  g_init.edit_light.right - g_init.edit_light.left - 2);
    }
}

// Dialog and static requests return the shared dark brush, and static also sets the background
// colour. Edit and button requests return the DC brush with its colour set. Anything else returns
// 0, so the system handles it.
TEST(DarkDialog, HandleMessagesAnswersOnlyColourRequests) {
    winapp_test::MemoryCanvas canvas(4, 4);
    auto dc = reinterpret_cast<WPARAM>(canvas.dc());
    EXPECT_EQ(winapp::DarkDialogHandleMessages(WM_CTLCOLORDLG, dc),
              reinterpret_cast<INT_PTR>(DARK_BG_BRUSH));
    EXPECT_EQ(winapp::DarkDialogHandleMessages(WM_CTLCOLORSTATIC, dc),
              reinterpret_cast<INT_PTR>(DARK_BG_BRUSH));
    EXPECT_EQ(GetBkColor(canvas.dc()), winapp::DARK_BG_COLOR);
    auto dc_brush = reinterpret_cast<INT_PTR>(GetStockObject(DC_BRUSH));
    EXPECT_EQ(winapp::DarkDialogHandleMessages(WM_CTLCOLOREDIT, dc), dc_brush);
    EXPECT_EQ(GetDCBrushColor(canvas.dc()), winapp::DARK_CONTROL_BG_COLOR);
    EXPECT_EQ(winapp::DarkDialogHandleMessages(WM_CTLCOLORBTN, dc), dc_brush);
    EXPECT_EQ(GetDCBrushColor(canvas.dc()), winapp::DARK_BG_COLOR);
    for (UINT msg : {static_cast<UINT>(WM_PAINT), static_cast<UINT>(WM_COMMAND),
                     static_cast<UINT>(WM_CTLCOLORSCROLLBAR)})
        EXPECT_EQ(winapp::DarkDialogHandleMessages(msg, dc), 0);
}

namespace {

// What the driver saw in the message box: its button count and the brush it returned for its text
// static.
struct BoxSeen {
    int buttons = 0;
    LRESULT static_brush = 0;
    bool seen = false;
};

// Once the box appears, counts its Button children and asks it to colour its first Static. It then
// posts IDCANCEL, which is why the result is always expected to be IDCANCEL.
BoxSeen drive_message_box(MainWin& win, UINT type, int* result) {
    BoxSeen seen;
    winapp_test::ModalDriver driver([&] {
        HWND box = winapp_test::find_thread_dialog();
        if (!box) return false;
        seen.seen = true;
        for (HWND b = FindWindowExW(box, nullptr, L"Button", nullptr); b;
             b = FindWindowExW(box, b, L"Button", nullptr))
            ++seen.buttons;
        HWND text = FindWindowExW(box, nullptr, L"Static", nullptr);
        HDC dc = GetDC(box);
        seen.static_brush = SendMessageW(box, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                         reinterpret_cast<LPARAM>(text));
        ReleaseDC(box, dc);
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    *result = win.show_message_box(L"Save changes?", L"Velumo", type);
    return seen;
}

}  // namespace

// A dark box answers its text static with the dark control brush, and a light box does not.
// MB_YESNOCANCEL shows three buttons.
TEST(MessageBoxes, DarkBoxIsRestyledAndLightBoxIsNot) {
    MainWin win(small());
    win.show();
    int result = 0;
    win.apply_theme(true);
    BoxSeen dark = drive_message_box(win, MB_YESNOCANCEL | MB_ICONQUESTION, &result);
    EXPECT_TRUE(dark.seen);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dark.buttons, 3);
    EXPECT_EQ(dark.static_brush, reinterpret_cast<LRESULT>(DARK_CONTROL_BG_BRUSH));

    win.apply_theme(false);
    BoxSeen light = drive_message_box(win, MB_OKCANCEL, &result);
    EXPECT_TRUE(light.seen);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_NE(light.static_brush, reinterpret_cast<LRESULT>(DARK_CONTROL_BG_BRUSH));
}

namespace {

// Full path the hook types into the save dialog.
std::wstring g_save_name;

// The hook's window is a child of the file dialog, so the dialog is its parent. The name is set on
// both possible controls, then IDOK is posted. Returning 0 lets default processing go on.
UINT_PTR CALLBACK save_hook(HWND child, UINT msg, WPARAM, LPARAM lparam) {
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lparam)->code == CDN_INITDONE) {
        HWND dialog = GetParent(child);
        // The name box is a combo box (cmb13) in newer dialogs, an edit (edt1) in older ones.
        for (int id : {cmb13, edt1})
            SendMessageW(dialog, CDM_SETCONTROLTEXT, id,
                         reinterpret_cast<LPARAM>(g_save_name.c_str()));
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
    return 0;
}

std::wstring temp_dir() {
    wchar_t buffer[MAX_PATH] = {};
    // GetTempPathW returns the path with a trailing backslash, so a file name can be appended
    // directly.
    GetTempPathW(MAX_PATH, buffer);
    return buffer;
}

}  // namespace

TEST(FileDialogs, SaveWithHookReturnsThePathAndCancelReturnsNothing) {
    MainWin win(small());
    win.show();
    g_save_name = temp_dir() + L"velumo_dialog_test.png";
    // Removes any earlier copy, so OFN_OVERWRITEPROMPT raises no confirmation box that would stall
    // the hook's IDOK.
    DeleteFileW(g_save_name.c_str());
    auto filter = winapp::make_file_filter({{L"PNG (*.png)", L"*.png"}});
    std::optional<std::wstring> path;
    {
        // Should the dialog not take the name, cancel it rather than hang the test.
        int ticks = 0;
        // Gives up after 100 calls by cancelling whatever dialog is open, so the test then fails
        // at has_value instead of blocking.
        winapp_test::ModalDriver watchdog([&] {
            if (++ticks < 100) return false;
            if (HWND box = winapp_test::find_thread_dialog())
                PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
            return true;
        });
        path = win.show_save_file_dialog(
            L"Save", L"png", filter, L"",
            OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLEHOOK, nullptr,
            nullptr, save_hook, 1);
    }
    ASSERT_TRUE(path.has_value());
    // Compared case-insensitively. The narrowed copy is only there to print the path on failure.
    EXPECT_EQ(_wcsicmp(path->c_str(), g_save_name.c_str()), 0)
        << std::string(path->begin(), path->end());

    winapp_test::ModalDriver driver([] {
        HWND box = winapp_test::find_thread_dialog();
        if (!box) return false;
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    // A cancelled open dialog yields an empty optional.
    EXPECT_FALSE(win.show_open_file_dialog(L"Open", L"", winapp::default_file_filter(),
                                           temp_dir() + L"initial.png")
                     .has_value());
}

TEST(ColorDialog, CancelGivesNothing) {
    MainWin win(small());
    win.show();
    winapp_test::ModalDriver driver([] {
        HWND box = winapp_test::find_thread_dialog();
        if (!box) return false;
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    // Cancelling the colour dialog yields no colour.
    EXPECT_FALSE(win.show_color_dialog(0x123456, {0xFF}).has_value());
}

// A dialog that fits is centred on the frame; for a 500-wide frame and a 201-wide dialog,
// (500-201)/2 = 149 in. A dialog 20 narrower than the frame goes 70 in rather than 10. Its height,
// 21 less, is still centred. One taller than the frame falls back to 70 across and 60 down.
TEST(CenterDialog, CentresOrFallsBackToFixedOffsets) {
    MainWin win(small());
    RECT m = win.get_window_rect();
    int mw = m.right - m.left;
    int mh = m.bottom - m.top;
    struct Case {
        int w, h, x, y;
    };
    const Case cases[] = {
        {201, 100, m.left + (mw - 201) / 2, m.top + (mh - 100) / 2},
        {mw - 20, mh - 21, m.left + 70, m.top + (mh - (mh - 21)) / 2},
        {mw, mh + 50, m.left + 70, m.top + 60},
    };
    for (const Case& c : cases) {
        HWND dialog = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, c.w, c.h, nullptr, nullptr,
                                      nullptr, nullptr);
        win.center_dialog(dialog);
        RECT r{};
        GetWindowRect(dialog, &r);
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        DestroyWindow(dialog);
    }
}

// The dark about box returns the shared dark brush for its own background request.
TEST(MessageBoxes, DarkAboutBoxAnswersColourRequestsDark) {
    MainWin win(small());
    win.show();
    win.apply_theme(true);
    LRESULT brush = 0;
    winapp_test::ModalDriver driver([&] {
        HWND box = winapp_test::find_thread_dialog();
        if (!box) return false;
        HDC dc = GetDC(box);
        brush = SendMessageW(box, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(box));
        ReleaseDC(box, dc);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    win.show_about_windows();
    EXPECT_EQ(brush, reinterpret_cast<LRESULT>(DARK_BG_BRUSH));
}
