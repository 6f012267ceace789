// Palette files: the Adobe colour table (.act) and the Microsoft RIFF palette (.pal), made from
// an image palette and read back into one. Reading never goes past the data it was given and
// never yields a palette the image library would refuse (none, or more than 256 entries).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "imaging/image.h"

namespace core {

enum class PaletteFileFormat { act, pal };

// ".pal" in any letter case names a RIFF palette; every other name an Adobe colour table.
PaletteFileFormat palette_file_format(const std::filesystem::path& path);

// Always 772 bytes: r, g, b of each entry and zeros up to 768 bytes, the colour count as a
// big-endian 16-bit number, then 0xFF 0xFF (no transparent index).
imaging::Bytes act_bytes(const imaging::Palette& palette);
// 24 + 4n bytes: "RIFF", the size after these 8 bytes, "PAL ", the "data" chunk with its size,
// version 0x0300 and the count (little-endian), then r, g, b, 0 for each entry.
imaging::Bytes pal_bytes(const imaging::Palette& palette);

// The palette of an Adobe colour table: the count at offsets 768-769 when the file has it,
// else 256; the first count x 3 bytes are the colours. Throws imaging::Error with the reason
// when the file holds fewer colours than that or none at all.
imaging::Palette palette_from_act(std::span<const uint8_t> data);
// The palette of a RIFF palette: the 24-byte header is skipped unread, then every 4-byte entry
// gives r, g, b (the flags byte is dropped); a last entry without its flags byte still counts.
// Entries after the 256th and a tail too short for a colour are ignored. Throws imaging::Error
// when the file is shorter than the header or holds no colour.
imaging::Palette palette_from_pal(std::span<const uint8_t> data);

// The whole file, in the format its name says. Throws imaging::Error with the reason.
imaging::Palette read_palette_file(const std::filesystem::path& path);
// Writes through a temporary file beside `path`, so a failed write leaves an existing file
// as it was. Throws imaging::Error.
void write_palette_file(const std::filesystem::path& path, const imaging::Palette& palette);

}  // namespace core
