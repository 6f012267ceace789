// A zlib stream writer for PNG image data: LZ77 with hash chains plus dynamic Huffman blocks,
// tuned for filtered scanlines.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/info.h"

namespace imaging::codec {

// Appends a complete zlib stream (header, deflate blocks, Adler-32) holding `data` to `out`.
// `level` 0 stores, 1 is fastest, 9 smallest. `filtered` says the bytes are PNG-filtered
// residuals: short matches then cost more than the literals they replace, so only matches of
// eight bytes or more are looked for, which also keeps the search short.
void deflate_png_data(std::span<const uint8_t> data, int level, bool filtered, Bytes& out);

}  // namespace imaging::codec
