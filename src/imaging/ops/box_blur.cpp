// Box blur: running sums along columns, so every round is a few vectorised adds per sample
// whatever the radius; rows are blurred as columns of the transposed image.
#include "imaging/ops/box_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/checked.h"
#include "imaging/ops/simd.h"
#include "imaging/ops/transpose.h"
#include "imaging/pool.h"

namespace imaging {
namespace {

// One output row of a vertical round: the window sum `acc` weighted (the two rows just outside
// the window by the fractional weight), then slid down one row.
struct RowArgs {
    const uint8_t* before;   // row y - r - 1
    const uint8_t* after;    // row y + r + 1
    const uint8_t* leaving;  // row y - r
    uint32_t* acc;
    uint8_t* out;
    size_t n;
    uint32_t ww, fw;
};

[[gnu::always_inline]] inline void round_row_body(const RowArgs& r) {
    const uint8_t* __restrict before = r.before;
    const uint8_t* __restrict after = r.after;
    const uint8_t* __restrict leaving = r.leaving;
    uint32_t* __restrict a = r.acc;
    uint8_t* __restrict o = r.out;
    const uint32_t ww = r.ww, fw = r.fw;
    const size_t n = r.n;  // a local: a store through `o` could otherwise change r.n
    for (size_t i = 0; i < n; ++i) {
        const uint32_t bulk = a[i] * ww + (before[i] + after[i]) * fw;
        o[i] = static_cast<uint8_t>((bulk + 0x800000u) >> 24);
        a[i] += after[i] - leaving[i];  // modulo 2^32: the true sum is never negative
    }
}

// The same loop built for three targets: the baseline lacks a 32-bit vector multiply, which
// SSE4.1 adds and AVX2 doubles in width. Windows stays at 128 bits: GCC there does not align
// the stack for spilled 256-bit registers.
using RoundRow = void (*)(const RowArgs&);

void round_row_base(const RowArgs& r) {
    round_row_body(r);
}

#if IMAGING_X86_SIMD
[[gnu::target("sse4.1")]] void round_row_sse41(const RowArgs& r) {
    round_row_body(r);
}
#ifndef _WIN32
[[gnu::target("avx2")]] void round_row_avx2(const RowArgs& r) {
    round_row_body(r);
}
#endif
#endif

RoundRow pick_round_row() {
#if IMAGING_X86_SIMD
#ifndef _WIN32
    if (detail::cpu_has_avx2()) return round_row_avx2;
#endif
    if (detail::cpu_has_sse41()) return round_row_sse41;
#endif
    return round_row_base;
}

// One vertical round from `in` into `out` (same mode and size) for the output rows [y0, y1).
void blur_columns(const Image& in, Image& out, const BoxWeights& bw, int y0, int y1) {
    const int h = in.height();
    const size_t n = in.stride();
    const int64_t r = bw.radius;
    std::vector<uint32_t> acc(n);
    auto row = [&](int64_t y) {
        return in.row(static_cast<int>(std::clamp<int64_t>(y, 0, h - 1)));
    };
    // Window sum for y0: rows y0 - r .. y0 + r with the edges repeated, the rows beyond an
    // edge counted as that edge row so that the start costs O(min(r, h)). The sums are whole
    // numbers, so a band that starts anywhere holds the same sums as one from the top.
    {
        const int64_t low = y0 - r, high = y0 + r;
        const auto above =
            static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(high, -1) - low + 1));
        const auto below =
            static_cast<uint32_t>(std::max<int64_t>(0, high - std::max<int64_t>(low, h) + 1));
        const uint8_t* first = in.row(0);
        const uint8_t* last = in.row(h - 1);
        for (size_t i = 0; i < n; ++i)
            acc[i] = first[i] * above + last[i] * below;
        for (int64_t j = std::max<int64_t>(low, 0); j <= std::min<int64_t>(high, h - 1); ++j) {
            const uint8_t* s = in.row(static_cast<int>(j));
            for (size_t i = 0; i < n; ++i)
                acc[i] += s[i];
        }
    }
    const RoundRow round_row = pick_round_row();
    for (int y = y0; y < y1; ++y)
        round_row({row(int64_t{y} - r - 1), row(int64_t{y} + r + 1), row(int64_t{y} - r),
                   acc.data(), out.row(y), n, bw.ww, bw.fw});
}

// A vertical round split into bands of rows over the pool. Each band first sums the window
// of its first row, so a band is at least a few windows tall for that to stay a small part.
void blur_columns(const Image& in, Image& out, const BoxWeights& bw) {
    const int64_t window = std::min<int64_t>(2 * int64_t{bw.radius} + 1, in.height());
    const int64_t min_rows =
        std::max(rows_per_band(static_cast<int64_t>(in.stride()) * 4), 4 * window);
    parallel_rows(in.height(), min_rows, [&](int64_t y0, int64_t y1) {
        blur_columns(in, out, bw, static_cast<int>(y0), static_cast<int>(y1));
    });
}

// `passes` vertical rounds on `img`, ping-ponging with one scratch image.
Image blur_columns_rounds(Image img, const BoxWeights& bw, int passes) {
    Image scratch = Image::uninitialized(img.mode(), img.width(), img.height());
    for (int p = 0; p < passes; ++p) {
        blur_columns(img, scratch, bw);
        std::swap(img, scratch);
    }
    return img;
}

}  // namespace

BoxWeights box_weights(float radius) {
    BoxWeights bw;
    bw.radius = static_cast<int>(radius);
    // Single precision on purpose: the same weights as the common implementations, so the
    // results agree with theirs to the byte.
    bw.ww = static_cast<uint32_t>(static_cast<float>(1 << 24) / (radius * 2 + 1));
    bw.fw = ((1u << 24) - static_cast<uint32_t>(bw.radius * 2 + 1) * bw.ww) / 2;
    return bw;
}

Image box_blur(const Image& image, double radius, int passes) {
    require_mode(image, {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::RGBX, Mode::CMYK},
                 "box_blur");
    if (!std::isfinite(radius) || radius < 0) throw Error("box_blur: radius must be 0 or more");
    // A radius beyond the image changes nothing more than one as large as the image.
    const double limit = 2.0 * std::max(image.width(), image.height()) + 2.0;
    const BoxWeights bw = box_weights(static_cast<float>(std::min(radius, limit)));
    if (image.empty() || passes < 1 || radius == 0) return image.copy();
    Image t = blur_columns_rounds(transpose(image, Transpose::TRANSPOSE), bw, passes);
    Image out = blur_columns_rounds(transpose(t, Transpose::TRANSPOSE), bw, passes);
    out.info() = image.info();
    return out;
}

}  // namespace imaging
