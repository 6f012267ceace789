// Button and CheckBox: dark theme, colour answers on the parent, group-box caption label.
#include "winapp/controls/button.h"

#include <commctrl.h>

namespace winapp {

namespace {

// The window of a check box, without the title (see below).
Window::Params check_box_window(const CheckBox::Params& p) {
    Window::Params w = p.window(WC_BUTTONW);
    w.window_title.reset();
    return w;
}

}  // namespace

Button::Button(const Params& params) : Control(params.window(WC_BUTTONW)) {
    set_font();
    if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX) {
        RECT rc = get_window_rect();
        HWND parent = GetParent(hwnd);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
        Static::Params label;
        label.parent_window = parent_window;
        label.style = WS_CHILD | SS_SIMPLE | WS_VISIBLE;
        label.ex_style = WS_EX_TRANSPARENT;
        label.left = rc.left + 10;
        label.top = rc.top;
        label.width = (rc.right - rc.left) - 16;
        label.height = rc.bottom - rc.top;
        label.window_title = params.window_title;
        caption_static = std::make_unique<Static>(label);
        // Lent, not given: the label must never set a font of its own after this.
        caption_static->set_font(std::nullopt, 8, FW_DONTCARE, false, false, hfont);
    }
}

void Button::apply_theme(bool dark) {
    apply_control_theme(dark, WM_CTLCOLORBTN, [](HDC dc) { return dc_brush(dc, DARK_BG_COLOR); });
}

// The check box window carries no text: its label does, since the themed button would draw
// the caption in black while dark.
CheckBox::CheckBox(const Params& params) : Control(check_box_window(params)) {
    std::wstring text;
    if (params.window_title)
        for (wchar_t c : *params.window_title)
            if (c != L'&') text.push_back(c);
    Static::Params label;
    label.parent_window = this;
    label.style = WS_CHILD | SS_SIMPLE | WS_VISIBLE;
    label.left = 16;
    label.top = 1;
    label.width = params.width - 16;
    label.height = params.height;
    label.window_title = text;
    label.bg_color = params.bg_color;
    label.dark_bg_color = params.dark_bg_color;
    checkbox_static = std::make_unique<Static>(label);
}

void CheckBox::set_font(const std::optional<std::wstring>& font_name, int font_size,
                        int font_weight, bool italic, bool underline, HFONT font_handle) {
    checkbox_static->set_font(font_name, font_size, font_weight, italic, underline, font_handle);
}

void CheckBox::apply_theme(bool dark) {
    apply_control_theme(dark, WM_CTLCOLORSTATIC,
                        [](HDC dc) { return dc_brush(dc, DARK_BG_COLOR); });
}

}  // namespace winapp
