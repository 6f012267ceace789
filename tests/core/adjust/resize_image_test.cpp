#include "core/adjust/resize_image.h"

#include <gtest/gtest.h>

#include "imaging/ops/convert.h"

using core::ResizeTarget;
using core::Size;
using core::SizeEditUpdate;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

namespace {

TEST(ResizeImage, RatioRoundsHalvesToEven) {
    const struct {
        long long value, numerator, denominator, result;
    } cases[] = {
        {400, 600, 800, 300},
        {1000, 800, 600, 1333},
        {9999, 600, 800, 7499},
        {50, 801, 100, 400},
        {50, 601, 100, 300},
        {3, 1, 2, 2},
        {5, 1, 2, 2},
        {7, 1, 2, 4},
        {-3, 1, 2, -2},
        {-5, 1, 2, -2},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        // Seven typed digits against the largest image side: no overflow.
        {9999999, 2147483647, 1, 9999999LL * 2147483647LL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::round_ratio(c.value, c.numerator, c.denominator), c.result)
            << c.value << " * " << c.numerator << " / " << c.denominator;
}

TEST(ResizeImage, EditChangesKeepTheRatioAndTheLimit) {
    const Size image{800, 600};
    const struct {
        const wchar_t* text;
        bool is_width, is_pixels, preserve;
        SizeEditUpdate update;
    } cases[] = {
        {L"400", true, true, true, {{}, 300}},
        {L"1000", false, true, true, {{}, 1333}},
        {L"12345", true, true, true, {9999, 7499}},
        {L"12345678", true, true, true, {9999, 7499}},  // seven characters read
        {L"12345", true, true, false, {9999, {}}},
        {L"12345", true, false, true, {{}, 9259}},  // no limit in percent; ratio of the pixels
        {L"50", false, false, true, {{}, 67}},
        {L"500", true, true, false, {}},
        {L"", true, true, true, {}},
        {L"abc", true, true, true, {}},
        {L"-8", true, true, true, {{}, -6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::size_edit_changed(c.text, c.is_width, c.is_pixels, c.preserve, image),
                  c.update)
            << testing::PrintToString(c.text) << (c.is_width ? " width" : " height");
}

TEST(ResizeImage, ConfirmedSizeInPixelsOrPercent) {
    const struct {
        const wchar_t *width, *height;
        bool is_pixels;
        Size image;
        std::optional<ResizeTarget> target;
    } cases[] = {
        {L"400", L"300", true, {800, 600}, ResizeTarget{400, 300}},
        {L"50", L"50", false, {801, 601}, ResizeTarget{400, 300}},
        {L"800", L"800", false, {800, 600}, ResizeTarget{6400, 4800}},
        {L"9999999", L"1", false, {800, 600}, ResizeTarget{79999992, 6}},
        {L"1", L"1", false, {10, 10}, std::nullopt},  // 0.1 pixel rounds to 0
        {L"0", L"300", true, {800, 600}, std::nullopt},
        {L"400", L"-3", true, {800, 600}, std::nullopt},
        {L"abc", L"300", true, {800, 600}, std::nullopt},
        {L"400", L"", true, {800, 600}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::resize_target(c.width, c.height, c.is_pixels, c.image), c.target)
            << testing::PrintToString(c.width) << " x " << testing::PrintToString(c.height);
}

TEST(ResizeImage, SizeLabel) {
    EXPECT_EQ(core::size_label(L"Current size", {800, 600}), L"Current size: 800 x 600 Pixels");
}

TEST(ResizeImage, PaletteAndBilevelImagesAreResizedInAColourMode) {
    const struct {
        Mode from, to;
    } cases[] = {{Mode::One, Mode::L},     {Mode::P, Mode::RGB},    {Mode::PA, Mode::RGBA},
                 {Mode::L, Mode::L},       {Mode::LA, Mode::LA},    {Mode::RGB, Mode::RGB},
                 {Mode::RGBA, Mode::RGBA}, {Mode::CMYK, Mode::CMYK}};
    for (const auto& c : cases) {
        for (int method = 0; method < static_cast<int>(core::RESAMPLE_FILTERS.size()); ++method) {
            for (bool sharpen : {false, true}) {
                SCOPED_TRACE(testing::Message() << imaging::mode_name(c.from) << " "
                                                << core::RESAMPLE_FILTERS[method] << sharpen);
                const Image out = core::resize_image(Image(c.from, 8, 6), {5, 9}, method, sharpen);
                EXPECT_EQ(out.mode(), c.to);
                EXPECT_EQ(out.width(), 5);
                EXPECT_EQ(out.height(), 9);
            }
        }
    }
}

TEST(ResizeImage, MethodsAndSharpening) {
    // A 2 x 2 checker doubled: nearest copies whole pixels, bilinear mixes them.
    Image checker(Mode::L, 2, 2);
    checker.put_pixel(0, 0, Pixel::of({200}));
    checker.put_pixel(1, 1, Pixel::of({200}));
    const int nearest = 5, bilinear = 1;
    const Image n = core::resize_image(checker, {4, 4}, nearest, false);
    EXPECT_EQ(n.get_pixel(1, 1), Pixel::of({200}));
    EXPECT_EQ(n.get_pixel(2, 1), Pixel::of({0}));
    const Image b = core::resize_image(checker, {4, 4}, bilinear, false);
    EXPECT_NE(b.get_pixel(1, 1), Pixel::of({200}));

    // Sharpening pushes an inner pixel away from its neighbours' average.
    Image dot = Image::filled(Mode::RGB, 5, 5, Pixel::of({100, 100, 100}));
    dot.put_pixel(2, 2, Pixel::of({160, 160, 160}));
    const Image plain = core::resize_image(dot, {5, 5}, nearest, false);
    const Image sharp = core::resize_image(dot, {5, 5}, nearest, true);
    EXPECT_EQ(plain.get_pixel(2, 2), Pixel::of({160, 160, 160}));
    EXPECT_GT(sharp.get_pixel(2, 2).v[0], 160);
    // 'CMYK' is sharpened ink by ink, like its 'RGB' form band by band.
    const Image cmyk = imaging::convert(dot, Mode::CMYK);
    const Image sharp_cmyk = core::resize_image(cmyk, {5, 5}, nearest, true);
    EXPECT_EQ(sharp_cmyk.get_pixel(2, 2).v[0], 255 - sharp.get_pixel(2, 2).v[0]);
}

TEST(ResizeImage, RefusesWhatItCannotMake) {
    const Image img(Mode::RGB, 4, 4);
    EXPECT_THROW(core::resize_image(img, {0, 4}, 0, false), imaging::Error);
    EXPECT_THROW(core::resize_image(img, {4, -1}, 0, false), imaging::Error);
    EXPECT_THROW(core::resize_image(img, {20000, 20000}, 0, false), imaging::Error);
    EXPECT_THROW(core::resize_image(img, {4, 4}, 6, false), imaging::Error);
}

}  // namespace
