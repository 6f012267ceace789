// Solarize: invert the samples at or above a threshold.
#pragma once

#include "imaging/image.h"

namespace imaging {

// Every sample v of an 'L' or 'RGB' image with v >= threshold becomes 255 - v; lower ones stay.
// A threshold of 0 (or below) inverts everything, 256 (or above) nothing.
Image solarize(const Image& image, int threshold = 128);

}  // namespace imaging
