// Selection: the rectangle drawn with the mouse over the canvas's image, a child window of the
// bitmap view, so its coordinates are view coordinates (image pixels times the zoom). Its
// window rectangle is the selection; a thin sizing border lets the user resize it, a right
// drag inside moves it, a left click inside dismisses it, and it follows the canvas zoom so
// that it keeps covering the same image pixels.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "app/view/canvas.h"
#include "core/geometry.h"
#include "winapp/window.h"

// Cursors of the view gestures, loaded on first use; the zoom cursor comes from the program's
// resources.
HCURSOR hcursor_cross();
HCURSOR hcursor_move();
HCURSOR hcursor_zoom();
#define HCURSOR_CROSS (::hcursor_cross())
#define HCURSOR_MOVE (::hcursor_move())
#define HCURSOR_ZOOM (::hcursor_zoom())

class Selection : public winapp::Window {
  public:
    // Hidden, inside `canvas`'s bitmap view, following its zoom. The canvas must outlive the
    // selection.
    explicit Selection(Canvas& canvas);
    ~Selection() override;

    // The canvas zoom at which the rectangle was last laid out.
    double zoom() const { return zoom_; }

    // Starts a rubber band at (x, y) in view coordinates; the left button's release ends it.
    void start_drawing(int x, int y);
    // The outer rectangle in the bitmap view's client coordinates.
    core::Rect get_rect() const;
    // Places the outer rectangle (view coordinates) without changing visibility.
    void set_rect(const core::Rect& rect);
    // The whole bitmap view, shown.
    void select_all();
    // Rescales the rectangle to a new canvas zoom.
    void _zoom_changed(double zoom);

  private:
    core::Size view_size() const;
    std::optional<LRESULT> _on_WM_NCCALCSIZE(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_GETMINMAXINFO(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_WINDOWPOSCHANGING(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_WINDOWPOSCHANGED(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_NCPAINT(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_LBUTTONDOWN(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_RBUTTONDOWN(HWND hwnd, WPARAM wparam, LPARAM lparam);
    void end_gesture();

    Canvas& canvas_;
    double zoom_ = 1.0;
    winapp::ListenerId zoom_listener_ = 0;
    // The outer rectangle before a move or resize in progress.
    std::optional<core::Rect> moved_from_;

    // The band or move in progress and the handlers it installed on the bitmap view.
    struct Gesture {
        winapp::CallbackId move_callback = 0;
        UINT end_message = 0;
        winapp::CallbackId end_callback = 0;
        winapp::CallbackId capture_callback = 0;
    };
    // Captures the mouse for the bitmap view and installs `g`'s handlers there.
    void begin_gesture(Gesture g);
    std::optional<Gesture> gesture_;
};

// The main window's side of the selection: a left press on the bitmap view starts a band
// (hiding a shown selection); a right drag on it zooms the canvas to the marked rectangle.
// `on_rect_changed` gets the selection rectangle (view coordinates, from the selection's
// client position and size) whenever it moves or resizes while shown, and once more right
// after it is shown; `on_visibility_changed` gets true when it is shown, false when hidden.
void attach_selection_gestures(
    winapp::Window& main_window, Canvas& canvas, Selection& selection,
    std::function<void(const core::Rect& selection_rect)> on_rect_changed,
    std::function<void(bool shown)> on_visibility_changed);
