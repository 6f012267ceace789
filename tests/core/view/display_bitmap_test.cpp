#include "core/view/display_bitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/ops/composite.h"
#include "imaging/ops/convert.h"

using imaging::Image;
using imaging::Mode;
using imaging::Pixel;
using imaging::Rgb;

namespace {

constexpr Rgb BG{68, 100, 200};

std::vector<uint8_t> display(const Image& img, Rgb bg = BG) {
    const size_t stride = core::display_stride(img.width());
    std::vector<uint8_t> out(stride * static_cast<size_t>(img.height()), 0xCD);
    core::write_display_rows(img, bg, out.data(), stride);
    return out;
}

// (R, G, B) of the pixel at x, y of display rows.
Rgb at(const std::vector<uint8_t>& rows, int width, int x, int y) {
    const uint8_t* p = rows.data() + core::display_stride(width) * static_cast<size_t>(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

TEST(DisplayBitmap, RowsAreBgrPaddedWithZerosToFourBytes) {
    Image img(Mode::RGB, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.put_pixel(x, y, Pixel::of({10.0 * x, 100.0 + y, 200.0}));
    std::vector<uint8_t> rows = display(img);
    ASSERT_EQ(core::display_stride(3), 12u);
    ASSERT_EQ(rows.size(), 24u);  // the bitmap's image size
    const uint8_t first_row[12] = {200, 100, 0, 200, 100, 10, 200, 100, 20, 0, 0, 0};
    EXPECT_TRUE(std::equal(first_row, first_row + 12, rows.begin()));
    EXPECT_EQ(at(rows, 3, 2, 1), (Rgb{20, 101, 200}));
    EXPECT_EQ(rows[23], 0);
}

TEST(DisplayBitmap, AlphaIsShownOverTheBackground) {
    struct Case {
        Mode mode;
        Pixel pixel;
        Rgb expected;
    } cases[] = {
        {Mode::RGBA, Pixel::of({255, 0, 0, 0}), BG},
        {Mode::RGBA, Pixel::of({255, 0, 0, 255}), {255, 0, 0}},
        {Mode::RGBA, Pixel::of({255, 0, 0, 128}), {162, 50, 100}},  // halfway, rounded
        {Mode::LA, Pixel::of({255, 0}), BG},
        {Mode::LA, Pixel::of({255, 255}), {255, 255, 255}},
        {Mode::LA, Pixel::of({0, 128}), {34, 50, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(imaging::mode_name(c.mode)));
        Image img(c.mode, 1, 1);
        img.put_pixel(0, 0, c.pixel);
        EXPECT_EQ(at(display(img), 1, 0, 0), c.expected);
    }
}

TEST(DisplayBitmap, PaletteBilevelAndCmyk) {
    Image p(Mode::P, 2, 1);
    p.set_palette(imaging::Palette{{1, 2, 3, 250, 240, 230}});
    p.row(0)[1] = 1;
    std::vector<uint8_t> rows = display(p);
    EXPECT_EQ(at(rows, 2, 0, 0), (Rgb{1, 2, 3}));
    EXPECT_EQ(at(rows, 2, 1, 0), (Rgb{250, 240, 230}));

    // An index past a short palette has no colour: black, never a read past the table.
    p.row(0)[0] = 200;
    EXPECT_EQ(at(display(p), 2, 0, 0), (Rgb{0, 0, 0}));

    Image pa(Mode::PA, 1, 1);
    pa.set_palette(imaging::Palette{{250, 240, 230}});
    pa.row(0)[0] = 0;
    pa.row(0)[1] = 0;
    EXPECT_EQ(at(display(pa), 1, 0, 0), BG);

    Image one(Mode::One, 2, 1);
    one.row(0)[1] = 255;
    rows = display(one);
    EXPECT_EQ(at(rows, 2, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(rows, 2, 1, 0), (Rgb{255, 255, 255}));

    // CMYK goes through the library's plain conversion, no colour profile.
    Image cmyk(Mode::CMYK, 4, 1);
    const double inks[4][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {10, 200, 30, 100}, {0, 0, 0, 255}};
    for (int x = 0; x < 4; ++x)
        cmyk.put_pixel(x, 0, Pixel::of({inks[x][0], inks[x][1], inks[x][2], inks[x][3]}));
    Image rgb = imaging::convert(cmyk, Mode::RGB);
    rows = display(cmyk);
    for (int x = 0; x < 4; ++x) {
        const uint8_t* q = rgb.row(0) + 3 * x;
        EXPECT_EQ(at(rows, 4, x, 0), (Rgb{q[0], q[1], q[2]})) << x;
    }
}

// Large images are split between threads; every row must still match the library's
// composite of the image over the background.
TEST(DisplayBitmap, LargeRgbaMatchesLibraryComposite) {
    const int w = 1501, h = 777;
    Image img(Mode::RGBA, w, h);
    std::mt19937 rng(7);
    for (size_t i = 0; i < img.byte_size(); ++i)
        img.data()[i] = static_cast<uint8_t>(rng());
    Image bg = Image::filled(Mode::RGBA, w, h, Pixel::of({68, 100, 200, 255}));
    Image expected = imaging::convert(imaging::alpha_composite(bg, img), Mode::RGB);
    std::vector<uint8_t> rows = display(img);
    const size_t stride = core::display_stride(w);
    for (int y = 0; y < h; ++y) {
        const uint8_t* e = expected.row(y);
        const uint8_t* r = rows.data() + stride * static_cast<size_t>(y);
        for (int x = 0; x < w; ++x)
            ASSERT_TRUE(r[3 * x] == e[3 * x + 2] && r[3 * x + 1] == e[3 * x + 1] &&
                        r[3 * x + 2] == e[3 * x])
                << x << "," << y;
        ASSERT_EQ(r[stride - 1], 0) << y;  // 1501 * 3 = 4503 bytes, padded to 4504
    }
}

TEST(DisplayBitmap, OtherModesAreConvertedToRgbFirst) {
    Image img(Mode::I16, 2, 1);
    img.row_as<uint16_t>(0)[0] = 65535;
    img.row_as<uint16_t>(0)[1] = 0x8000;
    std::vector<uint8_t> rows = display(img);
    EXPECT_EQ(at(rows, 2, 0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(at(rows, 2, 1, 0), (Rgb{128, 128, 128}));
}

}  // namespace

namespace {

TEST(DisplayBitmap, ShrinkAveragesTheBoxUnderEachPixel) {
    // 4 x 2 source, rows 12 bytes: pixels (B, G, R) = (10 x, 20 y, 7).
    const int sw = 4, sh = 2;
    const size_t ss = core::display_stride(sw);
    std::vector<uint8_t> src(ss * sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            uint8_t* p = src.data() + ss * y + 3 * x;
            p[0] = static_cast<uint8_t>(10 * x);
            p[1] = static_cast<uint8_t>(20 * y);
            p[2] = 7;
        }
    const size_t ds = core::display_stride(2);
    std::vector<uint8_t> dst(ds * 1, 0xCD);
    core::shrink_display_rows(src.data(), sw, sh, ss, dst.data(), 2, 1, ds);
    // Left box x 0..1: B = 5, G = 10, R = 7; right box x 2..3: B = 25.
    const uint8_t expected[8] = {5, 10, 7, 25, 10, 7, 0, 0};
    EXPECT_TRUE(std::equal(expected, expected + 8, dst.begin()));

    // Same size: a copy; odd ratios still cover every source pixel exactly once.
    std::vector<uint8_t> same(ss * sh);
    core::shrink_display_rows(src.data(), sw, sh, ss, same.data(), sw, sh, ss);
    EXPECT_EQ(same, src);
    EXPECT_THROW(core::shrink_display_rows(src.data(), sw, sh, ss, dst.data(), 5, 1, ds),
                 imaging::Error);
}

TEST(DisplayBitmap, ShrinkOfALargeFlatPictureKeepsItsColour) {
    const int sw = 1999, sh = 1001, dw = 333;
    const size_t ss = core::display_stride(sw), ds = core::display_stride(dw);
    std::vector<uint8_t> src(ss * sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            src[ss * y + 3 * x] = 30;
            src[ss * y + 3 * x + 1] = 140;
            src[ss * y + 3 * x + 2] = 250;
        }
    // 170 target rows sum 5 or 6 source rows each; 3 target rows sum 333 or 334, more than
    // 16-bit sums hold.
    for (int dh : {170, 3}) {
        std::vector<uint8_t> dst(ds * dh);
        core::shrink_display_rows(src.data(), sw, sh, ss, dst.data(), dw, dh, ds);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                ASSERT_TRUE(dst[ds * y + 3 * x] == 30 && dst[ds * y + 3 * x + 1] == 140 &&
                            dst[ds * y + 3 * x + 2] == 250)
                    << x << "," << y << " of " << dh << " rows";
    }
}

}  // namespace
