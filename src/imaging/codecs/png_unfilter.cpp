// PNG scanline unfiltering (PNG specification, section 9: None, Sub, Up, Average, Paeth).
//
// Up runs over whole rows and vectorises; Sub, Average and Paeth depend on the pixel to the
// left, so they go a pixel at a time. Paeth, the filter photos get most, takes one pixel of
// three or four bytes per step in 16-bit SSE2 lanes, as libpng's own SSE2 code does; the
// other pixel sizes take the plain loop. Every loop reads a byte before it writes the byte at
// the same position of the output, so the output may lie to the left of the input in the same
// buffer (a decompressed stream unfiltered in place).
#include "imaging/codecs/png_unfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging::codec {
namespace {

inline uint8_t paeth_predictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

void unfilter_sub(const uint8_t* s, uint8_t* d, size_t n, size_t bpp) {
    for (size_t i = 0; i < bpp && i < n; ++i)
        d[i] = s[i];
    for (size_t i = bpp; i < n; ++i)
        d[i] = static_cast<uint8_t>(s[i] + d[i - bpp]);
}

void unfilter_up(const uint8_t* s, uint8_t* d, const uint8_t* prev, size_t n) {
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>(s[i] + prev[i]);
}

void unfilter_average(const uint8_t* s, uint8_t* d, const uint8_t* prev, size_t n, size_t bpp) {
    if (!prev) {
        for (size_t i = 0; i < bpp && i < n; ++i)
            d[i] = s[i];
        for (size_t i = bpp; i < n; ++i)
            d[i] = static_cast<uint8_t>(s[i] + (d[i - bpp] >> 1));
        return;
    }
    for (size_t i = 0; i < bpp && i < n; ++i)
        d[i] = static_cast<uint8_t>(s[i] + (prev[i] >> 1));
    for (size_t i = bpp; i < n; ++i)
        d[i] = static_cast<uint8_t>(s[i] + ((d[i - bpp] + prev[i]) >> 1));
}

void unfilter_paeth_plain(const uint8_t* s, uint8_t* d, const uint8_t* prev, size_t n, size_t bpp) {
    for (size_t i = 0; i < bpp && i < n; ++i)
        d[i] = static_cast<uint8_t>(s[i] + prev[i]);
    for (size_t i = bpp; i < n; ++i)
        d[i] = static_cast<uint8_t>(s[i] + paeth_predictor(d[i - bpp], prev[i], prev[i - bpp]));
}

#if defined(__SSE2__)
template <size_t BPP>
inline __m128i load_pixel(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, BPP);
    return _mm_cvtsi32_si128(static_cast<int>(v));
}

template <size_t BPP>
inline void store_pixel(uint8_t* p, __m128i v) {
    const auto x = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    std::memcpy(p, &x, BPP);
}

inline __m128i abs_i16(__m128i x) {
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// a, b, c are the left, upper and upper-left pixels, one sample per 16-bit lane.
template <size_t BPP>
void unfilter_paeth_sse2(const uint8_t* s, uint8_t* d, const uint8_t* prev, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero;
    for (size_t i = 0; i + BPP <= n; i += BPP) {
        const __m128i b = _mm_unpacklo_epi8(load_pixel<BPP>(prev + i), zero);
        const __m128i x = _mm_unpacklo_epi8(load_pixel<BPP>(s + i), zero);
        // p = a + b - c, so p - a = b - c, p - b = a - c and p - c is their sum.
        __m128i pa = _mm_sub_epi16(b, c);
        __m128i pb = _mm_sub_epi16(a, c);
        __m128i pc = _mm_add_epi16(pa, pb);
        pa = abs_i16(pa);
        pb = abs_i16(pb);
        pc = abs_i16(pc);
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        // The order of the ties is the filter's own: a, then b, then c.
        const __m128i nearest =
            select(_mm_cmpeq_epi16(smallest, pa), a, select(_mm_cmpeq_epi16(smallest, pb), b, c));
        // Byte adds in 16-bit lanes: the high bytes stay zero, so `a` stays one sample a lane.
        a = _mm_add_epi8(nearest, x);
        store_pixel<BPP>(d + i, _mm_packus_epi16(a, a));
        c = b;
    }
}
#endif

void unfilter_paeth(const uint8_t* s, uint8_t* d, const uint8_t* prev, size_t n, size_t bpp) {
    if (!prev) {  // the row above is zeros: Paeth predicts the left neighbour, as Sub does
        unfilter_sub(s, d, n, bpp);
        return;
    }
#if defined(__SSE2__)
    if (bpp == 3 && n % 3 == 0) return unfilter_paeth_sse2<3>(s, d, prev, n);
    if (bpp == 4 && n % 4 == 0) return unfilter_paeth_sse2<4>(s, d, prev, n);
#endif
    unfilter_paeth_plain(s, d, prev, n, bpp);
}

}  // namespace

bool unfilter_png_rows(const uint8_t* src, uint8_t* dst, size_t rows, size_t row_bytes,
                       size_t bpp) {
    const uint8_t* prev = nullptr;
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* s = src + y * (row_bytes + 1);
        uint8_t* d = dst + y * row_bytes;
        const uint8_t type = s[0];
        ++s;
        switch (type) {
            case 0:
                std::memmove(d, s, row_bytes);
                break;
            case 1:
                unfilter_sub(s, d, row_bytes, bpp);
                break;
            case 2:
                if (prev)
                    unfilter_up(s, d, prev, row_bytes);
                else
                    std::memmove(d, s, row_bytes);
                break;
            case 3:
                unfilter_average(s, d, prev, row_bytes, bpp);
                break;
            case 4:
                unfilter_paeth(s, d, prev, row_bytes, bpp);
                break;
            default:
                return false;
        }
        prev = d;
    }
    return true;
}

}  // namespace imaging::codec
