// Enhancements with a factor: the image blended away from (factor > 1) or towards (factor < 1)
// a degenerate version of itself. Factor 1 gives the image, 0 the degenerate version.
//
//   Brightness  degenerate black: every colour sample multiplied by the factor.
//   Contrast    degenerate a uniform grey at the image's mean grey level.
//   Color       degenerate the grey version of the image (saturation).
//   Sharpness   degenerate the image smoothed with the 3 x 3 kernel 1 1 1 / 1 5 1 / 1 1 1 (/13);
//               the outermost rows and columns are their own degenerate and stay unchanged.
//
// Modes 'L', 'LA', 'RGB', 'RGBA'. Alpha is never changed. Results are rounded and clamped to
// 0..255 and keep the image's info.
#pragma once

#include <cstdint>

#include "imaging/image.h"

namespace imaging {

enum class Enhancement : uint8_t { Brightness, Contrast, Color, Sharpness };

Image enhance_brightness(const Image& image, double factor);
Image enhance_contrast(const Image& image, double factor);
Image enhance_color(const Image& image, double factor);
Image enhance_sharpness(const Image& image, double factor);

// One image enhanced with several factors in turn (a live preview): the degenerate version is
// computed once, on construction, from a copy of the image.
class Enhancer {
  public:
    Enhancer(Enhancement kind, const Image& image);
    Image enhance(double factor) const;

  private:
    Enhancement kind_;
    Image image_;
    Image degenerate_;  // grey plane ('L') for Color, smoothed image for Sharpness
    uint8_t mean_ = 0;  // Contrast
};

}  // namespace imaging
