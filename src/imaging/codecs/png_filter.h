// PNG scanline filtering: the filter type byte and residuals of one row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging::codec {

// Scratch rows for filter_png_row, sized once per image.
struct PngFilterScratch {
    explicit PngFilterScratch(size_t row_bytes);
    size_t row_bytes;
    uint8_t* sub;
    uint8_t* up;
    uint8_t* paeth;
    uint8_t* zero;  // the row above the first one

  private:
    struct Buffer {
        explicit Buffer(size_t n) : data(new uint8_t[n]()) {}
        ~Buffer() { delete[] data; }
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        uint8_t* data;
    } buffer_;
};

// Writes `row` (row_bytes bytes) to `out` (1 + row_bytes bytes) filtered against `above`
// (nullptr for the first row), `bpp` bytes apart from the left neighbour. Adaptive: the row
// gets Sub, Up or Paeth, whichever leaves the smallest sum of absolute residuals (the usual
// estimate of how well a row will compress); otherwise None.
void filter_png_row(const uint8_t* row, const uint8_t* above, size_t bpp, bool adaptive,
                    PngFilterScratch& scratch, uint8_t* out);

}  // namespace imaging::codec
