// Point operations through lookup tables and linear maps.
#include "imaging/ops/point.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "imaging/ops/simd.h"
#include "imaging/pool.h"

namespace imaging {
namespace {

using ByteTable = std::array<uint8_t, 256>;

ByteTable to_bytes(const Lut& table) {
    ByteTable t;
    for (int v = 0; v < 256; ++v)
        t[v] = static_cast<uint8_t>(std::clamp(table[v], 0, 255));
    return t;
}

// Eight lookups per 64-bit load and store: the table walk is the whole cost, so halving the
// memory operations around it matters more than anything a vectoriser could do here.
void map_bytes_words(const uint8_t* __restrict in, uint8_t* __restrict out, size_t i, size_t n,
                     const uint8_t* __restrict t) {
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, in + i, 8);
        uint64_t r = uint64_t{t[v & 255]} | uint64_t{t[(v >> 8) & 255]} << 8 |
                     uint64_t{t[(v >> 16) & 255]} << 16 | uint64_t{t[(v >> 24) & 255]} << 24 |
                     uint64_t{t[(v >> 32) & 255]} << 32 | uint64_t{t[(v >> 40) & 255]} << 40 |
                     uint64_t{t[(v >> 48) & 255]} << 48 | uint64_t{t[v >> 56]} << 56;
        std::memcpy(out + i, &r, 8);
    }
    for (; i < n; ++i)
        out[i] = t[in[i]];
}

#if IMAGING_X86_SIMD && !defined(_WIN32)
// With AVX-512 VBMI the whole table fits in four registers: two two-register byte permutes look
// up 64 samples in its lower and upper halves, and the top bit of each sample picks between
// them. Windows stays at the baseline: GCC there does not align the stack for spilled wide
// registers.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] size_t map_bytes_vbmi(const uint8_t* __restrict in,
                                                                     uint8_t* __restrict out,
                                                                     size_t n,
                                                                     const uint8_t* __restrict t) {
    const __m512i t0 = _mm512_loadu_si512(t), t1 = _mm512_loadu_si512(t + 64);
    const __m512i t2 = _mm512_loadu_si512(t + 128), t3 = _mm512_loadu_si512(t + 192);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i v = _mm512_loadu_si512(in + i);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
    }
    return i;
}

bool has_vbmi() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512vbmi") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }();
    return yes;
}
#endif

void map_bytes_serial(const uint8_t* __restrict in, uint8_t* __restrict out, size_t n,
                      const uint8_t* __restrict t) {
    size_t i = 0;
#if IMAGING_X86_SIMD && !defined(_WIN32)
    if (has_vbmi()) i = map_bytes_vbmi(in, out, n, t);
#endif
    map_bytes_words(in, out, i, n, t);
}

void map_bytes(const uint8_t* in, uint8_t* out, size_t n, const uint8_t* t) {
    parallel_range(n, 2, [&](size_t b, size_t e) { map_bytes_serial(in + b, out + b, e - b, t); });
}

template <int BANDS>
void map_pixels_serial(const uint8_t* __restrict in, uint8_t* __restrict out, size_t pixels,
                       const ByteTable* __restrict tables) {
    for (size_t i = 0; i < pixels; ++i, in += BANDS, out += BANDS)
        for (int b = 0; b < BANDS; ++b)
            out[b] = tables[b][in[b]];
}

template <int BANDS>
void map_pixels(const uint8_t* in, uint8_t* out, size_t pixels, const ByteTable* tables) {
    parallel_range(pixels, 2 * BANDS, [&](size_t b, size_t e) {
        map_pixels_serial<BANDS>(in + b * BANDS, out + b * BANDS, e - b, tables);
    });
}

void require_lut_mode(const Image& image, std::string_view op) {
    require_mode(image,
                 {Mode::One, Mode::L, Mode::P, Mode::LA, Mode::PA, Mode::RGB, Mode::RGBA,
                  Mode::CMYK, Mode::YCbCr, Mode::HSV, Mode::LAB, Mode::RGBX},
                 op);
}

Image same_shape(const Image& image) {
    Image out = Image::uninitialized(image.mode(), image.width(), image.height());
    if (mode_info(image.mode()).has_palette) out.set_palette(image.palette());
    out.info() = image.info();
    return out;
}

// '1' stores 0 or 255; a table may produce anything, so the result is brought back to the two
// levels at the midpoint.
void renormalise_bilevel(Image& image) {
    uint8_t* p = image.data();
    parallel_range(image.byte_size(), 2, [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i)
            p[i] = p[i] >= 128 ? 255 : 0;
    });
}

// The pixels [begin, end) of a linear map on a deep mode.
void point_linear_pixels(Mode mode, const uint8_t* in, uint8_t* o, size_t begin, size_t end,
                         double scale, double offset) {
    switch (mode) {
        case Mode::F:
            for (size_t i = begin; i < end; ++i) {
                float v;
                std::memcpy(&v, in + 4 * i, 4);
                v = static_cast<float>(v * scale + offset);
                std::memcpy(o + 4 * i, &v, 4);
            }
            break;
        case Mode::I:
            for (size_t i = begin; i < end; ++i) {
                int32_t v;
                std::memcpy(&v, in + 4 * i, 4);
                double r = v * scale + offset;
                if (std::isnan(r)) r = 0;
                r = std::clamp(r, double{std::numeric_limits<int32_t>::min()},
                               double{std::numeric_limits<int32_t>::max()});
                v = static_cast<int32_t>(std::llround(r));
                std::memcpy(o + 4 * i, &v, 4);
            }
            break;
        default:
            for (size_t i = begin; i < end; ++i) {
                uint16_t v;
                std::memcpy(&v, in + 2 * i, 2);
                double r = v * scale + offset;
                if (std::isnan(r)) r = 0;
                v = static_cast<uint16_t>(std::llround(std::clamp(r, 0.0, 65535.0)));
                std::memcpy(o + 2 * i, &v, 2);
            }
            break;
    }
}

}  // namespace

Lut identity_lut() {
    Lut t;
    for (int v = 0; v < 256; ++v)
        t[v] = v;
    return t;
}

Image point(const Image& image, const Lut& table) {
    require_lut_mode(image, "point");
    Image out = same_shape(image);
    const ByteTable t = to_bytes(table);
    map_bytes(image.data(), out.data(), image.byte_size(), t.data());
    if (image.mode() == Mode::One) renormalise_bilevel(out);
    return out;
}

Image point(const Image& image, std::span<const Lut> tables) {
    require_lut_mode(image, "point");
    const int bands = image.bands();
    if (static_cast<int>(tables.size()) != bands)
        throw Error("point: " + std::to_string(tables.size()) + " tables for " +
                    std::to_string(bands) + " bands");
    if (std::all_of(tables.begin(), tables.end(), [&](const Lut& t) { return t == tables[0]; }))
        return point(image, tables[0]);

    Image out = same_shape(image);
    std::array<ByteTable, 4> t;
    for (int b = 0; b < bands; ++b)
        t[b] = to_bytes(tables[b]);
    const size_t pixels = static_cast<size_t>(image.width()) * image.height();
    switch (bands) {
        case 2:
            map_pixels<2>(image.data(), out.data(), pixels, t.data());
            break;
        case 3:
            map_pixels<3>(image.data(), out.data(), pixels, t.data());
            break;
        default:
            map_pixels<4>(image.data(), out.data(), pixels, t.data());
            break;
    }
    return out;
}

Image point_linear(const Image& image, double scale, double offset) {
    require_mode(image, {Mode::I, Mode::F, Mode::I16}, "point");
    Image out = same_shape(image);
    const size_t pixels = static_cast<size_t>(image.width()) * image.height();
    const uint8_t* in = image.data();
    uint8_t* o = out.data();
    parallel_range(pixels, 8, [&](size_t begin, size_t end) {
        point_linear_pixels(image.mode(), in, o, begin, end, scale, offset);
    });
    return out;
}

Image point_to_bilevel(const Image& image, const Lut& table) {
    require_mode(image, {Mode::L}, "point");
    Image out = Image::uninitialized(Mode::One, image.width(), image.height());
    out.info() = image.info();
    ByteTable t;
    for (int v = 0; v < 256; ++v)
        t[v] = table[v] != 0 ? 255 : 0;
    map_bytes(image.data(), out.data(), image.byte_size(), t.data());
    return out;
}

}  // namespace imaging
