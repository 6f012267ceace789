// The room the main window takes around its canvas at a display scale: borders, caption and
// menu bar (what AdjustWindowRectExForDpi adds to a client area), the toolbar and the status
// bar. Window fitting adds it to the picture's size, so that a fitted picture shows whole,
// without scroll bars, at 150 % and 200 % as at 100 %.
#pragma once

#include "core/geometry.h"

namespace core {

// Pixels per inch at 100 % scale.
inline constexpr int DPI_STANDARD = 96;

// What the window adds around its client area on each side, as AdjustWindowRectEx reports it
// for a zero client rectangle (left and top come out negative there; here they are lengths).
struct FrameEdges {
    int left = 0;
    int top = 0;  // border, caption and menu bar
    int right = 0;
    int bottom = 0;
    bool operator==(const FrameEdges&) const = default;
};

// Narrowest main window at 96 DPI: the menu bar and the status bar's parts still fit.
inline constexpr int FRAME_MIN_WINDOW_WIDTH = 480;

struct FrameAllowance {
    int width = 0;
    int height = 0;
    // The narrowest the window may be, so that its menu bar keeps to one line.
    int min_window_width = FRAME_MIN_WINDOW_WIDTH;
    bool operator==(const FrameAllowance&) const = default;
};

// The frame's room plus the toolbar (0 when hidden) and the status bar (0 when hidden), with
// the narrowest window scaled to `dpi`.
FrameAllowance frame_allowance(const FrameEdges& edges, int toolbar_height, int statusbar_height,
                               int dpi);

// `length` at 96 DPI scaled to `dpi`, rounded half away from zero as MulDiv does; a DPI of 0
// or less counts as 96.
int scale_for_dpi(int length, int dpi);

// The window's edges at `dpi` where the system cannot tell them (no AdjustWindowRectExForDpi):
// the sizable frame (8 at 96 DPI), caption (23) and one line of menu bar (20) of the standard
// appearance, scaled.
FrameEdges standard_frame_edges(int dpi);
// The status bar's height at `dpi` under the same appearance (23 at 96 DPI).
int standard_statusbar_height(int dpi);

// Which of the toolbar's image strips a scale takes: 16-pixel images (index 0) up to 120 DPI
// (125 %), 24-pixel ones (1) up to 168 DPI (175 %), else 32-pixel ones (2), so that icons are
// never enlarged by more than a quarter.
struct ToolbarImages {
    int index = 0;
    int size = 16;
    bool operator==(const ToolbarImages&) const = default;
};
ToolbarImages toolbar_images_for_dpi(int dpi);

}  // namespace core
