// PNG scanline filtering: the filter type byte and residuals of one row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging::codec {

// Scratch rows for filter_png_row, sized once per image.
class PngFilterScratch {
  public:
    explicit PngFilterScratch(size_t row_bytes);
    size_t row_bytes() const { return row_bytes_; }
    uint8_t* row(int index) { return buffer_.data() + static_cast<size_t>(index) * row_bytes_; }

  private:
    size_t row_bytes_;
    std::vector<uint8_t> buffer_;  // Sub, Up and Paeth residuals, then a row of zeros
};

// Writes `row` (row_bytes bytes) to `out` (1 + row_bytes bytes) filtered against `above`
// (nullptr for the first row), `bpp` bytes apart from the left neighbour. Adaptive: the row
// gets Sub, Up or Paeth, whichever leaves the smallest sum of absolute residuals (the usual
// estimate of how well a row will compress); otherwise None.
void filter_png_row(const uint8_t* row, const uint8_t* above, size_t bpp, bool adaptive,
                    PngFilterScratch& scratch, uint8_t* out);

}  // namespace imaging::codec
