// Colour-managed display: a picture that carries an ICC colour profile is shown converted from
// that profile to the monitor's, through lcms2. Only the display rows change; the document's
// pixels never do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/image.h"

namespace core {

// Whether `img` carries a profile that the display conversion can use: lcms2 reads it and its
// colour space fits the mode (RGB for 'RGB', 'RGBA', 'P' and 'PA'; grey for 'L' and 'LA'; CMYK
// for 'CMYK').
bool has_display_profile(const imaging::Image& img);

// The display rows of write_display_rows (display_bitmap.h), with the colours converted from
// the picture's embedded profile to `monitor_profile` (an ICC profile's bytes; sRGB when empty
// or when it is no RGB profile lcms2 can read), perceptual intent. Transparent pixels are
// composited over `background` after the conversion, since the background is a colour of the
// screen. A picture without a usable profile gets exactly the rows of write_display_rows and
// no other work.
void write_managed_display_rows(const imaging::Image& img, imaging::Rgb background, uint8_t* dst,
                                size_t stride, std::span<const uint8_t> monitor_profile);

}  // namespace core
