// The main window and the monitors.
#include "core/view/monitor_placement.h"

#include <algorithm>
#include <cstdint>

namespace core {

namespace {

// Overlap of two rectangles on one axis, in 64 bits (stored coordinates may be anything).
int64_t overlap(int64_t a_start, int64_t a_length, int64_t b_start, int64_t b_length) {
    return std::max<int64_t>(
        0, std::min(a_start + a_length, b_start + b_length) - std::max(a_start, b_start));
}

// Gap between two ranges, 0 when they touch or overlap.
int64_t gap(int64_t a_start, int64_t a_length, int64_t b_start, int64_t b_length) {
    if (a_start + a_length < b_start) return b_start - (a_start + a_length);
    if (b_start + b_length < a_start) return a_start - (b_start + b_length);
    return 0;
}

int64_t area_of_overlap(const Rect& a, const Rect& b) {
    return overlap(a.x, a.width, b.x, b.width) * overlap(a.y, a.height, b.y, b.height);
}

// Squared distance between the rectangles' nearest points.
int64_t distance2(const Rect& a, const Rect& b) {
    const int64_t dx = gap(a.x, a.width, b.x, b.width);
    const int64_t dy = gap(a.y, a.height, b.y, b.height);
    return dx * dx + dy * dy;
}

int nearest(const Rect& window, std::span<const Rect> monitors) {
    int best = -1;
    int64_t best_distance = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const int64_t d = distance2(window, monitors[i]);
        if (best < 0 || d < best_distance) {
            best = static_cast<int>(i);
            best_distance = d;
        }
    }
    return best;
}

bool caption_reachable(const Rect& window, const Rect& area) {
    const int64_t caption = std::min(window.height, PLACEMENT_CAPTION_HEIGHT);
    return overlap(window.x, window.width, area.x, area.width) >= PLACEMENT_MIN_VISIBLE_WIDTH &&
           overlap(window.y, caption, area.y, area.height) >= PLACEMENT_MIN_VISIBLE_HEIGHT;
}

// Into [start, start + room): length shortened to room, start moved as little as it can be.
void fit_axis(int& start, int& length, int area_start, int area_length) {
    length = std::clamp(length, 0, std::max(area_length, 0));
    const int64_t last = int64_t{area_start} + area_length - length;
    start = static_cast<int>(
        std::clamp<int64_t>(start, area_start, std::max<int64_t>(last, area_start)));
}

}  // namespace

int monitor_of(const Rect& window, std::span<const Rect> monitors) {
    int best = -1;
    int64_t best_area = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const int64_t a = area_of_overlap(window, monitors[i]);
        if (a > best_area) {
            best = static_cast<int>(i);
            best_area = a;
        }
    }
    return best >= 0 ? best : nearest(window, monitors);
}

Rect bring_onto_monitors(const Rect& window, std::span<const Rect> work_areas) {
    if (work_areas.empty()) return window;
    for (const Rect& area : work_areas)
        if (caption_reachable(window, area)) return window;
    const Rect& area = work_areas[static_cast<size_t>(nearest(window, work_areas))];
    Rect r = window;
    fit_axis(r.x, r.width, area.x, area.width);
    fit_axis(r.y, r.height, area.y, area.height);
    return r;
}

}  // namespace core
