// Zooming around a point.
#include "core/view/zoom_at_point.h"

#include <algorithm>
#include <cmath>

#include "core/view/canvas_geometry.h"

namespace core {

double wheel_zoom(double zoom, int wheel_delta) {
    constexpr double NOTCH = 120.0;
    const double wanted = zoom * std::pow(ZOOM_STEP, wheel_delta / NOTCH);
    if (wheel_delta > 0) return std::max(zoom, std::min(wanted, WHEEL_ZOOM_MAX));
    if (wheel_delta < 0) return std::min(zoom, std::max(wanted, WHEEL_ZOOM_MIN));
    return zoom;
}

double scroll_keeping_point(int outer, int image_before, double scroll_before, int image_after,
                            int at) {
    const double free_after = static_cast<double>(outer) - image_after;
    if (free_after >= 0 || image_before <= 0) return 0.0;
    const int view_before = layout_axis(outer, image_before, scroll_before).view_pos;
    // Where the point lies along the picture, as a fraction of its length: the same fraction
    // of the new length must be under `at`.
    const double fraction = (static_cast<double>(at) - view_before) / image_before;
    const double view_after = at - fraction * image_after;
    // layout_axis puts the view at free (1 + s) / 2 for a picture longer than the canvas.
    return std::clamp(2.0 * view_after / free_after - 1.0, -1.0, 1.0);
}

}  // namespace core
