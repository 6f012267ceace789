// Pixel-mode conversion: every sensible pair of modes, palettes and dithering included.
#pragma once

#include <vector>

#include "imaging/image.h"
#include "imaging/ops/dither.h"

namespace imaging {

// Which palette a conversion to 'P' or 'PA' uses.
enum class PaletteKind : uint8_t {
    Auto,      // greyscale of `colors` levels for '1', 'L', 'LA'; Web for colour sources
    Web,       // the fixed 216-colour cube (0, 51, ..., 255), laid out at indices 10..225
    Adaptive,  // chosen from the picture, at most `colors` entries
    Fixed,     // ConvertOptions::palette as given
};

struct ConvertOptions {
    // Unset: Floyd-Steinberg for '1' and for the Web and Fixed palettes, none otherwise.
    std::optional<Dither> dither;
    PaletteKind palette_kind = PaletteKind::Auto;
    int colors = 256;  // 1..256, for Adaptive and the greyscale palette of Auto
    Palette palette;   // for Fixed
    // A colour matrix for an 'RGB' source: 12 weights (rows R', G', B' of R, G, B, constant)
    // to 'RGB', or 4 weights to 'L'. Each result is the weighted sum rounded and clamped.
    std::vector<double> matrix;
};

// Converts `image` to `target`; a new image without format or frames. Info entries are kept
// except those that name palette indices (`transparency`, `transcolor`, `background`) when the
// result's indices are not the source's.
//
// Rules worth knowing:
// - Grey from colour is ITU-R 601-2 luma, L = 0.299 R + 0.587 G + 0.114 B, rounded (16-bit
//   fixed point, as Pillow computes it).
// - 'CMYK' from 'RGB' is naive (C = 255 - R, ..., K = 0); 'RGB' from 'CMYK' multiplies the
//   ink complements: R = (255 - C) (255 - K) / 255, rounded. No colour profile is involved.
// - 'YCbCr' is the full-range JPEG form; 'HSV' has all three bands scaled to 0..255; 'LAB' is
//   CIE L*a*b* of sRGB under D65, L* scaled to 0..255 and a*, b* offset by 128.
// - Alpha is dropped when the target has none (no compositing) and is 255 when the source has
//   none; a 'P' source with an integer `transparency` entry makes that index transparent.
// - 'I;16' to 8 bits keeps the high byte (65535 -> 255); 8 bits to 'I;16' multiplies by 257.
//   'I' to 8 bits keeps values as they are when the largest fits in 0..255, otherwise scales
//   by 255 / largest; negatives become 0. 'F' to 8 bits is rounded and clamped.
// - 'I', 'F' and 'I;16' convert among themselves and to and from '1', 'L' and 'RGB' only.
// - To '1': Floyd-Steinberg on the grey values by default; without dither, v >= 128 is white.
// - To 'P' from a colour source the default is the Web palette with Floyd-Steinberg dithering.
//   'P' to 'P' with PaletteKind::Auto is a copy.
// Throws ModeError for a pair it refuses and Error for bad options.
Image convert(const Image& image, Mode target, const ConvertOptions& options = {});

}  // namespace imaging
