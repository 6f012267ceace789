// Crop: copies a rectangle of rows, zero-filling whatever lies outside the source.
#include "imaging/ops/crop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/checked.h"

namespace imaging {
namespace {

// Nearest whole number, halves to even; the result is kept within the pixel budget's range so
// the conversion to int is defined.
int64_t round_edge(double v) {
    if (!std::isfinite(v)) throw Error("crop: box edges must be finite");
    v = std::nearbyint(v);  // default rounding mode: to nearest, ties to even
    return static_cast<int64_t>(std::clamp(v, -4.0e18, 4.0e18));
}

}  // namespace

Image crop(const Image& image, const Box& box) {
    const int64_t x0 = round_edge(box.x0), y0 = round_edge(box.y0);
    const int64_t x1 = std::max(round_edge(box.x1), x0);
    const int64_t y1 = std::max(round_edge(box.y1), y0);
    const int64_t w = x1 - x0, h = y1 - y0;  // no overflow: edges are within +-4e18
    check_pixel_budget(w, h, /*allow_empty=*/true);
    Image out(image.mode(), static_cast<int>(w), static_cast<int>(h));
    if (image.mode() == Mode::P || image.mode() == Mode::PA) out.set_palette(image.palette());
    out.info() = image.info();

    // The overlap of the box with the image, in source coordinates.
    const int64_t sx0 = std::max<int64_t>(x0, 0), sx1 = std::min<int64_t>(x1, image.width());
    const int64_t sy0 = std::max<int64_t>(y0, 0), sy1 = std::min<int64_t>(y1, image.height());
    if (sx0 >= sx1 || sy0 >= sy1) return out;  // nothing overlaps: all zeros
    const size_t bpp = static_cast<size_t>(image.pixel_size());
    const size_t bytes = static_cast<size_t>(sx1 - sx0) * bpp;
    for (int64_t y = sy0; y < sy1; ++y)
        std::memcpy(out.row(static_cast<int>(y - y0)) + static_cast<size_t>(sx0 - x0) * bpp,
                    image.row(static_cast<int>(y)) + static_cast<size_t>(sx0) * bpp, bytes);
    return out;
}

}  // namespace imaging
