// ICC profiles for colour descriptions given as code points (ITU-T H.273: colour primaries and
// transfer characteristics, as HEIF's 'nclx' colour box and AV1 and HEVC streams carry them).
#pragma once

#include "imaging/info.h"

namespace imaging {

// An RGB display profile (ICC v4, made with lcms2) for H.273 colour `primaries` and `transfer`
// characteristics, or empty when either is unspecified or has no ICC equivalent of its own (the
// HDR transfers PQ and HLG, which pictures reduced to 8 bits cannot carry anyway).
Bytes icc_for_h273(int primaries, int transfer);

}  // namespace imaging
