// Histogram equalisation through one lookup table per band.
#include "imaging/ops/equalize.h"

#include <vector>

#include "imaging/ops/point.h"
#include "imaging/ops/point_internal.h"

namespace imaging {
namespace {

Lut equalize_table(const std::array<uint64_t, 256>& h) {
    uint64_t total = 0;
    uint64_t last = 0;  // count of the highest value present
    int used = 0;
    for (uint64_t c : h) {
        if (!c) continue;
        total += c;
        last = c;
        ++used;
    }
    if (used <= 1) return identity_lut();
    // The highest value's pixels go to 255 whatever their number, so they do not count towards
    // the step; each value then lands at the middle of the share of pixels below it.
    const uint64_t step = (total - last) / 255;
    if (step == 0) return identity_lut();
    Lut t;
    uint64_t n = step / 2;
    for (int v = 0; v < 256; ++v) {
        const uint64_t level = n / step;
        t[v] = level > 255 ? 255 : static_cast<int>(level);
        n += h[v];
    }
    return t;
}

}  // namespace

Image equalize(const Image& image, const Image* mask) {
    require_mode(image, {Mode::L, Mode::RGB}, "equalize");
    if (mask) {
        require_mode(*mask, {Mode::One, Mode::L}, "equalize mask");
        if (mask->width() != image.width() || mask->height() != image.height())
            throw Error("equalize: mask size differs from the image");
    }
    const auto hist = detail::band_histograms(image, mask);
    std::vector<Lut> tables;
    for (int b = 0; b < image.bands(); ++b)
        tables.push_back(equalize_table(hist[b]));
    return point(image, std::span<const Lut>(tables));
}

}  // namespace imaging
