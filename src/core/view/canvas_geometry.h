// Arithmetic of the canvas that shows a bitmap centred, zoomed and scrolled: zoom steps, zoom
// to fit, the placement of the bitmap view, scroll-bar values, and the normalised scroll
// position. The canvas window feeds in sizes and requests and applies what comes out.
//
// The normalised scroll position s of an axis is in [-1, 1]: -1 shows the image's left (top)
// edge, 0 centres it, +1 shows its right (bottom) edge. Between s and a pixel offset p on an
// axis whose image exceeds the canvas by m pixels: p = round(m (s + 1) / 2), s = 2 p / m - 1.
// Rounding is to the nearest integer with ties to even throughout.
#pragma once

#include <optional>

#include "core/geometry.h"

namespace core {

// One zoom step, up or down.
inline constexpr double ZOOM_STEP = 1.2;
// A page request scrolls this many pixels (also one wheel message), a line request LINE.
inline constexpr int SCROLL_PAGE_PX = 50;
inline constexpr int SCROLL_LINE_PX = 5;

double zoom_in(double zoom);
double zoom_out(double zoom);

// The largest zoom at which a bitmap fits the canvas's outer size, never above 1 (fitting
// shrinks, never enlarges). A canvas without area (not laid out yet, or minimised) or an
// empty bitmap gives 1: a zoom of 0 could never be zoomed back in.
double fit_zoom(Size canvas, Size bitmap);

// The bitmap's size at a zoom: each side truncated toward zero.
Size zoomed_size(Size bitmap, double zoom);

// Pixel offset of a normalised position on an axis with maximum `max`, and back. An axis
// without travel (max <= 0) reads as position 0.
int scroll_offset(int max, double s);
double scroll_position(int offset, int max);

// A scroll bar's values: range 0..max, page size and thumb position.
struct ScrollBarInfo {
    int max = 0;
    int page = 0;
    int pos = 0;
    bool operator==(const ScrollBarInfo&) const = default;
};

// Layout of one axis.
struct AxisLayout {
    int view_pos = 0;    // where the bitmap view goes in the canvas
    double scroll = 0;   // the scroll position after layout (0 when the image fits)
    int scroll_max = 0;  // by how many pixels the image exceeds the canvas, >= 0
    ScrollBarInfo bar;   // range 0..image, page outer + 1, position -view_pos
    bool operator==(const AxisLayout&) const = default;
};

// `outer`: the canvas's outer length (window rectangle, scroll bars included); `image`: the
// zoomed length. An image shorter than the canvas has its position reset to 0 and is centred;
// a longer one lies between outer - image (at +1) and 0 (at -1). With these bar values a
// scroll bar shows exactly when the image is longer than the canvas.
AxisLayout layout_axis(int outer, int image, double scroll);

struct CanvasLayout {
    AxisLayout h;
    AxisLayout v;
    Point view_pos() const { return {h.view_pos, v.view_pos}; }
};
CanvasLayout layout_canvas(Size outer, Size image, double scroll_x, double scroll_y);

// Requests of a scroll bar. The values are the system's SB_ codes, so the low word of a
// scroll message's wparam converts directly.
enum class ScrollRequest : int {
    LineUp = 0,
    LineDown = 1,
    PageUp = 2,
    PageDown = 3,
    ThumbPosition = 4,
    ThumbTrack = 5,
    Top = 6,
    Bottom = 7,
    EndScroll = 8,
};

// The new normalised position after a scroll-bar request on an axis at position `scroll` with
// maximum `max`, or nullopt when the request does not move the view (then no event is due).
// Page and line requests move 50 and 5 pixels; every other request but EndScroll takes the
// 16-bit `thumb` position, except that a thumb of 0 is ignored while the offset is above 5
// (requests such as Top and Bottom carry no position and arrive with 0). The offset is clamped
// to 0..max.
std::optional<double> scroll_request(ScrollRequest request, int thumb, double scroll, int max);

// The scroll request one wheel message makes: a page down when the wheel is turned toward the
// user (negative delta), else a page up; nothing when the image fits vertically.
std::optional<ScrollRequest> wheel_request(int wheel_delta, int scroll_max_y);

// Drag to pan: a press starts a drag only when the image exceeds the canvas on some axis.
bool drag_starts(int scroll_max_x, int scroll_max_y);
// The axis's new position while dragging: the offset at the press plus how far the mouse went
// back, clamped to 0..max; nullopt on an axis without travel.
std::optional<double> drag_position(int offset_at_press, int press, int now, int max);

}  // namespace core
