#include "imaging/ops/stats.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace imaging;

TEST(Stats, ExtremaPerBand) {
    Image rgba = Image::filled(Mode::RGBA, 3, 2, Pixel::of({10, 20, 30, 255}));
    rgba.put_pixel(2, 1, Pixel::of({5, 200, 30, 0}));
    EXPECT_EQ(extrema(rgba), (std::vector<Extrema>{{5, 10}, {20, 200}, {30, 30}, {0, 255}}));
    Image f = Image::filled(Mode::F, 2, 1, Pixel::of({-1.5}));
    f.put_pixel(1, 0, Pixel::of({1e6}));
    EXPECT_EQ(extrema(f), (std::vector<Extrema>{{-1.5, 1e6}}));
    EXPECT_THROW(extrema(Image()), Error);
}

TEST(Stats, ColoursWithCountsUpToALimit) {
    Image img = Image::filled(Mode::RGB, 4, 1, Pixel::of({9, 9, 9}));
    img.put_pixel(1, 0, Pixel::of({1, 2, 3}));
    const auto colours = get_colors(img);
    ASSERT_TRUE(colours);
    EXPECT_EQ(*colours,
              (std::vector<ColorCount>{{1, Pixel::of({1, 2, 3})}, {3, Pixel::of({9, 9, 9})}}));
    EXPECT_FALSE(get_colors(img, 1));
    const auto deep = get_colors(Image::filled(Mode::I, 2, 2, Pixel::of({-70000})));
    ASSERT_TRUE(deep);
    EXPECT_EQ(*deep, (std::vector<ColorCount>{{4, Pixel::of({-70000})}}));
}

TEST(Stats, DistinctValuesOfOneBand) {
    Image rgba = Image::filled(Mode::RGBA, 3, 1, Pixel::of({1, 2, 3, 255}));
    EXPECT_EQ(distinct_values(rgba, 3), (std::vector<int>{255}));
    rgba.put_pixel(0, 0, Pixel::of({7, 2, 3, 0}));
    EXPECT_EQ(distinct_values(rgba, 0), (std::vector<int>{1, 7}));
    EXPECT_THROW(distinct_values(rgba, 4), Error);
}

TEST(Stats, HistogramPerBandWithAndWithoutMask) {
    Image rgb = Image::filled(Mode::RGB, 4, 2, Pixel::of({10, 20, 30}));
    rgb.put_pixel(3, 1, Pixel::of({11, 20, 255}));
    const auto h = histogram(rgb);
    ASSERT_EQ(h.size(), 768u);
    EXPECT_EQ(h[10], 7);
    EXPECT_EQ(h[11], 1);
    EXPECT_EQ(h[256 + 20], 8);
    EXPECT_EQ(h[512 + 255], 1);

    Image mask(Mode::L, 4, 2);
    mask.put_pixel(3, 1, Pixel::of({1}));
    mask.put_pixel(0, 0, Pixel::of({255}));
    const auto masked = histogram(rgb, &mask);
    EXPECT_EQ(std::accumulate(masked.begin(), masked.begin() + 256, int64_t{0}), 2);
    EXPECT_EQ(masked[11], 1);
    EXPECT_EQ(masked[10], 1);

    Image bilevel_mask(Mode::One, 4, 2);
    EXPECT_EQ(histogram(rgb, &bilevel_mask)[10], 0);
    EXPECT_THROW(histogram(rgb, &rgb), ModeError);
    const Image small(Mode::L, 3, 2);
    EXPECT_THROW(histogram(rgb, &small), Error);
}

// The unmasked count takes pixels four at a time; a mask that selects every pixel goes pixel by
// pixel, so the two must agree for every row length and pixel size.
TEST(Stats, HistogramWithoutMaskEqualsFullMask) {
    for (Mode mode : {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA}) {
        for (int w : {1, 3, 4, 7, 37}) {
            Image img(mode, w, 5);
            for (size_t i = 0; i < img.byte_size(); ++i)
                img.data()[i] = static_cast<uint8_t>(i % 11 == 0 ? 7 : i * i / 3);
            const Image all = Image::filled(Mode::L, w, 5, Pixel::of({255}));
            EXPECT_EQ(histogram(img), histogram(img, &all)) << mode_name(mode) << " w=" << w;
        }
    }
}

TEST(Stats, HistogramOfDeepModes) {
    Image i16 = Image::filled(Mode::I16, 2, 1, Pixel::of({65535}));
    i16.put_pixel(0, 0, Pixel::of({256}));
    const auto h16 = histogram(i16);
    ASSERT_EQ(h16.size(), 256u);
    EXPECT_EQ(h16[1], 1);
    EXPECT_EQ(h16[255], 1);

    Image f(Mode::F, 3, 1);
    f.put_pixel(0, 0, Pixel::of({-1}));
    f.put_pixel(1, 0, Pixel::of({0}));
    f.put_pixel(2, 0, Pixel::of({1}));
    const auto hf = histogram(f);
    EXPECT_EQ(hf[0], 1);
    EXPECT_EQ(hf[128], 1);
    EXPECT_EQ(hf[255], 1);
}
