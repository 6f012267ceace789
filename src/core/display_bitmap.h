// The pixels of the display bitmap: any document image as 24-bit top-down rows (blue, green,
// red per pixel, each row padded with zeros to a multiple of 4 bytes), with transparent
// pixels shown over a background colour. The window side only allocates the bitmap and hands
// its memory here, so the conversion is plain computation and is measured natively.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image.h"

namespace core {

// Bytes per row of a 24-bit bitmap `width` pixels wide, padded to 4 bytes.
size_t display_stride(int width);

// Writes `img` into `dst` (height rows of `stride` bytes, stride >= display_stride(width)).
// 'LA', 'PA' and 'RGBA' are composited over `background` (straight alpha, rounded); '1', 'L'
// and 'P' are expanded, 'CMYK' goes through the plain ink-complement conversion. Other modes
// are converted to 'RGB' first. Each pixel is read once and written once; large images are
// split between two threads.
void write_display_rows(const imaging::Image& img, imaging::Rgb background, uint8_t* dst,
                        size_t stride);

}  // namespace core
