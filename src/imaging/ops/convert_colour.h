// Per-pixel colour formulas shared by the mode conversions.
#pragma once

#include <cstdint>

namespace imaging {

// ITU-R 601-2 luma, 0.299 R + 0.587 G + 0.114 B, rounded, with the weights in 16-bit fixed
// point (they sum to exactly 65536, so grey stays grey). The same weights as Pillow's, which
// keeps results comparable with it.
inline uint32_t luma(uint32_t r, uint32_t g, uint32_t b) {
    return (19595u * r + 38470u * g + 7471u * b + 32768u) >> 16;
}

// round(x / 255) for x in 0..65025 (the product of two 8-bit values).
inline uint8_t div255(uint32_t x) {
    x += 128;
    return static_cast<uint8_t>((x + (x >> 8)) >> 8);
}

// (v >> 16) clamped to 0..255; the shift is arithmetic, a floor, since the rounding half was
// added before.
inline uint8_t clamp_shift16(int32_t v) {
    v >>= 16;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Full-range JPEG (JFIF) Y, Cb, Cr with the coefficients in 16-bit fixed point; each pair of
// chroma rows sums to zero so that grey maps to exactly 128. Inline so that row loops over it
// vectorise.
inline void ycbcr_of(int32_t r, int32_t g, int32_t b, uint8_t* ycc) {
    ycc[0] = static_cast<uint8_t>(luma(r, g, b));
    ycc[1] = clamp_shift16(-11059 * r - 21709 * g + 32768 * b + (128 << 16) + 32768);
    ycc[2] = clamp_shift16(32768 * r - 27439 * g - 5329 * b + (128 << 16) + 32768);
}

// One pixel between 'RGB' (the first three bytes of `rgb`) and the three-band colour spaces.
void rgb_to_ycbcr(const uint8_t* rgb, uint8_t* ycc);
void ycbcr_to_rgb(const uint8_t* ycc, uint8_t* rgb);
void rgb_to_hsv(const uint8_t* rgb, uint8_t* hsv);
void hsv_to_rgb(const uint8_t* hsv, uint8_t* rgb);
void rgb_to_lab(const uint8_t* rgb, uint8_t* lab);
void lab_to_rgb(const uint8_t* lab, uint8_t* rgb);

}  // namespace imaging
