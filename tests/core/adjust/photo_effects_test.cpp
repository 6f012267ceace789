#include "core/adjust/photo_effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/ops/blend.h"
#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/draw.h"
#include "imaging/ops/enhance.h"

using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

namespace {

// 40 x 30 of varied colours.
Image sample_rgb() {
    Image img(Mode::RGB, 40, 30);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.put_pixel(x, y, Pixel::of({6.0 * x + 3, 255.0 - 8 * y, (37.0 * x + 11 * y) / 2}));
    return img;
}

std::vector<uint8_t> bytes_of(const Image& img) {
    return {img.data(), img.data() + img.byte_size()};
}

imaging::ConvertOptions matrix_options(const core::ColourMatrix& m) {
    imaging::ConvertOptions o;
    o.matrix.assign(m.begin(), m.end());
    return o;
}

// The recipes step by step with the library's operations, as the effects are defined.
Image vignette_multiply(const Image& rgb) {
    return imaging::multiply(
        rgb, imaging::convert(core::create_vignette(rgb.width(), rgb.height()), Mode::RGB));
}

Image channel_brightness(const Image& rgb, const std::array<double, 3>& factors) {
    std::vector<Image> bands = imaging::split(rgb);
    std::vector<Image> bright;
    for (int c = 0; c < 3; ++c)
        bright.push_back(imaging::enhance_brightness(bands[c], factors[c]));
    return imaging::merge(Mode::RGB, {&bright[0], &bright[1], &bright[2]});
}

}  // namespace

TEST(PhotoEffects, VignetteMask) {
    const Image mask = core::create_vignette(200, 200);
    ASSERT_EQ(mask.mode(), Mode::L);
    EXPECT_EQ(mask.get_pixel(0, 100), Pixel::of({225}));
    EXPECT_EQ(mask.get_pixel(10, 100), Pixel::of({255}));
    EXPECT_EQ(mask.get_pixel(100, 100), Pixel::of({255}));
    EXPECT_EQ(mask.get_pixel(0, 0), Pixel::of({102}));
    EXPECT_EQ(mask.get_pixel(199, 199), Pixel::of({106}));
    const Image wide = core::create_vignette(640, 90);
    EXPECT_EQ(wide.width(), 640);
    EXPECT_EQ(wide.height(), 90);
    EXPECT_EQ(wide.get_pixel(320, 45), Pixel::of({255}));
    EXPECT_LT(wide.get_pixel(0, 0).v[0], 110);
}

TEST(PhotoEffects, VignetteOfWhiteDarkensTheCorners) {
    const Image out =
        core::effect_vignette(Image::filled(Mode::RGB, 200, 200, Pixel::of({255, 255, 255})));
    EXPECT_EQ(out.mode(), Mode::RGB);
    EXPECT_EQ(out.get_pixel(100, 100), Pixel::of({255, 255, 255}));
    EXPECT_EQ(out.get_pixel(0, 0), Pixel::of({102, 102, 102}));
}

TEST(PhotoEffects, SepiaOfWhiteClampsTheFirstTwoRows) {
    const Image out =
        core::effect_sepia(Image::filled(Mode::RGB, 2, 2, Pixel::of({255, 255, 255})));
    EXPECT_EQ(out.get_pixel(1, 1), Pixel::of({255, 255, 239}));
}

TEST(PhotoEffects, FusedRecipesEqualTheirStepsOneByOne) {
    const Image rgb = sample_rgb();
    const Image sepia = imaging::convert(rgb, Mode::RGB, matrix_options(core::SEPIA_MATRIX));
    EXPECT_EQ(bytes_of(core::effect_sepia(rgb)), bytes_of(sepia));

    EXPECT_EQ(bytes_of(core::effect_vignette(rgb)), bytes_of(vignette_multiply(rgb)));

    const Image lomo = channel_brightness(
        vignette_multiply(imaging::convert(rgb, Mode::RGB, matrix_options(core::LOMOGRAPH_MATRIX))),
        core::LOMOGRAPH_BRIGHTNESS);
    EXPECT_EQ(bytes_of(core::effect_lomograph(rgb)), bytes_of(lomo));

    const Image polaroid = channel_brightness(
        vignette_multiply(imaging::enhance_contrast(
            imaging::convert(rgb, Mode::RGB, matrix_options(core::POLAROID_MATRIX)),
            core::POLAROID_CONTRAST)),
        core::POLAROID_BRIGHTNESS);
    EXPECT_EQ(bytes_of(core::effect_polaroid(rgb)), bytes_of(polaroid));
}

TEST(PhotoEffects, AlphaIsKeptAndOtherModesComeOutAsRgb) {
    const Image rgb = sample_rgb();
    Image alpha(Mode::L, rgb.width(), rgb.height());
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x)
            alpha.row(y)[x] = static_cast<uint8_t>(x * 6 + y);
    const Image rgba = imaging::put_alpha(rgb, alpha);

    using Effect = Image (*)(const Image&);
    for (Effect effect : {Effect(core::effect_lomograph), Effect(core::effect_polaroid),
                          Effect(core::effect_sepia), Effect(core::effect_vignette)}) {
        const Image out = effect(rgba);
        ASSERT_EQ(out.mode(), Mode::RGBA);
        EXPECT_EQ(bytes_of(imaging::get_channel(out, "A")), bytes_of(alpha));
        // The colours are those of the picture without alpha.
        EXPECT_EQ(bytes_of(imaging::convert(out, Mode::RGB)), bytes_of(effect(rgb)));

        const Image la = imaging::convert(rgba, Mode::LA);
        EXPECT_EQ(effect(la).mode(), Mode::RGBA);
        EXPECT_EQ(effect(imaging::convert(rgb, Mode::P)).mode(), Mode::RGB);
        EXPECT_EQ(effect(imaging::convert(rgb, Mode::CMYK)).mode(), Mode::RGB);
        EXPECT_EQ(effect(imaging::convert(rgb, Mode::One)).mode(), Mode::RGB);
    }
}

TEST(PhotoEffects, PointillismOfANineByNineImageDrawsOneCircle) {
    const Image img = sample_rgb();
    Image small(Mode::RGB, 9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            small.put_pixel(x, y, img.get_pixel(x * 4, y * 3));
    const Image out = core::effect_pointillism(small);
    const Image colours = core::pointillism_colours(small);
    ASSERT_EQ(colours.width(), 1);
    ASSERT_EQ(colours.height(), 1);
    // Centred at (6 - 1, 6 - 2).
    Image expected = small.copy();
    imaging::fill_ellipse(expected, {5 - 6, 4 - 6, 5 + 6, 4 + 6}, colours.get_pixel(0, 0));
    EXPECT_EQ(bytes_of(out), bytes_of(expected));
    EXPECT_EQ(out.get_pixel(5, 4), colours.get_pixel(0, 0));
}

TEST(PhotoEffects, PointillismColoursDriftWhenTheGridIsWider) {
    // 10 pixels wide: one circle per row, two grid columns. The second row of circles takes
    // the second grid entry, which lies in the first grid row.
    Image img(Mode::P, 10, 18);
    img.set_palette(imaging::Palette::greyscale(256));
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 10; ++x)
            img.row(y)[x] = static_cast<uint8_t>(10 * (x / 5) + 100 * (y / 9));
    const Image colours = core::pointillism_colours(img);
    ASSERT_EQ(colours.width(), 2);
    ASSERT_EQ(colours.height(), 2);
    const Image out = core::effect_pointillism(img);
    EXPECT_EQ(out.mode(), Mode::P);
    EXPECT_EQ(out.palette(), img.palette());
    // Circle 1 at (6 - 2, 15 - 1): jitter entries 1 and 2.
    EXPECT_EQ(out.get_pixel(4, 14), colours.get_pixel(1, 0));
    EXPECT_NE(colours.get_pixel(1, 0), colours.get_pixel(0, 1));
}

TEST(PhotoEffects, GammaCorrection) {
    Image ramp(Mode::L, 256, 1);
    for (int v = 0; v < 256; ++v)
        ramp.row(0)[v] = static_cast<uint8_t>(v);
    const Image out = core::gamma_correction(ramp, 1 / 2.2);
    EXPECT_EQ(out.mode(), Mode::L);
    EXPECT_EQ(out.row(0)[0], 0);
    EXPECT_EQ(out.row(0)[255], 255);
    EXPECT_EQ(out.row(0)[128], 186);
    const Image rgb = core::gamma_correction(sample_rgb(), 1 / 2.2);
    EXPECT_EQ(rgb.mode(), Mode::RGB);
    EXPECT_EQ(rgb.get_pixel(0, 0), Pixel::of({34, 255, 0}));  // from (3, 255, 0)
}
