// Pixel modes: layout of one pixel in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace imaging {

// Storage per mode (rows are contiguous, no padding between pixels or rows):
//   One   '1'     1 byte,  0 or 255 (bilevel kept unpacked for speed; packed only in files)
//   L     'L'     1 byte   grey
//   P     'P'     1 byte   palette index
//   LA    'LA'    2 bytes  grey, alpha
//   PA    'PA'    2 bytes  index, alpha
//   RGB   'RGB'   3 bytes  R, G, B
//   RGBA  'RGBA'  4 bytes  R, G, B, A (straight, not premultiplied)
//   CMYK  'CMYK'  4 bytes  C, M, Y, K (ink amounts, 255 = full ink)
//   I     'I'     4 bytes  int32, native endian
//   F     'F'     4 bytes  float32, native endian
//   I16   'I;16'  2 bytes  uint16, native endian
//   YCbCr 'YCbCr' 3 bytes  JPEG (full range) Y, Cb, Cr
//   HSV   'HSV'   3 bytes  H, S, V scaled to 0..255
//   LAB   'LAB'   3 bytes  L*, a*, b* as 8-bit (a, b offset by 128)
//   RGBX  'RGBX'  4 bytes  R, G, B, padding
enum class Mode : uint8_t { One, L, P, LA, PA, RGB, RGBA, CMYK, I, F, I16, YCbCr, HSV, LAB, RGBX };

inline constexpr int MODE_COUNT = 15;

struct ModeInfo {
    std::string_view name;
    int bands;            // channels
    int bytes_per_pixel;  // storage size of one pixel
    bool has_alpha;       // last band is alpha
    bool has_palette;     // P, PA
    bool is_document;     // one of the eight modes a document may have
};

const ModeInfo& mode_info(Mode mode);
inline std::string_view mode_name(Mode mode) {
    return mode_info(mode).name;
}
inline int bytes_per_pixel(Mode mode) {
    return mode_info(mode).bytes_per_pixel;
}
inline int band_count(Mode mode) {
    return mode_info(mode).bands;
}

// "RGB" -> Mode::RGB; nullopt for an unknown name.
std::optional<Mode> mode_from_name(std::string_view name);

// As mode_from_name, but throws Error("unknown mode ...").
Mode parse_mode(std::string_view name);

}  // namespace imaging
