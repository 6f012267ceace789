// The quick preview of a large photo: a JPEG decoded at a reduced scale is shown the moment it
// is ready, and the full decode replaces it at the same zoom and place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "core/geometry.h"

namespace core {

// Pictures below this many pixels decode quickly enough as they are: a preview would only add
// work.
inline constexpr long long QUICK_PREVIEW_MIN_PIXELS = 4'000'000;

// The reduction (1, 2, 4 or 8) at which a picture of `full` size decodes smallest while still
// covering the view it gets when opened into `room` (fitted, never enlarged): each reduced
// side, rounded up as the decoder rounds it, at least as long as the shown one. 1 means that
// no preview is worth making: the picture is small, or shown too large for any reduction.
int preview_denominator(Size full, Size room);

// The picture size a JPEG or PNG file's header states, or nullopt for other files and unreadable
// headers. Cheap next to decoding: the sizes of what the decode will need can be known ahead.
std::optional<Size> stored_picture_size(std::span<const uint8_t> data);
// The same read from the file itself, as little of it as the header needs (a JPEG's can come
// after megabytes of metadata, which are sought over). nullopt also when it cannot be read.
std::optional<Size> stored_picture_size(const std::filesystem::path& file);

// The EXIF orientation a JPEG or PNG file's header states for its pixels (a JPEG's EXIF
// segment, a PNG's eXIf chunk before the image data), 1 when there is none or it cannot be
// read.
int stored_orientation(std::span<const uint8_t> data);
int stored_orientation(const std::filesystem::path& file);

// The size the picture of `file` will have once opened: stored_picture_size with the sides
// swapped when `auto_rotate` turns it a quarter (orientations 5 to 8).
std::optional<Size> opened_picture_size(const std::filesystem::path& file, bool auto_rotate);

}  // namespace core
