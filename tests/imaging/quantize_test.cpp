#include "imaging/ops/quantize.h"

#include <gtest/gtest.h>

#include "imaging/ops/convert.h"
#include "raw_fixture.h"

using namespace imaging;

namespace {

double mean_squared_error(const Image& a, const Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.byte_size(); ++i) {
        const double d = double(a.data()[i]) - b.data()[i];
        sum += d * d;
    }
    return sum / double(a.byte_size());
}

Image rose() {
    return fixtures::load_raw("convert/rose", Mode::RGB, 70, 46);
}

}  // namespace

// Pillow's error for its adaptive palette on the same photo (data/convert/pillow_mse.py).
TEST(Quantize, AdaptivePaletteIsAtLeastAsGoodAsPillows) {
    const struct {
        int colors;
        double pillow_mse;
    } cases[] = {{256, 23.8513}, {64, 74.7439}, {16, 216.6048}, {2, 2568.9068}};
    const Image photo = rose();
    for (const auto& c : cases) {
        const Image p = quantize(photo, c.colors);
        ASSERT_EQ(p.mode(), Mode::P);
        EXPECT_LE(p.palette().size(), c.colors);
        const double mse = mean_squared_error(photo, convert(p, Mode::RGB));
        EXPECT_LE(mse, c.pillow_mse) << c.colors << " colours";
    }
}

TEST(Quantize, FewColoursAreKeptExactlyInOrderOfAppearance) {
    Image img = Image::filled(Mode::RGB, 4, 4, Pixel::of({9, 9, 9}));
    img.put_pixel(1, 0, Pixel::of({200, 0, 0}));
    img.put_pixel(3, 3, Pixel::of({0, 0, 200}));
    const Image p = quantize(img, 3);
    EXPECT_EQ(p.palette(), (Palette{{9, 9, 9, 200, 0, 0, 0, 0, 200}}));
    EXPECT_EQ(mean_squared_error(img, convert(p, Mode::RGB)), 0);
    // One colour fewer than the picture has: no longer exact, but every entry is used.
    EXPECT_EQ(quantize(img, 2).palette().size(), 2);
}

TEST(Quantize, TwoColoursOfAPhotoAreTwoEntries) {
    EXPECT_EQ(quantize(rose(), 2).palette().size(), 2);
    EXPECT_EQ(quantize(rose(), 1).palette().size(), 1);
}

TEST(Quantize, ColourCountOutsideOneTo256IsRefused) {
    const Image img = rose();
    EXPECT_THROW(quantize(img, 0), Error);
    EXPECT_THROW(quantize(img, 257), Error);
    ConvertOptions options;
    options.palette_kind = PaletteKind::Adaptive;
    options.colors = 257;
    EXPECT_THROW(convert(img, Mode::P, options), Error);
}

TEST(Quantize, DitheringKeepsTheAverageOfAGradient) {
    Image ramp(Mode::RGB, 256, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 256; ++x)
            ramp.put_pixel(x, y, Pixel::of({double(x), double(x), double(x)}));
    const Image plain = convert(quantize(ramp, 4, Dither::None), Mode::RGB);
    const Image dithered = convert(quantize(ramp, 4, Dither::FloydSteinberg), Mode::RGB);
    // Averages over 16 x 32 blocks: dithering follows the ramp, plain steps away from it. The
    // ends lie beyond the darkest and the lightest entry, where no mix can reach.
    double plain_error = 0, dithered_error = 0;
    for (int bx = 48; bx < 208; bx += 16) {
        double want = 0, got_plain = 0, got_dithered = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = bx; x < bx + 16; ++x) {
                want += x;
                got_plain += plain.get_pixel(x, y).v[0];
                got_dithered += dithered.get_pixel(x, y).v[0];
            }
        plain_error = std::max(plain_error, std::abs(got_plain - want) / 512);
        dithered_error = std::max(dithered_error, std::abs(got_dithered - want) / 512);
    }
    EXPECT_LT(dithered_error, 4);
    EXPECT_GT(plain_error, 10);
}

TEST(Quantize, AlphaModesKeepTheirAlpha) {
    Image la = Image::filled(Mode::LA, 2, 1, Pixel::of({100, 30}));
    const Image pa = quantize(la, 8);
    EXPECT_EQ(pa.mode(), Mode::PA);
    EXPECT_EQ(pa.get_pixel(1, 0).v[1], 30);
    EXPECT_EQ(pa.palette().at(0), (std::array<uint8_t, 3>{100, 100, 100}));
}
