// Edit: dark colour answer on the parent and the frame swap between themes.
#include "winapp/controls/edit.h"

#include <commctrl.h>
#include <uxtheme.h>

namespace winapp {

namespace {

Window::Params window_params(const Edit::Params& p) {
    Window::Params w;
    w.window_class = WC_EDITW;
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

}  // namespace

Edit::Edit(const Params& params)
    : Window(window_params(params)),
      dark_bg_color(params.dark_bg_color),
      dark_text_color(params.dark_text_color) {}

Edit::~Edit() {
    release_parent_callback();
}

void Edit::release_parent_callback() {
    if (parent_window && color_callback_)
        parent_window->unregister_message_callback(WM_CTLCOLOREDIT, color_callback_);
    color_callback_ = 0;
}

void Edit::apply_theme(bool dark) {
    Window::apply_theme(dark);
    SetWindowTheme(hwnd, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
    release_parent_callback();
    if (dark && parent_window)
        color_callback_ = parent_window->register_message_callback(
            WM_CTLCOLOREDIT, [this](HWND, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
                if (reinterpret_cast<HWND>(lparam) != hwnd) return std::nullopt;
                auto dc = reinterpret_cast<HDC>(wparam);
                SetTextColor(dc, dark_text_color);
                SetBkColor(dc, dark_bg_color);
                SetDCBrushColor(dc, dark_bg_color);
                return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
            });
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    LONG_PTR ex_style = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    bool changed = false;
    if (dark && (ex_style & WS_EX_CLIENTEDGE)) {
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex_style & ~WS_EX_CLIENTEDGE);
        SetWindowLongPtrW(hwnd, GWL_STYLE, style | WS_BORDER);
        changed = true;
    } else if (!dark && (style & WS_BORDER)) {
        SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~WS_BORDER);
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex_style | WS_EX_CLIENTEDGE);
        changed = true;
    }
    if (changed)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

void Edit::destroy_window() {
    release_parent_callback();
    Window::destroy_window();
}

}  // namespace winapp
