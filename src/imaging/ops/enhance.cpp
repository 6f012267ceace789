// Brightness, contrast, colour and sharpness as blends with a degenerate image.
#include "imaging/ops/enhance.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/checked.h"
#include "imaging/ops/point.h"
#include "imaging/ops/point_internal.h"
#include "imaging/pool.h"

namespace imaging {
namespace {

void require_enhance_mode(const Image& image, std::string_view op) {
    require_mode(image, {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA}, op);
}

bool has_alpha(const Image& image) {
    return mode_info(image.mode()).has_alpha;
}

// Blend with a uniform degenerate image is a table: level + factor * (v - level).
Image constant_blend(const Image& image, uint8_t level, double factor) {
    const int32_t w = detail::blend_weight(factor);
    Lut colour;
    for (int v = 0; v < 256; ++v)
        colour[v] = detail::blend_sample(level, v, w);
    std::vector<Lut> tables(image.bands(), colour);
    if (has_alpha(image)) tables.back() = identity_lut();
    return point(image, std::span<const Lut>(tables));
}

// Mean grey level, rounded; grey of a colour pixel as in the conversion to 'L'.
uint8_t grey_mean(const Image& image) {
    const size_t pixels = static_cast<size_t>(image.width()) * image.height();
    if (pixels == 0) return 0;
    const int n = image.pixel_size();
    const bool colour = image.bands() >= 3;
    std::atomic<uint64_t> sum{0};  // whole numbers: the same total in any order
    parallel_rows(image.height(), rows_per_band(image.stride()), [&](int64_t y0, int64_t y1) {
        uint64_t band = 0;
        for (int y = static_cast<int>(y0); y < y1; ++y) {
            const uint8_t* p = image.row(y);
            for (int x = 0; x < image.width(); ++x, p += n)
                band += colour ? detail::grey_of(p[0], p[1], p[2]) : p[0];
        }
        sum += band;
    });
    return static_cast<uint8_t>((sum + pixels / 2) / pixels);
}

template <int N>
[[gnu::noinline]] void grey_kernel(const uint8_t* __restrict in, uint8_t* __restrict grey,
                                   size_t pixels) {
    detail::vector_loop(pixels, [&](size_t i) {
        grey[i] = detail::grey_of(in[N * i], in[N * i + 1], in[N * i + 2]);
    });
}

void grey_row(const uint8_t* in, uint8_t* grey, size_t pixels, int n) {
    if (n == 3)
        grey_kernel<3>(in, grey, pixels);
    else
        grey_kernel<4>(in, grey, pixels);
}

// The colour samples moved away from (or towards) the pixel's grey; alpha copied.
template <int N>
[[gnu::noinline]] void colour_kernel(const uint8_t* __restrict in, const uint8_t* __restrict grey,
                                     uint8_t* __restrict out, size_t pixels, int32_t w) {
    detail::vector_loop(pixels, [&](size_t i) {
        const int32_t g = grey[i];
        for (int c = 0; c < 3; ++c)
            out[N * i + c] = detail::blend_sample(g, in[N * i + c], w);
        if constexpr (N == 4) out[N * i + 3] = in[N * i + 3];
    });
}

void colour_row(const uint8_t* in, const uint8_t* grey, uint8_t* out, size_t pixels, int n,
                int32_t w) {
    if (n == 3)
        colour_kernel<3>(in, grey, out, pixels, w);
    else
        colour_kernel<4>(in, grey, out, pixels, w);
}

Image grey_plane(const Image& image) {
    Image grey = Image::uninitialized(Mode::L, image.width(), image.height());
    parallel_for_rows(image.height(), checked_add(image.stride(), grey.stride()), [&](int y) {
        grey_row(image.row(y), grey.row(y), image.width(), image.pixel_size());
    });
    return grey;
}

// 3 x 3 smoothing of the inner bytes of one row; samples of a band are N bytes apart.
template <int N>
[[gnu::noinline]] void smooth_kernel(const uint8_t* __restrict r0, const uint8_t* __restrict r1,
                                     const uint8_t* __restrict r2, uint8_t* __restrict out,
                                     size_t count) {
    detail::vector_loop(count, [&](size_t j) {
        const size_t i = j + N;
        const uint32_t sum = uint32_t{r0[i - N]} + r0[i] + r0[i + N] + r1[i - N] + 5u * r1[i] +
                             r1[i + N] + r2[i - N] + r2[i] + r2[i + N];
        out[i] = static_cast<uint8_t>((sum + 6) / 13);
    });
}

// The smoothed image; its border is the image's own border, alpha is smoothed too (the blend
// after it restores alpha).
Image smoothed(const Image& image) {
    Image out = Image::uninitialized(image.mode(), image.width(), image.height());
    const int w = image.width();
    const int h = image.height();
    const int n = image.pixel_size();
    if (out.empty()) return out;
    parallel_for_rows(h, static_cast<int64_t>(image.stride()) * 4, [&](int y) {
        std::memcpy(out.row(y), image.row(y), image.stride());
        if (y == 0 || y == h - 1 || w < 3) return;
        const uint8_t* r0 = image.row(y - 1);
        const uint8_t* r1 = image.row(y);
        const uint8_t* r2 = image.row(y + 1);
        const size_t inner = static_cast<size_t>(w - 2) * n;
        switch (n) {
            case 1:
                smooth_kernel<1>(r0, r1, r2, out.row(y), inner);
                break;
            case 2:
                smooth_kernel<2>(r0, r1, r2, out.row(y), inner);
                break;
            case 3:
                smooth_kernel<3>(r0, r1, r2, out.row(y), inner);
                break;
            default:
                smooth_kernel<4>(r0, r1, r2, out.row(y), inner);
                break;
        }
    });
    return out;
}

[[gnu::noinline]] void blend_kernel(const uint8_t* __restrict a, const uint8_t* __restrict b,
                                    uint8_t* __restrict out, size_t n, int32_t w) {
    detail::vector_loop(n, [&](size_t i) { out[i] = detail::blend_sample(a[i], b[i], w); });
}

// blend(degenerate, image, factor) with the image's alpha put back.
Image blend_keeping_alpha(const Image& degenerate, const Image& image, double factor) {
    Image out = Image::uninitialized(image.mode(), image.width(), image.height());
    out.info() = image.info();
    const int32_t w = detail::blend_weight(factor);
    const bool alpha = has_alpha(image);
    const int n = image.pixel_size();
    const uint8_t* a = degenerate.data();
    const uint8_t* in = image.data();
    uint8_t* o = out.data();
    const size_t pixels = static_cast<size_t>(image.width()) * image.height();
    parallel_range(pixels, 3 * n, [&](size_t p0, size_t p1) {
        const size_t b = p0 * n, e = p1 * n;
        blend_kernel(a + b, in + b, o + b, e - b, w);
        if (alpha)
            for (size_t i = p0; i < p1; ++i)
                o[i * n + n - 1] = in[i * n + n - 1];
    });
    return out;
}

Image colour_blend(const Image& image, const Image* grey, double factor) {
    if (image.bands() < 3) return image.copy();  // a grey image is its own grey version
    Image out = Image::uninitialized(image.mode(), image.width(), image.height());
    out.info() = image.info();
    const int32_t w = detail::blend_weight(factor);
    const int n = image.pixel_size();
    parallel_rows(image.height(), rows_per_band(image.stride() * 2), [&](int64_t y0, int64_t y1) {
        std::vector<uint8_t> row_grey(grey ? 0 : static_cast<size_t>(image.width()));
        for (int y = static_cast<int>(y0); y < y1; ++y) {
            const uint8_t* g = grey ? grey->row(y) : row_grey.data();
            if (!grey) grey_row(image.row(y), row_grey.data(), image.width(), n);
            colour_row(image.row(y), g, out.row(y), image.width(), n, w);
        }
    });
    return out;
}

}  // namespace

Image enhance_brightness(const Image& image, double factor) {
    require_enhance_mode(image, "brightness");
    return constant_blend(image, 0, factor);
}

Image enhance_contrast(const Image& image, double factor) {
    require_enhance_mode(image, "contrast");
    return constant_blend(image, grey_mean(image), factor);
}

Image enhance_color(const Image& image, double factor) {
    require_enhance_mode(image, "color");
    return colour_blend(image, nullptr, factor);
}

Image enhance_sharpness(const Image& image, double factor) {
    require_enhance_mode(image, "sharpness");
    return blend_keeping_alpha(smoothed(image), image, factor);
}

Enhancer::Enhancer(Enhancement kind, const Image& image) : kind_(kind) {
    require_enhance_mode(image, "enhance");
    image_ = image.copy();
    switch (kind_) {
        case Enhancement::Brightness:
            break;
        case Enhancement::Contrast:
            mean_ = grey_mean(image_);
            break;
        case Enhancement::Color:
            if (image_.bands() >= 3) degenerate_ = grey_plane(image_);
            break;
        case Enhancement::Sharpness:
            degenerate_ = smoothed(image_);
            break;
    }
}

Image Enhancer::enhance(double factor) const {
    switch (kind_) {
        case Enhancement::Brightness:
            return constant_blend(image_, 0, factor);
        case Enhancement::Contrast:
            return constant_blend(image_, mean_, factor);
        case Enhancement::Color:
            return colour_blend(image_, image_.bands() >= 3 ? &degenerate_ : nullptr, factor);
        case Enhancement::Sharpness:
            break;
    }
    return blend_keeping_alpha(degenerate_, image_, factor);
}

}  // namespace imaging
