// The bits-per-pixel figure shown to the user (status bar, image information, colour depth).
#pragma once

#include "imaging/image.h"

namespace core {

// For 'P': 1 with exactly 2 palette colours, 4 with exactly 16, otherwise 8 (so 3 or 4 colours
// report 8). For the other document modes their MODE_TO_BPP value. For a mode that is not a
// document mode, the storage size in bits, so that nothing throws on a status refresh.
int get_bpp(const imaging::Image& img);

}  // namespace core
