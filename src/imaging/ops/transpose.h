// Transpose: flips, quarter turns and diagonal mirrors.
#pragma once

#include "imaging/image.h"

namespace imaging {

enum class Transpose {
    FLIP_LEFT_RIGHT,
    FLIP_TOP_BOTTOM,
    ROTATE_90,  // counter-clockwise
    ROTATE_180,
    ROTATE_270,  // counter-clockwise, that is 90 degrees clockwise
    TRANSPOSE,   // mirror along the main diagonal: (x, y) -> (y, x)
    TRANSVERSE,  // mirror along the other diagonal
};

// Every mode (pixels are moved whole, whatever their size); palette and info are kept.
Image transpose(const Image& image, Transpose op);

}  // namespace imaging
