// Channels: band split and merge, single-band extraction, alpha replacement.
#include "imaging/ops/channels.h"

#include <cstring>
#include <string>

#include "imaging/checked.h"
#include "imaging/ops/simd.h"
#include "imaging/pool.h"

namespace imaging {
namespace {

bool single_band(Mode m) {
    return band_count(m) == 1;
}

// Copies band `band` of every pixel (stride `step`) into a contiguous row.
void take_band(const uint8_t* __restrict in, uint8_t* __restrict out, int width, int step,
               int band) {
    for (int x = 0; x < width; ++x)
        out[x] = in[step * x + band];
}

void put_band(const uint8_t* __restrict in, uint8_t* __restrict out, int width, int step,
              int band) {
    for (int x = 0; x < width; ++x)
        out[step * x + band] = in[x];
}

Image band_image(const Image& image, int band) {
    Image out = Image::uninitialized(Mode::L, image.width(), image.height());
    const int step = image.pixel_size();
    parallel_for_rows(image.height(), checked_add(image.stride(), out.stride()), [&](int y) {
        take_band(image.row(y), out.row(y), image.width(), step, band);
    });
    return out;
}

std::vector<std::string_view> band_names(Mode mode) {
    switch (mode) {
        case Mode::One:
            return {"1"};
        case Mode::L:
            return {"L"};
        case Mode::P:
            return {"P"};
        case Mode::LA:
            return {"L", "A"};
        case Mode::PA:
            return {"P", "A"};
        case Mode::RGB:
            return {"R", "G", "B"};
        case Mode::RGBA:
            return {"R", "G", "B", "A"};
        case Mode::RGBX:
            return {"R", "G", "B", "X"};
        case Mode::CMYK:
            return {"C", "M", "Y", "K"};
        case Mode::YCbCr:
            return {"Y", "Cb", "Cr"};
        case Mode::HSV:
            return {"H", "S", "V"};
        case Mode::LAB:
            return {"L", "A", "B"};
        case Mode::I:
            return {"I"};
        case Mode::F:
            return {"F"};
        case Mode::I16:
            return {"I"};
    }
    return {};
}

Mode alpha_mode(Mode mode) {
    switch (mode) {
        case Mode::One:
        case Mode::L:
        case Mode::LA:
            return Mode::LA;
        case Mode::P:
        case Mode::PA:
            return Mode::PA;
        case Mode::RGB:
        case Mode::RGBX:
        case Mode::RGBA:
            return Mode::RGBA;
        default:
            throw ModeError("put alpha: mode " + std::string(mode_name(mode)) +
                            " cannot take an alpha band");
    }
}

// Copies the colour bands of `image` into `out` (an alpha mode) and leaves alpha to the caller.
Image with_colour_of(const Image& image) {
    const Mode target = alpha_mode(image.mode());
    Image out(target, image.width(), image.height());
    if (mode_info(target).has_palette) out.set_palette(image.palette());
    out.info() = image.info();
    const int colour = band_count(target) - 1;
    const int in_step = image.pixel_size(), out_step = out.pixel_size();
    parallel_for_rows(image.height(), checked_add(image.stride(), out.stride()), [&](int y) {
        const uint8_t* __restrict in = image.row(y);
        uint8_t* __restrict o = out.row(y);
        for (int x = 0; x < image.width(); ++x)
            for (int b = 0; b < colour; ++b)
                o[out_step * x + b] = in[in_step * x + b];
    });
    if (image.mode() == Mode::P) {
        // The transparent index is now the alpha band's business.
        out.info_erase("transparency");
        out.info_erase("transcolor");
    }
    return out;
}

// ---- row kernels ------------------------------------------------------------------------
//
// Splitting and merging only move bytes, so the whole cost is regrouping them. Plain loops
// serve any processor and the row tails; with SSSE3 a byte shuffle regroups 16 pixels at once
// (3-byte pixels need it: SSE2 has no way to pick every third byte).

template <int STEP>
void split_plain(const uint8_t* __restrict in, uint8_t* const* out, int x, int width) {
    for (; x < width; ++x)
        for (int b = 0; b < STEP; ++b)
            out[b][x] = in[STEP * x + b];
}

template <int STEP>
void merge_plain(const uint8_t* const* in, uint8_t* __restrict out, int x, int width) {
    for (; x < width; ++x)
        for (int b = 0; b < STEP; ++b)
            out[STEP * x + b] = in[b][x];
}

#if IMAGING_X86_SIMD
using detail::shuffle_control;

inline __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store16(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

template <int STEP>
[[gnu::target("ssse3")]] void split_ssse3(const uint8_t* __restrict in, uint8_t* const* out,
                                          int width) {
    int x = 0;
    if constexpr (STEP == 2) {
        const __m128i low = _mm_set1_epi16(0x00FF);
        for (; x + 16 <= width; x += 16) {
            const __m128i a = load16(in + 2 * x), b = load16(in + 2 * x + 16);
            store16(out[0] + x, _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
            store16(out[1] + x, _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
        }
    } else if constexpr (STEP == 3) {
        // Band k of the 16 pixels in the 48 bytes a, b, c: byte 3 i + k, found in chunk j at
        // 3 i + k - 16 j.
        __m128i m[3][3];
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                m[k][j] = shuffle_control([=](int i) { return 3 * i + k - 16 * j; });
        for (; x + 16 <= width; x += 16) {
            const uint8_t* p = in + 3 * x;
            const __m128i a = load16(p), b = load16(p + 16), c = load16(p + 32);
            for (int k = 0; k < 3; ++k)
                store16(out[k] + x, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[k][0]),
                                                              _mm_shuffle_epi8(b, m[k][1])),
                                                 _mm_shuffle_epi8(c, m[k][2])));
        }
    } else {
        // Each 4-pixel chunk regrouped band by band, then a 4 x 4 transpose of 32-bit groups.
        const __m128i group = shuffle_control([](int i) { return 4 * (i % 4) + i / 4; });
        for (; x + 16 <= width; x += 16) {
            const uint8_t* p = in + 4 * x;
            const __m128i v0 = _mm_shuffle_epi8(load16(p), group);
            const __m128i v1 = _mm_shuffle_epi8(load16(p + 16), group);
            const __m128i v2 = _mm_shuffle_epi8(load16(p + 32), group);
            const __m128i v3 = _mm_shuffle_epi8(load16(p + 48), group);
            const __m128i t0 = _mm_unpacklo_epi32(v0, v1), t1 = _mm_unpackhi_epi32(v0, v1);
            const __m128i t2 = _mm_unpacklo_epi32(v2, v3), t3 = _mm_unpackhi_epi32(v2, v3);
            store16(out[0] + x, _mm_unpacklo_epi64(t0, t2));
            store16(out[1] + x, _mm_unpackhi_epi64(t0, t2));
            store16(out[2] + x, _mm_unpacklo_epi64(t1, t3));
            store16(out[3] + x, _mm_unpackhi_epi64(t1, t3));
        }
    }
    split_plain<STEP>(in, out, x, width);
}

template <int STEP>
[[gnu::target("ssse3")]] void merge_ssse3(const uint8_t* const* in, uint8_t* __restrict out,
                                          int width) {
    int x = 0;
    if constexpr (STEP == 2) {
        for (; x + 16 <= width; x += 16) {
            const __m128i a = load16(in[0] + x), b = load16(in[1] + x);
            store16(out + 2 * x, _mm_unpacklo_epi8(a, b));
            store16(out + 2 * x + 16, _mm_unpackhi_epi8(a, b));
        }
    } else if constexpr (STEP == 3) {
        // Output byte p = 16 j + i is band p % 3 of pixel p / 3.
        __m128i m[3][3];
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                m[k][j] = shuffle_control([=](int i) {
                    const int p = 16 * j + i;
                    return p % 3 == k ? p / 3 : -1;
                });
        for (; x + 16 <= width; x += 16) {
            const __m128i r = load16(in[0] + x), g = load16(in[1] + x), b = load16(in[2] + x);
            uint8_t* o = out + 3 * x;
            for (int j = 0; j < 3; ++j)
                store16(o + 16 * j, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, m[0][j]),
                                                              _mm_shuffle_epi8(g, m[1][j])),
                                                 _mm_shuffle_epi8(b, m[2][j])));
        }
    } else {
        for (; x + 16 <= width; x += 16) {
            const __m128i r = load16(in[0] + x), g = load16(in[1] + x);
            const __m128i b = load16(in[2] + x), a = load16(in[3] + x);
            const __m128i rg0 = _mm_unpacklo_epi8(r, g), rg1 = _mm_unpackhi_epi8(r, g);
            const __m128i ba0 = _mm_unpacklo_epi8(b, a), ba1 = _mm_unpackhi_epi8(b, a);
            uint8_t* o = out + 4 * x;
            store16(o, _mm_unpacklo_epi16(rg0, ba0));
            store16(o + 16, _mm_unpackhi_epi16(rg0, ba0));
            store16(o + 32, _mm_unpacklo_epi16(rg1, ba1));
            store16(o + 48, _mm_unpackhi_epi16(rg1, ba1));
        }
    }
    merge_plain<STEP>(in, out, x, width);
}

// RGB and alpha into RGBA, four pixels per shuffle. The 16-byte load at 3 x reaches four bytes
// past the four pixels, so the loop stops while two more pixels remain.
[[gnu::target("ssse3")]] int put_alpha_rgb_ssse3(const uint8_t* __restrict in,
                                                 const uint8_t* __restrict a,
                                                 uint8_t* __restrict out, int width) {
    const __m128i spread =
        shuffle_control([](int i) { return i % 4 == 3 ? -1 : i / 4 * 3 + i % 4; });
    const __m128i alpha = shuffle_control([](int i) { return i % 4 == 3 ? i / 4 : -1; });
    int x = 0;
    for (; x + 6 <= width; x += 4) {
        int32_t a4;
        std::memcpy(&a4, a + x, 4);
        store16(out + 4 * x, _mm_or_si128(_mm_shuffle_epi8(load16(in + 3 * x), spread),
                                          _mm_shuffle_epi8(_mm_cvtsi32_si128(a4), alpha)));
    }
    return x;
}
#endif

template <int STEP>
void split_row(const uint8_t* __restrict in, uint8_t* const* out, int width) {
#if IMAGING_X86_SIMD
    if (detail::cpu_has_ssse3()) return split_ssse3<STEP>(in, out, width);
#endif
    split_plain<STEP>(in, out, 0, width);
}

template <int STEP>
void merge_row(const uint8_t* const* in, uint8_t* __restrict out, int width) {
#if IMAGING_X86_SIMD
    if (detail::cpu_has_ssse3()) return merge_ssse3<STEP>(in, out, width);
#endif
    merge_plain<STEP>(in, out, 0, width);
}

// All bands in one pass over the source, with the pixel size fixed at compile time.
template <int STEP>
void split_rows(const Image& image, std::vector<Image>& bands) {
    parallel_for_rows(image.height(), static_cast<int64_t>(image.stride()) * 2, [&](int y) {
        uint8_t* out[STEP];
        for (int b = 0; b < STEP; ++b)
            out[b] = bands[b].row(y);
        split_row<STEP>(image.row(y), out, image.width());
    });
}

template <int STEP>
void merge_rows(const std::vector<const Image*>& bands, Image& out) {
    parallel_for_rows(out.height(), static_cast<int64_t>(out.stride()) * 2, [&](int y) {
        const uint8_t* in[STEP];
        for (int b = 0; b < STEP; ++b)
            in[b] = bands[b]->row(y);
        merge_row<STEP>(in, out.row(y), out.width());
    });
}

}  // namespace

std::vector<Image> split(const Image& image) {
    std::vector<Image> bands;
    if (single_band(image.mode())) {
        bands.push_back(image.copy());
        return bands;
    }
    for (int b = 0; b < image.bands(); ++b)
        bands.push_back(Image::uninitialized(Mode::L, image.width(), image.height()));
    switch (image.pixel_size()) {
        case 2:
            split_rows<2>(image, bands);
            break;
        case 3:
            split_rows<3>(image, bands);
            break;
        default:
            split_rows<4>(image, bands);
            break;
    }
    return bands;
}

Image merge(Mode mode, const std::vector<const Image*>& bands) {
    const int count = band_count(mode);
    if (static_cast<int>(bands.size()) != count)
        throw Error("merge: mode " + std::string(mode_name(mode)) + " needs " +
                    std::to_string(count) + " bands, not " + std::to_string(bands.size()));
    for (const Image* band : bands) {
        if (!band) throw Error("merge: missing band");
        if (band->width() != bands[0]->width() || band->height() != bands[0]->height())
            throw Error("merge: bands differ in size");
    }
    if (count == 1) {
        if (bands[0]->mode() != mode)
            throw ModeError("merge: a " + std::string(mode_name(mode)) + " image needs a " +
                            std::string(mode_name(mode)) + " band");
        return bands[0]->copy();
    }
    for (const Image* band : bands)
        if (band->mode() != Mode::L && band->mode() != Mode::One)
            throw ModeError("merge: bands must be L images, not " + std::string(band->mode_name()));
    Image out = Image::uninitialized(mode, bands[0]->width(), bands[0]->height());
    switch (out.pixel_size()) {
        case 2:
            merge_rows<2>(bands, out);
            break;
        case 3:
            merge_rows<3>(bands, out);
            break;
        default:
            merge_rows<4>(bands, out);
            break;
    }
    return out;
}

Image get_channel(const Image& image, int index) {
    if (index < 0 || index >= image.bands())
        throw Error("channel " + std::to_string(index) + " outside mode " +
                    std::string(image.mode_name()));
    if (single_band(image.mode())) return image.copy();
    return band_image(image, index);
}

Image get_channel(const Image& image, std::string_view name) {
    const auto names = band_names(image.mode());
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return get_channel(image, static_cast<int>(i));
    throw Error("mode " + std::string(image.mode_name()) + " has no channel " + std::string(name));
}

Image put_alpha(const Image& image, const Image& alpha) {
    if (alpha.mode() != Mode::L && alpha.mode() != Mode::One)
        throw ModeError("put alpha: the alpha band must be an L image, not " +
                        std::string(alpha.mode_name()));
    if (alpha.width() != image.width() || alpha.height() != image.height())
        throw Error("put alpha: the alpha band differs in size from the image");
    if (image.mode() == Mode::RGB) {
        // The common case in one pass: colour and alpha interleaved together.
        Image out = Image::uninitialized(Mode::RGBA, image.width(), image.height());
        out.info() = image.info();
        parallel_for_rows(image.height(), static_cast<int64_t>(out.stride()) * 2, [&](int y) {
            const uint8_t* __restrict in = image.row(y);
            const uint8_t* __restrict a = alpha.row(y);
            uint8_t* __restrict o = out.row(y);
            int x = 0;
#if IMAGING_X86_SIMD
            if (detail::cpu_has_ssse3()) x = put_alpha_rgb_ssse3(in, a, o, image.width());
#endif
            for (; x < image.width(); ++x) {
                o[4 * x] = in[3 * x];
                o[4 * x + 1] = in[3 * x + 1];
                o[4 * x + 2] = in[3 * x + 2];
                o[4 * x + 3] = a[x];
            }
        });
        return out;
    }
    Image out = with_colour_of(image);
    const int step = out.pixel_size();
    parallel_for_rows(out.height(), static_cast<int64_t>(out.stride()) * 2, [&](int y) {
        put_band(alpha.row(y), out.row(y), out.width(), step, step - 1);
    });
    return out;
}

Image put_alpha(const Image& image, uint8_t alpha) {
    Image out = with_colour_of(image);
    const int step = out.pixel_size();
    parallel_for_rows(out.height(), out.stride(), [&](int y) {
        uint8_t* __restrict o = out.row(y);
        for (int x = 0; x < out.width(); ++x)
            o[step * x + step - 1] = alpha;
    });
    return out;
}

}  // namespace imaging
