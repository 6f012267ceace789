// Adaptive palettes: choosing at most n colours that represent a picture well.
#pragma once

#include "imaging/image.h"
#include "imaging/ops/convert.h"

namespace imaging {

// A palette of at most `colors` (1..256) entries for an 'RGB' image. A picture with no more
// distinct colours than that gets exactly its colours, in order of first appearance. Otherwise
// Wu's variance-minimising box cuts of the colour cube (X. Wu, "Efficient Statistical
// Computations for Optimal Color Quantization", Graphics Gems II, 1991) on a 64-level histogram
// give the first palette, which a few rounds of k-means over the histogram then refine.
Palette adaptive_palette(const Image& rgb, int colors);

// Reduces an image to an adaptive palette of at most `colors` entries: 'P' for modes without
// alpha, 'PA' keeping the alpha band for 'RGBA', 'LA' and 'PA'. Any mode that converts to
// 'RGB' is accepted. Throws Error for a colour count outside 1..256.
Image quantize(const Image& image, int colors = 256, Dither dither = Dither::None);

}  // namespace imaging
