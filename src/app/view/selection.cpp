// Selection: window class, rubber band, moving, following the zoom, frame painting, and the
// main window's gestures on the bitmap view.
#include "app/view/selection.h"

#include <windowsx.h>

#include <memory>
#include <utility>
#include <variant>

#include "app/resources.h"
#include "core/view/selection_geometry.h"
#include "winapp/scoped.h"

namespace {

constexpr wchar_t CLASS_NAME[] = L"Selection";

// The client area lies core::SELECTION_BORDER pixels inside the window rectangle on each side,
// a thin frame that still resizes like a sizing border. It is set here rather than left to
// the system, whose sizing border differs between systems and versions, because the
// selection rectangle is computed back from the client area.
void inset_client(RECT& r) {
    const int border = core::SELECTION_BORDER;
    r.left += border;
    r.top += border;
    r.right = r.right - border > r.left ? r.right - border : r.left;
    r.bottom = r.bottom - border > r.top ? r.bottom - border : r.top;
}

winapp::Window::Params window_params(Canvas& canvas) {
    winapp::Window::Params p;
    p.window_class = CLASS_NAME;
    p.style = WS_CHILD | WS_THICKFRAME;
    p.parent_window = canvas.static_.get();
    p.hinstance = GetModuleHandleW(nullptr);
    return p;
}

core::Point mouse_point(LPARAM lparam) {
    return {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
}

}  // namespace

HCURSOR hcursor_cross() {
    static const HCURSOR cursor = LoadCursorW(nullptr, IDC_CROSS);
    return cursor;
}

HCURSOR hcursor_move() {
    static const HCURSOR cursor = LoadCursorW(nullptr, IDC_SIZEALL);
    return cursor;
}

HCURSOR hcursor_zoom() {
    static const HCURSOR cursor = [] {
        HCURSOR c = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_CURSOR_ZOOM));
        // A program built without its resources still shows a gesture cursor.
        return c ? c : hcursor_cross();
    }();
    return cursor;
}

Selection::Selection(Canvas& canvas) : Window(window_params(canvas), OwnClass{}), canvas_(canvas) {
    // The client area is never painted: the image shows through.
    register_own_class(CLASS_NAME, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), 0);
    register_message_method(WM_NCCALCSIZE, this, &Selection::_on_WM_NCCALCSIZE);
    register_message_method(WM_GETMINMAXINFO, this, &Selection::_on_WM_GETMINMAXINFO);
    register_message_method(WM_WINDOWPOSCHANGING, this, &Selection::_on_WM_WINDOWPOSCHANGING);
    register_message_method(WM_WINDOWPOSCHANGED, this, &Selection::_on_WM_WINDOWPOSCHANGED);
    register_message_method(WM_NCPAINT, this, &Selection::_on_WM_NCPAINT);
    register_message_method(WM_LBUTTONDOWN, this, &Selection::_on_WM_LBUTTONDOWN);
    register_message_method(WM_RBUTTONDOWN, this, &Selection::_on_WM_RBUTTONDOWN);
    create(window_params(canvas));
    // On top of its siblings, with the frame computed by the handler above.
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    zoom_listener_ = canvas_.connect(EVENT_CANVAS_ZOOM_CHANGED, [this](const winapp::EventArgs& a) {
        if (!a.empty())
            if (const double* z = std::get_if<double>(&a.front())) _zoom_changed(*z);
    });
}

Selection::~Selection() {
    end_gesture();
    canvas_.disconnect(EVENT_CANVAS_ZOOM_CHANGED, zoom_listener_);
}

core::Size Selection::view_size() const {
    RECT rc = canvas_.static_->get_client_rect();
    return {rc.right, rc.bottom};
}

core::Rect Selection::get_rect() const {
    RECT rc = get_window_rect();
    MapWindowPoints(HWND_DESKTOP, canvas_.static_->hwnd, reinterpret_cast<POINT*>(&rc), 2);
    return core::Rect::from_edges(rc.left, rc.top, rc.right, rc.bottom);
}

void Selection::set_rect(const core::Rect& r) {
    SetWindowPos(hwnd, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Selection::select_all() {
    end_gesture();
    // Shown first, so that the move and size it gets next are reported as a shown selection's.
    show();
    const core::Size view = view_size();
    set_rect({0, 0, view.width, view.height});
}

void Selection::end_gesture() {
    if (!gesture_) return;
    const Gesture g = *gesture_;
    gesture_.reset();
    MyStatic& view = *canvas_.static_;
    view.unregister_message_callback(WM_MOUSEMOVE, g.move_callback);
    view.unregister_message_callback(g.end_message, g.end_callback);
    view.unregister_message_callback(WM_CAPTURECHANGED, g.capture_callback);
    if (GetCapture() == view.hwnd) ReleaseCapture();
}

void Selection::begin_gesture(Gesture g) {
    MyStatic& view = *canvas_.static_;
    SetCapture(view.hwnd);
    // Capture taken away (another window, a system action) ends the gesture as a release
    // would.
    g.capture_callback = view.register_message_callback(
        WM_CAPTURECHANGED, [this, &view](HWND, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
            if (reinterpret_cast<HWND>(lparam) != view.hwnd) end_gesture();
            return std::nullopt;
        });
    gesture_ = g;
}

void Selection::start_drawing(int x0, int y0) {
    end_gesture();
    const core::Point start{x0, y0};
    const core::Size view = view_size();
    set_rect({x0, y0, 0, 0});
    show(SW_HIDE);
    SetCursor(HCURSOR_CROSS);
    MyStatic& bitmap_view = *canvas_.static_;
    Gesture g;
    g.move_callback = bitmap_view.register_message_callback(
        WM_MOUSEMOVE, [this, start, view](HWND, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
            const core::Rect band = core::band_rect(start, mouse_point(lparam), view);
            if (!visible && core::band_visible(band)) show();
            set_rect(band);
            return 0;
        });
    g.end_message = WM_LBUTTONUP;
    g.end_callback = bitmap_view.register_message_callback(
        WM_LBUTTONUP, [this](HWND, WPARAM, LPARAM) -> std::optional<LRESULT> {
            end_gesture();
            // No cursor until the next cursor update picks the one under the mouse.
            SetCursor(nullptr);
            return 0;
        });
    begin_gesture(g);
}

void Selection::_zoom_changed(double zoom) {
    const double old = zoom_;
    zoom_ = zoom;
    if (!(old > 0) || !(zoom > 0)) return;
    set_rect(core::rescale_selection(get_rect(), zoom / old));
}

std::optional<LRESULT> Selection::_on_WM_NCCALCSIZE(HWND, WPARAM wparam, LPARAM lparam) {
    // With wparam the first rectangle of NCCALCSIZE_PARAMS is the proposed window rectangle,
    // without it the only one; either becomes the client rectangle.
    RECT& proposed = wparam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0]
                            : *reinterpret_cast<RECT*>(lparam);
    inset_client(proposed);
    return 0;
}

std::optional<LRESULT> Selection::_on_WM_GETMINMAXINFO(HWND, WPARAM, LPARAM lparam) {
    // A band starts at 0 x 0 and may be a few pixels small; the system's minimum size of a
    // window with a sizing border would make it larger than drawn.
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    info->ptMinTrackSize = {0, 0};
    return 0;
}

std::optional<LRESULT> Selection::_on_WM_WINDOWPOSCHANGING(HWND, WPARAM, LPARAM lparam) {
    auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
    // The client area shows the image beneath it, which the bitmap view paints: bits copied
    // along from the old place would show the image from there.
    if (!(pos->flags & SWP_NOMOVE) || !(pos->flags & SWP_NOSIZE)) {
        pos->flags |= SWP_NOCOPYBITS;
        moved_from_ = get_rect();
    }
    return std::nullopt;
}

std::optional<LRESULT> Selection::_on_WM_WINDOWPOSCHANGED(HWND, WPARAM, LPARAM lparam) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
    if (moved_from_ && (pos->flags & SWP_SHOWWINDOW) == 0 && visible) {
        // Where a system does not composite the canvas, the view repaints the image under
        // the old and the new place, and the frame is drawn again over it.
        const core::Rect rects[2] = {*moved_from_, get_rect()};
        for (const core::Rect& r : rects) {
            RECT rc{r.x, r.y, r.right(), r.bottom()};
            RedrawWindow(canvas_.static_->hwnd, &rc, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        }
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    }
    moved_from_.reset();
    // The default processing sends the move and size messages.
    return std::nullopt;
}

std::optional<LRESULT> Selection::_on_WM_NCPAINT(HWND h, WPARAM, LPARAM) {
    RECT outer = get_window_rect();
    RECT frame{0, 0, outer.right - outer.left, outer.bottom - outer.top};
    winapp::ScopedWindowDC dc(h);
    winapp::ScopedPen pen(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
    {
        winapp::ScopedSelect use_pen(dc.get(), pen.get());
        winapp::ScopedSelect no_fill(dc.get(), GetStockObject(NULL_BRUSH));
        Rectangle(dc.get(), frame.left, frame.top, frame.right, frame.bottom);
    }
    // The dotted frame is drawn by XOR, so it shows on any image.
    DrawFocusRect(dc.get(), &frame);
    return 1;
}

std::optional<LRESULT> Selection::_on_WM_LBUTTONDOWN(HWND, WPARAM, LPARAM) {
    show(SW_HIDE);
    return 0;
}

std::optional<LRESULT> Selection::_on_WM_RBUTTONDOWN(HWND, WPARAM, LPARAM press) {
    end_gesture();
    // The press in the client area, measured from the outer corner that the move places, so
    // the rectangle does not jump by its border on the first mouse move.
    const core::Point client = mouse_point(press);
    const core::Point grip{client.x + core::SELECTION_BORDER, client.y + core::SELECTION_BORDER};
    const core::Rect r = get_rect();
    const core::Size size{r.width, r.height};
    const core::Size view = view_size();
    SetCursor(HCURSOR_MOVE);
    MyStatic& bitmap_view = *canvas_.static_;
    Gesture g;
    g.move_callback = bitmap_view.register_message_callback(
        WM_MOUSEMOVE,
        [this, grip, size, view](HWND, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
            const core::Point to = core::moved_selection(mouse_point(lparam), grip, size, view);
            SetWindowPos(hwnd, nullptr, to.x, to.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        });
    g.end_message = WM_RBUTTONUP;
    g.end_callback = bitmap_view.register_message_callback(
        WM_RBUTTONUP, [this](HWND, WPARAM, LPARAM) -> std::optional<LRESULT> {
            end_gesture();
            return 0;
        });
    begin_gesture(g);
    return 0;
}

namespace {

// Zoom to the rectangle just drawn with the right button, unless it cannot be computed.
void zoom_to_selection(Canvas& canvas, Selection& selection) {
    RECT view = canvas.static_->get_client_rect();
    RECT client = canvas.get_client_rect();
    auto z = core::zoom_to_rect(selection.get_rect(), {view.right, view.bottom},
                                {client.right, client.bottom}, canvas.zoom());
    if (!z) return;
    canvas.set_zoom(z->zoom);
    canvas.hscroll_to(z->scroll_x);
    canvas.vscroll_to(z->scroll_y);
    selection.show(SW_HIDE);
}

}  // namespace

void attach_selection_gestures(winapp::Window& /*main_window*/, Canvas& canvas,
                               Selection& selection,
                               std::function<void(const core::Rect&)> on_rect_changed,
                               std::function<void(bool)> on_visibility_changed) {
    MyStatic& view = *canvas.static_;
    view.register_message_callback(
        WM_LBUTTONDOWN, [&selection](HWND, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
            selection.start_drawing(LOWORD(lparam), HIWORD(lparam));
            return 0;
        });

    // The pending right-button release of a zoom gesture, so that a second press while one
    // is pending (the release went elsewhere) does not stack a second handler.
    auto pending_up = std::make_shared<std::optional<winapp::CallbackId>>();
    view.register_message_callback(
        WM_RBUTTONDOWN,
        [&canvas, &selection, &view, pending_up](HWND, WPARAM,
                                                 LPARAM lparam) -> std::optional<LRESULT> {
            if (*pending_up) view.unregister_message_callback(WM_RBUTTONUP, **pending_up);
            selection.start_drawing(LOWORD(lparam), HIWORD(lparam));
            SetCursor(HCURSOR_ZOOM);
            *pending_up = view.register_message_callback(
                WM_RBUTTONUP,
                [&canvas, &selection, &view, pending_up](HWND, WPARAM,
                                                         LPARAM) -> std::optional<LRESULT> {
                    // Ends the band as a left release would.
                    view.send_message(WM_LBUTTONUP);
                    if (*pending_up) view.unregister_message_callback(WM_RBUTTONUP, **pending_up);
                    pending_up->reset();
                    zoom_to_selection(canvas, selection);
                    return 0;
                });
            return 0;
        });

    // The selection rectangle from the selection's client area: position from its moves,
    // size from its resizes.
    auto rect = std::make_shared<core::Rect>();
    auto is_shown = [&selection] {
        return (GetWindowLongPtrW(selection.hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    };
    selection.register_message_callback(
        WM_MOVE,
        [rect, is_shown, on_rect_changed](HWND, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
            const core::Rect r = core::selection_rect_from_client(mouse_point(lparam), {});
            rect->x = r.x;
            rect->y = r.y;
            if (is_shown() && on_rect_changed) on_rect_changed(*rect);
            return std::nullopt;
        });
    selection.register_message_callback(
        WM_SIZE,
        [rect, is_shown, on_rect_changed](HWND, WPARAM, LPARAM lparam) -> std::optional<LRESULT> {
            const core::Rect r =
                core::selection_rect_from_client({}, {LOWORD(lparam), HIWORD(lparam)});
            rect->width = r.width;
            rect->height = r.height;
            if (is_shown() && on_rect_changed) on_rect_changed(*rect);
            return std::nullopt;
        });
    selection.register_message_callback(WM_SHOWWINDOW,
                                        [rect, on_rect_changed, on_visibility_changed](
                                            HWND, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
                                            const bool shown = wparam != 0;
                                            if (on_visibility_changed) on_visibility_changed(shown);
                                            // A selection shown where it already was gets no move
                                            // or size to report.
                                            if (shown && on_rect_changed) on_rect_changed(*rect);
                                            return std::nullopt;
                                        });
}
