// Dark dialogs: control restyling by class, colour answers, and the subclass procedures
// that paint what the dark visual themes leave light.
#include "winapp/dialog.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <string>
#include <vector>

#include "winapp/scoped.h"
#include "winapp/themes.h"
#include "winapp/window.h"

namespace winapp {

namespace {

std::wstring class_name(HWND hwnd, int size = 32) {
    std::wstring buffer(static_cast<size_t>(size), L'\0');
    int n = GetClassNameW(hwnd, buffer.data(), size);
    buffer.resize(static_cast<size_t>(n > 0 ? n : 0));
    return buffer;
}

LONG_PTR ex_style(HWND hwnd) {
    return GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
}

// Swaps a sunken or static edge for a flat one-pixel border.
void flatten_edge(HWND hwnd) {
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex_style(hwnd) & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_BORDER);
}

void dark_check_box(HWND dialog, HWND button) {
    wchar_t caption[64] = {};
    GetWindowTextW(button, caption, 64);
    std::wstring text;
    for (const wchar_t* p = caption; *p; ++p)
        if (*p != L'&') text.push_back(*p);
    SetWindowTextW(button, text.c_str());
    RECT rc{};
    GetClientRect(button, &rc);
    auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    SIZE extent{rc.right, rc.bottom};
    {
        ScopedDC dc(button);
        ScopedSelect use_font(dc.get(), font);
        GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
    }
    // The themed button draws its caption in black; a static child on top carries the
    // readable caption, and its colour request reaches the button, answered dark below. The
    // static fills a little more than its text, so no edge of the button's own caption shows
    // where the two do not start at the same pixel, and no more than that, so the button's
    // focus rectangle around its caption stays visible.
    const int x = scale_for_window(button, 17);
    const int width =
        std::clamp(static_cast<int>(extent.cx) + 4, 0, std::max(0, static_cast<int>(rc.right) - x));
    const int height = std::clamp(static_cast<int>(extent.cy), 0, static_cast<int>(rc.bottom));
    HWND label =
        CreateWindowExW(0, L"Static", text.c_str(), WS_CHILD | SS_LEFT | WS_VISIBLE, x,
                        (rc.bottom - height) / 2, width, height, button, nullptr, nullptr, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), MAKELPARAM(1, 0));
    SetWindowSubclass(button, DarkCheckBoxSubclassProc, 0, 0);
}

void dark_edit(HWND edit) {
    SetWindowTheme(edit, L"DarkMode_Explorer", nullptr);
    HWND parent = GetParent(edit);
    if (class_name(parent) == L"ComboBox") return;
    flatten_edge(edit);
    RECT rc{};
    GetWindowRect(edit, &rc);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    SetWindowPos(edit, nullptr, rc.left + 1, rc.top, rc.right - rc.left - 2, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED);
}

void dark_control(HWND dialog, HWND child) {
    std::wstring cls = class_name(child);
    if (cls == L"Button") {
        SetWindowTheme(child, L"DarkMode_Explorer", nullptr);
        LONG_PTR type = GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
            type == BS_AUTORADIOBUTTON || type == BS_AUTO3STATE) {
            dark_check_box(dialog, child);
        } else if (type == BS_GROUPBOX) {
            SetWindowSubclass(child, DarkGroupBoxSubClassProc, 1, 0);
        }
    } else if (cls == L"ComboBox") {
        SetWindowTheme(child, L"DarkMode_CFD", nullptr);
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        SendMessageW(child, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info));
        if (info.hwndList) {
            SetWindowTheme(info.hwndList, L"DarkMode_Explorer", nullptr);
            if (ex_style(info.hwndList) & WS_EX_CLIENTEDGE) flatten_edge(info.hwndList);
        }
        SetWindowSubclass(child, DarkComboBoxSubclassProc, 0, 0);
    } else if (cls == L"ComboBoxEx32") {
        auto inner = reinterpret_cast<HWND>(SendMessageW(child, CBEM_GETCOMBOCONTROL, 0, 0));
        if (inner) SetWindowTheme(inner, L"DarkMode_CFD", nullptr);
    } else if (cls == L"Edit") {
        dark_edit(child);
    } else if (cls == L"Static") {
        if (ex_style(child) & (WS_EX_STATICEDGE | WS_EX_CLIENTEDGE)) flatten_edge(child);
    } else if (cls == L"SysListView32") {
        SetWindowTheme(child, L"DarkMode_Explorer", nullptr);
        SendMessageW(child, LVM_SETTEXTCOLOR, 0, DARK_TEXT_COLOR);
        SendMessageW(child, LVM_SETTEXTBKCOLOR, 0, DARK_CONTROL_BG_COLOR);
        SendMessageW(child, LVM_SETBKCOLOR, 0, DARK_CONTROL_BG_COLOR);
        auto header = reinterpret_cast<HWND>(SendMessageW(child, LVM_GETHEADER, 0, 0));
        if (header) {
            SetWindowTheme(header, L"ItemsView", nullptr);
            SetWindowSubclass(child, DarkListViewSubClassProc, 0, 0);
        }
    } else if (cls == L"SysTabControl32") {
        SetWindowSubclass(child, DarkTabControlSubClassProc, 1, 0);
    } else if (cls == L"msctls_updown32") {
        SetWindowTheme(child, L"DarkMode_Explorer", nullptr);
    }
}

void fill(HDC dc, const RECT& rc, COLORREF color) {
    SetDCBrushColor(dc, color);
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void paint_group_box(HWND hwnd, HDC dc) {
    RECT client{};
    GetClientRect(hwnd, &client);
    RECT frame = client;
    frame.top += 6;
    frame.bottom -= 1;
    FrameRect(dc, &frame, DARK_BORDER_BRUSH);
    wchar_t caption[256] = {};
    GetWindowTextW(hwnd, caption, 256);
    if (!caption[0]) return;
    // The context may be a caller's (WM_PRINTCLIENT): it is left as it came.
    ScopedSaveDC saved(dc);
    auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    if (font) SelectObject(dc, font);
    SetBkColor(dc, DARK_BG_COLOR);
    SetTextColor(dc, DARK_TEXT_COLOR);
    const int gap_left = scale_for_window(hwnd, 7);
    const int text_left = scale_for_window(hwnd, 9);
    RECT gap{client.left + gap_left, frame.top, client.left + text_left, frame.top + 1};
    fill(dc, gap, DARK_BG_COLOR);
    RECT text_rc{client.left + text_left, client.top, client.right, client.bottom};
    SetBkMode(dc, OPAQUE);
    DrawTextW(dc, caption, -1, &text_rc, DT_LEFT | DT_SINGLELINE);
}

LRESULT paint_list_view_header(HWND list, NMCUSTOMDRAW* cd) {
    if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->dwDrawStage == CDDS_ITEMPREPAINT) {
        HDC dc = cd->hdc;
        bool selected = (cd->uItemState & CDIS_SELECTED) != 0;
        int d = selected ? 1 : 0;
        COLORREF bg = selected ? DARK_CONTROL_BG_COLOR : DARK_HEADER_BG_COLOR;
        SetBkColor(dc, bg);
        fill(dc, cd->rc, bg);
        RECT sep{cd->rc.right - 2, cd->rc.top, cd->rc.right - 1, cd->rc.bottom};
        fill(dc, sep, DARK_SEPARATOR_COLOR);
        wchar_t text[32] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = 32;
        SendMessageW(list, LVM_GETCOLUMNW, cd->dwItemSpec, reinterpret_cast<LPARAM>(&column));
        RECT rc{cd->rc.left + 6 + d, cd->rc.top + d, cd->rc.right, cd->rc.bottom};
        SetTextColor(dc, DARK_TEXT_COLOR);
        ScopedSaveDC saved(dc);
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, text, -1, &rc, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    }
    return CDRF_SKIPDEFAULT;
}

void paint_tab_control(HWND hwnd, HDC dc, const RECT& update) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, DARK_TEXT_COLOR);
    auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    ScopedSelect use_font(dc, font);
    FillRect(dc, &update, DARK_BG_BRUSH);
    int count = static_cast<int>(SendMessageW(hwnd, TCM_GETITEMCOUNT, 0, 0));
    int selected = static_cast<int>(SendMessageW(hwnd, TCM_GETCURSEL, 0, 0));
    for (int i = 0; i < count; ++i) {
        RECT rc{};
        SendMessageW(hwnd, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&rc));
        FillRect(dc, &rc, DARK_TAB_SELECTED_BG_BRUSH);
        int full_right = rc.right;
        rc.right -= 1;
        FillRect(dc, &rc, i == selected ? DARK_TAB_SELECTED_BG_BRUSH : DARK_BG_BRUSH);
        if (i == selected) {
            RECT hilite{i == 0 ? rc.left : rc.left - 1, rc.top, full_right + 1, rc.top + 2};
            FillRect(dc, &hilite, TAB_SELECTED_HILITE_BRUSH);
        }
        wchar_t text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(hwnd, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        RECT text_rc{rc.left, rc.top + 1, rc.right, rc.bottom};
        DrawTextW(dc, text, -1, &text_rc, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
}

}  // namespace

void DarkDialogInit(HWND dialog) {
    dwm_use_dark_mode(dialog, true);
    for (HWND child : descendant_windows(dialog))
        dark_control(dialog, child);
}

INT_PTR DarkDialogHandleMessages(UINT msg, WPARAM wparam) {
    auto dc = reinterpret_cast<HDC>(wparam);
    switch (msg) {
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
            return DarkOnCtlColorStatic(dc);
        case WM_CTLCOLORBTN:
            return DarkOnCtlColorBtn(dc);
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return dc_text_brush(dc, DARK_TEXT_COLOR, DARK_CONTROL_BG_COLOR);
        default:
            return FALSE;
    }
}

LRESULT DarkOnCtlColorDlg(HDC dc) {
    SetBkColor(dc, DARK_BG_COLOR);
    return reinterpret_cast<LRESULT>(DARK_BG_BRUSH);
}

LRESULT DarkOnCtlColorStatic(HDC dc) {
    SetTextColor(dc, DARK_TEXT_COLOR);
    SetBkColor(dc, DARK_BG_COLOR);
    return reinterpret_cast<LRESULT>(DARK_BG_BRUSH);
}

LRESULT DarkOnCtlColorStaticMsgBox(HDC dc) {
    SetTextColor(dc, DARK_TEXT_COLOR);
    SetBkColor(dc, DARK_CONTROL_BG_COLOR);
    return reinterpret_cast<LRESULT>(DARK_CONTROL_BG_BRUSH);
}

LRESULT DarkOnCtlColorBtn(HDC dc) {
    return dc_brush(dc, DARK_BG_COLOR);
}

LRESULT DarkOnCtlColorEdit(HDC dc) {
    return dc_text_brush(dc, DARK_TEXT_COLOR, DARK_BG_COLOR);
}

LRESULT CALLBACK DarkCheckBoxSubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam,
                                          UINT_PTR, DWORD_PTR) {
    if (msg == WM_CTLCOLORSTATIC) {
        const LRESULT brush = DarkOnCtlColorStatic(reinterpret_cast<HDC>(wparam));
        // The caption static covers the button's own, so the button's disabled state must be
        // shown here or a disabled choice would look available.
        if (!IsWindowEnabled(hwnd))
            SetTextColor(reinterpret_cast<HDC>(wparam), DARK_DISABLED_TEXT_COLOR);
        return brush;
    }
    return DefSubclassProc(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK DarkGroupBoxSubClassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam,
                                          UINT_PTR, DWORD_PTR) {
    if (msg == WM_PAINT) {
        ScopedPaint paint(hwnd);
        paint_group_box(hwnd, paint.dc());
        return 0;
    }
    if (msg == WM_PRINTCLIENT) {
        paint_group_box(hwnd, reinterpret_cast<HDC>(wparam));
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK DarkComboBoxSubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam,
                                          UINT_PTR, DWORD_PTR) {
    auto dc = reinterpret_cast<HDC>(wparam);
    switch (msg) {
        case WM_CTLCOLORLISTBOX:
            if (GetWindowLongPtrW(reinterpret_cast<HWND>(lparam), GWL_STYLE) & LBS_OWNERDRAWFIXED) {
                SetBkColor(dc, 0);
                return dc_brush(dc, 0);
            }
            break;
        case WM_CTLCOLOREDIT:
            return dc_text_brush(dc, DARK_TEXT_COLOR, DARK_EDIT_BG_COLOR);
        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
            if (!(item->itemState & ODS_SELECTED)) {
                // The owner draws light; inverting its drawing turns it dark.
                DefSubclassProc(hwnd, msg, wparam, lparam);
                InvertRect(item->hDC, &item->rcItem);
                return TRUE;
            }
            break;
        }
    }
    return DefSubclassProc(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK DarkListViewSubClassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam,
                                          UINT_PTR, DWORD_PTR) {
    if (msg == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lparam);
        auto header = reinterpret_cast<HWND>(SendMessageW(hwnd, LVM_GETHEADER, 0, 0));
        if (hdr->code == NM_CUSTOMDRAW && hdr->hwndFrom == header)
            return paint_list_view_header(hwnd, reinterpret_cast<NMCUSTOMDRAW*>(lparam));
    }
    return DefSubclassProc(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK DarkTabControlSubClassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR, DWORD_PTR) {
    if (msg == WM_PAINT) {
        ScopedPaint paint(hwnd);
        paint_tab_control(hwnd, paint.dc(), paint.update());
        return FALSE;
    }
    return DefSubclassProc(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK DarkDialogSubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                        DWORD_PTR) {
    auto dc = reinterpret_cast<HDC>(wparam);
    switch (msg) {
        case WM_CTLCOLORDLG:
            return DarkOnCtlColorDlg(dc);
        case WM_CTLCOLORSTATIC:
            return DarkOnCtlColorStatic(dc);
        case WM_CTLCOLORBTN:
            return DarkOnCtlColorBtn(dc);
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return DarkOnCtlColorEdit(dc);
    }
    return DefSubclassProc(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK DarkMsgBoxSubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                        DWORD_PTR) {
    auto dc = reinterpret_cast<HDC>(wparam);
    switch (msg) {
        case WM_ERASEBKGND: {
            RECT rc{};
            GetClientRect(hwnd, &rc);
            FillRect(dc, &rc, DARK_CONTROL_BG_BRUSH);
            return TRUE;
        }
        case WM_CTLCOLORDLG:
            return DarkOnCtlColorDlg(dc);
        case WM_CTLCOLORSTATIC:
            return DarkOnCtlColorStaticMsgBox(dc);
        case WM_CTLCOLORBTN:
            return DarkOnCtlColorBtn(dc);
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            return dc_text_brush(dc, DARK_TEXT_COLOR, DARK_CONTROL_BG_COLOR);
        case WM_PAINT: {
            ScopedPaint paint(hwnd);
            RECT strip = paint.update();
            strip.top = strip.bottom - scale_for_window(hwnd, MSGBOX_BOTTOM_HEIGHT);
            FillRect(paint.dc(), &strip, DARK_BG_BRUSH);
            return 0;
        }
    }
    return DefSubclassProc(hwnd, msg, wparam, lparam);
}

}  // namespace winapp
