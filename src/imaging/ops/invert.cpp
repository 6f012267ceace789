// Invert: 255 - v for every sample, as vector arithmetic rather than a table.
#include "imaging/ops/invert.h"

#include "imaging/ops/point_internal.h"

namespace imaging {

Image invert(const Image& image) {
    require_mode(image, {Mode::One, Mode::L, Mode::RGB}, "invert");
    // A '1' sample is set from 128 up, so its inverse is set below 128, stored as 255 or 0.
    if (image.mode() == Mode::One)
        return detail::map_samples(
            image, [](uint8_t v) { return static_cast<uint8_t>(v < 128 ? 255 : 0); });
    return detail::map_samples(image, [](uint8_t v) { return static_cast<uint8_t>(255 - v); });
}

}  // namespace imaging
