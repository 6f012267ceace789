// Pixel-mode conversion. Eight-bit modes meet in an RGBA row (one row at a time, so the
// intermediate stays in cache); the common pairs have direct loops; 'I', 'F' and 'I;16' pass
// through grey; '1' and 'P' targets are finished on whole images (dithering, palettes).
#include "imaging/ops/convert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "imaging/checked.h"
#include "imaging/ops/adaptive_palette.h"
#include "imaging/ops/convert_colour.h"
#include "imaging/ops/palette_match.h"
#include "imaging/pool.h"

// x86 builds with GCC or clang pick faster loops for the processor at run time.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define VELUMO_X86_DISPATCH 1
#include <immintrin.h>
#else
#define VELUMO_X86_DISPATCH 0
#endif

namespace imaging {
namespace {

bool is_deep(Mode m) {
    return m == Mode::I || m == Mode::F || m == Mode::I16;
}

bool is_grey_source(Mode m) {
    return m == Mode::One || m == Mode::L || m == Mode::LA;
}

[[noreturn]] void refuse(Mode from, Mode to) {
    throw ModeError("convert: cannot convert " + std::string(mode_name(from)) + " to " +
                    std::string(mode_name(to)));
}

// 'I', 'F' and 'I;16' hold measurements rather than colours: they meet the colour modes only
// through grey ('1', 'L') and 'RGB'.
void check_pair(Mode from, Mode to) {
    if (is_deep(from) == is_deep(to)) return;
    const Mode other = is_deep(from) ? to : from;
    if (other != Mode::One && other != Mode::L && other != Mode::RGB) refuse(from, to);
}

// A palette source's transparent index, when its info names one.
int transparent_index(const Image& image) {
    if (image.mode() != Mode::P) return -1;
    const InfoValue* v = image.info_get("transparency");
    if (!v || !v->is_int()) return -1;
    const int64_t index = v->as_int();
    return index >= 0 && index < 256 ? static_cast<int>(index) : -1;
}

// A colour key of an 'L' or 'RGB' source (`transparency` as a grey value or an (r, g, b) list):
// pixels of that colour become transparent in a target with alpha.
std::optional<std::array<uint8_t, 3>> colour_key(const Image& image) {
    const InfoValue* v = image.info_get("transparency");
    if (!v) return std::nullopt;
    if (image.mode() == Mode::L && v->is_int()) {
        const int64_t g = v->as_int();
        if (g < 0 || g > 255) return std::nullopt;
        const auto u = static_cast<uint8_t>(g);
        return std::array<uint8_t, 3>{u, u, u};
    }
    if (image.mode() == Mode::RGB && v->is_list()) {
        auto values = v->as_ints();
        if (values.size() != 3) return std::nullopt;
        std::array<uint8_t, 3> key{};
        for (int i = 0; i < 3; ++i) {
            if (values[i] < 0 || values[i] > 255) return std::nullopt;
            key[i] = static_cast<uint8_t>(values[i]);
        }
        return key;
    }
    return std::nullopt;
}

// The source palette as RGBA and grey entries, so palette rows convert by table lookup.
struct PaletteTables {
    uint8_t rgba[256][4] = {};
    uint8_t grey[256] = {};
};

PaletteTables palette_tables(const Image& image) {
    PaletteTables t;
    const Palette& p = image.palette();
    const int transparent = transparent_index(image);
    // Indices beyond a short palette show black, like an unset entry.
    for (int i = 0; i < std::min(256, p.size()); ++i) {
        for (int c = 0; c < 3; ++c)
            t.rgba[i][c] = p.rgb[3 * i + c];
        t.grey[i] = static_cast<uint8_t>(luma(p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]));
    }
    for (int i = 0; i < 256; ++i)
        t.rgba[i][3] = i == transparent ? 0 : 255;
    return t;
}

// ---- direct loops for the frequent pairs -------------------------------------------------

// Luma of a row of 3- or 4-byte pixels, in blocks of 32 so that the compiler vectorises the
// inner loop (a fixed trip count needs no remainder handling inside the block).
template <int STEP>
[[gnu::always_inline]] inline void luma_row(const uint8_t* __restrict in, uint8_t* __restrict out,
                                            int w) {
    int x = 0;
    for (; x + 32 <= w; x += 32)
        for (int k = 0; k < 32; ++k)
            out[x + k] = static_cast<uint8_t>(
                luma(in[STEP * (x + k)], in[STEP * (x + k) + 1], in[STEP * (x + k) + 2]));
    for (; x < w; ++x)
        out[x] = static_cast<uint8_t>(luma(in[STEP * x], in[STEP * x + 1], in[STEP * x + 2]));
}

#if VELUMO_X86_DISPATCH
// The same loop built for AVX2, taken when the processor has it: the three-byte pixels are
// regrouped with byte shuffles that plain SSE2 lacks, which doubles the speed.
template <int STEP>
[[gnu::target("avx2")]] void luma_row_avx2(const uint8_t* __restrict in, uint8_t* __restrict out,
                                           int w) {
    luma_row<STEP>(in, out, w);
}

bool has_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

template <int STEP>
void rgb_to_l(const uint8_t* __restrict in, uint8_t* __restrict out, int w) {
    if (has_avx2())
        luma_row_avx2<STEP>(in, out, w);
    else
        luma_row<STEP>(in, out, w);
}
#else
template <int STEP>
void rgb_to_l(const uint8_t* __restrict in, uint8_t* __restrict out, int w) {
    luma_row<STEP>(in, out, w);
}
#endif

// RGB to YCbCr directly, blocked like the luma rows so that the compiler vectorises it.
[[gnu::always_inline]] inline void ycbcr_row(const uint8_t* __restrict in, uint8_t* __restrict out,
                                             int w) {
    int x = 0;
    for (; x + 32 <= w; x += 32)
        for (int k = 0; k < 32; ++k)
            ycbcr_of(in[3 * (x + k)], in[3 * (x + k) + 1], in[3 * (x + k) + 2], out + 3 * (x + k));
    for (; x < w; ++x)
        ycbcr_of(in[3 * x], in[3 * x + 1], in[3 * x + 2], out + 3 * x);
}

#if VELUMO_X86_DISPATCH
[[gnu::target("avx2")]] void ycbcr_row_avx2(const uint8_t* __restrict in, uint8_t* __restrict out,
                                            int w) {
    ycbcr_row(in, out, w);
}
#endif

void rgb_to_ycbcr_row(const uint8_t* __restrict in, uint8_t* __restrict out, int w) {
#if VELUMO_X86_DISPATCH
    if (has_avx2()) return ycbcr_row_avx2(in, out, w);
#endif
    ycbcr_row(in, out, w);
}

// The three-to-four and four-to-three byte loops move whole 32-bit words: one load and one
// store per pixel. A word read at 3 x or written at 3 x reaches one byte into the next pixel,
// so the last pixel of a row is done byte by byte.
constexpr bool LITTLE_ENDIAN_HOST = std::endian::native == std::endian::little;

void rgb_to_rgba_words(const uint8_t* __restrict in, uint8_t* __restrict out, int x, int w) {
    if constexpr (LITTLE_ENDIAN_HOST) {
        for (; x + 1 < w; ++x) {
            uint32_t v;
            std::memcpy(&v, in + 3 * x, 4);
            v |= 0xFF000000u;
            std::memcpy(out + 4 * x, &v, 4);
        }
    }
    for (; x < w; ++x) {
        out[4 * x] = in[3 * x];
        out[4 * x + 1] = in[3 * x + 1];
        out[4 * x + 2] = in[3 * x + 2];
        out[4 * x + 3] = 255;
    }
}

void rgba_to_rgb_words(const uint8_t* __restrict in, uint8_t* __restrict out, int x, int w) {
    for (; x + 1 < w; ++x)
        std::memcpy(out + 3 * x, in + 4 * x, 4);  // its fourth byte is overwritten next
    for (; x < w; ++x) {
        out[3 * x] = in[4 * x];
        out[3 * x + 1] = in[4 * x + 1];
        out[3 * x + 2] = in[4 * x + 2];
    }
}

#if VELUMO_X86_DISPATCH
// With SSSE3 a byte shuffle regroups four pixels at once. Loads and stores of 16 bytes reach
// past the 12 that four 3-byte pixels use, so the loops stop two pixels early.
[[gnu::target("ssse3")]] void rgb_to_rgba_ssse3(const uint8_t* __restrict in,
                                                uint8_t* __restrict out, int w) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 6 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                         _mm_or_si128(_mm_shuffle_epi8(v, spread), opaque));
    }
    rgb_to_rgba_words(in, out, x, w);
}

[[gnu::target("ssse3")]] void rgba_to_rgb_ssse3(const uint8_t* __restrict in,
                                                uint8_t* __restrict out, int w) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, pack));
    }
    rgba_to_rgb_words(in, out, x, w);
}

bool has_ssse3() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return yes;
}
#endif

void rgb_to_rgba(const uint8_t* __restrict in, uint8_t* __restrict out, int w) {
#if VELUMO_X86_DISPATCH
    if (has_ssse3()) return rgb_to_rgba_ssse3(in, out, w);
#endif
    rgb_to_rgba_words(in, out, 0, w);
}

void rgba_to_rgb(const uint8_t* __restrict in, uint8_t* __restrict out, int w) {
#if VELUMO_X86_DISPATCH
    if (has_ssse3()) return rgba_to_rgb_ssse3(in, out, w);
#endif
    rgba_to_rgb_words(in, out, 0, w);
}

// Naive CMYK: the complement of each colour byte, no black ink; a whole word per pixel.
void rgb_to_cmyk_words(const uint8_t* __restrict in, uint8_t* __restrict out, int x, int w) {
    if constexpr (LITTLE_ENDIAN_HOST) {
        for (; x + 1 < w; ++x) {
            uint32_t v;
            std::memcpy(&v, in + 3 * x, 4);
            v = ~v & 0x00FFFFFFu;
            std::memcpy(out + 4 * x, &v, 4);
        }
    }
    for (; x < w; ++x) {
        out[4 * x] = static_cast<uint8_t>(255 - in[3 * x]);
        out[4 * x + 1] = static_cast<uint8_t>(255 - in[3 * x + 1]);
        out[4 * x + 2] = static_cast<uint8_t>(255 - in[3 * x + 2]);
        out[4 * x + 3] = 0;
    }
}

#if VELUMO_X86_DISPATCH
// As RGB to RGBA, the ink being the complement of the spread colour bytes (black stays 0).
[[gnu::target("ssse3")]] void rgb_to_cmyk_ssse3(const uint8_t* __restrict in,
                                                uint8_t* __restrict out, int w) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
    int x = 0;
    for (; x + 6 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x),
                         _mm_xor_si128(_mm_shuffle_epi8(v, spread), colours));
    }
    rgb_to_cmyk_words(in, out, x, w);
}
#endif

void rgb_to_cmyk(const uint8_t* __restrict in, uint8_t* __restrict out, int w) {
#if VELUMO_X86_DISPATCH
    if (has_ssse3()) return rgb_to_cmyk_ssse3(in, out, w);
#endif
    rgb_to_cmyk_words(in, out, 0, w);
}

void l_to_rgb(const uint8_t* __restrict in, uint8_t* __restrict out, int w) {
    for (int x = 0; x < w; ++x)
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
}

void p_to_rgb(const uint8_t* __restrict in, uint8_t* __restrict out, int w, int step,
              const PaletteTables& t) {
    int x = 0;
    for (; x + 1 < w; ++x)
        std::memcpy(out + 3 * x, t.rgba[in[step * x]], 4);  // fourth byte overwritten next
    for (; x < w; ++x)
        std::memcpy(out + 3 * x, t.rgba[in[step * x]], 3);
}

void p_to_l(const uint8_t* __restrict in, uint8_t* __restrict out, int w, int step,
            const PaletteTables& t) {
    for (int x = 0; x < w; ++x)
        out[x] = t.grey[in[step * x]];
}

// ---- the RGBA meeting point --------------------------------------------------------------

void to_rgba(Mode from, const uint8_t* __restrict in, uint8_t* __restrict out, int w,
             const PaletteTables& t) {
    switch (from) {
        case Mode::One:
        case Mode::L:
            for (int x = 0; x < w; ++x) {
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = in[x];
                out[4 * x + 3] = 255;
            }
            break;
        case Mode::LA:
            for (int x = 0; x < w; ++x) {
                out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = in[2 * x];
                out[4 * x + 3] = in[2 * x + 1];
            }
            break;
        case Mode::P:
            for (int x = 0; x < w; ++x)
                std::memcpy(out + 4 * x, t.rgba[in[x]], 4);
            break;
        case Mode::PA:
            for (int x = 0; x < w; ++x) {
                std::memcpy(out + 4 * x, t.rgba[in[2 * x]], 3);
                out[4 * x + 3] = in[2 * x + 1];
            }
            break;
        case Mode::RGB:
            rgb_to_rgba(in, out, w);
            break;
        case Mode::RGBA:
            std::memcpy(out, in, 4 * static_cast<size_t>(w));
            break;
        case Mode::RGBX:
            for (int x = 0; x < w; ++x) {
                std::memcpy(out + 4 * x, in + 4 * x, 3);
                out[4 * x + 3] = 255;
            }
            break;
        case Mode::CMYK:
            for (int x = 0; x < w; ++x) {
                const unsigned k = 255u - in[4 * x + 3];
                out[4 * x] = div255((255u - in[4 * x]) * k);
                out[4 * x + 1] = div255((255u - in[4 * x + 1]) * k);
                out[4 * x + 2] = div255((255u - in[4 * x + 2]) * k);
                out[4 * x + 3] = 255;
            }
            break;
        case Mode::YCbCr:
            for (int x = 0; x < w; ++x) {
                ycbcr_to_rgb(in + 3 * x, out + 4 * x);
                out[4 * x + 3] = 255;
            }
            break;
        case Mode::HSV:
            for (int x = 0; x < w; ++x) {
                hsv_to_rgb(in + 3 * x, out + 4 * x);
                out[4 * x + 3] = 255;
            }
            break;
        case Mode::LAB:
            for (int x = 0; x < w; ++x) {
                lab_to_rgb(in + 3 * x, out + 4 * x);
                out[4 * x + 3] = 255;
            }
            break;
        default:
            throw ModeError("convert: no 8-bit form of mode " + std::string(mode_name(from)));
    }
}

void from_rgba(Mode to, const uint8_t* __restrict in, uint8_t* __restrict out, int w) {
    switch (to) {
        case Mode::One:  // grey here; thresholded or dithered afterwards
        case Mode::L:
            rgb_to_l<4>(in, out, w);
            break;
        case Mode::LA:
            for (int x = 0; x < w; ++x) {
                out[2 * x] = static_cast<uint8_t>(luma(in[4 * x], in[4 * x + 1], in[4 * x + 2]));
                out[2 * x + 1] = in[4 * x + 3];
            }
            break;
        case Mode::RGB:
            rgba_to_rgb(in, out, w);
            break;
        case Mode::RGBA:
            std::memcpy(out, in, 4 * static_cast<size_t>(w));
            break;
        case Mode::RGBX:
            for (int x = 0; x < w; ++x) {
                std::memcpy(out + 4 * x, in + 4 * x, 3);
                out[4 * x + 3] = 255;
            }
            break;
        case Mode::CMYK:
            for (int x = 0; x < w; ++x) {
                out[4 * x] = 255 - in[4 * x];
                out[4 * x + 1] = 255 - in[4 * x + 1];
                out[4 * x + 2] = 255 - in[4 * x + 2];
                out[4 * x + 3] = 0;
            }
            break;
        case Mode::YCbCr:
            for (int x = 0; x < w; ++x)
                rgb_to_ycbcr(in + 4 * x, out + 3 * x);
            break;
        case Mode::HSV:
            for (int x = 0; x < w; ++x)
                rgb_to_hsv(in + 4 * x, out + 3 * x);
            break;
        case Mode::LAB:
            for (int x = 0; x < w; ++x)
                rgb_to_lab(in + 4 * x, out + 3 * x);
            break;
        default:
            throw ModeError("convert: no RGBA form of mode " + std::string(mode_name(to)));
    }
}

using DirectRow = void (*)(const uint8_t*, uint8_t*, int, const PaletteTables&);

DirectRow direct_row(Mode from, Mode to) {
    if (to == Mode::L || to == Mode::One) {
        if (from == Mode::RGB)
            return [](const uint8_t* i, uint8_t* o, int w, const PaletteTables&) {
                rgb_to_l<3>(i, o, w);
            };
        if (from == Mode::RGBA || from == Mode::RGBX)
            return [](const uint8_t* i, uint8_t* o, int w, const PaletteTables&) {
                rgb_to_l<4>(i, o, w);
            };
        if (from == Mode::P)
            return [](const uint8_t* i, uint8_t* o, int w, const PaletteTables& t) {
                p_to_l(i, o, w, 1, t);
            };
        if (from == Mode::PA)
            return [](const uint8_t* i, uint8_t* o, int w, const PaletteTables& t) {
                p_to_l(i, o, w, 2, t);
            };
    }
    if (to == Mode::RGB) {
        if (from == Mode::RGBA || from == Mode::RGBX)
            return [](const uint8_t* i, uint8_t* o, int w, const PaletteTables&) {
                rgba_to_rgb(i, o, w);
            };
        if (from == Mode::L || from == Mode::One)
            return [](const uint8_t* i, uint8_t* o, int w, const PaletteTables&) {
                l_to_rgb(i, o, w);
            };
        if (from == Mode::P)
            return [](const uint8_t* i, uint8_t* o, int w, const PaletteTables& t) {
                p_to_rgb(i, o, w, 1, t);
            };
        if (from == Mode::PA)
            return [](const uint8_t* i, uint8_t* o, int w, const PaletteTables& t) {
                p_to_rgb(i, o, w, 2, t);
            };
    }
    if (to == Mode::YCbCr && from == Mode::RGB)
        return [](const uint8_t* i, uint8_t* o, int w, const PaletteTables&) {
            rgb_to_ycbcr_row(i, o, w);
        };
    if (to == Mode::CMYK && from == Mode::RGB)
        return
            [](const uint8_t* i, uint8_t* o, int w, const PaletteTables&) { rgb_to_cmyk(i, o, w); };
    if (to == Mode::RGBA && from == Mode::RGB)
        return
            [](const uint8_t* i, uint8_t* o, int w, const PaletteTables&) { rgb_to_rgba(i, o, w); };
    return nullptr;
}

// Any 8-bit mode to any 8-bit mode other than 'P' and 'PA'; '1' comes out as grey.
Image convert_rows(const Image& src, Mode to) {
    const Mode from = src.mode();
    Image out = Image::uninitialized(to, src.width(), src.height());
    const PaletteTables tables =
        mode_info(from).has_palette ? palette_tables(src) : PaletteTables{};
    const auto key = mode_info(to).has_alpha ? colour_key(src) : std::nullopt;
    DirectRow direct = key ? nullptr : direct_row(from, to);
    const size_t rgba_bytes = checked_mul(static_cast<size_t>(src.width()), 4);
    const int64_t row_cost =
        checked_add(checked_add(src.stride(), out.stride()), direct ? 0 : rgba_bytes);
    parallel_rows(src.height(), rows_per_band(row_cost), [&](int64_t y0, int64_t y1) {
        std::vector<uint8_t> rgba(direct ? 0 : rgba_bytes);
        for (int y = static_cast<int>(y0); y < y1; ++y) {
            if (direct) {
                direct(src.row(y), out.row(y), src.width(), tables);
                continue;
            }
            to_rgba(from, src.row(y), rgba.data(), src.width(), tables);
            if (key)
                for (int x = 0; x < src.width(); ++x)
                    if (std::memcmp(rgba.data() + 4 * x, key->data(), 3) == 0) rgba[4 * x + 3] = 0;
            from_rgba(to, rgba.data(), out.row(y), src.width());
        }
    });
    return out;
}

// ---- '1' -----------------------------------------------------------------------------------

// Floyd-Steinberg along one row: the error carried to the right and the partial sums for the
// row below stay in registers, and each slot of the row below is written once, complete.
struct Diffusion {
    int32_t right = 0;    // 7 e[x - 1]
    int32_t pending = 0;  // e[x - 2] + 5 e[x - 1], the row below at x - 1 so far
    int32_t last = 0;     // e[x - 1]

    // Pixel x of `p` with the errors `cur` handed down to its row; `next` is the row below's.
    [[gnu::always_inline]] void step(uint8_t* p, const int32_t* cur, int32_t* next, int x) {
        int v = p[x] + ((cur[x] + right + 8) >> 4);
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        const int o = v >= 128 ? 255 : 0;
        p[x] = static_cast<uint8_t>(o);
        const int32_t e = v - o;
        right = 7 * e;
        if (x > 0) next[x - 1] = pending + 3 * e;
        pending = last + 5 * e;
        last = e;
    }
    void finish(int32_t* next, int w) const { next[w - 1] = pending; }
};

// In place on grey values: v >= 128 is white, or Floyd-Steinberg around that threshold.
void make_bilevel(Image& grey, Dither dither) {
    const int w = grey.width();
    if (dither == Dither::None) {
        parallel_for_rows(grey.height(), w, [&](int y) {
            uint8_t* __restrict p = grey.row(y);
            for (int x = 0; x < w; ++x)
                p[x] = p[x] >= 128 ? 255 : 0;
        });
        return;
    }
    if (w == 0) return;
    // Errors in sixteenths: 7 to the right; 3, 5, 1 below left, below, below right. Along a row
    // every pixel waits on the one before it, so ROWS rows run interleaved, each one pixel behind
    // the row above, which by then has finished the errors it hands down. The arithmetic per
    // pixel is unchanged, so the result is that of one row after the other.
    constexpr int ROWS = 3;
    const size_t n = static_cast<size_t>(w);
    std::vector<int32_t> errors(checked_mul(n, ROWS + 1), 0);
    auto incoming = [&](int y) { return errors.data() + static_cast<size_t>(y % (ROWS + 1)) * n; };
    for (int y0 = 0; y0 < grey.height(); y0 += ROWS) {
        const int rows = std::min(ROWS, grey.height() - y0);
        uint8_t* p[ROWS] = {};
        int32_t* e[ROWS + 1] = {};
        Diffusion d[ROWS];
        for (int k = 0; k <= rows; ++k)
            e[k] = incoming(y0 + k);
        for (int k = 0; k < rows; ++k)
            p[k] = grey.row(y0 + k);
        // The ragged start and end of the staggered rows.
        auto column = [&](int x) {
            for (int k = 0; k < rows; ++k) {
                const int xk = x - k;
                if (xk == w)
                    d[k].finish(e[k + 1], w);
                else if (xk >= 0 && xk < w)
                    d[k].step(p[k], e[k], e[k + 1], xk);
            }
        };
        int x = 0;
        if (rows == ROWS) {
            for (; x < ROWS - 1 && x < w; ++x)
                column(x);
            for (; x < w; ++x)
                for (int k = 0; k < ROWS; ++k)
                    d[k].step(p[k], e[k], e[k + 1], x - k);
        }
        for (; x < w + rows; ++x)
            column(x);
    }
}

// ---- 'I', 'F', 'I;16' ----------------------------------------------------------------------

// To grey values in an 'L' image, or in a '1' image that is thresholded next.
Image deep_to_grey(const Image& src, Mode to) {
    Image out(to, src.width(), src.height());
    const int w = src.width();
    switch (src.mode()) {
        case Mode::I16:
            for (int y = 0; y < src.height(); ++y) {
                const uint16_t* in = src.row_as<uint16_t>(y);
                uint8_t* o = out.row(y);
                for (int x = 0; x < w; ++x)
                    o[x] = static_cast<uint8_t>(in[x] >> 8);
            }
            break;
        case Mode::I: {
            // Values that already are 8-bit stay; a wider range is scaled to fit.
            int32_t largest = 0;
            for (int y = 0; y < src.height(); ++y) {
                const int32_t* in = src.row_as<int32_t>(y);
                for (int x = 0; x < w; ++x)
                    largest = std::max(largest, in[x]);
            }
            for (int y = 0; y < src.height(); ++y) {
                const int32_t* in = src.row_as<int32_t>(y);
                uint8_t* o = out.row(y);
                if (largest <= 255) {
                    for (int x = 0; x < w; ++x)
                        o[x] = static_cast<uint8_t>(std::clamp(in[x], 0, 255));
                } else {
                    for (int x = 0; x < w; ++x)
                        o[x] = in[x] <= 0 ? 0
                                          : static_cast<uint8_t>((int64_t{in[x]} * 510 + largest) /
                                                                 (2 * int64_t{largest}));
                }
            }
            break;
        }
        case Mode::F:
            for (int y = 0; y < src.height(); ++y) {
                const float* in = src.row_as<float>(y);
                uint8_t* o = out.row(y);
                for (int x = 0; x < w; ++x) {
                    const float v = in[x];
                    o[x] = !(v > 0.0f) ? 0 : (v >= 255.0f ? 255 : static_cast<uint8_t>(v + 0.5f));
                }
            }
            break;
        default:
            refuse(src.mode(), Mode::L);
    }
    return out;
}

int32_t float_to_int(float v) {
    if (!(v == v)) return 0;
    const double r = std::nearbyint(static_cast<double>(v));
    return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Between the deep modes, and from 'L', '1' or 'RGB' into them.
Image to_deep(const Image& src, Mode to) {
    const int w = src.width();
    Image out(to, w, src.height());
    const Mode from = src.mode();
    parallel_for_rows(src.height(), checked_add(src.stride(), out.stride()), [&](int y) {
        const uint8_t* in = src.row(y);
        for (int x = 0; x < w; ++x) {
            // The value in the target's own scale, as a double (exact for every source type).
            double v = 0;
            switch (from) {
                case Mode::One:
                case Mode::L:
                    v = to == Mode::I16 ? in[x] * 257.0 : in[x];
                    break;
                case Mode::RGB: {
                    const uint8_t* p = in + 3 * x;
                    if (to == Mode::F)
                        v = p[0] * 0.299 + p[1] * 0.587 + p[2] * 0.114;
                    else
                        v = luma(p[0], p[1], p[2]) * (to == Mode::I16 ? 257.0 : 1.0);
                    break;
                }
                case Mode::I: {
                    int32_t i;
                    std::memcpy(&i, in + 4 * x, 4);
                    v = i;
                    break;
                }
                case Mode::F: {
                    float f;
                    std::memcpy(&f, in + 4 * x, 4);
                    v = to == Mode::F ? f : float_to_int(f);
                    break;
                }
                case Mode::I16: {
                    uint16_t s;
                    std::memcpy(&s, in + 2 * x, 2);
                    v = s;
                    break;
                }
                default:
                    refuse(from, to);
            }
            uint8_t* o = out.row(y) + static_cast<size_t>(x) * out.pixel_size();
            if (to == Mode::F) {
                const auto f = static_cast<float>(v);
                std::memcpy(o, &f, 4);
            } else if (to == Mode::I) {
                const auto i = static_cast<int32_t>(v);
                std::memcpy(o, &i, 4);
            } else {
                const auto s = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
                std::memcpy(o, &s, 2);
            }
        }
    });
    return out;
}

// ---- colour matrix -------------------------------------------------------------------------

Image convert_matrix(const Image& src, Mode to, const std::vector<double>& m) {
    if (src.mode() != Mode::RGB || (to != Mode::RGB && to != Mode::L))
        throw ModeError("convert: a colour matrix takes RGB to RGB or L, not " +
                        std::string(src.mode_name()) + " to " + std::string(mode_name(to)));
    const size_t rows = to == Mode::RGB ? 3 : 1;
    if (m.size() != 4 * rows)
        throw Error("convert: a colour matrix to " + std::string(mode_name(to)) + " needs " +
                    std::to_string(4 * rows) + " values");
    float k[12];
    for (size_t i = 0; i < m.size(); ++i)
        k[i] = static_cast<float>(m[i]);
    Image out(to, src.width(), src.height());
    const int w = src.width();
    parallel_for_rows(src.height(), checked_add(src.stride(), out.stride()), [&](int y) {
        const uint8_t* __restrict in = src.row(y);
        uint8_t* __restrict o = out.row(y);
        for (int x = 0; x < w; ++x) {
            const float r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
            for (size_t j = 0; j < rows; ++j) {
                const float v = k[4 * j] * r + k[4 * j + 1] * g + k[4 * j + 2] * b + k[4 * j + 3];
                o[rows * x + j] =
                    !(v > 0.0f) ? 0 : (v >= 255.0f ? 255 : static_cast<uint8_t>(v + 0.5f));
            }
        }
    });
    return out;
}

// ---- palettes ------------------------------------------------------------------------------

Dither default_dither(const ConvertOptions& o, PaletteKind kind) {
    if (o.dither) return *o.dither;
    return kind == PaletteKind::Web || kind == PaletteKind::Fixed ? Dither::FloydSteinberg
                                                                  : Dither::None;
}

void check_colors(int colors) {
    if (colors < 1 || colors > 256)
        throw Error("convert: palette size must be 1 to 256 colours, not " +
                    std::to_string(colors));
}

// Grey values onto a greyscale palette of n levels (exact nearest level by table).
Image grey_to_palette(const Image& grey, int n, Dither dither) {
    Palette palette = n >= 2 ? Palette::greyscale(n) : Palette{{0, 0, 0}};
    if (dither == Dither::FloydSteinberg)
        return map_to_palette(convert_rows(grey, Mode::RGB), palette, dither);
    uint8_t nearest[256];
    for (int v = 0; v < 256; ++v)
        nearest[v] = static_cast<uint8_t>(get_closest_palette_color(
            palette,
            Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)}));
    Image out(Mode::P, grey.width(), grey.height());
    out.set_palette(std::move(palette));
    const int step = grey.pixel_size();
    parallel_for_rows(grey.height(), checked_add(grey.stride(), out.stride()), [&](int y) {
        const uint8_t* __restrict in = grey.row(y);
        uint8_t* __restrict o = out.row(y);
        for (int x = 0; x < grey.width(); ++x)
            o[x] = nearest[in[step * x]];
    });
    return out;
}

// The index plane of a conversion to 'P' or 'PA'. Sets `same_indices` when the source's
// palette indices survive unchanged.
Image to_palette(const Image& src, const ConvertOptions& o, bool& same_indices) {
    const Mode from = src.mode();
    same_indices = false;
    PaletteKind kind = o.palette_kind;
    if (kind == PaletteKind::Auto) {
        if (from == Mode::P || from == Mode::PA) {
            same_indices = true;
            Image out(Mode::P, src.width(), src.height());
            out.set_palette(src.palette());
            const int step = src.pixel_size();
            for (int y = 0; y < src.height(); ++y) {
                const uint8_t* in = src.row(y);
                uint8_t* dst = out.row(y);
                for (int x = 0; x < src.width(); ++x)
                    dst[x] = in[step * x];
            }
            return out;
        }
        if (is_grey_source(from)) {
            check_colors(o.colors);
            return grey_to_palette(src, o.colors, default_dither(o, kind));
        }
        kind = PaletteKind::Web;
    }
    const Dither dither = default_dither(o, kind);
    Image converted;
    if (from != Mode::RGB) converted = convert_rows(src, Mode::RGB);
    const Image& rgb = from == Mode::RGB ? src : converted;
    switch (kind) {
        case PaletteKind::Web:
            return map_to_web_palette(rgb, dither);
        case PaletteKind::Adaptive:
            check_colors(o.colors);
            return map_to_palette(rgb, adaptive_palette(rgb, o.colors), dither);
        default:
            if (o.palette.size() < 1 || o.palette.size() > 256 || o.palette.rgb.size() % 3)
                throw Error("convert: a fixed palette needs 1 to 256 RGB entries");
            return map_to_palette(rgb, o.palette, dither);
    }
}

// Index plane plus the source's alpha (255 without one; 0 at a transparent index).
Image with_alpha(const Image& indices, const Image& src) {
    Image out(Mode::PA, indices.width(), indices.height());
    out.set_palette(indices.palette());
    const bool has_alpha = mode_info(src.mode()).has_alpha;
    const int step = src.pixel_size();
    const int transparent = transparent_index(src);  // only a 'P' source has one
    parallel_for_rows(indices.height(), checked_add(src.stride(), out.stride()), [&](int y) {
        const uint8_t* __restrict in = indices.row(y);
        const uint8_t* __restrict s = src.row(y);
        uint8_t* __restrict o = out.row(y);
        for (int x = 0; x < indices.width(); ++x) {
            o[2 * x] = in[x];
            if (has_alpha)
                o[2 * x + 1] = s[step * x + step - 1];
            else
                o[2 * x + 1] = transparent >= 0 && s[x] == transparent ? 0 : 255;
        }
    });
    return out;
}

void carry_info(const Image& src, Image& out, bool same_indices) {
    out.info() = src.info();
    if (!same_indices || out.mode() != Mode::P) {
        // A transparent index turned into alpha, or indices that name other colours now.
        out.info_erase("transparency");
        out.info_erase("transcolor");
    }
    if (!same_indices) out.info_erase("background");
}

}  // namespace

Image convert(const Image& image, Mode target, const ConvertOptions& options) {
    const Mode from = image.mode();
    check_pair(from, target);
    if (!options.matrix.empty()) {
        Image out = convert_matrix(image, target, options.matrix);
        carry_info(image, out, false);
        return out;
    }
    Image out;
    bool same_indices = false;
    if (target == Mode::P || target == Mode::PA) {
        if (is_deep(from)) refuse(from, target);
        Image indices = to_palette(image, options, same_indices);
        out = target == Mode::P ? std::move(indices) : with_alpha(indices, image);
    } else if (is_deep(target) || is_deep(from)) {
        if (is_deep(target)) {
            out = to_deep(image, target);
        } else {
            out = deep_to_grey(image, target == Mode::One ? Mode::One : Mode::L);
            if (target == Mode::RGB) out = convert_rows(out, Mode::RGB);
            if (target == Mode::One)
                make_bilevel(out, options.dither.value_or(Dither::FloydSteinberg));
        }
    } else if (target == Mode::One) {
        out = from == Mode::One ? image.copy() : convert_rows(image, Mode::One);
        if (from != Mode::One) make_bilevel(out, options.dither.value_or(Dither::FloydSteinberg));
    } else if (from == target) {
        out = image.copy();
        same_indices = true;
    } else {
        out = convert_rows(image, target);
    }
    carry_info(image, out, same_indices);
    return out;
}

}  // namespace imaging
