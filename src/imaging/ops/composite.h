// Composites of two images: through a mask, and Porter-Duff "over" of straight-alpha images.
#pragma once

#include "imaging/image.h"

namespace imaging {

// `a` where the mask is opaque, `b` where it is transparent, a weighted mix in between
// (rounded). `a` and `b` share mode and size; the mask is a '1' or 'L' image, or an 'LA' or
// 'RGBA' image whose alpha band serves, of the same size. For '1', 'P' and 'PA' images mixing
// samples means nothing, so there the mask selects: from `a` where it is 128 or more. The result
// has b's palette and no info.
Image composite(const Image& a, const Image& b, const Image& mask);

// `src` laid over `dst` with the "over" operator of Porter and Duff (1984) on straight
// (non-premultiplied) alpha. Both images are 'RGBA', or both 'LA', of the same size. A fully
// transparent source pixel leaves the destination pixel exactly as it was. No info is carried.
Image alpha_composite(const Image& dst, const Image& src);

}  // namespace imaging
