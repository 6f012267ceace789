// Window fitting for a newly loaded image.
#include "core/view/win_rect.h"

#include <algorithm>
#include <cstdint>

#include "core/rounding.h"

namespace core {

WinRect get_win_rect_for_image(Size image, Point start, const Rect& work_area, int toolbar_height) {
    return get_win_rect_for_image(
        image, start, work_area,
        FrameAllowance{WIN_FRAME_WIDTH, WIN_FRAME_HEIGHT + std::max(toolbar_height, 0)});
}

WinRect get_win_rect_for_image(Size image, Point start, const Rect& work_area,
                               FrameAllowance allowance) {
    // 64-bit sums: the work area and allowance come from the system, the start position may be
    // CW_USEDEFAULT (INT_MIN).
    const int64_t left = work_area.x;
    const int64_t top = work_area.y;
    const int64_t right = left + work_area.width;
    const int64_t bottom = top + work_area.height;
    const int64_t frame_width = std::max(allowance.width, 0);
    const int64_t frame_height = std::max(allowance.height, 0);
    const int64_t max_w = std::max<int64_t>(work_area.width - WIN_SCREEN_MARGIN - frame_width, 1);
    const int64_t max_h = std::max<int64_t>(work_area.height - WIN_SCREEN_MARGIN - frame_height, 1);

    double zoom = 1.0;
    if (image.width > 0 && image.height > 0) {
        zoom = std::min({1.0, static_cast<double>(max_w) / image.width,
                         static_cast<double>(max_h) / image.height});
    }

    WinRect r;
    r.zoom = zoom;
    const int64_t width = std::max<int64_t>(
        allowance.min_window_width, int64_t{scaled_length(image.width, zoom)} + frame_width);
    const int64_t height = int64_t{scaled_length(image.height, zoom)} + frame_height;
    const int64_t x = std::max<int64_t>(left, std::min<int64_t>(start.x, right - width));
    const int64_t y =
        std::max<int64_t>(top + WIN_SCREEN_MARGIN, std::min<int64_t>(start.y, bottom - height));
    r.width = clamp_to_int(static_cast<double>(width));
    r.height = clamp_to_int(static_cast<double>(height));
    r.x = clamp_to_int(static_cast<double>(x));
    r.y = clamp_to_int(static_cast<double>(y));
    return r;
}

}  // namespace core
