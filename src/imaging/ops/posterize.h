// Posterize: keep only the top bits of every sample.
#pragma once

#include "imaging/image.h"

namespace imaging {

// Clears all but the `bits` (1..8) most significant bits of every sample of an 'L' or 'RGB'
// image: 8 keeps the image, 1 leaves the values 0 and 128.
Image posterize(const Image& image, int bits);

}  // namespace imaging
