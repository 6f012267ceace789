// Solarize through a lookup table.
#include "imaging/ops/solarize.h"

#include "imaging/ops/point.h"

namespace imaging {

Image solarize(const Image& image, int threshold) {
    require_mode(image, {Mode::L, Mode::RGB}, "solarize");
    return point(image, make_lut([threshold](int v) { return v < threshold ? v : 255 - v; }));
}

}  // namespace imaging
