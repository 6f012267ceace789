// Resize: resampling to a new size with a choice of reconstruction filters.
#pragma once

#include <optional>
#include <string_view>

#include "imaging/image.h"
#include "imaging/ops/crop.h"

namespace imaging {

enum class Resample { Nearest, Box, Bilinear, Hamming, Bicubic, Lanczos };

std::string_view resample_name(Resample filter);  // "nearest", "box", ...

// Scales `image` (or the part of it inside `box`, fractional edges allowed) to width x height.
//
// Nearest copies whole pixels and takes every mode. The other filters convolve each axis with
// the filter's kernel, widened by the scale factor when shrinking so that every source pixel
// contributes (box: support 0.5; bilinear and Hamming: 1; bicubic, a = -0.5: 2; Lanczos: 3), in
// two passes, horizontal then vertical. 8-bit modes L, LA, RGB, RGBA, RGBX, CMYK use normalised
// fixed-point weights and round once per pass; LA and RGBA are filtered with premultiplied
// alpha so transparent pixels do not bleed their colour. I, F and I;16 use double weights.
// '1', P and PA only resize with Nearest (ModeError otherwise): averaging palette indices
// makes no sense, so the caller converts them first.
//
// Large images are split into bands of rows over the worker pool (imaging/pool.h); the result is
// the same at any thread count. Throws Error for a size below 1 or beyond the pixel budget and for
// a box outside the image or empty.
Image resize(const Image& image, int width, int height, Resample filter = Resample::Bicubic,
             std::optional<Box> box = std::nullopt);

}  // namespace imaging
