// The main window's room around its canvas at a display scale.
#include "core/view/frame_allowance.h"

#include <algorithm>
#include <cstdint>

namespace core {

FrameAllowance frame_allowance(const FrameEdges& edges, int toolbar_height, int statusbar_height,
                               int dpi) {
    return {edges.left + edges.right,
            edges.top + edges.bottom + std::max(toolbar_height, 0) + std::max(statusbar_height, 0),
            scale_for_dpi(FRAME_MIN_WINDOW_WIDTH, dpi)};
}

int scale_for_dpi(int length, int dpi) {
    if (dpi <= 0) dpi = DPI_STANDARD;
    const int64_t product = int64_t{length} * dpi;
    const int64_t half = DPI_STANDARD / 2;
    return static_cast<int>(product >= 0 ? (product + half) / DPI_STANDARD
                                         : -((-product + half) / DPI_STANDARD));
}

FrameEdges standard_frame_edges(int dpi) {
    const int border = scale_for_dpi(8, dpi);
    return {border, border + scale_for_dpi(23, dpi) + scale_for_dpi(20, dpi), border, border};
}

int standard_statusbar_height(int dpi) {
    return scale_for_dpi(23, dpi);
}

ToolbarImages toolbar_images_for_dpi(int dpi) {
    if (dpi <= 120) return {0, 16};
    if (dpi <= 168) return {1, 24};
    return {2, 32};
}

}  // namespace core
