// Histogram equalisation.
#pragma once

#include "imaging/image.h"

namespace imaging {

// Maps each band of an 'L' or 'RGB' image through its cumulative histogram so that the values
// spread evenly over 0..255. `mask` ('1' or 'L', same size) restricts the histogram to where it
// is non-zero; the whole image is mapped. A band with a single value, or too few pixels to fill
// one step of 255, is left as it is.
Image equalize(const Image& image, const Image* mask = nullptr);

}  // namespace imaging
