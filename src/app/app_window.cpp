// App: the window as Windows users expect it. The wheel (zoom around the pointer with Ctrl,
// sideways with Shift and the horizontal wheel, View > Mouse Wheel for the plain wheel), fit
// to window and the double-click toggle, the arrow keys, display scale changes and the
// window's real frame at each scale, the monitor the window is on, and the end of the
// Windows session.
#include <windowsx.h>

#include <cmath>

#include "app/app.h"
#include "app/platform/state_storage.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "core/view/canvas_geometry.h"
#include "core/view/monitor_placement.h"
#include "core/view/zoom_at_point.h"

namespace {

// user32's per-DPI functions, looked up at run time: older systems (and some Wine and MinGW
// versions) have no import for them.
using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using MetricsForDpi = int(WINAPI*)(int, UINT);

template <typename F>
F user32_function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                  : nullptr;
}

int window_height(HWND hwnd) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return rc.bottom - rc.top;
}

BOOL CALLBACK add_work_area(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<core::Rect>*>(data)->push_back(core::Rect::from_edges(
            info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom));
    return TRUE;
}

}  // namespace

std::vector<core::Rect> monitor_work_areas() {
    std::vector<core::Rect> areas;
    EnumDisplayMonitors(nullptr, nullptr, add_work_area, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

void App::init_window_behaviour() {
    auto& m = COMMAND_MESSAGE_MAP;
    m[IDM_ZOOM_FIT] = [this] { action_zoom_fit(); };
    m[IDM_WHEEL_SCROLL] = [this] { action_wheel_mode(core::WheelMode::scroll); };
    m[IDM_WHEEL_ZOOM] = [this] { action_wheel_mode(core::WheelMode::zoom); };
    m[IDM_WHEEL_NEXT_IMAGE] = [this] { action_wheel_mode(core::WheelMode::next_image); };
    const std::pair<int, core::ArrowKey> keys[] = {{IDM_KEY_LEFT, core::ArrowKey::left},
                                                   {IDM_KEY_RIGHT, core::ArrowKey::right},
                                                   {IDM_KEY_UP, core::ArrowKey::up},
                                                   {IDM_KEY_DOWN, core::ArrowKey::down}};
    for (const auto& [id, key] : keys) {
        m[id] = [this, key = key] { action_arrow_key(key, false); };
        m[id + (IDM_KEY_PAGE_LEFT - IDM_KEY_LEFT)] = [this, key = key] {
            action_arrow_key(key, true);
        };
    }
    register_message_callback(WM_QUERYENDSESSION, [this](HWND, WPARAM, LPARAM) {
        // As quitting asks: Cancel refuses the end of the session.
        return std::optional<LRESULT>(save_prompt() ? TRUE : FALSE);
    });
    register_message_callback(WM_ENDSESSION, [this](HWND, WPARAM wparam, LPARAM) {
        if (wparam) store_settings();
        return std::optional<LRESULT>(0);
    });
    register_message_callback(WM_DPICHANGED, [this](HWND, WPARAM wparam, LPARAM lparam) {
        on_dpi_changed(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        return std::optional<LRESULT>(0);
    });
}

void App::attach_canvas_input() {
    canvas->set_wheel_handler([this](bool horizontal, WPARAM wparam, LPARAM lparam) {
        on_wheel(horizontal, wparam, lparam);
    });
    auto toggle = [this](HWND from, LPARAM lparam) {
        POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        MapWindowPoints(from, canvas->hwnd, &at, 1);
        toggle_fit_at(at);
        return std::optional<LRESULT>(0);
    };
    canvas->static_->register_message_callback(WM_LBUTTONDBLCLK,
                                               [this, toggle](HWND, WPARAM, LPARAM lparam) {
                                                   return toggle(canvas->static_->hwnd, lparam);
                                               });
    canvas->register_message_callback(
        WM_LBUTTONDBLCLK,
        [this, toggle](HWND, WPARAM, LPARAM lparam) { return toggle(canvas->hwnd, lparam); });
    set_wheel_checks();
}

// ---------------------------------------------------------------------------------------
// Wheel, fit, keys

core::WheelMode App::wheel_mode() const {
    return core::wheel_mode_from_int(core::state_int(state, core::STATE_MOUSE_WHEEL));
}

void App::action_wheel_mode(core::WheelMode mode) {
    state[core::STATE_MOUSE_WHEEL] = static_cast<int>(mode);
    set_wheel_checks();
}

void App::set_wheel_checks() {
    if (hmenu)
        CheckMenuRadioItem(hmenu, IDM_WHEEL_SCROLL, IDM_WHEEL_NEXT_IMAGE,
                           IDM_WHEEL_SCROLL + static_cast<UINT>(wheel_mode()), MF_BYCOMMAND);
}

void App::on_wheel(bool horizontal, WPARAM wparam, LPARAM lparam) {
    const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
    const WORD keys = GET_KEYSTATE_WPARAM(wparam);
    const bool ctrl = (keys & MK_CONTROL) != 0;
    const bool shift = (keys & MK_SHIFT) != 0;
    switch (core::wheel_action(wheel_mode(), horizontal, ctrl, shift)) {
        case core::WheelAction::zoom: {
            if (!doc.img || !canvas->initialized()) return;
            // The pointer in the canvas; from outside it (the wheel over the status bar) the
            // zoom goes around the canvas's centre.
            POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            ScreenToClient(canvas->hwnd, &at);
            const RECT client = canvas->get_client_rect();
            if (!PtInRect(&client, at)) at = {client.right / 2, client.bottom / 2};
            canvas->zoom_at(core::wheel_zoom(canvas->zoom(), delta), at);
            return;
        }
        case core::WheelAction::scroll_vertical:
            // Turned away from the user: up.
            canvas->scroll_pages(core::Axis::Vertical, -wheel_vertical_.notches(delta));
            return;
        case core::WheelAction::scroll_horizontal: {
            // The horizontal wheel tilted right is positive; Shift with the wheel turned
            // toward the user (negative) goes right, as in Explorer.
            const int notches =
                horizontal ? wheel_horizontal_.notches(delta) : -wheel_horizontal_.notches(delta);
            canvas->scroll_pages(core::Axis::Horizontal, notches);
            return;
        }
        case core::WheelAction::step_image: {
            const int notches = wheel_vertical_.notches(delta);
            if (notches < 0) action_next_image();
            if (notches > 0) action_previous_image();
            return;
        }
    }
}

void App::action_zoom_fit() {
    if (doc.img) canvas->zoom_to_fit();
}

void App::toggle_fit_at(POINT at) {
    if (!doc.img || !canvas->initialized()) return;
    const double fit = canvas->fit_zoom();
    // Fitted (within rounding) goes to 100 % around the point, anything else back to fitted.
    const bool fitted = std::abs(canvas->zoom() - fit) < 1e-9;
    canvas->zoom_at(fitted ? 1.0 : fit, at);
}

void App::action_arrow_key(core::ArrowKey key, bool ctrl) {
    if (!doc.img) return;
    const core::KeyAction a = core::arrow_key_action(
        key, ctrl, doc.has_frames, canvas->scroll_max_x_px(), canvas->scroll_max_y_px());
    switch (a.kind) {
        case core::KeyAction::Kind::frame:
            action_skip_frames(a.direction);
            break;
        case core::KeyAction::Kind::scroll:
            canvas->scroll_step(a.axis, a.direction, a.page);
            break;
        case core::KeyAction::Kind::image:
            if (a.direction < 0)
                action_previous_image();
            else
                action_next_image();
            break;
        case core::KeyAction::Kind::none:
            break;
    }
}

// ---------------------------------------------------------------------------------------
// Scale and monitors

int App::window_dpi() const {
    return winapp::window_dpi(hwnd);
}

core::Rect App::work_area() const {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (hwnd && GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info))
        return core::Rect::from_edges(info.rcWork.left, info.rcWork.top, info.rcWork.right,
                                      info.rcWork.bottom);
    return rc_desktop_;
}

core::FrameAllowance App::frame_allowance() const {
    const int dpi = window_dpi();
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    const BOOL menu = GetMenu(hwnd) != nullptr;
    static const AdjustForDpi adjust = user32_function<AdjustForDpi>("AdjustWindowRectExForDpi");
    static const MetricsForDpi metrics = user32_function<MetricsForDpi>("GetSystemMetricsForDpi");
    RECT rc{0, 0, 0, 0};
    core::FrameEdges edges;
    if ((adjust && adjust(&rc, style, menu, ex_style, static_cast<UINT>(dpi))) ||
        (dpi == winapp::dpi_y() && AdjustWindowRectEx(&rc, style, menu, ex_style))) {
        edges = {-rc.left, -rc.top, rc.right, rc.bottom};
    } else if (metrics) {
        // The sizable frame, caption and one line of menu bar as the system measures them there.
        const UINT d = static_cast<UINT>(dpi);
        const int border = metrics(SM_CXSIZEFRAME, d) + metrics(SM_CXPADDEDBORDER, d);
        const int top = metrics(SM_CYSIZEFRAME, d) + metrics(SM_CXPADDEDBORDER, d);
        edges = {border, top + metrics(SM_CYCAPTION, d) + (menu ? metrics(SM_CYMENU, d) : 0),
                 border, top};
    } else {
        edges = core::standard_frame_edges(dpi);
    }
    const int toolbar =
        (toolbar_visible() ? window_height(toolbar_main->hwnd) : 0) + filmstrip_height();
    const int status = statusbar && (GetWindowLongPtrW(statusbar->hwnd, GWL_STYLE) & WS_VISIBLE)
                           ? window_height(statusbar->hwnd)
                           : 0;
    return core::frame_allowance(edges, toolbar, status, dpi);
}

void App::on_dpi_changed(int /*dpi*/, const RECT& suggested) {
    // The toolbar's images and height belong to a scale: it is made again at the new one,
    // shown or hidden as it was, and the canvas moves to its new bottom edge.
    const bool toolbar_shown = toolbar_visible();
    create_toolbar();
    toolbar_main->show(toolbar_shown ? SW_SHOW : SW_HIDE);
    if (is_dark) toolbar_main->apply_theme(true);
    enable_command(IDM_UNDO, doc.undo_stack.can_undo(), true);
    SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    toolbar_main->update_size();
    canvas->set_window_pos(0, toolbar_shown ? toolbar_height() : 0, 0, 0, nullptr,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (statusbar) {
        statusbar->send_message(WM_SIZE, 0, 0);
        if (doc.img) show_document_parts();
    }
    update_layout();
    update_menus();
    redraw_window();
}

void App::store_settings() {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    const bool have_placement = GetWindowPlacement(hwnd, &wp) != FALSE;
    const bool minimized = IsIconic(hwnd) != FALSE;
    const bool maximized =
        IsZoomed(hwnd) || (minimized && have_placement && (wp.flags & WPF_RESTORETOMAXIMIZED));
    RECT rc = get_window_rect();
    // A maximised or minimised window is stored with the rectangle it is restored to. That
    // rectangle is in workspace coordinates, which start at the work area's corner.
    if ((maximized || minimized) && have_placement) {
        rc = wp.rcNormalPosition;
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST), &info))
            OffsetRect(&rc, info.rcWork.left - info.rcMonitor.left,
                       info.rcWork.top - info.rcMonitor.top);
    }
    core::set_window_placement(
        state, core::placement_from_window_rect(
                   core::Rect::from_edges(rc.left, rc.top, rc.right, rc.bottom), maximized));
    state[core::STATE_USE_DARK] = is_dark;
    state[core::STATE_SHOW_TOOLBAR] = toolbar_visible();
    save_state(state);
}
