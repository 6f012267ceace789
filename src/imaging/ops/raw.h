// Raw pixel bytes: images from bytes in a named layout, and images back to bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "imaging/image.h"

namespace imaging {

// A raw mode names the byte layout of one pixel; rows follow each other without padding
// unless a stride is given, except for packed bilevel rows, which end on a whole byte.
//
//   mode '1':  "1"    8 pixels per byte, most significant bit first, a set bit is white
//              "1;I"  the same with a set bit black
//              "1;8"  one byte per pixel, non-zero is white
//   8-bit modes: the mode's band letters in any order, X for a byte that is skipped:
//              "L", "LA", "P", "PA", "RGB", "BGR", "RGBA", "BGRA", "ARGB", "RGBX", "BGRX",
//              "XRGB", "CMYK", ... and a single band alone ("R", "G", "B", "A", "C", "K"):
//              the bands it lacks are 0 (alpha and the padding of 'RGBX' are 255).
//              'YCbCr', 'HSV' and 'LAB' take their own name only.
//              Suffixes change the sample:
//              ";I"    8-bit, inverted (255 - v)
//              ";16L"  16-bit little-endian, reduced to its high byte (";16B" big-endian)
//              ";32F"  32-bit IEEE float little-endian (";32BF" big-endian), read as
//                      round(f * 255) half to even keeping the low 8 bits, so values beyond
//                      0..1 wrap around as the raw import expects; NaN or infinity is an Error.
//   'I;16':    "I;16" little-endian, "I;16B" big-endian
//   'I':       "I" (int32 little-endian), "I;32B", "I;16", "I;16B" (unsigned 16-bit samples)
//   'F':       "F" (float32 little-endian), "F;32BF" big-endian
// An empty raw mode is the mode's own layout (little-endian for the deep modes).

// Bytes that a width x height image takes in `raw_mode` (rows packed); Error on overflow or a
// layout that does not fit the mode.
size_t raw_size(Mode mode, int width, int height, std::string_view raw_mode = {});

// Builds a `mode` image from `data`. `stride` is the distance between rows in bytes, 0 for
// packed rows. Extra bytes at the end are ignored; too few are an Error ("not enough image
// data"), as is a layout that does not fit the mode.
Image frombytes(Mode mode, int width, int height, std::span<const uint8_t> data,
                std::string_view raw_mode = {}, size_t stride = 0);

// The image's pixels in `raw_mode`, rows packed. Written padding bytes (X) are 255.
std::vector<uint8_t> tobytes(const Image& image, std::string_view raw_mode = {});

}  // namespace imaging
