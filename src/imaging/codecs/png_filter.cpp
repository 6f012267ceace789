// PNG scanline filtering. Each candidate filter is one branch-free loop over the row, so the
// compiler can vectorise it; the first `bpp` bytes, which have no left neighbour, are done apart.
#include "imaging/codecs/png_filter.h"

#include <algorithm>
#include <cstring>

#include "imaging/checked.h"

namespace imaging::codec {
namespace {

// Residuals read as signed bytes; small magnitudes are what deflate codes well.
uint64_t sum_abs(const uint8_t* __restrict r, size_t n) {
    uint32_t block = 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < n;) {
        // A 32-bit accumulator vectorises better; it is emptied before it can overflow.
        const size_t end = i + std::min<size_t>(n - i, size_t{1} << 20);
        block = 0;
        for (; i < end; ++i) {
            const int v = static_cast<int8_t>(r[i]);
            block += static_cast<uint32_t>(v < 0 ? -v : v);
        }
        sum += block;
    }
    return sum;
}

void filter_sub(const uint8_t* __restrict x, size_t n, size_t bpp, uint8_t* __restrict out) {
    for (size_t i = 0; i < bpp && i < n; ++i)
        out[i] = x[i];
    for (size_t i = bpp; i < n; ++i)
        out[i] = static_cast<uint8_t>(x[i] - x[i - bpp]);
}

void filter_up(const uint8_t* __restrict x, const uint8_t* __restrict b, size_t n,
               uint8_t* __restrict out) {
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(x[i] - b[i]);
}

void filter_paeth(const uint8_t* __restrict x, const uint8_t* __restrict b, size_t n, size_t bpp,
                  uint8_t* __restrict out) {
    // With no left neighbour (a = c = 0) the predictor is the byte above.
    for (size_t i = 0; i < bpp && i < n; ++i)
        out[i] = static_cast<uint8_t>(x[i] - b[i]);
    // 16-bit arithmetic (every term lies in -510..510) gives twice the lanes of int.
    using i16 = int16_t;
    for (size_t i = bpp; i < n; ++i) {
        const i16 a = x[i - bpp], up = b[i], c = b[i - bpp];
        // |p - a|, |p - b|, |p - c| for p = a + b - c.
        const i16 da = static_cast<i16>(up - c), db = static_cast<i16>(a - c),
                  dc = static_cast<i16>(a + up - 2 * c);
        const i16 pa = static_cast<i16>(da < 0 ? -da : da),
                  pb = static_cast<i16>(db < 0 ? -db : db),
                  pc = static_cast<i16>(dc < 0 ? -dc : dc);
        const i16 pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? up : c);
        out[i] = static_cast<uint8_t>(x[i] - pred);
    }
}

}  // namespace

PngFilterScratch::PngFilterScratch(size_t n)
    : row_bytes_(n), buffer_(checked_mul(checked_add(n, 1), 4)) {}

void filter_png_row(const uint8_t* row, const uint8_t* above, size_t bpp, bool adaptive,
                    PngFilterScratch& s, uint8_t* out) {
    const size_t n = s.row_bytes();
    if (!adaptive) {
        out[0] = 0;
        std::memcpy(out + 1, row, n);
        return;
    }
    uint8_t *sub = s.row(0), *up = s.row(1), *paeth = s.row(2);
    if (!above) above = s.row(3);
    filter_sub(row, n, bpp, sub);
    filter_up(row, above, n, up);
    filter_paeth(row, above, n, bpp, paeth);
    const uint64_t cost_sub = sum_abs(sub, n), cost_up = sum_abs(up, n),
                   cost_paeth = sum_abs(paeth, n);
    uint8_t type = 1;
    const uint8_t* best = sub;
    uint64_t cost = cost_sub;
    if (cost_up < cost) {
        type = 2;
        best = up;
        cost = cost_up;
    }
    if (cost_paeth < cost) {
        type = 4;
        best = paeth;
    }
    out[0] = type;
    std::memcpy(out + 1, best, n);
}

}  // namespace imaging::codec
