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
// split into bands of rows over the worker pool.
void write_display_rows(const imaging::Image& img, imaging::Rgb background, uint8_t* dst,
                        size_t stride);

// Shrinks display rows (`src`, sw x sh pixels, rows of `src_stride` bytes, 3 bytes a pixel) to
// dw x dh by averaging the box of source pixels under each target pixel, the way a halftoning
// stretch shows a reduced picture. Requires 1 <= dw <= sw and 1 <= dh <= sh. Target rows are
// padded with zeros up to `dst_stride`. Each source pixel is read once; large pictures are
// split into bands of rows over the worker pool.
void shrink_display_rows(const uint8_t* src, int sw, int sh, size_t src_stride, uint8_t* dst,
                         int dw, int dh, size_t dst_stride);

}  // namespace core
