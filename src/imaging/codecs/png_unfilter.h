// PNG scanline unfiltering: the rows of a decompressed image stream back to pixel bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging::codec {

// Undoes the row filters of `rows` filtered rows at `src` (each a filter type byte and
// `row_bytes` residuals) into `rows` rows of `row_bytes` bytes at `dst`, `bpp` bytes apart from
// the left neighbour (the whole bytes of a pixel, at least 1). `dst` may be `src` itself: the
// rows are undone first to last, each moved left by one byte more than the row before, which
// never overwrites a byte still to be read. False on a filter type outside 0..4 (the output is
// then incomplete).
bool unfilter_png_rows(const uint8_t* src, uint8_t* dst, size_t rows, size_t row_bytes, size_t bpp);

}  // namespace imaging::codec
