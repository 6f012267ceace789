// The photo effects of the Image menu (lomograph, polaroid, sepia, vignette, pointillism), the
// vignette mask they share, and the power-law tone curve of the raw import.
#pragma once

#include <array>

#include "imaging/image.h"

namespace core {

// Colour matrices: rows R', G', B' of the weights of R, G, B and a constant.
using ColourMatrix = std::array<double, 12>;
inline constexpr ColourMatrix LOMOGRAPH_MATRIX{1.5, 0, 0, 0, 0, 1.45, 0, 0, 0, 0, 1.09, 0};
inline constexpr ColourMatrix POLAROID_MATRIX{1.638,  -0.122, 1.016,  0,      -0.062, 1.378,
                                              -0.016, 0,      -0.262, -0.122, 1.383,  0};
inline constexpr ColourMatrix SEPIA_MATRIX{0.393, 0.769, 0.189, 0,     0.349, 0.686,
                                           0.168, 0,     0.272, 0.534, 0.131, 0};

// Per-channel brightness factors applied after the vignette.
inline constexpr std::array<double, 3> LOMOGRAPH_BRIGHTNESS{0.9, 1.0, 0.8};
inline constexpr std::array<double, 3> POLAROID_BRIGHTNESS{1.142, 0.964, 0.894};
inline constexpr double POLAROID_CONTRAST = 0.65;

// The darkening mask, an 'L' image of `width` x `height`: computed on 200 x 200 as
// 255 - 0.6 c (fraction dropped), c = max(r - 90, 0) * 255 / (m - 90), r the distance from
// (100, 100) and m = 100 sqrt(2), then resized bicubically. 255 within radius 90, 102 in the
// top-left corner of the 200 x 200 mask: the corners darken by up to 60 %.
imaging::Image create_vignette(int width, int height);

// Every sample v (of every band) replaced by 255 (v / 255)^gamma, computed as
// v^gamma 255^(1 - gamma) and rounded; the image's mode is kept. 8-bit modes only.
imaging::Image gamma_correction(const imaging::Image& image, double gamma);

// The four colour effects. Any document mode: the image is worked on as 'RGB'; an alpha
// channel ('LA', 'PA', 'RGBA') is kept as it was and the result is then 'RGBA', else 'RGB'.
//   lomograph  matrix, vignette, brightness R x 0.9, G x 1, B x 0.8
//   polaroid   matrix, contrast x 0.65, vignette, brightness R x 1.142, G x 0.964, B x 0.894
//   sepia      matrix
//   vignette   vignette
// "Vignette" multiplies each channel by the mask (a b / 255).
imaging::Image effect_lomograph(const imaging::Image& image);
imaging::Image effect_polaroid(const imaging::Image& image);
imaging::Image effect_sepia(const imaging::Image& image);
imaging::Image effect_vignette(const imaging::Image& image);

// Pointillism, in the document's own mode: filled circles of radius 6 every 9 pixels from
// (6, 6), each moved by a small fixed jitter, in the colours of the image reduced to
// ceil(W / 9) x ceil(H / 9) (bicubic, or nearest for '1', 'P' and 'PA') taken one after the
// other, row after row. Where the grid has one column more than a row has circles, the colours
// drift sideways down the image; pixels no circle covers keep their values.
imaging::Image effect_pointillism(const imaging::Image& image);

// The colour grid of pointillism: the image reduced to ceil(W / 9) x ceil(H / 9).
imaging::Image pointillism_colours(const imaging::Image& image);

}  // namespace core
