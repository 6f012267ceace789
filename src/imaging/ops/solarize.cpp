// Solarize: samples at or above the threshold inverted, as vector compare and select rather
// than a table.
#include "imaging/ops/solarize.h"

#include <algorithm>

#include "imaging/ops/point_internal.h"

namespace imaging {

Image solarize(const Image& image, int threshold) {
    require_mode(image, {Mode::L, Mode::RGB}, "solarize");
    // Thresholds outside 1..255 leave all samples on one side; within it the compare fits a
    // byte (256 keeps every sample, 0 inverts every one).
    const int t = std::clamp(threshold, 0, 256);
    if (t == 256) return detail::map_samples(image, [](uint8_t v) { return v; });
    const auto tb = static_cast<uint8_t>(t);
    return detail::map_samples(
        image, [tb](uint8_t v) { return v < tb ? v : static_cast<uint8_t>(255 - v); });
}

}  // namespace imaging
