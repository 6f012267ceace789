// Point operations: every sample replaced through a lookup table (8-bit modes) or a linear map
// (I, F, I;16). The result has the input's mode, size, palette and info.
#pragma once

#include <array>
#include <cmath>
#include <span>

#include "imaging/image.h"

namespace imaging {

// A table for one 8-bit band, indexed by the sample value. Entries outside 0..255 are clamped
// when the table is applied, so a curve that overshoots needs no care from its builder.
using Lut = std::array<int, 256>;

// The identity table.
Lut identity_lut();

// A table from f(v) for v = 0..255, each value rounded to the nearest integer (halves away from
// zero). Values beyond the int range (and NaN, taken as 0) are clamped here already.
template <class F>
Lut make_lut(F&& f) {
    Lut t{};
    for (int v = 0; v < 256; ++v) {
        double r = static_cast<double>(f(v));
        if (std::isnan(r)) r = 0;
        r = std::fmin(std::fmax(r, -1e9), 1e9);
        t[v] = static_cast<int>(std::lround(r));
    }
    return t;
}

// The same table for every band, alpha included. Modes: '1', 'L', 'P', 'LA', 'PA', 'RGB',
// 'RGBA', 'CMYK', 'YCbCr', 'HSV', 'LAB', 'RGBX'. In 'P' and 'PA' the indices are mapped and the
// palette is kept. In '1' a mapped value of 128 or more sets the pixel.
Image point(const Image& image, const Lut& table);

// One table per band, in band order; `tables.size()` must equal the image's band count.
Image point(const Image& image, std::span<const Lut> tables);

// v * scale + offset for every sample of an 'I', 'F' or 'I;16' image; 'I' and 'I;16' results are
// rounded and clamped to their range.
Image point_linear(const Image& image, double scale, double offset);

// An 'L' image mapped through `table` into a '1' image: a pixel is set where the table gives a
// non-zero value (a threshold is the table v >= t ? 255 : 0).
Image point_to_bilevel(const Image& image, const Lut& table);

}  // namespace imaging
