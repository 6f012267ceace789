// Paste: one image into another at a position, optionally through a mask.
#pragma once

#include "imaging/image.h"

namespace imaging {

// Copies `src` into `dst` with its top-left corner at (x, y); whatever falls outside `dst` is
// clipped. Both images must have the same mode (ModeError otherwise; convert first). With a
// mask of src's size, each sample becomes (dst * (255 - m) + src * m) / 255, rounded, where m
// is the mask's value: a '1' or 'L' mask gives it directly, an 'LA' or 'RGBA' mask through its
// alpha. The blend applies to every band, alpha included. A palette index cannot be blended, so
// for P and PA a mask value below 128 keeps dst and any other takes src. Masks work with the
// 8-bit modes only (ModeError for I, F, I;16). Error when the mask's size differs from src's.
void paste(Image& dst, const Image& src, int x, int y, const Image* mask = nullptr);

}  // namespace imaging
