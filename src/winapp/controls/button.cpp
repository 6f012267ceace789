// Button and CheckBox: dark theme, colour answers on the parent, group-box caption label.
#include "winapp/controls/button.h"

#include <commctrl.h>
#include <uxtheme.h>

namespace winapp {

namespace {

std::optional<LRESULT> dark_dc_brush(WPARAM wparam) {
    auto dc = reinterpret_cast<HDC>(wparam);
    SetDCBrushColor(dc, DARK_BG_COLOR);
    return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

Window::Params button_params(const Button::Params& p) {
    Window::Params w;
    w.window_class = WC_BUTTONW;
    w.style = p.style;
    w.ex_style = p.ex_style;
    w.left = p.left;
    w.top = p.top;
    w.width = p.width;
    w.height = p.height;
    w.window_title = p.window_title;
    w.parent_window = p.parent_window;
    w.wrap_hwnd = p.wrap_hwnd;
    w.hmenu = p.id;
    return w;
}

Window::Params checkbox_params(const CheckBox::Params& p) {
    Window::Params w;
    w.window_class = WC_BUTTONW;
    w.style = p.style;
    w.ex_style = p.ex_style;
    w.left = p.left;
    w.top = p.top;
    w.width = p.width;
    w.height = p.height;
    w.parent_window = p.parent_window;
    w.hmenu = p.id;
    return w;
}

}  // namespace

Button::Button(const Params& params) : Window(button_params(params)) {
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

Button::~Button() {
    release_parent_callback();
}

void Button::release_parent_callback() {
    if (parent_window && color_callback_)
        parent_window->unregister_message_callback(WM_CTLCOLORBTN, color_callback_);
    color_callback_ = 0;
}

void Button::apply_theme(bool dark) {
    Window::apply_theme(dark);
    SetWindowTheme(hwnd, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
    release_parent_callback();
    if (dark && parent_window)
        color_callback_ = parent_window->register_message_callback(
            WM_CTLCOLORBTN, [this](HWND, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
                if (reinterpret_cast<HWND>(lparam) != hwnd) return std::nullopt;
                return dark_dc_brush(wparam);
            });
}

void Button::destroy_window() {
    release_parent_callback();
    Window::destroy_window();
}

CheckBox::CheckBox(const Params& params) : Window(checkbox_params(params)) {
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

CheckBox::~CheckBox() {
    checkbox_static.reset();
    if (parent_window && color_callback_)
        parent_window->unregister_message_callback(WM_CTLCOLORSTATIC, color_callback_);
}

void CheckBox::set_font(const std::optional<std::wstring>& font_name, int font_size,
                        int font_weight, bool italic, bool underline, HFONT font_handle) {
    checkbox_static->set_font(font_name, font_size, font_weight, italic, underline, font_handle);
}

void CheckBox::apply_theme(bool dark) {
    Window::apply_theme(dark);
    SetWindowTheme(hwnd, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
    if (parent_window && color_callback_)
        parent_window->unregister_message_callback(WM_CTLCOLORSTATIC, color_callback_);
    color_callback_ = 0;
    if (dark && parent_window)
        color_callback_ = parent_window->register_message_callback(
            WM_CTLCOLORSTATIC,
            [this](HWND, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
                if (reinterpret_cast<HWND>(lparam) != hwnd) return std::nullopt;
                return dark_dc_brush(wparam);
            });
}

}  // namespace winapp
