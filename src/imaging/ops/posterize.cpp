// Posterize: the low bits of every sample cleared, as a vector mask rather than a table.
#include "imaging/ops/posterize.h"

#include <string>

#include "imaging/ops/point_internal.h"

namespace imaging {

Image posterize(const Image& image, int bits) {
    require_mode(image, {Mode::L, Mode::RGB}, "posterize");
    if (bits < 1 || bits > 8)
        throw Error("posterize: bits must be 1 to 8, not " + std::to_string(bits));
    const auto keep = static_cast<uint8_t>(0xFF & ~((1 << (8 - bits)) - 1));
    return detail::map_samples(image, [keep](uint8_t v) { return static_cast<uint8_t>(v & keep); });
}

}  // namespace imaging
