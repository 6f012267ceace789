// Box blur: the mean over a square window whose radius may be fractional.
#pragma once

#include "imaging/image.h"

namespace imaging {

// Blurs every band (alpha too) of an L, LA, RGB, RGBA, RGBX or CMYK image with `passes`
// rounds of the extended box filter of radius r (Gwosdek, Grewenig, Bruhn and Weickert,
// "Theoretical foundations of Gaussian convolution by extended box filtering", SSVM 2011): the
// 2 * floor(r) + 1 pixels of the window weigh 1 and the two just outside weigh r - floor(r), so
// the blur grows smoothly with r. All horizontal rounds run before the vertical ones; each
// round rounds to bytes. Pixels beyond the border repeat the edge pixel. The time per pixel
// does not depend on r. ModeError for other modes; Error for a negative or non-finite radius.
Image box_blur(const Image& image, double radius, int passes = 1);

// Fixed-point weights of one extended box round: `ww` for the window, `fw` for each of the two
// partial pixels, both scaled by 2^24.
struct BoxWeights {
    int radius;  // floor(r)
    uint32_t ww, fw;
};
BoxWeights box_weights(float radius);

}  // namespace imaging
