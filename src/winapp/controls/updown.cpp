// UpDown: range, position, buddy placement and theme of the spin control.
#include "winapp/controls/updown.h"

#include "winapp/themes.h"

namespace winapp {

UpDown::UpDown(const Params& params) : Control(params.window(UPDOWN_CLASSW)) {
    if (params.style & UDS_AUTOBUDDY) buddy_ = reinterpret_cast<HWND>(send_message(UDM_GETBUDDY));
}

LRESULT UpDown::get_range() const {
    return send_message(UDM_GETRANGE);
}

void UpDown::set_range(int low, int high) {
    // The upper limit goes in the low word.
    send_message(UDM_SETRANGE, 0, MAKELPARAM(high, low));
}

std::pair<int, int> UpDown::get_range32() const {
    int low = 0;
    int high = 0;
    send_message(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    return {low, high};
}

void UpDown::set_range32(int low, int high) {
    send_message(UDM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

LRESULT UpDown::get_pos() const {
    return send_message(UDM_GETPOS);
}
void UpDown::set_pos(int pos) {
    send_message(UDM_SETPOS, 0, pos);
}
LRESULT UpDown::get_pos32() const {
    return send_message(UDM_GETPOS32);
}
void UpDown::set_pos32(int pos) {
    send_message(UDM_SETPOS32, 0, pos);
}

HWND UpDown::get_buddy() const {
    return reinterpret_cast<HWND>(send_message(UDM_GETBUDDY));
}

void UpDown::set_buddy(Window& buddy) {
    send_message(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy.hwnd));
    buddy_ = buddy.hwnd;
}

void UpDown::set_window_pos(int x, int y, int width, int height, HWND insert_after, UINT flags) {
    if (buddy_ && (flags & SWP_NOSIZE)) {
        RECT rc{};
        GetWindowRect(buddy_, &rc);
        SetWindowPos(buddy_, insert_after, x, y, width, height, flags);
        // The arrows sit one pixel right of the buddy.
        SetWindowPos(hwnd, nullptr, x + (rc.right - rc.left) + 1, y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        return;
    }
    Window::set_window_pos(x, y, width, height, insert_after, flags);
}

RECT UpDown::get_window_rect() const {
    RECT rc = Window::get_window_rect();
    if (buddy_) {
        RECT b{};
        GetWindowRect(buddy_, &b);
        rc.left = b.left;
    }
    return rc;
}

void UpDown::apply_theme(bool dark) {
    theme_dark_ = dark;
    set_visual_theme(dark);
}

void UpDown::destroy_window() {
    if (buddy_) DestroyWindow(buddy_);
    buddy_ = nullptr;
    Control::destroy_window();
}

std::optional<LRESULT> UpDown::on_buddy_ctlcolor(HWND, WPARAM wparam, LPARAM lparam) const {
    if (!buddy_ || reinterpret_cast<HWND>(lparam) != buddy_) return std::nullopt;
    return dc_text_brush(reinterpret_cast<HDC>(wparam), DARK_TEXT_COLOR, DARK_CONTROL_BG_COLOR);
}

}  // namespace winapp
