#include "core/adjust/histogram.h"

#include <gtest/gtest.h>

#include "imaging/ops/convert.h"

using core::HistogramChannel;
using core::HistogramCounts;
using core::HistogramSource;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

namespace {

// Only the values listed, with their counts.
HistogramCounts only(std::initializer_list<std::pair<int, int64_t>> values) {
    HistogramCounts c{};
    for (auto [v, n] : values)
        c[static_cast<size_t>(v)] = n;
    return c;
}

TEST(Histogram, BarsAreScaledToTheMostFrequentValueAndTruncated) {
    const core::HistogramBars bars = core::histogram_bars(only({{0, 3}, {10, 2}, {255, 1}}));
    EXPECT_EQ(bars[0], 200);
    EXPECT_EQ(bars[10], 133);
    EXPECT_EQ(bars[255], 66);
    EXPECT_EQ(bars[1], 0);
    EXPECT_EQ(core::histogram_bars(HistogramCounts{}), core::HistogramBars{});
}

TEST(Histogram, ChannelsOfAnRgbaImage) {
    // 3 x 1: red, red, half-transparent blue.
    Image img(Mode::RGBA, 3, 1);
    img.put_pixel(0, 0, Pixel::of({255, 0, 0, 255}));
    img.put_pixel(1, 0, Pixel::of({255, 0, 0, 255}));
    img.put_pixel(2, 0, Pixel::of({0, 0, 200, 128}));
    const HistogramSource source(img);
    EXPECT_EQ(source.counts(HistogramChannel::First), only({{255, 2}, {0, 1}}));
    EXPECT_EQ(source.counts(HistogramChannel::Second), only({{0, 3}}));
    EXPECT_EQ(source.counts(HistogramChannel::Third), only({{0, 2}, {200, 1}}));
    EXPECT_EQ(source.counts(HistogramChannel::Fourth), only({{255, 2}, {128, 1}}));
    const Image grey = imaging::convert(img, Mode::L);
    const int red_grey = static_cast<int>(grey.get_pixel(0, 0).v[0]);
    const int blue_grey = static_cast<int>(grey.get_pixel(2, 0).v[0]);
    EXPECT_EQ(source.counts(HistogramChannel::Gray), only({{red_grey, 2}, {blue_grey, 1}}));
}

TEST(Histogram, BilevelImageHasTwoBarsTheHigherOneFull) {
    Image img(Mode::One, 4, 1);
    img.put_pixel(0, 0, Pixel::of({255}));
    const core::HistogramBars bars =
        core::histogram_bars(HistogramSource(img).counts(HistogramChannel::Gray));
    EXPECT_EQ(bars[0], 200);
    EXPECT_EQ(bars[255], 66);
    for (int v = 1; v < 255; ++v)
        ASSERT_EQ(bars[static_cast<size_t>(v)], 0) << v;
}

TEST(Histogram, PaletteImageCountsIndicesAndColoursOfItsConversion) {
    // Indices 0, 0, 1, 2 of a palette whose entries 0 and 2 are the same grey, entry 1 red.
    Image img(Mode::P, 4, 1);
    std::vector<uint8_t> palette(768, 0);
    palette[0] = palette[1] = palette[2] = 90;
    palette[3] = 250;
    palette[6] = palette[7] = palette[8] = 90;
    img.set_palette(imaging::Palette{palette});
    for (int x = 0; x < 4; ++x)
        img.put_pixel(x, 0, Pixel::of({double(x == 0 ? 0 : x - 1)}));
    const HistogramSource source(img);
    EXPECT_EQ(source.counts(HistogramChannel::Fourth), only({{0, 2}, {1, 1}, {2, 1}}));
    EXPECT_EQ(source.counts(HistogramChannel::First), only({{90, 3}, {250, 1}}));
    EXPECT_NE(source.counts(HistogramChannel::Gray), source.counts(HistogramChannel::Fourth));
}

TEST(Histogram, ChoicesByMode) {
    const struct {
        Mode mode;
        bool colours, fourth;
        const wchar_t* fourth_caption;
    } cases[] = {
        {Mode::L, false, false, nullptr},  {Mode::One, false, false, nullptr},
        {Mode::LA, false, true, nullptr},  {Mode::RGB, true, false, nullptr},
        {Mode::RGBA, true, true, nullptr}, {Mode::PA, true, true, nullptr},
        {Mode::P, true, true, L"Index"},   {Mode::CMYK, true, true, L"Black"},
    };
    for (const auto& c : cases) {
        const core::HistogramChoices choices = core::histogram_choices(c.mode);
        EXPECT_EQ(choices.colours, c.colours) << imaging::mode_name(c.mode);
        EXPECT_EQ(choices.fourth, c.fourth) << imaging::mode_name(c.mode);
        EXPECT_EQ(choices.captions[3].has_value(), c.fourth_caption != nullptr);
        if (c.fourth_caption) {
            EXPECT_EQ(*choices.captions[3], c.fourth_caption);
        }
    }
    EXPECT_EQ(core::histogram_choices(Mode::CMYK).captions[0], L"Cyan");
    // CMYK channels come from C, M, Y and K.
    Image cmyk = Image::filled(Mode::CMYK, 2, 1, Pixel::of({1, 2, 3, 4}));
    const HistogramSource source(cmyk);
    EXPECT_EQ(source.counts(HistogramChannel::Second), only({{2, 2}}));
    EXPECT_EQ(source.counts(HistogramChannel::Fourth), only({{4, 2}}));
}

}  // namespace
