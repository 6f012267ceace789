// Canvas zoom, layout and scroll arithmetic.
#include "core/view/canvas_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/rounding.h"

namespace core {

double zoom_in(double zoom) {
    return zoom * ZOOM_STEP;
}

double zoom_out(double zoom) {
    return zoom / ZOOM_STEP;
}

double fit_zoom(Size canvas, Size bitmap) {
    if (canvas.width <= 0 || canvas.height <= 0 || bitmap.width <= 0 || bitmap.height <= 0)
        return 1.0;
    return std::min({static_cast<double>(canvas.width) / bitmap.width,
                     static_cast<double>(canvas.height) / bitmap.height, 1.0});
}

Size zoomed_size(Size bitmap, double zoom) {
    return {scaled_length(bitmap.width, zoom), scaled_length(bitmap.height, zoom)};
}

int scroll_offset(int max, double s) {
    if (max <= 0) return 0;
    return round_to_int(max * (s + 1.0) / 2.0);
}

double scroll_position(int offset, int max) {
    if (max <= 0) return 0.0;
    return 2.0 * offset / max - 1.0;
}

AxisLayout layout_axis(int outer, int image, double scroll) {
    AxisLayout a;
    if (image < outer) scroll = 0.0;
    // In double: outer - image overflows int for a huge zoomed image.
    const double free = static_cast<double>(outer) - image;
    a.view_pos = round_to_int((free + scroll * std::min(free, 0.0)) / 2.0);
    a.scroll = scroll;
    a.scroll_max = clamp_to_int(std::max(-free, 0.0));
    a.bar = {image, clamp_to_int(static_cast<double>(outer) + 1),
             clamp_to_int(-static_cast<double>(a.view_pos))};
    return a;
}

CanvasLayout layout_canvas(Size outer, Size image, double scroll_x, double scroll_y) {
    return {layout_axis(outer.width, image.width, scroll_x),
            layout_axis(outer.height, image.height, scroll_y)};
}

std::optional<double> scroll_request(ScrollRequest request, int thumb, double scroll, int max) {
    if (request == ScrollRequest::EndScroll) return std::nullopt;
    const int current = scroll_offset(max, scroll);
    int64_t offset;
    switch (request) {
        case ScrollRequest::PageUp:
            offset = int64_t{current} - SCROLL_PAGE_PX;
            break;
        case ScrollRequest::PageDown:
            offset = int64_t{current} + SCROLL_PAGE_PX;
            break;
        case ScrollRequest::LineUp:
            offset = int64_t{current} - SCROLL_LINE_PX;
            break;
        case ScrollRequest::LineDown:
            offset = int64_t{current} + SCROLL_LINE_PX;
            break;
        default:
            if (thumb == 0 && current > SCROLL_LINE_PX) return std::nullopt;
            offset = thumb;
            break;
    }
    offset = std::clamp<int64_t>(offset, 0, std::max(max, 0));
    if (offset == current) return std::nullopt;
    return scroll_position(static_cast<int>(offset), max);
}

std::optional<ScrollRequest> wheel_request(int wheel_delta, int scroll_max_y) {
    if (scroll_max_y == 0) return std::nullopt;
    return wheel_delta < 0 ? ScrollRequest::PageDown : ScrollRequest::PageUp;
}

bool drag_starts(int scroll_max_x, int scroll_max_y) {
    return scroll_max_x >= 1 || scroll_max_y >= 1;
}

std::optional<double> drag_position(int offset_at_press, int press, int now, int max) {
    if (max <= 0) return std::nullopt;
    const int64_t offset = std::clamp<int64_t>(int64_t{offset_at_press} + press - now, 0, max);
    return scroll_position(static_cast<int>(offset), max);
}

}  // namespace core
