// JPEG XL's save settings, shared by the Save dialog and Export for Web: the 1-100 quality and
// the distance it stands for, the effort levels with cjxl's names, the encoder options they
// give, and when a lossless file can hold the original JPEG's own data instead of its pixels.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/formats/save_metadata.h"
#include "imaging/codecs/registry.h"

namespace core {

// Quality 90 is distance 1.0, "visually lossless", cjxl's default; effort 7 is cjxl's too.
inline constexpr int JXL_QUALITY_DEFAULT = 90;
inline constexpr int JXL_QUALITY_MAX = 100;
inline constexpr int JXL_EFFORT_DEFAULT = 7;
inline constexpr double JXL_DISTANCE_MAX = 25.0;

// The effort list, fastest first: list position + 1 is the effort.
extern const std::array<std::string_view, 9> JXL_EFFORT_TEXTS;

// The Butteraugli distance a quality stands for, as cjxl maps its -q: 0.1 + (100 - q) * 0.09
// from 30 up (90 -> 1.0), growing faster below up to libjxl's largest, 25; 0 (lossless) at 100.
// Out-of-range qualities are taken as 1 or 100.
double jxl_distance(int quality);

// What a quality means, for the text beside its slider: "distance 1.0", or "lossless" at 100;
// with the quality itself, "Quality 90 (distance 1.0)" and "Quality 100 (lossless)".
std::string jxl_distance_text(int quality);
std::string jxl_quality_text(int quality);

// The encoder options of a quality, a lossless choice and an effort (1-9, clamped): `lossless`
// 1 when asked for or at quality 100, else `lossless` 0 with the quality's `distance`.
void set_jxl_options(imaging::SaveOptions& options, int quality, bool lossless, int effort);

// The document is a JPEG read from a file that is still as it was read and that no save has
// replaced, and its pixels are the file's (not edited, not turned upright when opened).
bool is_unedited_jpeg(const PictureOrigin& origin);

// Whether libjxl can store these JPEG bytes losslessly, restorable byte for byte.
using JpegCheck = std::function<bool(std::span<const uint8_t>)>;
bool jxl_takes_jpeg(std::span<const uint8_t> jpeg);

// The bytes of the document's JPEG file, when it is an unedited JPEG (is_unedited_jpeg), the
// file can still be read and `accepts` takes its bytes; else nothing.
std::optional<imaging::Bytes> jpeg_source_of(const PictureOrigin& origin,
                                             const JpegCheck& accepts = jxl_takes_jpeg);

// The panel's note while a lossless file will hold the original JPEG.
inline constexpr std::string_view JXL_JPEG_NOTE =
    "The JPEG is stored losslessly and can be restored bit for bit.";

}  // namespace core
