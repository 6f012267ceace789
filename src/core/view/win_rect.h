// Window fitting: where the main window goes and at which zoom, so that a newly loaded image
// is shown whole, never enlarged, inside the work area.
#pragma once

#include "core/geometry.h"
#include "core/view/frame_allowance.h"

namespace core {

// Room taken around the image by the main window: its left and right borders together.
inline constexpr int WIN_FRAME_WIDTH = 16;
// Caption, menu bar, status bar and borders together (the toolbar comes on top when shown).
inline constexpr int WIN_FRAME_HEIGHT = 82;
// Gap kept to the work area's right and bottom edges, and the least top coordinate.
inline constexpr int WIN_SCREEN_MARGIN = 5;
// Narrowest window: the menu bar and the status bar's parts still fit.
inline constexpr int WIN_MIN_WIDTH = FRAME_MIN_WINDOW_WIDTH;

struct WinRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double zoom = 1.0;
};

// `image`: the document's size. `start`: the window's current top-left corner when it is
// visible, else "left" and "top" of the stored placement (CW_USEDEFAULT is fine: it is
// clamped). `work_area`: the desktop's work area. `toolbar_height`: 0 when the toolbar is
// hidden.
//
// zoom = min(1, maxW / W, maxH / H) with maxW = work width - 5 - 16 and maxH = work height - 5 -
// frame height; the window is max(480, W x zoom + 16) wide and H x zoom + frame height high
// (the products truncated), then moved left and up as far as needed to end inside the work
// area, but not left of its left edge or above 5 below its top (a work area of a monitor left
// of or above the primary one has negative coordinates).
//
// An image without pixels keeps zoom 1, and a work area too small to leave any room still
// gives a positive zoom (the image is then shrunk to about one pixel), so the result never
// divides by zero or turns negative.
WinRect get_win_rect_for_image(Size image, Point start, const Rect& work_area, int toolbar_height);

// The same with the window's real room around the canvas (frame_allowance at the window's
// DPI, toolbar and status bar included) in place of the fixed 16 x 82 plus toolbar.
WinRect get_win_rect_for_image(Size image, Point start, const Rect& work_area,
                               FrameAllowance allowance);

}  // namespace core
