// Canvas: the child window that shows one bitmap centred, zoomed and scrollable through its
// bitmap view (MyStatic). Zooming resizes the view and scrolling moves it; the canvas never
// touches image data. With drag_scroll it has no scroll bars and is panned by dragging.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/view/image.h"
#include "app/view/mystatic.h"
#include "core/view/canvas_state.h"
#include "winapp/window.h"

// Events of the canvas; the argument is the new value as a double.
inline constexpr int EVENT_CANVAS_HSCROLLED = 0;     // scroll_x, after a scroll-bar request or drag
inline constexpr int EVENT_CANVAS_VSCROLLED = 1;     // scroll_y, likewise (also from the wheel)
inline constexpr int EVENT_CANVAS_ZOOM_CHANGED = 2;  // zoom, after every zoom operation and clear

inline constexpr COLORREF CANVAS_DEFAULT_BGCOLOR = 0x444444;

// The system's four-way scroll cursor shown while panning; loaded once.
HCURSOR cur_scroll();
#define CUR_SCROLL (::cur_scroll())

class Canvas : public winapp::Window {
  public:
    // A child of `parent` at (0, top) with no size yet; the parent sizes it. `bgcolor` is
    // the background of every canvas: the first canvas's colour stays until set_bgcolor.
    explicit Canvas(winapp::Window* parent, int top = 0, COLORREF bgcolor = CANVAS_DEFAULT_BGCOLOR,
                    bool drag_scroll = false);
    ~Canvas() override;

    const bool drag_scroll;
    // The bitmap view. The selection lives in it, and commands borrow its bitmap.
    std::unique_ptr<MyStatic> static_;

    bool initialized() const { return state_.initialized(); }
    double zoom() const { return state_.zoom(); }
    // The zoomed size, that is the bitmap view's size.
    int img_width() const { return state_.image_size().width; }
    int img_height() const { return state_.image_size().height; }
    double scroll_x() const { return state_.scroll_x(); }
    double scroll_y() const { return state_.scroll_y(); }
    int scroll_max_x_px() const { return state_.scroll_max_x_px(); }
    int scroll_max_y_px() const { return state_.scroll_max_y_px(); }
    const core::CanvasState& state() const { return state_; }

    // Takes over `bitmap` and shows it at a new zoom: the one that fits the canvas (never
    // enlarging) with `zoom_to_fit`, else `zoom` or 1. `force_update` repaints the view even
    // when its size does not change. Scroll positions are kept.
    void load_hbitmap(DisplayBitmap bitmap, bool zoom_to_fit = false, bool force_update = false,
                      std::optional<double> zoom = {});
    // Loads `bitmap`, a reduced picture, as a stand-in for one of `size`: zoom, layout and
    // scroll bars are those of the large picture, which later replaces the stand-in through
    // load_hbitmap at the same zoom or update_hbitmap without any change on the screen.
    void load_stand_in(DisplayBitmap bitmap, core::Size size, bool zoom_to_fit = false,
                       std::optional<double> zoom = {});
    // Lays the canvas out for a picture of `size` that is still on its way, zoom and scroll
    // bars as load_hbitmap will have them, with nothing shown yet: the picture then arrives
    // without any change of layout.
    void load_layout(core::Size size, bool zoom_to_fit = false, std::optional<double> zoom = {});
    // Takes over `bitmap`, a bitmap of the shown one's size, keeping zoom and scroll position;
    // before the first load it loads instead.
    void update_hbitmap(DisplayBitmap bitmap, bool zoom_to_fit = false);
    // Overwrites the shown bitmap's pixels in place (see MyStatic::rewrite_pixels), keeping
    // zoom and scroll position; false when there is no such bitmap to overwrite.
    bool rewrite_pixels(const std::function<void(uint8_t* bits, size_t stride)>& write);
    // Deletes the bitmap and returns to the empty state at zoom 1.
    void clear();

    void zoom_in();
    void zoom_out();
    void zoom_original_size();
    void set_zoom(double zoom);
    // A new zoom around `at` (canvas client pixels): the picture point there stays there.
    void zoom_at(double zoom, POINT at);
    // The zoom at which the picture fits the canvas (never above 1), and zooming to it.
    double fit_zoom() const;
    void zoom_to_fit();
    // `pages` page requests on an axis (negative: up or left), each with its scroll event, as
    // the scroll bar makes them; and one line or page step.
    void scroll_pages(core::Axis axis, int pages);
    void scroll_step(core::Axis axis, int direction, bool page);

    // Takes the wheel over from the canvas's own page scrolling: `horizontal` for
    // WM_MOUSEHWHEEL, then the message's parameters.
    using WheelHandler = std::function<void(bool horizontal, WPARAM, LPARAM)>;
    void set_wheel_handler(WheelHandler handler) { wheel_handler_ = std::move(handler); }

    // Normalised positions in [-1, 1]; no event, so that canvases following each other's
    // scroll events do not echo.
    void hscroll_to(double s);
    void vscroll_to(double s);

    // New background colour of every canvas (the class is shared).
    void set_bgcolor(COLORREF color);
    void apply_theme(bool dark) override;

  private:
    core::Size outer_size() const;
    // The zoom, layout and repaint of a freshly loaded bitmap (load_hbitmap).
    void show_loaded(bool zoom_to_fit, bool force_update, std::optional<double> zoom);
    void apply_layout(const core::CanvasLayout& layout);
    void apply_zoom(const std::optional<core::CanvasLayout>& layout);
    void hide_scrollbars();
    void scroll_to(core::Axis axis, double s);

    std::optional<LRESULT> _on_WM_SIZE(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> on_scroll(core::Axis axis, WPARAM wparam);
    std::optional<LRESULT> _on_WM_MOUSEWHEEL(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_LBUTTONDOWN(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_MOUSEMOVE(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_LBUTTONUP(HWND hwnd, WPARAM wparam, LPARAM lparam);
    void end_drag();

    core::CanvasState state_;
    winapp::CallbackId wheel_callback_ = 0;
    winapp::CallbackId hwheel_callback_ = 0;
    WheelHandler wheel_handler_;

    // The drag in progress: press point and pixel offsets at the press.
    struct Drag {
        POINT press{};
        int offset_x = 0;
        int offset_y = 0;
        winapp::CallbackId move_callback = 0;
        winapp::CallbackId up_callback = 0;
        winapp::CallbackId capture_callback = 0;
    };
    std::optional<Drag> drag_;
};
