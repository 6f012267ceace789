// Photo effects: each recipe runs as few passes over the picture as its steps allow. The
// matrix, the vignette multiply and the per-channel brightness are fused into one pass; the
// polaroid's contrast needs the mean grey of the matrixed picture first, so it takes two. The
// tables inside the fused passes come from the library's own operations applied to a ramp of
// all 256 values, so that the rounding is the library's.
#include "core/adjust/photo_effects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/checked.h"
#include "imaging/ops/blend.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/enhance.h"
#include "imaging/ops/point.h"
#include "imaging/ops/resize.h"
#include "imaging/pool.h"

namespace core {
namespace {

using imaging::Image;
using imaging::Mode;
using Table = std::array<uint8_t, 256>;

constexpr int MASK_SIZE = 200;

// 0..255 in one row of `mode` ('L': v; 'RGB': v, v, v).
Image ramp(Mode mode) {
    Image img(mode, 256, 1);
    const int n = img.pixel_size();
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < n; ++c)
            img.row(0)[n * v + c] = static_cast<uint8_t>(v);
    return img;
}

Table band_of(const Image& ramp_result, int band) {
    Table t;
    const int n = ramp_result.pixel_size();
    for (int v = 0; v < 256; ++v)
        t[v] = ramp_result.row(0)[n * v + band];
    return t;
}

Table identity_table() {
    Table t;
    for (int v = 0; v < 256; ++v)
        t[v] = static_cast<uint8_t>(v);
    return t;
}

// The library's brightness enhancement of one channel as a table.
Table brightness_table(double factor) {
    return band_of(imaging::enhance_brightness(ramp(Mode::L), factor), 0);
}

// round(x / 255) for x in 0..65025.
inline uint32_t div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// The grey value of a colour that the library's contrast enhancement averages.
inline uint32_t contrast_grey(uint32_t r, uint32_t g, uint32_t b) {
    return (r * 299 + g * 587 + b * 114 + 500) / 1000;
}

// The picture to work on: 'RGB', or 'RGBA' when the document has alpha (which every step
// below carries through untouched). `owned` holds a conversion when one was needed.
const Image& working_image(const Image& image, Image& owned) {
    if (image.mode() == Mode::RGB || image.mode() == Mode::RGBA) return image;
    const bool alpha = imaging::mode_info(image.mode()).has_alpha;
    owned = imaging::convert(image, alpha ? Mode::RGBA : Mode::RGB);
    return owned;
}

// One matrix row applied to a block of pixels held band by band; a loop the compiler turns
// into vector arithmetic, with the library's rounding.
template <int B>
[[gnu::noinline]] void matrix_block(const float* __restrict r, const float* __restrict g,
                                    const float* __restrict b, const float* __restrict k,
                                    int32_t* __restrict out) {
    for (int i = 0; i < B; ++i) {
        // The sums stay far inside the int range, so clamping after the conversion is exact;
        // clamping the float first would keep the loop scalar (GCC will not vectorise it).
        const int32_t v =
            static_cast<int32_t>(k[0] * r[i] + k[1] * g[i] + k[2] * b[i] + k[3] + 0.5f);
        out[i] = v < 0 ? 0 : (v > 255 ? 255 : v);
    }
}

// out = matrix (in), alpha copied; returns the sum of the results' grey values when asked.
// Bands of rows run on the worker pool; the sum is of whole numbers, the same in any order.
template <int N, bool SUM>
uint64_t matrix_rows(const Image& in, Image& out, const ColourMatrix& m) {
    constexpr int B = 64;
    float k[12];
    for (int i = 0; i < 12; ++i)
        k[i] = static_cast<float>(m[i]);
    std::atomic<uint64_t> total{0};
    const int w = in.width();
    imaging::parallel_rows(in.height(), imaging::rows_per_band(in.stride() * 8),
                           [&](int64_t y0, int64_t y1) {
                               uint64_t grey_sum = 0;
                               // Zeroed: a short last block computes lanes past the row end too,
                               // which are not stored.
                               alignas(32) float r[B] = {}, g[B] = {}, b[B] = {};
                               alignas(32) int32_t o[3][B];
                               for (int y = static_cast<int>(y0); y < y1; ++y) {
                                   const uint8_t* __restrict s = in.row(y);
                                   uint8_t* __restrict d = out.row(y);
                                   for (int x0 = 0; x0 < w; x0 += B) {
                                       const int n = std::min(B, w - x0);
                                       const uint8_t* p = s + static_cast<size_t>(N) * x0;
                                       for (int i = 0; i < n; ++i) {
                                           r[i] = p[N * i];
                                           g[i] = p[N * i + 1];
                                           b[i] = p[N * i + 2];
                                       }
                                       for (int c = 0; c < 3; ++c)
                                           matrix_block<B>(r, g, b, k + 4 * c, o[c]);
                                       uint8_t* q = d + static_cast<size_t>(N) * x0;
                                       for (int i = 0; i < n; ++i) {
                                           q[N * i] = static_cast<uint8_t>(o[0][i]);
                                           q[N * i + 1] = static_cast<uint8_t>(o[1][i]);
                                           q[N * i + 2] = static_cast<uint8_t>(o[2][i]);
                                           if constexpr (N == 4) q[N * i + 3] = p[N * i + 3];
                                           if constexpr (SUM)
                                               grey_sum += contrast_grey(o[0][i], o[1][i], o[2][i]);
                                       }
                                   }
                               }
                               total += grey_sum;
                           });
    return total;
}

Image apply_matrix(const Image& work, const ColourMatrix& m, uint64_t* grey_sum = nullptr) {
    Image out = Image::uninitialized(work.mode(), work.width(), work.height());
    const bool rgba = work.mode() == Mode::RGBA;
    if (grey_sum)
        *grey_sum = rgba ? matrix_rows<4, true>(work, out, m) : matrix_rows<3, true>(work, out, m);
    else
        rgba ? matrix_rows<4, false>(work, out, m) : matrix_rows<3, false>(work, out, m);
    return out;
}

// out_c = post_c[pre_c[in_c] * mask / 255] for the three colour channels, alpha copied.
template <int N>
void tone_rows(const Image& in, Image& out, const Image& mask, const Table (&pre)[3],
               const Table (&post)[3]) {
    imaging::parallel_for_rows(in.height(), imaging::checked_mul(in.stride(), 3), [&](int y) {
        const uint8_t* __restrict s = in.row(y);
        const uint8_t* __restrict m = mask.row(y);
        uint8_t* __restrict d = out.row(y);
        for (int x = 0; x < in.width(); ++x, s += N, d += N) {
            const uint32_t k = m[x];
            d[0] = post[0][div255(pre[0][s[0]] * k)];
            d[1] = post[1][div255(pre[1][s[1]] * k)];
            d[2] = post[2][div255(pre[2][s[2]] * k)];
            if constexpr (N == 4) d[3] = s[3];
        }
    });
}

Image apply_tone(const Image& work, const Table (&pre)[3], const Table (&post)[3]) {
    const Image mask = create_vignette(work.width(), work.height());
    Image out = Image::uninitialized(work.mode(), work.width(), work.height());
    if (work.mode() == Mode::RGBA)
        tone_rows<4>(work, out, mask, pre, post);
    else
        tone_rows<3>(work, out, mask, pre, post);
    return out;
}

// The result in the document's terms: 'RGB', or 'RGBA' with the document's own alpha.
Image finish(Image out, const Image& document) {
    out.info() = document.info();
    // Indices of a palette no longer mean anything in a colour picture.
    for (const char* key : {"transparency", "transcolor", "background"})
        out.info_erase(key);
    return out;
}

}  // namespace

Image create_vignette(int width, int height) {
    Image mask(Mode::L, MASK_SIZE, MASK_SIZE);
    const double half = MASK_SIZE / 2.0;
    const double m = std::sqrt(2.0) * MASK_SIZE / 2.0;
    for (int y = 0; y < MASK_SIZE; ++y) {
        uint8_t* row = mask.row(y);
        for (int x = 0; x < MASK_SIZE; ++x) {
            const double dx = x - half, dy = y - half;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double c = std::max(r - 90.0, 0.0) * 255.0 / (m - 90.0);
            row[x] = static_cast<uint8_t>(255.0 - 0.6 * c);
        }
    }
    if (width == MASK_SIZE && height == MASK_SIZE) return mask;
    return imaging::resize(mask, width, height, imaging::Resample::Bicubic);
}

Image gamma_correction(const Image& image, double gamma) {
    const double scale = std::pow(255.0, 1.0 - gamma);
    return imaging::point(image,
                          imaging::make_lut([&](int v) { return std::pow(v, gamma) * scale; }));
}

Image effect_lomograph(const Image& image) {
    Image owned;
    const Image& work = working_image(image, owned);
    // A diagonal matrix is a table per channel.
    std::vector<double> matrix(LOMOGRAPH_MATRIX.begin(), LOMOGRAPH_MATRIX.end());
    imaging::ConvertOptions o;
    o.matrix = matrix;
    const Image scaled = imaging::convert(ramp(Mode::RGB), Mode::RGB, o);
    const Table pre[3] = {band_of(scaled, 0), band_of(scaled, 1), band_of(scaled, 2)};
    const Table post[3] = {brightness_table(LOMOGRAPH_BRIGHTNESS[0]),
                           brightness_table(LOMOGRAPH_BRIGHTNESS[1]),
                           brightness_table(LOMOGRAPH_BRIGHTNESS[2])};
    return finish(apply_tone(work, pre, post), image);
}

Image effect_polaroid(const Image& image) {
    Image owned;
    const Image& work = working_image(image, owned);
    uint64_t grey_sum = 0;
    const Image matrixed = apply_matrix(work, POLAROID_MATRIX, &grey_sum);
    const uint64_t pixels = static_cast<uint64_t>(work.width()) * work.height();
    const auto mean = static_cast<uint8_t>(pixels ? (grey_sum + pixels / 2) / pixels : 0);
    // The contrast step: a blend towards a uniform grey at the mean, as a table.
    const Table contrast =
        band_of(imaging::blend(Image::filled(Mode::L, 256, 1, imaging::Pixel::of({double(mean)})),
                               ramp(Mode::L), POLAROID_CONTRAST),
                0);
    const Table pre[3] = {contrast, contrast, contrast};
    const Table post[3] = {brightness_table(POLAROID_BRIGHTNESS[0]),
                           brightness_table(POLAROID_BRIGHTNESS[1]),
                           brightness_table(POLAROID_BRIGHTNESS[2])};
    return finish(apply_tone(matrixed, pre, post), image);
}

Image effect_sepia(const Image& image) {
    Image owned;
    return finish(apply_matrix(working_image(image, owned), SEPIA_MATRIX), image);
}

Image effect_vignette(const Image& image) {
    Image owned;
    const Image& work = working_image(image, owned);
    const Table same = identity_table();
    const Table pre[3] = {same, same, same};
    return finish(apply_tone(work, pre, pre), image);
}

Image pointillism_colours(const Image& image) {
    imaging::require_pixels(image, "pointillism");
    const Mode mode = image.mode();
    const bool indexed = mode == Mode::One || mode == Mode::P || mode == Mode::PA;
    return imaging::resize(image, image.width() / 9 + (image.width() % 9 != 0),
                           image.height() / 9 + (image.height() % 9 != 0),
                           indexed ? imaging::Resample::Nearest : imaging::Resample::Bicubic);
}

}  // namespace core
