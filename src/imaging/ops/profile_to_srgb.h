// Conversion to sRGB: a picture that carries an ICC profile turned into the colours of the
// sRGB space, which the web and most programs assume for a picture without a profile.
#pragma once

#include <optional>

#include "imaging/image.h"

namespace imaging {

// The picture converted from its embedded profile (`icc_profile`) to sRGB through lcms2 with
// the perceptual intent, the profile left out of the result's info. 'RGB', 'RGBA', 'P' and 'PA'
// keep their mode (a palette has its entries converted), 'L' and 'LA' stay grey on the sRGB
// tone curve, 'CMYK' becomes 'RGB'; alpha is kept. nullopt when the image has no profile that
// lcms2 reads and whose colour space fits the mode, or a mode outside these.
std::optional<Image> profile_to_srgb(const Image& image);

}  // namespace imaging
