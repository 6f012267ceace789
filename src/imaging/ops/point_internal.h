// Small helpers shared by the point, blend and enhancement operations; not part of the API.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "imaging/image.h"
#include "imaging/pool.h"

namespace imaging::detail {

// Runs body(i) for i = 0..n-1 in blocks of a fixed 64 iterations. At -O2 GCC vectorises only
// loops whose vector code replaces the scalar loop entirely, which a constant trip count allows;
// the short tail runs scalar. Call it from a kernel whose pointer parameters are __restrict and
// that is kept out of line ([[gnu::noinline]]): once inlined, GCC 12 forgets the restrict and
// would need an alias check, which the cheap model refuses.
template <class Body>
inline void vector_loop(size_t n, Body&& body) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64)
        for (size_t j = i; j < i + 64; ++j)
            body(j);
    for (; i < n; ++i)
        body(i);
}

template <class F>
[[gnu::noinline]] void map_kernel(const uint8_t* __restrict in, uint8_t* __restrict out, size_t n,
                                  F f) {
    vector_loop(n, [&](size_t i) { out[i] = f(in[i]); });
}

// Every byte of `image` through f (uint8_t -> uint8_t) into a new image with the same mode, size
// and info; for modes without palette. The point operations whose table is plain arithmetic
// (invert, posterize, solarize) come here: the compiler turns f into a few vector instructions
// per 16 bytes, where a table walk loads and stores byte by byte.
template <class F>
Image map_samples(const Image& image, F f) {
    Image out = Image::uninitialized(image.mode(), image.width(), image.height());
    out.info() = image.info();
    const uint8_t* in = image.data();
    uint8_t* o = out.data();
    parallel_range(image.byte_size(), 2,
                   [&](size_t b, size_t e) { map_kernel(in + b, o + b, e - b, f); });
    return out;
}

// Grey value of a colour with the usual luma weights 0.299, 0.587, 0.114, rounded.
inline uint8_t grey_of(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

// Fixed-point blend weight: alpha scaled by 2^14. Outside -256..256 every non-equal pair of
// samples saturates anyway (|alpha * (b - a)| >= 256), so the clamp changes no result and keeps
// (b - a) * weight inside int32.
inline constexpr int BLEND_SHIFT = 14;

inline int32_t blend_weight(double alpha) {
    if (std::isnan(alpha)) alpha = 0;
    alpha = std::clamp(alpha, -256.0, 256.0);
    return static_cast<int32_t>(std::lround(alpha * (1 << BLEND_SHIFT)));
}

// a + alpha * (b - a), rounded (halves up) and clamped to 0..255.
inline uint8_t blend_sample(int32_t a, int32_t b, int32_t weight) {
    int32_t v = a + (((b - a) * weight + (1 << (BLEND_SHIFT - 1))) >> BLEND_SHIFT);
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// x / 255 rounded to nearest, exact for 0 <= x <= 255 * 255.
inline uint32_t div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Per-band sample counts of an 8-bit image without mask, handed to add(band, value, count).
// Each band's counts are spread over four tables, pixel i counting in table i % 4: a run of
// equal samples, common in photos, then increments four counters in turn instead of waiting
// on each store before the next load. The 32-bit tables are emptied before any can overflow.
// Bands of rows are counted on the pool's threads, each into its own tables, and handed to
// `add` one band at a time: whole numbers, so the totals are the same in any order.
template <int BANDS, class Add>
void count_samples(const Image& image, Add&& add) {
    std::mutex adding;
    parallel_rows(image.height(), rows_per_band(image.stride()), [&](int64_t y0, int64_t y1) {
        alignas(64) uint32_t t[4][BANDS][256];
        std::memset(t, 0, sizeof t);
        uint64_t pending = 0;
        auto flush = [&] {
            std::lock_guard lock(adding);
            for (int b = 0; b < BANDS; ++b)
                for (int v = 0; v < 256; ++v)
                    add(b, v, uint64_t{t[0][b][v]} + t[1][b][v] + t[2][b][v] + t[3][b][v]);
            std::memset(t, 0, sizeof t);
            pending = 0;
        };
        const size_t w = static_cast<size_t>(image.width());
        for (int y = static_cast<int>(y0); y < y1; ++y) {
            if (pending + w > UINT32_MAX) flush();
            pending += w;
            const uint8_t* __restrict p = image.row(y);
            size_t x = 0;
            for (; x + 4 <= w; x += 4, p += 4 * BANDS)
                for (int k = 0; k < 4; ++k)
                    for (int b = 0; b < BANDS; ++b)
                        ++t[k][b][p[k * BANDS + b]];
            for (; x < w; ++x, p += BANDS)
                for (int b = 0; b < BANDS; ++b)
                    ++t[0][b][p[b]];
        }
        flush();
    });
}

template <int BANDS>
void count_bands(const Image& image, const Image* mask,
                 std::array<std::array<uint64_t, 256>, 4>& h) {
    const int w = image.width();
    if (!mask) {
        count_samples<BANDS>(image, [&](int b, int v, uint64_t n) { h[b][v] += n; });
        return;
    }
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* p = image.row(y);
        const uint8_t* m = mask->row(y);
        for (int x = 0; x < w; ++x, p += BANDS)
            if (m[x])
                for (int b = 0; b < BANDS; ++b)
                    ++h[b][p[b]];
    }
}

// Per-band counts of an 8-bit image, 256 per band. Only pixels whose mask sample is non-zero
// count when a mask ('1' or 'L', the image's size) is given; the caller checks the mask.
inline std::array<std::array<uint64_t, 256>, 4> band_histograms(const Image& image,
                                                                const Image* mask) {
    std::array<std::array<uint64_t, 256>, 4> h{};
    switch (image.pixel_size()) {
        case 1:
            count_bands<1>(image, mask, h);
            break;
        case 2:
            count_bands<2>(image, mask, h);
            break;
        case 3:
            count_bands<3>(image, mask, h);
            break;
        default:
            count_bands<4>(image, mask, h);
            break;
    }
    return h;
}

}  // namespace imaging::detail
