// Canvas: window class, applying the view state's layouts to the bitmap view and the scroll
// bars, scroll-bar requests, the wheel, drag to pan, theme and background colour.
#include "app/view/canvas.h"

#include <uxtheme.h>
#include <windowsx.h>

#include <cstdlib>
#include <utility>

#include "core/view/canvas_geometry.h"

namespace {

constexpr wchar_t CLASS_NAME[] = L"Canvas";

winapp::Window::Params window_params(winapp::Window* parent, int top) {
    winapp::Window::Params p;
    p.window_class = CLASS_NAME;
    p.style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL;
    // Painted double-buffered with its children: moving the view and the selection frame
    // over it does not flicker.
    p.ex_style = WS_EX_COMPOSITED;
    p.top = top;
    p.parent_window = parent;
    p.hinstance = GetModuleHandleW(nullptr);
    return p;
}

void set_scroll_bar(HWND hwnd, int bar, const core::ScrollBarInfo& info) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = info.max;
    si.nPage = static_cast<UINT>(info.page);
    si.nPos = info.pos;
    SetScrollInfo(hwnd, bar, &si, TRUE);
}

constexpr int SCROLL_THUMB_LIMIT = 0xFFFF;

}  // namespace

HCURSOR cur_scroll() {
    // The system's pan cursor has no IDC_ name in the headers: it is predefined number 32654.
    static const HCURSOR cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32654));
    return cursor;
}

Canvas::Canvas(winapp::Window* parent, int top, COLORREF bgcolor, bool drag_scroll_)
    : Window(window_params(parent, top), OwnClass{}), drag_scroll(drag_scroll_) {
    // Every canvas shares the first registration and its brush, which the class keeps for the
    // rest of the run; a later canvas's brush is not needed.
    winapp::ScopedBrush brush(CreateSolidBrush(bgcolor));
    // Double-clicks reach the canvas: the main window toggles fit and 100 % with them.
    if (register_own_class(CLASS_NAME, brush.get(), CS_DBLCLKS)) brush.release();
    create(window_params(parent, top));
    hide_scrollbars();
    static_ = std::make_unique<MyStatic>(this);

    register_message_method(WM_SIZE, this, &Canvas::_on_WM_SIZE);
    register_message_callback(WM_HSCROLL, [this](HWND, WPARAM wparam, LPARAM) {
        return on_scroll(core::Axis::Horizontal, wparam);
    });
    register_message_callback(WM_VSCROLL, [this](HWND, WPARAM wparam, LPARAM) {
        return on_scroll(core::Axis::Vertical, wparam);
    });
    if (parent_window)
        wheel_callback_ = parent_window->register_message_callback(
            WM_MOUSEWHEEL, [this](HWND h, WPARAM wparam, LPARAM lparam) {
                return _on_WM_MOUSEWHEEL(h, wparam, lparam);
            });
    if (parent_window)
        hwheel_callback_ = parent_window->register_message_callback(
            WM_MOUSEHWHEEL, [this](HWND, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
                if (!wheel_handler_) return std::nullopt;
                wheel_handler_(true, wparam, lparam);
                // Answered: a horizontal-wheel message must return TRUE when handled.
                return TRUE;
            });
    if (drag_scroll) {
        // Mouse input over the image goes to the canvas, which pans.
        static_->register_message_callback(WM_NCHITTEST, [](HWND, WPARAM, LPARAM) {
            return std::optional<LRESULT>(HTTRANSPARENT);
        });
        register_message_callback(WM_LBUTTONDOWN, [this](HWND h, WPARAM wparam, LPARAM lparam) {
            return _on_WM_LBUTTONDOWN(h, wparam, lparam);
        });
    }
}

Canvas::~Canvas() {
    if (drag_ && GetCapture() == hwnd) ReleaseCapture();
    if (parent_window && wheel_callback_)
        parent_window->unregister_message_callback(WM_MOUSEWHEEL, wheel_callback_);
    if (parent_window && hwheel_callback_)
        parent_window->unregister_message_callback(WM_MOUSEHWHEEL, hwheel_callback_);
}

core::Size Canvas::outer_size() const {
    // The window rectangle, scroll bars included: whether a bar shows must not depend on
    // whether it shows.
    RECT rc = get_window_rect();
    return {rc.right - rc.left, rc.bottom - rc.top};
}

void Canvas::apply_layout(const core::CanvasLayout& layout) {
    SetWindowPos(static_->hwnd, nullptr, layout.h.view_pos, layout.v.view_pos, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!drag_scroll) {
        set_scroll_bar(hwnd, SB_HORZ, layout.h.bar);
        set_scroll_bar(hwnd, SB_VERT, layout.v.bar);
    }
}

void Canvas::apply_zoom(const std::optional<core::CanvasLayout>& layout) {
    if (!layout) return;
    const core::Size image = state_.image_size();
    SetWindowPos(static_->hwnd, nullptr, 0, 0, image.width, image.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    apply_layout(*layout);
}

void Canvas::hide_scrollbars() {
    // A range of 0 to 0 hides a bar.
    set_scroll_bar(hwnd, SB_HORZ, {});
    set_scroll_bar(hwnd, SB_VERT, {});
}

void Canvas::load_hbitmap(DisplayBitmap bitmap, bool zoom_to_fit, bool force_update,
                          std::optional<double> zoom) {
    static_->load_hbitmap(std::move(bitmap));
    show_loaded(zoom_to_fit, force_update, zoom);
}

void Canvas::load_stand_in(DisplayBitmap bitmap, core::Size size, bool zoom_to_fit,
                           std::optional<double> zoom) {
    static_->load_stand_in(std::move(bitmap), size.width, size.height);
    show_loaded(zoom_to_fit, true, zoom);
}

void Canvas::load_layout(core::Size size, bool zoom_to_fit, std::optional<double> zoom) {
    static_->show(SW_HIDE);
    apply_zoom(state_.load(size, zoom_to_fit, zoom, outer_size()));
    emit(EVENT_CANVAS_ZOOM_CHANGED, {state_.zoom()});
}

void Canvas::show_loaded(bool zoom_to_fit, bool force_update, std::optional<double> zoom) {
    apply_zoom(state_.load({static_->img_width(), static_->img_height()}, zoom_to_fit, zoom,
                           outer_size()));
    emit(EVENT_CANVAS_ZOOM_CHANGED, {state_.zoom()});
    // A bitmap of the old one's size resizes nothing, so nothing would repaint it.
    if (force_update) InvalidateRect(static_->hwnd, nullptr, TRUE);
    static_->show();
}

void Canvas::update_hbitmap(DisplayBitmap bitmap, bool zoom_to_fit) {
    if (!state_.initialized()) {
        load_hbitmap(std::move(bitmap), zoom_to_fit);
        return;
    }
    static_->replace_hbitmap(std::move(bitmap));
    InvalidateRect(static_->hwnd, nullptr, TRUE);
}

bool Canvas::rewrite_pixels(const std::function<void(uint8_t* bits, size_t stride)>& write) {
    return state_.initialized() && static_->rewrite_pixels(write);
}

void Canvas::clear() {
    state_.clear();
    emit(EVENT_CANVAS_ZOOM_CHANGED, {state_.zoom()});
    static_->clear();
    static_->show(SW_HIDE);
    hide_scrollbars();
}

void Canvas::set_zoom(double zoom) {
    apply_zoom(state_.set_zoom(zoom, outer_size()));
    emit(EVENT_CANVAS_ZOOM_CHANGED, {state_.zoom()});
}

void Canvas::zoom_in() {
    set_zoom(core::zoom_in(state_.zoom()));
}

void Canvas::zoom_out() {
    set_zoom(core::zoom_out(state_.zoom()));
}

void Canvas::zoom_original_size() {
    set_zoom(1.0);
}

void Canvas::zoom_at(double zoom, POINT at) {
    apply_zoom(state_.zoom_at(zoom, {at.x, at.y}, outer_size()));
    emit(EVENT_CANVAS_ZOOM_CHANGED, {state_.zoom()});
}

double Canvas::fit_zoom() const {
    return core::fit_zoom(outer_size(), state_.bitmap_size());
}

void Canvas::zoom_to_fit() {
    set_zoom(fit_zoom());
}

void Canvas::scroll_pages(core::Axis axis, int pages) {
    const auto request = pages < 0 ? core::ScrollRequest::PageUp : core::ScrollRequest::PageDown;
    for (int i = 0; i < std::abs(pages); ++i)
        on_scroll(axis, MAKEWPARAM(static_cast<WORD>(request), 0));
}

void Canvas::scroll_step(core::Axis axis, int direction, bool page) {
    using core::ScrollRequest;
    const ScrollRequest request =
        page ? (direction < 0 ? ScrollRequest::PageUp : ScrollRequest::PageDown)
             : (direction < 0 ? ScrollRequest::LineUp : ScrollRequest::LineDown);
    on_scroll(axis, MAKEWPARAM(static_cast<WORD>(request), 0));
}

void Canvas::scroll_to(core::Axis axis, double s) {
    if (auto layout = state_.scroll_to(axis, s, outer_size())) apply_layout(*layout);
}

void Canvas::hscroll_to(double s) {
    scroll_to(core::Axis::Horizontal, s);
}

void Canvas::vscroll_to(double s) {
    scroll_to(core::Axis::Vertical, s);
}

void Canvas::set_bgcolor(COLORREF color) {
    winapp::ScopedBrush brush(CreateSolidBrush(color));
    // The brush replaced is always one a canvas made, and nothing else holds it.
    winapp::ScopedBrush old(reinterpret_cast<HBRUSH>(
        SetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush.release()))));
    redraw_window();
}

void Canvas::apply_theme(bool dark) {
    Window::apply_theme(dark);
    // Dark or light scroll bars.
    SetWindowTheme(hwnd, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
}

std::optional<LRESULT> Canvas::_on_WM_SIZE(HWND, WPARAM, LPARAM) {
    if (auto layout = state_.layout(outer_size())) apply_layout(*layout);
    return 0;
}

std::optional<LRESULT> Canvas::on_scroll(core::Axis axis, WPARAM wparam) {
    const auto request = static_cast<core::ScrollRequest>(LOWORD(wparam));
    int thumb = HIWORD(wparam);
    const bool horizontal = axis == core::Axis::Horizontal;
    const int max = horizontal ? state_.scroll_max_x_px() : state_.scroll_max_y_px();
    if (max > SCROLL_THUMB_LIMIT && (request == core::ScrollRequest::ThumbTrack ||
                                     request == core::ScrollRequest::ThumbPosition)) {
        // The message carries 16 bits of the thumb; the bar itself knows the whole position
        // of a drag over a very large image.
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(hwnd, horizontal ? SB_HORZ : SB_VERT, &si) &&
            (si.nTrackPos & SCROLL_THUMB_LIMIT) == thumb)
            thumb = si.nTrackPos;
    }
    if (std::optional<double> s = state_.scroll_request(axis, request, thumb)) {
        if (auto layout = state_.layout(outer_size())) apply_layout(*layout);
        emit(horizontal ? EVENT_CANVAS_HSCROLLED : EVENT_CANVAS_VSCROLLED, {*s});
    }
    return 0;
}

std::optional<LRESULT> Canvas::_on_WM_MOUSEWHEEL(HWND, WPARAM wparam, LPARAM lparam) {
    // Turned over another child of the window (the filmstrip): not the canvas's.
    if (parent_window) {
        POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ScreenToClient(parent_window->hwnd, &pt);
        const HWND under = ChildWindowFromPointEx(parent_window->hwnd, pt, CWP_SKIPINVISIBLE);
        if (under && under != parent_window->hwnd && under != hwnd) return std::nullopt;
    }
    if (wheel_handler_)
        wheel_handler_(false, wparam, lparam);
    else if (auto request = core::wheel_request(GET_WHEEL_DELTA_WPARAM(wparam), scroll_max_y_px()))
        send_message(WM_VSCROLL, MAKEWPARAM(static_cast<WORD>(*request), 0), 0);
    // The parent's own handling of the wheel goes on.
    return std::nullopt;
}

std::optional<LRESULT> Canvas::_on_WM_LBUTTONDOWN(HWND, WPARAM, LPARAM lparam) {
    end_drag();
    if (!core::drag_starts(scroll_max_x_px(), scroll_max_y_px())) return 0;
    Drag d;
    d.press = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    d.offset_x = state_.scroll_offset_px(core::Axis::Horizontal);
    d.offset_y = state_.scroll_offset_px(core::Axis::Vertical);
    drag_ = d;
    SetCapture(hwnd);
    SetCursor(CUR_SCROLL);
    drag_->move_callback = register_message_callback(
        WM_MOUSEMOVE,
        [this](HWND h, WPARAM wparam, LPARAM l) { return _on_WM_MOUSEMOVE(h, wparam, l); });
    drag_->up_callback = register_message_callback(
        WM_LBUTTONUP,
        [this](HWND h, WPARAM wparam, LPARAM l) { return _on_WM_LBUTTONUP(h, wparam, l); });
    // Capture taken away (another window, a system action) ends the drag as a release would.
    drag_->capture_callback =
        register_message_callback(WM_CAPTURECHANGED, [this](HWND, WPARAM, LPARAM l) {
            if (reinterpret_cast<HWND>(l) != hwnd) end_drag();
            return std::optional<LRESULT>();
        });
    return 0;
}

std::optional<LRESULT> Canvas::_on_WM_MOUSEMOVE(HWND, WPARAM, LPARAM lparam) {
    if (!drag_) return std::nullopt;
    const Drag d = *drag_;
    const core::Size outer = outer_size();
    if (auto s =
            core::drag_position(d.offset_x, d.press.x, GET_X_LPARAM(lparam), scroll_max_x_px())) {
        state_.scroll_to(core::Axis::Horizontal, *s, outer);
        emit(EVENT_CANVAS_HSCROLLED, {*s});
    }
    if (auto s =
            core::drag_position(d.offset_y, d.press.y, GET_Y_LPARAM(lparam), scroll_max_y_px())) {
        state_.scroll_to(core::Axis::Vertical, *s, outer);
        emit(EVENT_CANVAS_VSCROLLED, {*s});
    }
    if (auto layout = state_.layout(outer)) apply_layout(*layout);
    return 0;
}

std::optional<LRESULT> Canvas::_on_WM_LBUTTONUP(HWND, WPARAM, LPARAM) {
    end_drag();
    return 0;
}

void Canvas::end_drag() {
    if (!drag_) return;
    const Drag d = *drag_;
    drag_.reset();
    unregister_message_callback(WM_MOUSEMOVE, d.move_callback);
    unregister_message_callback(WM_LBUTTONUP, d.up_callback);
    unregister_message_callback(WM_CAPTURECHANGED, d.capture_callback);
    if (GetCapture() == hwnd) ReleaseCapture();
}
