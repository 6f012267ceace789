// Unsharp mask: sharpening by adding back the difference from a blurred copy.
#pragma once

#include "imaging/image.h"

namespace imaging {

constexpr double UNSHARP_DEFAULT_RADIUS = 2.0;
constexpr int UNSHARP_DEFAULT_PERCENT = 150;
constexpr int UNSHARP_DEFAULT_THRESHOLD = 3;

// blurred = gaussian_blur(image, radius); for every sample (alpha too) whose difference
// |orig - blurred| exceeds `threshold` the result is orig + (orig - blurred) * percent / 100
// (integer arithmetic, truncated toward zero, clamped to 0..255); other samples keep orig, so
// flat areas and faint noise are left alone. A difference equal to the threshold counts as
// faint, as in Pillow, whose results this matches byte for byte. Modes as gaussian_blur.
Image unsharp_mask(const Image& image, double radius = UNSHARP_DEFAULT_RADIUS,
                   int percent = UNSHARP_DEFAULT_PERCENT,
                   int threshold = UNSHARP_DEFAULT_THRESHOLD);

}  // namespace imaging
