// ToolBar: buttons from a description list, strip swap on theme change, dark custom drawing.
#include "winapp/controls/toolbar.h"

#include <uxtheme.h>

#include <algorithm>

#include "winapp/controls/common.h"
#include "winapp/scoped.h"
#include "winapp/themes.h"

namespace winapp {

namespace {

// Fills of hot and checked buttons; made once, kept for the whole run.
HBRUSH rollover_brush() {
    static const HBRUSH b = CreateSolidBrush(DARK_TOOLBAR_BUTTON_ROLLOVER_BG_COLOR);
    return b;
}
HBRUSH checked_brush() {
    static const HBRUSH b = CreateSolidBrush(DARK_TOOLBAR_BUTTON_CHECKED_BG_COLOR);
    return b;
}

#define TOOLBAR_BORDER_BRUSH BORDER_BRUSH
#define DARK_TOOLBAR_BORDER_BRUSH DARK_BORDER_BRUSH

// The border is the bar's own line, drawn by the custom-draw handler, not a window frame.
Window::Params window_params(const ToolBar::Params& p) {
    Window::Params w = p.window(TOOLBARCLASSNAMEW);
    w.style &= ~static_cast<DWORD>(WS_BORDER);
    if (w.window_title && w.window_title->empty()) w.window_title.reset();
    return w;
}

void round_box(HDC dc, RECT rc, HBRUSH fill, COLORREF outline) {
    ScopedPen pen(CreatePen(PS_SOLID, 1, outline));
    ScopedSelect use_pen(dc, pen.get());
    ScopedSelect use_fill(dc, fill);
    RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, 6, 6);
}

// A small white wedge pointing down, 7 pixels wide, with (x, y) its top-left corner.
void draw_arrow(HDC dc, int x, int y) {
    auto white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    for (int row = 0; row < 3; ++row) {
        RECT rc{x + row, y + row, x + 7 - row, y + row + 1};
        FillRect(dc, &rc, white);
    }
}

}  // namespace

ToolBar::ToolBar(Params params) : Window(window_params(params)) {
    has_border = (params.style & WS_BORDER) != 0;
    if (params.window_title && !params.window_title->empty())
        SetWindowTextW(hwnd, params.window_title->c_str());
    is_vertical = (params.style & CCS_VERT) != 0;
    hbitmap_ = params.hbitmap;
    hbitmap_dark_ = params.hbitmap_dark;
    himagelist_disabled_ = params.himagelist_disabled;
    himagelist_dark_disabled_ = params.himagelist_dark_disabled;
    num_images_ = params.num_images ? *params.num_images : static_cast<int>(params.buttons.size());

    send_message(TB_SETBITMAPSIZE, 0, MAKELONG(params.icon_size, params.icon_size));
    send_message(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);

    if (!params.buttons.empty()) {
        LRESULT strip_index = 0;
        if (hbitmap_) {
            TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(hbitmap_)};
            strip_index = send_message(TB_ADDBITMAP, static_cast<WPARAM>(num_images_),
                                       reinterpret_cast<LPARAM>(&add));
        }
        std::vector<TBBUTTON> buttons;
        int image = 0;
        for (const ToolBarButton& b : params.buttons) {
            TBBUTTON tb{};
            tb.idCommand = b.command;
            if (b.is_separator()) {
                tb.iBitmap = 0;
                tb.fsState = static_cast<BYTE>(TBSTATE_ENABLED | (is_vertical ? TBSTATE_WRAP : 0));
                tb.fsStyle = BTNS_SEP;
            } else {
                tb.iBitmap = MAKELONG(image, strip_index);
                ++image;
                tb.fsState = b.state;
                tb.fsStyle = b.style;
                tb.dwData = b.data;
                tb.iString = reinterpret_cast<INT_PTR>(b.text.c_str());
                if (b.style & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN))
                    dropdown_buttons_.push_back(static_cast<UINT>(b.command));
                if (b.style & BTNS_WHOLEDROPDOWN)
                    whole_dropdown_buttons_.push_back(static_cast<UINT>(b.command));
            }
            buttons.push_back(tb);
        }
        send_message(TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
        if (himagelist_disabled_)
            send_message(TB_SETDISABLEDIMAGELIST, 0,
                         reinterpret_cast<LPARAM>(*himagelist_disabled_));
    }
    if (params.hide_text) send_message(TB_SETMAXTEXTROWS, 0, 0);

    // Hiding the text makes the buttons lower; the bar takes its final height only once it
    // lays itself out again, and that height is what the parent lays out below it.
    update_size();

    if (parent_window)
        notify_callback_ = parent_window->register_message_callback(
            WM_NOTIFY, [this](HWND h, WPARAM wparam, LPARAM lparam) {
                return on_WM_NOTIFY(h, wparam, lparam);
            });
    register_message_callback(WM_NCPAINT, [this](HWND h, WPARAM wparam, LPARAM lparam) {
        return _on_WM_NCPAINT(h, wparam, lparam);
    });
}

ToolBar::~ToolBar() {
    if (parent_window && notify_callback_)
        parent_window->unregister_message_callback(WM_NOTIFY, notify_callback_);
}

void ToolBar::check_button(int command, bool flag) {
    PostMessageW(hwnd, TB_CHECKBUTTON, static_cast<WPARAM>(command), MAKELONG(flag ? 1 : 0, 0));
}

void ToolBar::update_size() {
    send_message(WM_SIZE, 0, 0);
    RECT rc = get_window_rect();
    height = rc.bottom - rc.top;
}

void ToolBar::set_indent(int pixels) {
    send_message(TB_SETINDENT, static_cast<WPARAM>(pixels));
}

void ToolBar::set_imagelist(HIMAGELIST imagelist) {
    send_message(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(imagelist));
}

void ToolBar::replace_strip(HBITMAP from, HBITMAP to) {
    TBREPLACEBITMAP replace{};
    replace.hInstOld = nullptr;
    replace.nIDOld = reinterpret_cast<UINT_PTR>(from);
    replace.hInstNew = nullptr;
    replace.nIDNew = reinterpret_cast<UINT_PTR>(to);
    replace.nButtons = num_images_;
    send_message(TB_REPLACEBITMAP, 0, reinterpret_cast<LPARAM>(&replace));
}

void ToolBar::apply_theme(bool dark) {
    Window::apply_theme(dark);
    if (hbitmap_dark_) {
        if (dark)
            replace_strip(hbitmap_, hbitmap_dark_);
        else
            replace_strip(hbitmap_dark_, hbitmap_);
    }
    const std::optional<HIMAGELIST>& disabled =
        dark ? himagelist_dark_disabled_ : himagelist_disabled_;
    if (disabled) send_message(TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(*disabled));
    auto tooltips = reinterpret_cast<HWND>(send_message(TB_GETTOOLTIPS));
    if (tooltips) SetWindowTheme(tooltips, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
    redraw_window();
}

std::optional<LRESULT> ToolBar::_on_WM_NCPAINT(HWND h, WPARAM, LPARAM) {
    if (!is_dark) return std::nullopt;
    RECT window = get_window_rect();
    ScopedWindowDC dc(h);
    RECT strip{0, 0, window.right - window.left, 2};
    FillRect(dc.get(), &strip, DARK_BG_BRUSH);
    strip.bottom = 1;
    FillRect(dc.get(), &strip, DARK_TOOLBAR_BORDER_BRUSH);
    return 0;
}

bool ToolBar::is_dropdown(UINT command) const {
    return std::find(dropdown_buttons_.begin(), dropdown_buttons_.end(), command) !=
           dropdown_buttons_.end();
}

bool ToolBar::is_whole_dropdown(UINT command) const {
    return std::find(whole_dropdown_buttons_.begin(), whole_dropdown_buttons_.end(), command) !=
           whole_dropdown_buttons_.end();
}

std::optional<LRESULT> ToolBar::on_WM_NOTIFY(HWND, WPARAM, LPARAM lparam) {
    auto* hdr = reinterpret_cast<NMHDR*>(lparam);
    if (!hdr || hdr->code != NM_CUSTOMDRAW || hdr->hwndFrom != hwnd) return std::nullopt;
    auto* cd = reinterpret_cast<NMTBCUSTOMDRAW*>(lparam);
    switch (cd->nmcd.dwDrawStage) {
        case CDDS_PREPAINT: {
            HDC dc = cd->nmcd.hdc;
            FillRect(dc, &cd->nmcd.rc,
                     is_dark ? DARK_BG_BRUSH : reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1));
            if (has_border) {
                RECT client = get_client_rect();
                RECT line = client;
                if (is_vertical)
                    line.left = line.right - 1;
                else
                    line.top = line.bottom - 1;
                FillRect(dc, &line, is_dark ? DARK_TOOLBAR_BORDER_BRUSH : TOOLBAR_BORDER_BRUSH);
            }
            return is_dark ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
        }
        case CDDS_ITEMPREPAINT:
            return is_dark ? item_prepaint(cd) : CDRF_DODEFAULT;
        case CDDS_ITEMPOSTPAINT:
            return is_dark ? item_postpaint(cd) : CDRF_DODEFAULT;
        default:
            return std::nullopt;
    }
}

LRESULT ToolBar::item_prepaint(NMTBCUSTOMDRAW* cd) {
    auto command = static_cast<UINT>(cd->nmcd.dwItemSpec);
    bool dropdown = is_dropdown(command);
    bool whole = is_whole_dropdown(command);
    UINT state = cd->nmcd.uItemState;
    LRESULT framed = TBCDRF_NOBACKGROUND | TBCDRF_NOOFFSET | TBCDRF_NOETCHEDEFFECT |
                     TBCDRF_NOEDGES | (dropdown ? CDRF_NOTIFYPOSTPAINT | TBCDRF_NOMARK : 0);
    RECT rc = cd->nmcd.rc;
    if (state & CDIS_HOT) {
        if (dropdown && !whole) rc.right -= 15;
        round_box(cd->nmcd.hdc, rc, rollover_brush(), DARK_TOOLBAR_BUTTON_ROLLOVER_BORDER_COLOR);
        return framed;
    }
    if (state & CDIS_CHECKED) {
        if (dropdown) rc.right -= 15;
        round_box(cd->nmcd.hdc, rc, checked_brush(), DARK_TOOLBAR_BUTTON_CHECKED_BORDER_COLOR);
        return framed;
    }
    // A disabled button: the dark disabled strip's picture when there is one, else its own
    // picture blended into the bar.
    if (state & CDIS_DISABLED)
        return himagelist_dark_disabled_ && *himagelist_dark_disabled_ ? CDRF_DODEFAULT
                                                                       : TBCDRF_BLENDICON;
    if (dropdown) return CDRF_NOTIFYPOSTPAINT;
    return CDRF_DODEFAULT;
}

LRESULT ToolBar::item_postpaint(NMTBCUSTOMDRAW* cd) {
    auto command = static_cast<UINT>(cd->nmcd.dwItemSpec);
    const RECT& rc = cd->nmcd.rc;
    HDC dc = cd->nmcd.hdc;
    if (is_whole_dropdown(command)) {
        draw_arrow(dc, rc.left + 21, rc.top + 9);
        return CDRF_SKIPDEFAULT;
    }
    UINT state = cd->nmcd.uItemState;
    bool hot = (state & CDIS_HOT) != 0;
    if (hot || (state & CDIS_CHECKED)) {
        RECT part{rc.right - 14, rc.top - 4, rc.right + 2, rc.bottom + 4};
        FillRect(dc, &part, DARK_BG_BRUSH);
        if (hot)
            round_box(dc, part, rollover_brush(), DARK_TOOLBAR_BUTTON_ROLLOVER_BORDER_COLOR);
        else
            round_box(dc, part, checked_brush(), DARK_TOOLBAR_BUTTON_CHECKED_BORDER_COLOR);
    }
    draw_arrow(dc, rc.left + 23, rc.top + 5);
    return CDRF_SKIPDEFAULT;
}

}  // namespace winapp
