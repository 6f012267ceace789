// Camera raw files (DNG, CR2, CR3, NEF, ARW, ORF, RW2, RAF, PEF, SRW) read through LibRaw: the
// embedded preview that stands in for the picture while the raw data is developed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "imaging/image.h"

namespace imaging {

// The format name of the camera raw reader.
inline constexpr const char* CAMERA_RAW_FORMAT = "CAMERA RAW";

// Whether the data is a camera raw file the reader takes (the reader's content test).
bool is_camera_raw(std::span<const uint8_t> data);

struct CameraRawPreview {
    Image image;     // 'RGB' or 'L', turned as the developed picture will be
    int full_width;  // the size of the developed picture, upright
    int full_height;
};

// The largest preview the file embeds (a JPEG, or a bitmap), turned as the full decode turns
// the picture; nullopt when the file embeds none or it cannot be read. Throws Error only when
// the data is not a camera raw file LibRaw can open.
std::optional<CameraRawPreview> camera_raw_preview(std::span<const uint8_t> data);

}  // namespace imaging
