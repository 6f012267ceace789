// Invert through a lookup table.
#include "imaging/ops/invert.h"

#include "imaging/ops/point.h"

namespace imaging {

Image invert(const Image& image) {
    require_mode(image, {Mode::One, Mode::L, Mode::RGB}, "invert");
    return point(image, make_lut([](int v) { return 255 - v; }));
}

}  // namespace imaging
