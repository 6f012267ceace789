// Filter kernels: 3 x 3 and 5 x 5 convolutions, with the built-in kernels of image editors.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "imaging/image.h"

namespace imaging {

enum class BuiltinFilter {
    BLUR,
    CONTOUR,
    DETAIL,
    EDGE_ENHANCE,
    EDGE_ENHANCE_MORE,
    EMBOSS,
    FIND_EDGES,
    SHARPEN,
    SMOOTH,
    SMOOTH_MORE,
};

// A kernel as image libraries publish them: coefficients row by row, a scale that divides the
// weighted sum and an offset added after it.
struct Kernel {
    int size = 3;  // 3 or 5
    std::array<float, 25> coefficients{};
    float scale = 1;
    float offset = 0;
};

const Kernel& builtin_kernel(BuiltinFilter filter);
std::string_view builtin_filter_name(BuiltinFilter filter);  // "BLUR", ...

// Convolves each band (alpha too) of an L, LA, RGB, RGBA, RGBX or CMYK image:
// out = offset + sum(coefficient / scale * neighbour), rounded (halves up) and clamped to
// 0..255, in single precision. The first coefficient row weighs the row below the pixel and the
// first column the pixel to the left, the orientation Pillow uses, so the outputs agree byte for
// byte. The outer one (3 x 3) or two (5 x 5) rows and columns, which lack a full
// neighbourhood, are copied unchanged. ModeError for other modes (P and '1' are converted
// first by the caller).
Image filter(const Image& image, BuiltinFilter filter);
Image filter(const Image& image, const Kernel& kernel);

// A general kernel: size 3 or 5, size * size coefficients; a scale of 0 counts as 1.
Image convolve(const Image& image, int size, std::span<const double> coefficients, double scale,
               double offset);

}  // namespace imaging
