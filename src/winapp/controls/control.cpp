// Control: the colour answer registered on the parent and the visual theme of the wrappers.
#include "winapp/controls/control.h"

#include <uxtheme.h>

#include <utility>

namespace winapp {

Window::Params ControlParams::window(const wchar_t* window_class) const {
    Window::Params w;
    w.window_class = window_class;
    w.style = style;
    w.ex_style = ex_style;
    w.left = left;
    w.top = top;
    w.width = width;
    w.height = height;
    w.window_title = window_title;
    w.parent_window = parent_window;
    w.wrap_hwnd = wrap_hwnd;
    w.hmenu = id;
    return w;
}

Control::~Control() {
    release_color_request();
}

void Control::destroy_window() {
    release_color_request();
    Window::destroy_window();
}

void Control::answer_color_request(UINT request, ColorAnswer answer) {
    release_color_request();
    if (!parent_window) return;
    color_request_ = request;
    color_callback_ = parent_window->register_message_callback(
        request,
        [this, answer = std::move(answer)](HWND, WPARAM wparam,
                                           LPARAM lparam) -> std::optional<LRESULT> {
            if (reinterpret_cast<HWND>(lparam) != hwnd) return std::nullopt;
            return answer(reinterpret_cast<HDC>(wparam));
        });
}

void Control::release_color_request() {
    if (parent_window && color_callback_)
        parent_window->unregister_message_callback(color_request_, color_callback_);
    color_callback_ = 0;
}

void Control::set_visual_theme(bool dark) {
    SetWindowTheme(hwnd, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
}

void Control::apply_control_theme(bool dark, UINT request, ColorAnswer dark_answer) {
    Window::apply_theme(dark);
    set_visual_theme(dark);
    release_color_request();
    if (dark) answer_color_request(request, std::move(dark_answer));
}

}  // namespace winapp
