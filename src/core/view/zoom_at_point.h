// Zooming around a point: the scroll position that keeps the picture point under the pointer
// where it is when the zoom changes (Ctrl+wheel, a touchpad pinch, a double-click), and the
// zoom a wheel turn asks for.
#pragma once

#include "core/geometry.h"

namespace core {

// The wheel's zoom stops here: beyond, a picture's view grows past what a window can be, or
// shrinks to a few pixels.
inline constexpr double WHEEL_ZOOM_MIN = 0.02;
inline constexpr double WHEEL_ZOOM_MAX = 32.0;

// The zoom after a wheel turn of `wheel_delta` (WHEEL_DELTA, 120, is one notch): one zoom step
// per notch, in or out, and a fraction of a step for a fraction of a notch, so that the
// fine-grained deltas of high-resolution wheels and touchpad pinches zoom smoothly. Clamped to
// the wheel's limits, but a zoom already beyond a limit is never pushed further out.
double wheel_zoom(double zoom, int wheel_delta);

// One axis: the normalised scroll position (see canvas_geometry.h) at which the picture point
// under canvas pixel `at` stays under it when the zoomed length goes from `image_before`
// (shown at `scroll_before` in a canvas of outer length `outer`) to `image_after`. A picture
// that fits the canvas after the change is centred (0); a point that would have to move the
// picture past its edge gives the nearest edge (-1 or +1).
double scroll_keeping_point(int outer, int image_before, double scroll_before, int image_after,
                            int at);

}  // namespace core
