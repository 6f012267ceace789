// Pointillism: circles in the colours of a coarse grid of the picture, drawn over a copy of it.
#include "core/adjust/photo_effects.h"
#include "imaging/ops/draw.h"

namespace core {

namespace {

constexpr int RADIUS = 6;
constexpr int STEP = RADIUS + 3;
constexpr int JITTER[10] = {-1, -2, -1, -1, 0, 1, 1, -1, 0, -1};

}  // namespace

imaging::Image effect_pointillism(const imaging::Image& image) {
    const imaging::Image colours = pointillism_colours(image);
    imaging::Image out = image.copy();
    // One counter walks the colour grid and the jitter table for every circle; it does not
    // restart with each row of circles.
    int k = 0;
    for (int y = RADIUS; y < image.height(); y += STEP) {
        for (int x = RADIUS; x < image.width(); x += STEP) {
            const imaging::Pixel colour =
                colours.get_pixel(k % colours.width(), k / colours.width());
            const int dx = JITTER[k % 10];
            ++k;
            const int dy = JITTER[k % 10];
            const int cx = x + dx, cy = y + dy;
            imaging::fill_ellipse(out, {cx - RADIUS, cy - RADIUS, cx + RADIUS, cy + RADIUS},
                                  colour);
        }
    }
    return out;
}

}  // namespace core
