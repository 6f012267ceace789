// Checked size arithmetic: every size product in the library goes through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "imaging/error.h"

namespace imaging {

// a * b, or an Error when the product does not fit in size_t.
inline size_t checked_mul(size_t a, size_t b) {
    if (b != 0 && a > std::numeric_limits<size_t>::max() / b)
        throw Error("image size overflows memory arithmetic");
    return a * b;
}

inline size_t checked_mul(size_t a, size_t b, size_t c) {
    return checked_mul(checked_mul(a, b), c);
}

inline size_t checked_add(size_t a, size_t b) {
    if (a > std::numeric_limits<size_t>::max() - b)
        throw Error("image size overflows memory arithmetic");
    return a + b;
}

// Largest number of pixels a decoder or an operation may allocate; settable by the program.
uint64_t pixel_budget();
void set_pixel_budget(uint64_t pixels);

// Throws "image too large ..." when width x height exceeds the budget, or a size is not positive
// where one is required (allow_empty lets 0 x N through).
void check_pixel_budget(int64_t width, int64_t height, bool allow_empty = false);

}  // namespace imaging
