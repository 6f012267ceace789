// Whole-image operations give the same bytes on one thread as on several.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/codecs/registry.h"
#include "imaging/ops/autocontrast.h"
#include "imaging/ops/blend.h"
#include "imaging/ops/box_blur.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/composite.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/enhance.h"
#include "imaging/ops/equalize.h"
#include "imaging/ops/filter_kernels.h"
#include "imaging/ops/gaussian_blur.h"
#include "imaging/ops/invert.h"
#include "imaging/ops/palette_match.h"
#include "imaging/ops/point.h"
#include "imaging/ops/posterize.h"
#include "imaging/ops/resize.h"
#include "imaging/ops/solarize.h"
#include "imaging/ops/stats.h"
#include "imaging/ops/transpose.h"
#include "imaging/ops/unsharp_mask.h"
#include "imaging/pool.h"

namespace imaging {
namespace {

// A picture big enough to be split into many bands: gradients with a little noise, so that
// blurs, palettes and dithering all have something to do.
Image picture(Mode mode) {
    Image rgba(Mode::RGBA, 911, 613);
    uint32_t seed = 12345;
    for (int y = 0; y < rgba.height(); ++y) {
        uint8_t* p = rgba.row(y);
        for (int x = 0; x < rgba.width(); ++x, p += 4) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            p[0] = static_cast<uint8_t>(std::clamp(x * 255 / 910 + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(y * 255 / 612 - noise, 0, 255));
            p[2] = static_cast<uint8_t>((x ^ y) & 255);
            p[3] = static_cast<uint8_t>((x + 2 * y) & 255);
        }
    }
    return mode == Mode::RGBA ? std::move(rgba) : convert(rgba, mode);
}

// The bytes of a result: pixels, palette, or anything the operation returns.
std::vector<uint8_t> bytes_of(const Image& img) {
    std::vector<uint8_t> out(img.data(), img.data() + img.byte_size());
    out.insert(out.end(), img.palette().rgb.begin(), img.palette().rgb.end());
    return out;
}

std::vector<uint8_t> bytes_of(const std::vector<Image>& images) {
    std::vector<uint8_t> out;
    for (const Image& img : images) {
        const std::vector<uint8_t> b = bytes_of(img);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

std::vector<uint8_t> bytes_of(const std::vector<int64_t>& counts) {
    std::vector<uint8_t> out(counts.size() * sizeof(int64_t));
    std::memcpy(out.data(), counts.data(), out.size());
    return out;
}

struct Case {
    std::string name;
    std::function<std::vector<uint8_t>()> run;
};

std::vector<Case> cases() {
    static const Image rgb = picture(Mode::RGB), rgba = picture(Mode::RGBA), l = picture(Mode::L),
                       la = picture(Mode::LA), cmyk = picture(Mode::CMYK);
    static const Image p =
        convert(rgb, Mode::P, {.dither = Dither::None, .palette_kind = PaletteKind::Adaptive});
    static const Image i32 = convert(l, Mode::I), f32 = convert(rgb, Mode::F);
    auto op = [](std::string name, std::function<Image()> f) {
        return Case{std::move(name), [f] { return bytes_of(f()); }};
    };
    const Lut curve = make_lut([](int v) { return 255 - v * v / 255; });
    const std::vector<Lut> per_band{curve, identity_lut(), make_lut([](int v) { return v / 2; })};
    return {
        op("convert RGB to L", [] { return convert(rgb, Mode::L); }),
        op("convert RGBA to RGB", [] { return convert(rgba, Mode::RGB); }),
        op("convert RGB to RGBA", [] { return convert(rgb, Mode::RGBA); }),
        op("convert RGB to CMYK", [] { return convert(rgb, Mode::CMYK); }),
        op("convert CMYK to RGB", [] { return convert(cmyk, Mode::RGB); }),
        op("convert RGB to YCbCr", [] { return convert(rgb, Mode::YCbCr); }),
        op("convert P to RGBA", [] { return convert(p, Mode::RGBA); }),
        op("convert L to I", [] { return convert(l, Mode::I); }),
        op("convert F to L", [] { return convert(f32, Mode::L); }),
        op("convert RGB to 1 dithered", [] { return convert(rgb, Mode::One); }),
        op("convert L to 1 plain", [] { return convert(l, Mode::One, {.dither = Dither::None}); }),
        op("convert RGB to P web dithered", [] { return convert(rgb, Mode::P); }),
        op("convert RGB to P web plain",
           [] { return convert(rgb, Mode::P, {.dither = Dither::None}); }),
        op("convert RGB to P adaptive", [] { return p.copy(); }),
        op("convert RGBA to PA adaptive",
           [] {
               return convert(rgba, Mode::PA,
                              {.dither = Dither::None, .palette_kind = PaletteKind::Adaptive});
           }),
        op("map to a palette dithered",
           [] { return map_to_palette(rgb, p.palette(), Dither::FloydSteinberg); }),
        op("colour matrix",
           [] {
               return convert(rgb, Mode::RGB,
                              {.matrix = {0.4, 0.7, 0.2, 0, 0.3, 0.6, 0.1, 0, 0.2, 0.5, 0.1, 3}});
           }),
        op("resize bicubic down RGB", [] { return resize(rgb, 301, 207); }),
        op("resize Lanczos up RGBA", [] { return resize(rgba, 1400, 900, Resample::Lanczos); }),
        op("resize bilinear L box",
           [] {
               return resize(l, 500, 300, Resample::Bilinear, Box{10.5, 3, 800, 600});
           }),
        op("resize LA vertical only", [] { return resize(la, 911, 333); }),
        op("resize I", [] { return resize(i32, 400, 300); }),
        op("resize nearest",
           [] {
               return resize(rgba, 400, 1500, Resample::Nearest, Box{3, 0, 700, 613});
           }),
        op("blend", [] { return blend(rgb, convert(cmyk, Mode::RGB), 0.3); }),
        op("multiply", [] { return multiply(rgba, convert(rgb, Mode::RGBA)); }),
        op("composite", [] { return composite(rgb, convert(cmyk, Mode::RGB), l); }),
        op("alpha composite",
           [] { return alpha_composite(rgba, transpose(rgba, Transpose::ROTATE_180)); }),
        op("transpose", [] { return transpose(rgb, Transpose::TRANSPOSE); }),
        op("rotate 90", [] { return transpose(rgba, Transpose::ROTATE_90); }),
        op("flip left right", [] { return transpose(rgb, Transpose::FLIP_LEFT_RIGHT); }),
        op("filter SHARPEN", [] { return filter(rgb, BuiltinFilter::SHARPEN); }),
        op("filter SMOOTH_MORE", [] { return filter(rgba, BuiltinFilter::SMOOTH_MORE); }),
        op("box blur", [] { return box_blur(rgb, 7.5, 2); }),
        op("Gaussian blur", [] { return gaussian_blur(rgba, 4.0); }),
        op("Gaussian blur L", [] { return gaussian_blur(l, 30.0); }),
        op("unsharp mask", [] { return unsharp_mask(rgb, 2.0, 150, 3); }),
        op("point table", [curve] { return point(rgb, curve); }),
        op("point tables per band",
           [per_band] { return point(rgb, std::span<const Lut>(per_band)); }),
        op("point linear F", [] { return point_linear(f32, 1.5, -7.25); }),
        op("invert", [] { return invert(rgb); }),
        op("posterize", [] { return posterize(rgb, 3); }),
        op("solarize", [] { return solarize(l, 100); }),
        op("equalize", [] { return equalize(rgb); }),
        op("autocontrast",
           [] {
               return autocontrast(rgb, Cutoff{2, 3});
           }),
        op("brightness", [] { return enhance_brightness(rgb, 1.3); }),
        op("contrast", [] { return enhance_contrast(rgba, 0.7); }),
        op("colour", [] { return enhance_color(rgb, 1.8); }),
        op("sharpness", [] { return enhance_sharpness(rgba, 2.5); }),
        op("put alpha", [] { return put_alpha(rgb, l); }),
        op("put constant alpha", [] { return put_alpha(l, uint8_t{200}); }),
        op("get channel", [] { return get_channel(rgba, "G"); }),
        {"split", [] { return bytes_of(split(rgba)); }},
        {"merge",
         [] {
             const std::vector<Image> bands = split(cmyk);
             return bytes_of(merge(Mode::CMYK, {&bands[3], &bands[0], &bands[2], &bands[1]}));
         }},
        {"histogram RGBA", [] { return bytes_of(histogram(rgba)); }},
        {"histogram L", [] { return bytes_of(histogram(l)); }},
    };
}

TEST(Threads, EveryOperationGivesTheSameBytesAtAnyThreadCount) {
    for (const Case& c : cases()) {
        set_thread_count(1);
        const std::vector<uint8_t> one = c.run();
        ASSERT_FALSE(one.empty()) << c.name;
        for (const int threads : {2, 3, 8}) {
            set_thread_count(threads);
            EXPECT_TRUE(c.run() == one) << c.name << " at " << threads << " threads";
        }
    }
    set_thread_count(0);
}

// The encoders that split their work (PNG's deflate in pieces, WebP's and AVIF's threads, AVIF's
// tiles) write the same file whatever the machine: the bytes follow the picture alone.
TEST(Threads, SplitEncodersWriteTheSameFileAtAnyThreadCount) {
    Image rgb(Mode::RGB, 1100, 560);
    uint32_t seed = 7;
    for (int y = 0; y < rgb.height(); ++y) {
        uint8_t* p = rgb.row(y);
        for (int x = 0; x < rgb.width() * 3; ++x) {
            seed = seed * 1103515245u + 12345u;
            p[x] = static_cast<uint8_t>((x / 3 + y) / 4 + (seed >> 28));
        }
    }
    for (const char* format : {"PNG", "WEBP", "AVIF"}) {
        set_thread_count(1);
        const Bytes one = save_memory(rgb, format);
        for (const int threads : {2, 8}) {
            set_thread_count(threads);
            EXPECT_TRUE(save_memory(rgb, format) == one) << format << " at " << threads;
        }
    }
    set_thread_count(0);
}

}  // namespace
}  // namespace imaging
