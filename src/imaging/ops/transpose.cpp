// Transpose: pixels moved whole. Quarter turns and diagonal mirrors walk the image in square
// tiles so that both the rows read and the rows written stay in cache; inside a tile, 4 x 4
// pixel blocks of 3- and 4-byte pixels are transposed in vector registers. Flips copy rows,
// reversed with byte shuffles for left-right.
#include "imaging/ops/transpose.h"

#include <algorithm>
#include <cstring>

#include "imaging/ops/simd.h"
#include "imaging/pool.h"

namespace imaging {
namespace {

constexpr int TILE = 64;

// Destination position of source (x, y) for an image of w x h.
struct Map {
    bool swap;                // output is h x w
    bool mirror_x, mirror_y;  // applied to the output coordinates
};

Map map_of(Transpose op) {
    switch (op) {
        case Transpose::FLIP_LEFT_RIGHT:
            return {false, true, false};
        case Transpose::FLIP_TOP_BOTTOM:
            return {false, false, true};
        case Transpose::ROTATE_180:
            return {false, true, true};
        case Transpose::TRANSPOSE:
            return {true, false, false};
        case Transpose::ROTATE_90:
            return {true, false, true};  // (x, y) -> (y, w-1-x)
        case Transpose::ROTATE_270:
            return {true, true, false};  // (x, y) -> (h-1-y, x)
        case Transpose::TRANSVERSE:
            return {true, true, true};
    }
    return {false, false, false};
}

// The pixel planes as plain pointers and strides: loops that store through uint8_t* would
// otherwise reload the Image's members after every store.
struct Planes {
    const uint8_t* in;
    size_t in_stride;
    uint8_t* out;
    size_t out_stride;
    int ow, oh;  // output size
    Map m;

    uint8_t* out_pixel(int ox, int oy, int n) const {
        if (m.mirror_x) ox = ow - 1 - ox;
        if (m.mirror_y) oy = oh - 1 - oy;
        return out + static_cast<size_t>(oy) * out_stride + static_cast<size_t>(ox) * n;
    }
};

// Source pixels [x0, x1) x [y0, y1), one at a time: source (x, y) lands at output (y, x),
// then mirrored.
template <int N>
void swap_pixels(Planes p, int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        const uint8_t* __restrict s = p.in + static_cast<size_t>(y) * p.in_stride;
        for (int x = x0; x < x1; ++x)
            std::memcpy(p.out_pixel(y, x, N), s + static_cast<size_t>(x) * N, N);
    }
}

// Largest multiple of 4 not above n.
inline int down4(int n) {
    return n & ~3;
}

#if IMAGING_X86_SIMD
// One tile, its 4 x 4 blocks in registers: four source rows of four pixels (widened to four
// bytes each for N = 3) are transposed as 32-bit lanes, each resulting column is one output
// row's four pixels, reversed when the output mirrors x. The tile's ragged edges go pixel by
// pixel. Loads and stores touch exactly the pixels of the block.
template <int N>
[[gnu::target("ssse3")]] void swap_tile_ssse3(Planes p, int x0, int x1, int y0, int y1) {
    using detail::shuffle_control;
    const __m128i widen =
        shuffle_control([](int i) { return i % 4 == 3 ? -1 : i / 4 * 3 + i % 4; });
    const __m128i narrow =
        p.m.mirror_x ? shuffle_control([](int i) { return i < 12 ? 4 * (3 - i / 3) + i % 3 : -1; })
                     : shuffle_control([](int i) { return i < 12 ? 4 * (i / 3) + i % 3 : -1; });
    const int bx1 = x0 + down4(x1 - x0), by1 = y0 + down4(y1 - y0);
    for (int y = y0; y < by1; y += 4) {
        const uint8_t* s0 = p.in + static_cast<size_t>(y) * p.in_stride;
        for (int x = x0; x < bx1; x += 4) {
            __m128i r[4];
            for (int i = 0; i < 4; ++i) {
                const uint8_t* s = s0 + i * p.in_stride + static_cast<size_t>(x) * N;
                if constexpr (N == 4) {
                    r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                } else {
                    int32_t tail;
                    std::memcpy(&tail, s + 8, 4);
                    r[i] = _mm_shuffle_epi8(
                        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                                           _mm_cvtsi32_si128(tail)),
                        widen);
                }
            }
            const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpackhi_epi32(r[0], r[1]);
            const __m128i t2 = _mm_unpacklo_epi32(r[2], r[3]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
            const __m128i c[4] = {_mm_unpacklo_epi64(t0, t2), _mm_unpackhi_epi64(t0, t2),
                                  _mm_unpacklo_epi64(t1, t3), _mm_unpackhi_epi64(t1, t3)};
            for (int j = 0; j < 4; ++j) {
                // Output row of source column x + j; its pixels y .. y + 3 start at the
                // mirrored y + 3 when x is mirrored.
                uint8_t* d = p.out_pixel(p.m.mirror_x ? y + 3 : y, x + j, N);
                if constexpr (N == 4) {
                    const __m128i v = p.m.mirror_x ? _mm_shuffle_epi32(c[j], 0x1B) : c[j];
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
                } else {
                    const __m128i v = _mm_shuffle_epi8(c[j], narrow);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
                    const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
                    std::memcpy(d + 8, &tail, 4);
                }
            }
        }
        swap_pixels<N>(p, bx1, x1, y, y + 4);
    }
    swap_pixels<N>(p, x0, x1, by1, y1);
}
#endif

template <int N>
void swap_tiles(Planes p, int w, int h) {
    // Bands of tile rows over the pool: each writes its own columns of the output.
    const int tile_rows = (h + TILE - 1) / TILE;
    const int64_t tile_row_cost = int64_t{TILE} * w * N * 2;
    parallel_for_rows(tile_rows, tile_row_cost, [&](int t) {
        const int ty = t * TILE;
        const int ty1 = std::min(h, ty + TILE);
        for (int tx = 0; tx < w; tx += TILE) {
            const int tx1 = std::min(w, tx + TILE);
#if IMAGING_X86_SIMD
            if constexpr (N == 3 || N == 4) {
                if (detail::cpu_has_ssse3()) {
                    swap_tile_ssse3<N>(p, tx, tx1, ty, ty1);
                    continue;
                }
            }
#endif
            swap_pixels<N>(p, tx, tx1, ty, ty1);
        }
    });
}

// Pixels of one row in reverse order.
template <int N>
void reverse_plain(const uint8_t* __restrict s, uint8_t* __restrict d, int x, int w) {
    for (; x < w; ++x)
        std::memcpy(d + static_cast<size_t>(w - 1 - x) * N, s + static_cast<size_t>(x) * N, N);
}

#if IMAGING_X86_SIMD
// Sixteen bytes at a time: 16, 8 or 4 pixels of 1, 2 or 4 bytes reversed by one shuffle. For 3
// bytes, five pixels (15 bytes) per step; the store starts one byte early, on the last byte of
// the pixel the next step writes, so that every step stays inside the row.
template <int N>
[[gnu::target("ssse3")]] void reverse_ssse3(const uint8_t* __restrict s, uint8_t* __restrict d,
                                            int w) {
    int x = 0;
    if constexpr (N == 3) {
        const __m128i rev = detail::shuffle_control(
            [](int i) { return i == 0 ? -1 : 3 * (4 - (i - 1) / 3) + (i - 1) % 3; });
        for (; x + 6 <= w; x += 5) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * (w - 5 - x) - 1),
                             _mm_shuffle_epi8(v, rev));
        }
    } else {
        constexpr int PER = 16 / N;
        const __m128i rev =
            detail::shuffle_control([](int i) { return (PER - 1 - i / N) * N + i % N; });
        for (; x + PER <= w; x += PER) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + N * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + N * (w - PER - x)),
                             _mm_shuffle_epi8(v, rev));
        }
    }
    reverse_plain<N>(s, d, x, w);
}
#endif

template <int N>
void reverse_row(const uint8_t* __restrict s, uint8_t* __restrict d, int w) {
#if IMAGING_X86_SIMD
    if (detail::cpu_has_ssse3()) return reverse_ssse3<N>(s, d, w);
#endif
    reverse_plain<N>(s, d, 0, w);
}

template <int N>
void flip_rows(const Image& in, Image& out, const Map& m) {
    const int w = in.width(), h = in.height();
    const size_t stride = in.stride();
    const uint8_t* src = in.data();
    uint8_t* dst = out.data();
    parallel_for_rows(h, static_cast<int64_t>(stride) * 2, [&](int y) {
        const uint8_t* s = src + static_cast<size_t>(y) * stride;
        uint8_t* d = dst + static_cast<size_t>(m.mirror_y ? h - 1 - y : y) * stride;
        if (m.mirror_x)
            reverse_row<N>(s, d, w);
        else
            std::memcpy(d, s, stride);
    });
}

template <int N>
void run(const Image& in, Image& out, const Map& m) {
    if (m.swap) {
        const Planes p{in.data(),   in.stride(),  out.data(), out.stride(),
                       out.width(), out.height(), m};
        swap_tiles<N>(p, in.width(), in.height());
    } else {
        flip_rows<N>(in, out, m);
    }
}

}  // namespace

Image transpose(const Image& image, Transpose op) {
    const Map m = map_of(op);
    Image out = Image::uninitialized(image.mode(), m.swap ? image.height() : image.width(),
                                     m.swap ? image.width() : image.height());
    if (image.mode() == Mode::P || image.mode() == Mode::PA) out.set_palette(image.palette());
    out.info() = image.info();
    if (image.empty()) return out;
    switch (image.pixel_size()) {
        case 1:
            run<1>(image, out, m);
            break;
        case 2:
            run<2>(image, out, m);
            break;
        case 3:
            run<3>(image, out, m);
            break;
        default:
            run<4>(image, out, m);
            break;
    }
    return out;
}

}  // namespace imaging
