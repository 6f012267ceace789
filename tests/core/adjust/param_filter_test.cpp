#include "core/adjust/param_filter.h"

#include <gtest/gtest.h>

#include "imaging/ops/channels.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/quantize.h"
#include "imaging/ops/resize.h"

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

using core::ParamFilter;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

namespace {

// A picture with a gradient and some colour, so that every filter changes it.
Image picture(Mode mode, int width = 12, int height = 8) {
    Image rgb(Mode::RGB, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.put_pixel(x, y, Pixel::of({double(x * 20 % 256), double(y * 30), 90}));
    if (mode == Mode::RGB) return rgb;
    if (mode == Mode::RGBA || mode == Mode::LA || mode == Mode::PA) {
        Image alpha(Mode::L, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                alpha.put_pixel(x, y, Pixel::of({double((x * 37 + y * 11) % 256)}));
        Image base = mode == Mode::RGBA ? std::move(rgb)
                     : mode == Mode::LA ? imaging::convert(rgb, Mode::L)
                                        : imaging::convert(rgb, Mode::P);
        return imaging::put_alpha(base, alpha);
    }
    return imaging::convert(rgb, mode);
}

void expect_same_band(const Image& a, const Image& b) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.get_pixel(x, y), b.get_pixel(x, y)) << x << "," << y;
}

}  // namespace

TEST(ParamFilterTest, SliderPositionsGiveTheFiltersParameters) {
    using namespace core;
    EXPECT_DOUBLE_EQ(filter_factor(0), -1);
    EXPECT_DOUBLE_EQ(filter_factor(500), 0);
    EXPECT_DOUBLE_EQ(filter_factor(1000), 1);
    // Out of the slider's range is the range's end.
    EXPECT_DOUBLE_EQ(filter_factor(-7), -1);
    EXPECT_DOUBLE_EQ(filter_factor(5000), 1);

    struct Case {
        int pos;
        double brightness, contrast, gamma, radius;
        int bits;
        double saturation;
        int threshold, percent;
    };
    const Case cases[] = {
        {0, -255, 0, 0.1, 0, 8, 0, 255, 0},
        {500, 0, 1, 2.8, 2.5, 4, 1, 127, 250},
        {1000, 255, 128, 5.5, 5, 1, 2, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        const double f = filter_factor(c.pos);
        EXPECT_NEAR(brightness_offset(f), c.brightness, 1e-9);
        EXPECT_NEAR(contrast_factor(f), c.contrast, 1e-9);
        EXPECT_NEAR(gamma_value(f), c.gamma, 1e-9);
        EXPECT_NEAR(blur_radius(f), c.radius, 1e-9);
        EXPECT_EQ(posterize_bits(f), c.bits);
        EXPECT_NEAR(saturation_alpha(f), c.saturation, 1e-9);
        EXPECT_EQ(solarize_threshold(f), c.threshold);
        EXPECT_EQ(unsharp_percent(f), c.percent);
    }
    EXPECT_EQ(unsharp_percent(filter_factor(250)), 125);
    // Factors beyond -1..1 (never from the slider) are clamped, not extrapolated.
    EXPECT_EQ(posterize_bits(3), 1);
    EXPECT_EQ(solarize_threshold(-3), 255);
    EXPECT_DOUBLE_EQ(contrast_factor(0.999999), 128);
}

TEST(ParamFilterTest, TextsFollowTheSlider) {
    using namespace core;
    auto text = [](ParamFilter filter, int pos) {
        const core::ParamAdjustment adjustment(filter,
                                               std::make_shared<const Image>(picture(Mode::RGB)));
        return adjustment.enhance(filter_factor(pos)).text;
    };
    // Gamma opens at 1.00 and one step further shows 1.0072 as 1.01.
    EXPECT_EQ(text(ParamFilter::GammaCorrection, 167), L"1.00");
    EXPECT_EQ(text(ParamFilter::GammaCorrection, 168), L"1.01");
    EXPECT_EQ(text(ParamFilter::Brightness, 250), L"-0.50");
    EXPECT_EQ(text(ParamFilter::Contrast, 500), L"0.00");
    EXPECT_EQ(text(ParamFilter::GaussianBlur, 500), L"2.50");
    EXPECT_EQ(text(ParamFilter::Posterize, 500), L"4");
    EXPECT_EQ(text(ParamFilter::Solarize, 500), L"128");
    EXPECT_EQ(text(ParamFilter::UnsharpMask, 1000), L"500 %");
}

TEST(ParamFilterTest, ExtremePositionsGiveTheirFixedResults) {
    const Image rgb = picture(Mode::RGB);
    auto apply = [&](ParamFilter filter, int pos) {
        return core::apply_param_filter(rgb, filter, pos).value();
    };
    EXPECT_EQ(apply(ParamFilter::Brightness, 0).get_pixel(5, 5), Pixel::of({0, 0, 0}));
    EXPECT_EQ(apply(ParamFilter::Brightness, 1000).get_pixel(5, 5), Pixel::of({255, 255, 255}));
    EXPECT_EQ(apply(ParamFilter::Contrast, 0).get_pixel(5, 5), Pixel::of({127, 127, 127}));
    EXPECT_EQ(apply(ParamFilter::Solarize, 1000).get_pixel(0, 0), Pixel::of({255, 255, 165}));
    EXPECT_EQ(apply(ParamFilter::Posterize, 1000).get_pixel(7, 7), Pixel::of({128, 128, 0}));
    // Saturation 0 is the grey version.
    const Image grey = apply(ParamFilter::Saturation, 0);
    const Pixel p = grey.get_pixel(3, 4);
    EXPECT_EQ(p.v[0], p.v[1]);
    EXPECT_EQ(p.v[1], p.v[2]);
}

TEST(ParamFilterTest, TheDefaultPositionChangesNothing) {
    const Image rgb = picture(Mode::RGB);
    for (int i = 0; i < core::PARAM_FILTER_COUNT; ++i) {
        const auto filter = static_cast<ParamFilter>(i);
        EXPECT_FALSE(
            core::apply_param_filter(rgb, filter, core::param_filter_info(filter).default_pos))
            << i;
    }
    // Saturation leaves a grey picture as it is at any position.
    const Image l = picture(Mode::L);
    expect_same_band(core::apply_param_filter(l, ParamFilter::Saturation, 1000).value(), l);
}

TEST(ParamFilterTest, EveryModeComesBackInItsFormWithItsAlpha) {
    struct Case {
        Mode mode;
        Mode result;
    };
    const Case cases[] = {
        {Mode::RGBA, Mode::RGBA}, {Mode::LA, Mode::LA}, {Mode::PA, Mode::PA},
        {Mode::CMYK, Mode::CMYK}, {Mode::L, Mode::L},   {Mode::RGB, Mode::RGB},
    };
    for (const Case& c : cases) {
        const Image doc = picture(c.mode);
        for (int i = 0; i < core::PARAM_FILTER_COUNT; ++i) {
            SCOPED_TRACE(testing::Message() << imaging::mode_name(c.mode) << " filter " << i);
            const Image out =
                core::apply_param_filter(doc, static_cast<ParamFilter>(i), 900).value();
            ASSERT_EQ(out.mode(), c.result);
            ASSERT_EQ(out.width(), doc.width());
            if (imaging::mode_info(c.mode).has_alpha)
                expect_same_band(imaging::get_channel(out, "A"), imaging::get_channel(doc, "A"));
        }
    }
}

TEST(ParamFilterTest, PaletteDocumentsKeepTheirPaletteLength) {
    Image p16 = imaging::quantize(picture(Mode::RGB), 16);
    p16.set_palette([&] {
        imaging::Palette pal = p16.palette();
        pal.rgb.resize(16 * 3, 0);
        return pal;
    }());
    const Image out = core::apply_param_filter(p16, ParamFilter::Brightness, 700).value();
    EXPECT_EQ(out.mode(), Mode::P);
    EXPECT_EQ(out.palette().size(), 16);

    const Image one = imaging::convert(picture(Mode::L), Mode::One);
    const Image from_one = core::apply_param_filter(one, ParamFilter::Contrast, 300).value();
    EXPECT_EQ(from_one.mode(), Mode::P);
    EXPECT_EQ(from_one.palette().size(), 2);
}

TEST(AdjustPreviewTest, PreviewSizesKeepTheRatioWithin256) {
    struct Case {
        core::Size image, preview;
    };
    const Case cases[] = {
        {{1000, 250}, {256, 64}}, {{250, 1000}, {64, 256}}, {{200, 100}, {200, 100}},
        {{300, 300}, {256, 256}}, {{256, 256}, {256, 256}}, {{10000, 3}, {256, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::adjust_preview_size(c.image), c.preview)
            << c.image.width << " x " << c.image.height;
}

TEST(AdjustPreviewTest, PreviewReducesPictureAndAlphaAlike) {
    core::AdjustSource source = core::param_filter_source(picture(Mode::RGBA, 600, 300));
    const core::AdjustPreview preview = core::make_adjust_preview(source);
    EXPECT_EQ(preview.image.mode(), Mode::RGB);
    EXPECT_EQ(preview.image.width(), 256);
    EXPECT_EQ(preview.image.height(), 128);
    ASSERT_TRUE(preview.alpha);
    EXPECT_EQ(preview.alpha->width(), 256);
    EXPECT_EQ(preview.with_alpha(preview.image).mode(), Mode::RGBA);
}

TEST(AdjustPreviewTest, PreviewGrowsWithItsViewUpToTheImagesSize) {
    struct Case {
        core::Size image, view, preview;
    };
    const Case cases[] = {
        {{4000, 3000}, {200, 150}, {256, 192}},  // never below the least preview
        {{4000, 3000}, {300, 200}, {266, 200}},
        {{4000, 3000}, {1000, 900}, {1000, 750}},  // fitted to the view
        {{3000, 4000}, {1000, 900}, {675, 900}},
        {{600, 400}, {900, 700}, {600, 400}},  // at most 1:1
        {{600, 400}, {600, 400}, {600, 400}},
        {{200, 100}, {50, 50}, {200, 100}},  // small enough to be its own preview
        {{4000, 3000}, {0, 0}, {256, 192}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::adjust_preview_size(c.image, c.view), c.preview)
            << c.image.width << " x " << c.image.height << " in " << c.view.width << " x "
            << c.view.height;
    core::AdjustSource source = core::param_filter_source(picture(Mode::RGBA, 600, 400));
    const core::AdjustPreview grown = core::make_adjust_preview(source, {450, 300});
    EXPECT_EQ(grown.image.width(), 450);
    EXPECT_EQ(grown.alpha->height(), 300);
    EXPECT_DOUBLE_EQ(grown.scale, 0.75);
    EXPECT_DOUBLE_EQ(core::make_adjust_preview(source, {600, 400}).scale, 1.0);
}

// Mean absolute difference of two 'L' images of one size.
double mean_difference(const Image& a, const Image& b) {
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(double(a.row(y)[x]) - double(b.row(y)[x]));
    return sum / (double(a.width()) * a.height());
}

TEST(AdjustPreviewTest, RadiiShrinkWithThePreviewSoItLooksAsTheWholePictureWill) {
    // A 1024 x 768 picture of squares of 24 pixels, with edges for both filters to act on.
    Image photo(Mode::L, 1024, 768);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.row(y)[x] = static_cast<uint8_t>((x / 24 + y / 24) % 2 ? 160 : 90);
    const core::AdjustSource source{photo.copy(), std::nullopt};
    const core::AdjustPreview preview = core::make_adjust_preview(source);
    ASSERT_EQ(preview.image.width(), 256);
    ASSERT_DOUBLE_EQ(preview.scale, 0.25);
    auto shared_preview = std::make_shared<const Image>(preview.image.copy());
    auto whole = std::make_shared<const Image>(photo.copy());
    for (const auto& [filter, pos] :
         {std::pair{ParamFilter::GaussianBlur, 1000}, std::pair{ParamFilter::UnsharpMask, 600}}) {
        SCOPED_TRACE(int(filter));
        const double f = core::filter_factor(pos);
        // What OK makes of the whole picture, seen at the preview's size.
        const Image applied =
            imaging::resize(core::ParamAdjustment(filter, whole).enhance(f).image, 256, 192);
        const core::ParamAdjustment::Result scaled =
            core::ParamAdjustment(filter, shared_preview, preview.scale).enhance(f);
        const Image unscaled = core::ParamAdjustment(filter, shared_preview).enhance(f).image;
        const double close = mean_difference(scaled.image, applied);
        const double far = mean_difference(unscaled, applied);
        // Sharpening and reducing do not quite commute, blurring nearly does (0.2 here).
        EXPECT_LT(close, 5.0);
        EXPECT_GT(far, 8 * close);
        // The text is the whole picture's parameter.
        EXPECT_EQ(scaled.text, core::ParamAdjustment(filter, whole).enhance(f).text);
    }
}

TEST(AdjustPreviewTest, ChannelClicksJumpToThePointUnderTheMouse) {
    // A slider at x = 100, 220 wide: its channel runs from 110 to 310.
    EXPECT_EQ(core::page_click_position(110, 100, 220, 1000), 0);
    EXPECT_EQ(core::page_click_position(210, 100, 220, 1000), 500);
    EXPECT_EQ(core::page_click_position(310, 100, 220, 200), 200);
    EXPECT_EQ(core::page_click_position(50, 100, 220, 1000), 0);
    EXPECT_EQ(core::page_click_position(900, 100, 220, 1000), 1000);
    // A slider too narrow for a channel gives its start rather than dividing by zero.
    EXPECT_EQ(core::page_click_position(105, 100, 20, 1000), 0);
}
