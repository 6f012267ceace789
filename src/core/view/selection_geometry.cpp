// Selection rectangle arithmetic and zoom-to-rectangle.
#include "core/view/selection_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/rounding.h"

namespace core {
namespace {

// One axis of the band: {start, length}.
std::pair<int, int> band_axis(int start, int mouse, int limit) {
    if (mouse < start) {
        const int from = std::max(mouse, 0);
        return {from, std::max(start - from, 0)};
    }
    const int64_t length = std::min<int64_t>(int64_t{mouse} - start, int64_t{limit} - start);
    return {start, static_cast<int>(std::max<int64_t>(length, 0))};
}

int clamp_axis(int64_t pos, int64_t limit) {
    return static_cast<int>(std::min(std::max<int64_t>(pos, 0), std::max<int64_t>(limit, 0)));
}

}  // namespace

Rect selection_rect_from_client(Point client_pos, Size client_size) {
    return {client_pos.x - SELECTION_BORDER, client_pos.y - SELECTION_BORDER,
            client_size.width + 2 * SELECTION_BORDER, client_size.height + 2 * SELECTION_BORDER};
}

Rect band_rect(Point start, Point mouse, Size view) {
    auto [x, w] = band_axis(start.x, mouse.x, view.width);
    auto [y, h] = band_axis(start.y, mouse.y, view.height);
    return {x, y, w, h};
}

Point moved_selection(Point mouse, Point grip, Size selection, Size view) {
    return {clamp_axis(int64_t{mouse.x} - grip.x, int64_t{view.width} - selection.width),
            clamp_axis(int64_t{mouse.y} - grip.y, int64_t{view.height} - selection.height)};
}

Rect rescale_selection(const Rect& s, double factor) {
    return {round_to_int(s.x * factor), round_to_int(s.y * factor), round_to_int(s.width * factor),
            round_to_int(s.height * factor)};
}

Rect selection_in_image(const Rect& s, double zoom) {
    if (!(zoom > 0)) return {};
    // Divided, not multiplied by 1 / zoom: the status text must round exactly as x / zoom.
    return {round_to_int(s.x / zoom), round_to_int(s.y / zoom), round_to_int(s.width / zoom),
            round_to_int(s.height / zoom)};
}

Rect copy_region(const Rect& s, double zoom) {
    if (!(zoom > 0)) return {};
    auto part = [zoom](int v) { return static_cast<int>(std::clamp(v / zoom, -2e9, 2e9)); };
    return {part(s.x), part(s.y), part(s.width), part(s.height)};
}

CropBox crop_box(const Rect& s, double zoom) {
    if (!(zoom > 0)) return {};
    return {s.x / zoom, s.y / zoom, s.right() / zoom, s.bottom() / zoom};
}

std::optional<ZoomToRect> zoom_to_rect(const Rect& s, Size view, Size canvas, double zoom) {
    if (s.width <= 0 || s.height <= 0 || s.width >= view.width || s.height >= view.height)
        return std::nullopt;
    if (!(zoom > 0) || !std::isfinite(zoom) || canvas.width <= 0 || canvas.height <= 0)
        return std::nullopt;
    const double cx = std::clamp(static_cast<double>(s.x) / (view.width - s.width), 0.0, 1.0);
    const double cy = std::clamp(static_cast<double>(s.y) / (view.height - s.height), 0.0, 1.0);
    const double iw = s.width / zoom;
    const double ih = s.height / zoom;
    const double new_zoom = std::min(canvas.width / iw, canvas.height / ih);
    return ZoomToRect{new_zoom, 2 * cx - 1, 2 * cy - 1};
}

}  // namespace core
