// Automatic contrast: stretch each band so that its darkest value becomes 0 and its lightest 255.
#pragma once

#include <optional>

#include "imaging/image.h"

namespace imaging {

// Percentages of pixels (0..100) dropped from the dark and the light end of each band's
// histogram before its range is measured; one number cuts both ends alike.
struct Cutoff {
    double low = 0;
    double high = 0;
    Cutoff() = default;
    Cutoff(double both) : low(both), high(both) {}  // NOLINT: one number means both ends
    Cutoff(double low_percent, double high_percent) : low(low_percent), high(high_percent) {}
};

// Maps each band of an 'L' or 'RGB' image linearly so that its lowest remaining value goes to 0
// and its highest to 255. `ignore` is a sample value left out of the histogram (a background);
// with `preserve_tone` one table, measured on the grey version, serves all three bands of an
// 'RGB' image so that hues keep their balance. A band with a single value is left as it is.
// `mask` ('1' or 'L', same size) restricts the measured pixels to where it is non-zero; the
// whole image is mapped.
Image autocontrast(const Image& image, Cutoff cutoff = {}, std::optional<int> ignore = {},
                   bool preserve_tone = false, const Image* mask = nullptr);

}  // namespace imaging
