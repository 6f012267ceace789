// Posterize through a lookup table that masks the low bits.
#include "imaging/ops/posterize.h"

#include <string>

#include "imaging/ops/point.h"

namespace imaging {

Image posterize(const Image& image, int bits) {
    require_mode(image, {Mode::L, Mode::RGB}, "posterize");
    if (bits < 1 || bits > 8)
        throw Error("posterize: bits must be 1 to 8, not " + std::to_string(bits));
    const int keep = 0xFF & ~((1 << (8 - bits)) - 1);
    return point(image, make_lut([keep](int v) { return v & keep; }));
}

}  // namespace imaging
