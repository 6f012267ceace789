// Blends of two images of one mode and size: linear interpolation and multiplication.
#pragma once

#include "imaging/image.h"

namespace imaging {

// a + alpha * (b - a) per sample: alpha 0 gives a, 1 gives b, other values (also below 0 or
// above 1) interpolate or extrapolate, rounded and clamped to 0..255. Both images must have the
// same mode ('L', 'LA', 'RGB', 'RGBA', 'CMYK', 'YCbCr', 'HSV', 'LAB', 'RGBX') and size. The
// result carries no info.
Image blend(const Image& a, const Image& b, double alpha);

// a * b / 255 per sample, rounded: white leaves the other image as it is, black gives black.
// Both images must have the same mode ('1', 'L', 'LA', 'RGB', 'RGBA', 'CMYK', 'RGBX') and size.
Image multiply(const Image& a, const Image& b);

}  // namespace imaging
