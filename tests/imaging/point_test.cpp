#include "imaging/ops/point.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace imaging;

namespace {

Image image_of(Mode mode, int w, int h, const std::vector<uint8_t>& bytes) {
    Image img(mode, w, h);
    EXPECT_EQ(bytes.size(), img.byte_size());
    std::memcpy(img.data(), bytes.data(), bytes.size());
    return img;
}

std::vector<uint8_t> bytes_of(const Image& img) {
    return {img.data(), img.data() + img.byte_size()};
}

// An image whose samples run through 0..255 (and on), so every table entry is exercised.
Image ramp(Mode mode, int w, int h) {
    Image img(mode, w, h);
    for (size_t i = 0; i < img.byte_size(); ++i)
        img.data()[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return img;
}

}  // namespace

TEST(Point, OneTableMapsEveryBandIncludingAlpha) {
    const Lut negative = make_lut([](int v) { return 255 - v; });
    for (Mode mode : {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::CMYK}) {
        // Odd widths leave a tail after the eight-byte steps.
        Image in = ramp(mode, 13, 7);
        Image out = point(in, negative);
        ASSERT_EQ(out.mode(), mode);
        for (size_t i = 0; i < in.byte_size(); ++i)
            ASSERT_EQ(out.data()[i], 255 - in.data()[i]) << mode_name(mode) << " byte " << i;
    }
}

TEST(Point, TableValuesAreRoundedAndClamped) {
    struct Case {
        double (*f)(int);
        uint8_t in;
        uint8_t out;
    } cases[] = {
        {[](int v) { return v + 300.0; }, 10, 255}, {[](int v) { return v - 300.0; }, 200, 0},
        {[](int v) { return v * 0.5; }, 5, 3},  // 2.5 rounds away from zero
        {[](int v) { return v * 0.5; }, 3, 2},  // 1.5
        {[](int v) { return v / 3.0; }, 4, 1},
    };
    for (const auto& c : cases) {
        Image out = point(image_of(Mode::L, 1, 1, {c.in}), make_lut(c.f));
        EXPECT_EQ(out.data()[0], c.out) << int{c.in};
    }
}

TEST(Point, PerBandTablesAndBandCountCheck) {
    const Lut zero = make_lut([](int) { return 0; });
    const Lut plus = make_lut([](int v) { return v + 1; });
    const Lut tables[] = {zero, identity_lut(), plus, identity_lut()};
    Image out = point(image_of(Mode::RGBA, 2, 1, {10, 20, 30, 40, 250, 251, 255, 0}), tables);
    EXPECT_EQ(bytes_of(out), (std::vector<uint8_t>{0, 20, 31, 40, 0, 251, 255, 0}));

    EXPECT_THROW(point(Image(Mode::RGB, 2, 2), std::span<const Lut>(tables, 2)), Error);
}

TEST(Point, PaletteImageMapsIndicesAndKeepsPaletteAndInfo) {
    Image in = image_of(Mode::P, 3, 1, {0, 1, 2});
    Palette pal;
    pal.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    in.set_palette(pal);
    in.info_set("transparency", InfoValue(int64_t{2}));
    Image out = point(in, make_lut([](int v) { return 2 - v; }));
    EXPECT_EQ(bytes_of(out), (std::vector<uint8_t>{2, 1, 0}));
    EXPECT_EQ(out.palette(), pal);
    EXPECT_NE(out.info_get("transparency"), nullptr);
}

TEST(Point, BilevelStaysBilevel) {
    Image out = point(image_of(Mode::One, 4, 1, {0, 255, 0, 255}),
                      make_lut([](int v) { return v ? 100 : 200; }));
    EXPECT_EQ(bytes_of(out), (std::vector<uint8_t>{255, 0, 255, 0}));
}

TEST(Point, ThresholdTableMakesBilevelFromGrey) {
    Image out = point_to_bilevel(image_of(Mode::L, 4, 1, {0, 127, 128, 255}),
                                 make_lut([](int v) { return v >= 128 ? 255 : 0; }));
    EXPECT_EQ(out.mode(), Mode::One);
    EXPECT_EQ(bytes_of(out), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_THROW(point_to_bilevel(Image(Mode::RGB, 1, 1), identity_lut()), ModeError);
}

TEST(Point, LinearMapForWideModes) {
    Image f(Mode::F, 2, 1);
    f.put_pixel(0, 0, Pixel::of({1.5}));
    f.put_pixel(1, 0, Pixel::of({-2}));
    Image fo = point_linear(f, 2.0, 0.25);
    EXPECT_DOUBLE_EQ(fo.get_pixel(0, 0).v[0], 3.25);
    EXPECT_DOUBLE_EQ(fo.get_pixel(1, 0).v[0], -3.75);

    Image i(Mode::I, 2, 1);
    i.put_pixel(0, 0, Pixel::of({2000000000}));
    i.put_pixel(1, 0, Pixel::of({-7}));
    Image io = point_linear(i, 2.0, 1.0);
    EXPECT_EQ(io.get_pixel(0, 0).v[0], 2147483647.0);  // clamped
    EXPECT_EQ(io.get_pixel(1, 0).v[0], -13.0);

    Image s(Mode::I16, 1, 1);
    s.put_pixel(0, 0, Pixel::of({40000}));
    EXPECT_EQ(point_linear(s, 2.0, 0).get_pixel(0, 0).v[0], 65535.0);

    EXPECT_THROW(point_linear(Image(Mode::L, 1, 1), 1, 0), ModeError);
}

TEST(Point, RefusesWideModesAndAcceptsEmptyImages) {
    EXPECT_THROW(point(Image(Mode::F, 1, 1), identity_lut()), ModeError);
    EXPECT_TRUE(point(Image(Mode::RGB, 0, 5), identity_lut()).empty());
}
