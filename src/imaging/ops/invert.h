// Invert: the negative of an image.
#pragma once

#include "imaging/image.h"

namespace imaging {

// Every sample v becomes 255 - v; in '1' set and clear pixels swap. Modes '1', 'L', 'RGB'
// (images with alpha or palette are split or converted by the caller, which decides what
// happens to alpha).
Image invert(const Image& image);

}  // namespace imaging
