// Adaptive palettes: choosing at most n colours that represent a picture well.
#pragma once

#include "imaging/image.h"

namespace imaging {

// A palette of at most `colors` (1..256) entries for an 'RGB' image. A picture with no more
// distinct colours than that gets exactly its colours, in order of first appearance. Otherwise
// Wu's variance-minimising box cuts of the colour cube (X. Wu, "Efficient Statistical
// Computations for Optimal Color Quantization", Graphics Gems II, 1991) on a 64-level histogram
// give the first palette, which a few rounds of k-means over the histogram then refine.
Palette adaptive_palette(const Image& rgb, int colors);

// Throws Error for a palette size outside 1..256.
void check_palette_size(int colors);

}  // namespace imaging
