// Gaussian blur approximated by three extended box rounds.
#pragma once

#include "imaging/image.h"

namespace imaging {

// Blurs with a Gaussian of standard deviation `radius` pixels, approximated by three rounds of
// box_blur whose fractional radius gives exactly that variance (Gwosdek et al., SSVM 2011,
// equations 7, 11 and 14). Time per pixel does not depend on the radius. Same modes and edge
// handling as box_blur.
Image gaussian_blur(const Image& image, double radius);

// The extended box radius whose `passes` rounds have variance sigma^2.
float gaussian_box_radius(float sigma, int passes);

}  // namespace imaging
