// JPEG XL's save settings and the rule for storing an original JPEG.
#include "core/formats/jxl_save.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "imaging/codecs/jxl.h"
#include "imaging/file_io.h"

namespace core {

const std::array<std::string_view, 9> JXL_EFFORT_TEXTS{
    "1 (lightning)", "2 (thunder)",  "3 (falcon)", "4 (cheetah)", "5 (hare)",
    "6 (wombat)",    "7 (squirrel)", "8 (kitten)", "9 (tortoise)"};

double jxl_distance(int quality) {
    const int q = std::clamp(quality, 1, JXL_QUALITY_MAX);
    if (q >= 100) return 0.0;
    // In hundredths, so that 90 is 1.0 exactly rather than 0.1 + 0.9 rounded below it.
    if (q >= 30) return (10 + (100 - q) * 9) / 100.0;
    // libjxl takes distances up to 25; cjxl's curve passes that below quality 5.
    return std::min(6.4 + std::pow(2.5, (30 - q) / 5.0) / 6.25, JXL_DISTANCE_MAX);
}

std::string jxl_distance_text(int quality) {
    const int q = std::clamp(quality, 1, JXL_QUALITY_MAX);
    if (q >= 100) return "lossless";
    char distance[16];
    // Two decimals where one would hide the step between neighbouring qualities (0.19, 0.28).
    const double d = jxl_distance(q);
    std::snprintf(distance, sizeof distance, "%.*f", d < 1.0 ? 2 : 1, d);
    return std::string("distance ") + distance;
}

std::string jxl_quality_text(int quality) {
    const int q = std::clamp(quality, 1, JXL_QUALITY_MAX);
    return "Quality " + std::to_string(q) + " (" + jxl_distance_text(q) + ")";
}

void set_jxl_options(imaging::SaveOptions& options, int quality, bool lossless, int effort) {
    const bool exact = lossless || std::clamp(quality, 1, JXL_QUALITY_MAX) >= 100;
    options.set("lossless", exact ? 1 : 0);
    if (!exact) options.set("distance", jxl_distance(quality));
    options.set("effort", std::clamp(effort, 1, 9));
}

bool is_unedited_jpeg(const PictureOrigin& origin) {
    if (origin.format != "JPEG" || origin.edited || origin.file.empty()) return false;
    std::error_code size_error, time_error;
    const uintmax_t size = std::filesystem::file_size(origin.file, size_error);
    const auto time = std::filesystem::last_write_time(origin.file, time_error);
    return !size_error && !time_error && size == origin.file_size && time == origin.file_time;
}

bool jxl_takes_jpeg(std::span<const uint8_t> jpeg) {
    return imaging::jxl_can_recompress_jpeg(jpeg);
}

std::optional<imaging::Bytes> jpeg_source_of(const PictureOrigin& origin,
                                             const JpegCheck& accepts) {
    if (!is_unedited_jpeg(origin)) return std::nullopt;
    imaging::Bytes bytes;
    try {
        bytes = imaging::read_file(origin.file);
    } catch (const std::exception&) {
        return std::nullopt;  // gone or locked since: the pixels are written instead
    }
    // The file changed between the look at its size and the reading.
    if (bytes.size() != origin.file_size) return std::nullopt;
    if (!accepts || !accepts(bytes)) return std::nullopt;
    return bytes;
}

}  // namespace core
