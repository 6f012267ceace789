// Quantizing: an image reduced to an adaptive palette (see adaptive_palette.h) of its own.
#pragma once

#include "imaging/image.h"
#include "imaging/ops/dither.h"

namespace imaging {

// Reduces an image to an adaptive palette of at most `colors` entries: 'P' for modes without
// alpha, 'PA' keeping the alpha band for 'RGBA', 'LA' and 'PA'. Any mode that converts to
// 'RGB' is accepted. Throws Error for a colour count outside 1..256.
Image quantize(const Image& image, int colors = 256, Dither dither = Dither::None);

}  // namespace imaging
