// The cursor reader: Windows cursors (".cur"); monochrome ones with the parts a plain picture
// would lose, the AND mask (`ANDbitmap`) and the hot spot (`Hotspot`), colour and PNG ones as
// 'RGBA' with their hot spot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "imaging/image.h"

namespace core::cur {

// Detection: the first four bytes are 0, 0, 2, 0.
bool _accept(std::span<const uint8_t> head);

// The largest entry. A monochrome one: its XOR mask as a '1' image, with `ANDbitmap` (the AND
// mask inverted, a '1' image: black where the cursor is transparent or inverts the screen) and
// `Hotspot`. A colour bitmap or PNG entry: an 'RGBA' image (the AND mask or the entry's alpha
// as alpha) with `Hotspot`.
imaging::Image _open(std::span<const uint8_t> data);

// The `ANDbitmap` entry of a cursor read by _open as a '1' image (the info map holds plain
// values, so the mask travels as {mode, size, data}); nullopt when the entry is missing or
// malformed.
std::optional<imaging::Image> and_bitmap_from_info(const imaging::Image& cursor);

// Registers the reader for "CUR" and ".cur", in place of any other reader of that format. Its
// pictures name no format, so the program shows none for cursors.
void register_cur();

}  // namespace core::cur
