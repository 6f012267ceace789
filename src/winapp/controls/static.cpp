// Static: dark colour answer registered on the parent for the control's whole life.
#include "winapp/controls/static.h"

#include <commctrl.h>

namespace winapp {

namespace {

Window::Params window_params(const Static::Params& p) {
    Window::Params w;
    w.window_class = WC_STATICW;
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

Static::Static(const Params& params)
    : Window(window_params(params)),
      bg_color(params.bg_color),
      dark_bg_color(params.dark_bg_color) {
    if (parent_window)
        color_callback_ = parent_window->register_message_callback(
            WM_CTLCOLORSTATIC, [this](HWND h, WPARAM wparam, LPARAM lparam) {
                return _on_WM_CTLCOLORSTATIC(h, wparam, lparam);
            });
}

Static::~Static() {
    release_parent_callback();
}

void Static::release_parent_callback() {
    if (parent_window && color_callback_)
        parent_window->unregister_message_callback(WM_CTLCOLORSTATIC, color_callback_);
    color_callback_ = 0;
}

std::optional<LRESULT> Static::_on_WM_CTLCOLORSTATIC(HWND, WPARAM wparam, LPARAM lparam) {
    if (!is_dark || reinterpret_cast<HWND>(lparam) != hwnd) return std::nullopt;
    auto dc = reinterpret_cast<HDC>(wparam);
    SetTextColor(dc, DARK_TEXT_COLOR);
    SetBkColor(dc, dark_bg_color);
    SetDCBrushColor(dc, dark_bg_color);
    return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

void Static::set_image(HBITMAP bitmap) {
    send_message(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

void Static::set_icon(HICON icon) {
    send_message(STM_SETICON, reinterpret_cast<WPARAM>(icon));
}

void Static::apply_theme(bool dark) {
    Window::apply_theme(dark);
    force_redraw_window();
}

void Static::destroy_window() {
    release_parent_callback();
    Window::destroy_window();
}

}  // namespace winapp
