// The date a photo was taken: EXIF DateTimeOriginal, read from the start of a JPEG or TIFF
// file without decoding its picture, for the Date Taken order of a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace core {

// "YYYY:MM:DD HH:MM:SS" (EXIF's form; '-' also taken between the date's parts, as some
// programs write it) as seconds since 1970-01-01 00:00 of that clock. Nothing for another
// form, a date out of range or the blank "0000:00:00 00:00:00" of cameras without a clock.
std::optional<int64_t> parse_exif_date(std::string_view text);

// DateTimeOriginal of a file's first bytes: a JPEG's EXIF segment, or a TIFF's Exif IFD.
// Nothing when there is none or it cannot be read.
std::optional<int64_t> date_taken_of(std::span<const uint8_t> head);

// date_taken_of the file's first bytes (as many as the EXIF data can take); nothing when the
// file cannot be read.
std::optional<int64_t> read_date_taken(const std::filesystem::path& file);

}  // namespace core
