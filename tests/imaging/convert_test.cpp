/*
 * Tests convert across every pair of modes and its options. A neutral grey is carried through all
 * pairs, and single pixels are checked against exact colour formulas. Fast direct loops must agree
 * with the general RGBA route. Palettes, transparency and info entries must be handled correctly,
 * bilevel dithering must match a reference Floyd-Steinberg loop, and colour matrices and palette
 * choices are checked too. Helpers build grey 153 in each mode and decide which pairs must raise
 * ModeError. Most expectations are Pixel tables compared through get_pixel.
 */
#include "imaging/ops/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "imaging/ops/palette_match.h"

using namespace imaging;

namespace {

Image one_pixel(Mode mode, Pixel value) {
    return Image::filled(mode, 1, 1, value);
}

std::string pair_name(Mode a, Mode b) {
    return std::string(mode_name(a)) + " -> " + std::string(mode_name(b));
}

// Grey 153 (a level of the Web palette, so every route to 'P' can hit it exactly) as each mode
// stores it.
Image grey_153(Mode mode) {
    // CMYK stores grey 153 as ink 255 - 153 = 102. YCbCr and LAB use 128 as neutral chroma, HSV
    // has zero hue and saturation, and I16 uses 153 * 257 = 39321, the 16-bit scale on which 255
    // maps to 65535.
    switch (mode) {
        case Mode::L:
            return one_pixel(mode, Pixel::of({153}));
        case Mode::LA:
            return one_pixel(mode, Pixel::of({153, 255}));
        case Mode::P:
            return one_pixel(mode, Pixel::of({153}));  // greyscale palette
        case Mode::PA:
            return one_pixel(mode, Pixel::of({153, 255}));
        case Mode::RGB:
            return one_pixel(mode, Pixel::of({153, 153, 153}));
        case Mode::RGBA:
            return one_pixel(mode, Pixel::of({153, 153, 153, 255}));
        case Mode::RGBX:
            return one_pixel(mode, Pixel::of({153, 153, 153, 255}));
        case Mode::CMYK:
            return one_pixel(mode, Pixel::of({102, 102, 102, 0}));
        case Mode::YCbCr:
            return one_pixel(mode, Pixel::of({153, 128, 128}));
        case Mode::HSV:
            return one_pixel(mode, Pixel::of({0, 0, 153}));
        case Mode::LAB:
            return one_pixel(mode, Pixel::of({161, 128, 128}));  // L* 63.22
        case Mode::I:
            return one_pixel(mode, Pixel::of({153}));
        case Mode::F:
            return one_pixel(mode, Pixel::of({153}));
        case Mode::I16:
            return one_pixel(mode, Pixel::of({153 * 257}));
        // Modes not listed, such as bilevel, give an empty image. The pair loop skips bilevel
        // before calling this function.
        default:
            return {};
    }
}

bool is_deep(Mode m) {
    return m == Mode::I || m == Mode::F || m == Mode::I16;
}

bool refused(Mode from, Mode to) {
    auto bridge = [](Mode m) { return m == Mode::One || m == Mode::L || m == Mode::RGB; };
    if (is_deep(from) && is_deep(to)) return false;
    if (is_deep(from)) return !bridge(to);
    if (is_deep(to)) return !bridge(from);
    return false;
}

}  // namespace

TEST(Convert, EveryPairCarriesGreyOrIsRefused) {
    for (int a = 0; a < MODE_COUNT; ++a) {
        for (int b = 0; b < MODE_COUNT; ++b) {
            const auto from = static_cast<Mode>(a), to = static_cast<Mode>(b);
            // Bilevel has no grey 153, so its conversions are covered by the dithering tests.
            if (from == Mode::One || to == Mode::One) continue;  // bilevel: its own test
            const Image src = grey_153(from);
            if (refused(from, to)) {
                EXPECT_THROW(convert(src, to), ModeError) << pair_name(from, to);
                continue;
            }
            Image out;
            ASSERT_NO_THROW(out = convert(src, to)) << pair_name(from, to);
            ASSERT_EQ(out.mode(), to) << pair_name(from, to);
            // Palette targets may place the grey at any index, so the check looks up the colour
            // and, for PA, the alpha of 255.
            if (to == Mode::P || to == Mode::PA) {
                // Which index holds the grey depends on the palette; its colour does not.
                const Pixel px = out.get_pixel(0, 0);
                const auto colour = out.palette().at(static_cast<int>(px.v[0]));
                EXPECT_EQ(colour, (std::array<uint8_t, 3>{153, 153, 153})) << pair_name(from, to);
                if (to == Mode::PA) {
                    EXPECT_EQ(px.v[1], 255) << pair_name(from, to);
                }
            } else if (is_deep(from) && is_deep(to)) {
                // Between 'I', 'F' and 'I;16' the number itself is kept.
                EXPECT_EQ(out.get_pixel(0, 0), src.get_pixel(0, 0)) << pair_name(from, to);
            } else {
                // The target's own stored form of grey 153 is expected. From I;16, 39321 / 257 =
                // 153 comes back to 153 exactly, and RGB to CMYK must give 102, 102, 102, 0.
                EXPECT_EQ(out.get_pixel(0, 0), grey_153(to).get_pixel(0, 0)) << pair_name(from, to);
            }
        }
    }
}

TEST(Convert, ColourFormulas) {
    // In the table, luma is 0.299 * 200 + 0.587 * 100 + 0.114 * 50 = 124.2. It is stored as 124 in
    // L and I, and F keeps 124.2. For CMYK back to RGB, (255 - 10) * (255 - 40) / 255 = 206.6
    // gives 207. I;16 511 must give 1, not the 2 that 511 / 257 ≈ 1.99 would round to. F -2.5 must
    // become -2, and out-of-range values clamp to 0, 255 or 65535.
    struct Case {
        Mode from;
        Pixel in;
        Mode to;
        Pixel out;
    } cases[] = {
        // Luma as Pillow computes it.
        {Mode::RGB, Pixel::of({200, 100, 50}), Mode::L, Pixel::of({124})},
        {Mode::RGB, Pixel::of({10, 20, 30}), Mode::L, Pixel::of({18})},
        {Mode::RGBA, Pixel::of({200, 100, 50, 7}), Mode::LA, Pixel::of({124, 7})},
        {Mode::RGB, Pixel::of({200, 100, 50}), Mode::I, Pixel::of({124})},
        {Mode::RGB, Pixel::of({200, 100, 50}), Mode::F, Pixel::of({124.2f})},
        // Naive CMYK; its inverse multiplies the ink complements (Pillow's values).
        {Mode::RGB, Pixel::of({200, 100, 50}), Mode::CMYK, Pixel::of({55, 155, 205, 0})},
        {Mode::CMYK, Pixel::of({10, 20, 30, 40}), Mode::RGB, Pixel::of({207, 198, 190})},
        {Mode::CMYK, Pixel::of({0, 0, 0, 255}), Mode::RGB, Pixel::of({0, 0, 0})},
        // JPEG YCbCr (Pillow gives the same forward values).
        {Mode::RGB, Pixel::of({200, 100, 50}), Mode::YCbCr, Pixel::of({124, 86, 182})},
        {Mode::YCbCr, Pixel::of({124, 86, 182}), Mode::RGB, Pixel::of({200, 100, 50})},
        {Mode::RGB, Pixel::of({0, 0, 255}), Mode::YCbCr, Pixel::of({29, 255, 107})},
        // HSV (Pillow's values).
        {Mode::RGB, Pixel::of({200, 100, 50}), Mode::HSV, Pixel::of({14, 191, 200})},
        {Mode::HSV, Pixel::of({14, 191, 200}), Mode::RGB, Pixel::of({200, 100, 50})},
        {Mode::RGB, Pixel::of({10, 20, 30}), Mode::HSV, Pixel::of({149, 170, 30})},
        // L*a*b* 53.63, 36.31, 45.38, and back from 53.73, 36, 45 (ImageMagick's values).
        {Mode::RGB, Pixel::of({200, 100, 50}), Mode::LAB, Pixel::of({137, 164, 173})},
        {Mode::LAB, Pixel::of({137, 164, 173}), Mode::RGB, Pixel::of({200, 101, 51})},
        // Alpha kept between alpha modes, dropped without compositing, opaque when added.
        {Mode::LA, Pixel::of({90, 10}), Mode::RGBA, Pixel::of({90, 90, 90, 10})},
        {Mode::RGBA, Pixel::of({1, 2, 3, 0}), Mode::RGB, Pixel::of({1, 2, 3})},
        {Mode::RGBA, Pixel::of({1, 2, 3, 0}), Mode::RGBX, Pixel::of({1, 2, 3, 255})},
        {Mode::RGB, Pixel::of({1, 2, 3}), Mode::LA, Pixel::of({2, 255})},
        // Deep values into eight bits.
        {Mode::I16, Pixel::of({65535}), Mode::L, Pixel::of({255})},
        {Mode::I16, Pixel::of({511}), Mode::RGB, Pixel::of({1, 1, 1})},
        {Mode::I, Pixel::of({-5}), Mode::L, Pixel::of({0})},
        {Mode::F, Pixel::of({254.6}), Mode::L, Pixel::of({255})},
        {Mode::F, Pixel::of({-3.5}), Mode::L, Pixel::of({0})},
        {Mode::F, Pixel::of({1e30}), Mode::L, Pixel::of({255})},
        {Mode::L, Pixel::of({255}), Mode::I16, Pixel::of({65535})},
        {Mode::I, Pixel::of({70000}), Mode::I16, Pixel::of({65535})},
        {Mode::F, Pixel::of({-2.5}), Mode::I, Pixel::of({-2})},
        {Mode::I16, Pixel::of({40000}), Mode::F, Pixel::of({40000})},
    };
    // Each case converts a one-pixel image and compares the single output pixel.
    for (const auto& c : cases) {
        const Image out = convert(one_pixel(c.from, c.in), c.to);
        EXPECT_EQ(out.get_pixel(0, 0), c.out) << pair_name(c.from, c.to);
    }
}

// The frequent pairs have loops of their own (in blocks, and for some processors twice); wide
// rows of every colour must come out as the general route through RGBA gives them.
TEST(Convert, DirectLoopsAgreeWithTheGeneralRoute) {
    // A width of 133 is four blocks of 32 plus a remainder of 5, so both the block path and the
    // tail path run.
    Image rgb(Mode::RGB, 133, 3);  // blocks of 32 plus a remainder
    // A fixed seed keeps the random input the same on every run.
    std::mt19937 rng(11);
    for (size_t i = 0; i < rgb.byte_size(); ++i)
        rgb.data()[i] = static_cast<uint8_t>(rng());
    const Image rgba = convert(rgb, Mode::RGBA);
    const Image l = convert(rgb, Mode::L);
    // L taken directly from RGB must equal the grey band of LA taken from RGBA.
    const Image la = convert(rgba, Mode::LA);  // through the RGBA meeting point
    const Image back = convert(rgba, Mode::RGB);
    const Image cmyk = convert(rgb, Mode::CMYK);
    // CMYK converted directly from RGB must match CMYK built from the RGBA form.
    const Image cmyk_general = convert(rgba, Mode::CMYK);
    ConvertOptions adaptive;
    adaptive.palette_kind = PaletteKind::Adaptive;
    const Image p = convert(rgb, Mode::P, adaptive);
    const Image p_rgb = convert(p, Mode::RGB);
    const Image p_l = convert(p, Mode::L);
    const Image p_la = convert(p, Mode::LA);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 133; ++x) {
            const Pixel c = rgb.get_pixel(x, y);
            ASSERT_EQ(rgba.get_pixel(x, y), Pixel::of({c.v[0], c.v[1], c.v[2], 255}));
            ASSERT_EQ(back.get_pixel(x, y), c);
            ASSERT_EQ(cmyk.get_pixel(x, y), cmyk_general.get_pixel(x, y));
            ASSERT_EQ(l.get_pixel(x, y).v[0], la.get_pixel(x, y).v[0]);
            // The expected RGB value of each palette pixel is its palette entry, looked up by
            // index.
            const auto e = p.palette().at(static_cast<int>(p.get_pixel(x, y).v[0]));
            ASSERT_EQ(p_rgb.get_pixel(x, y), Pixel::of({double(e[0]), double(e[1]), double(e[2])}));
            ASSERT_EQ(p_l.get_pixel(x, y).v[0], p_la.get_pixel(x, y).v[0]);
        }
}

TEST(Convert, IntegerImagesBeyondEightBitsAreScaledByTheirLargestValue) {
    Image img(Mode::I, 3, 1);
    img.put_pixel(0, 0, Pixel::of({1000}));
    img.put_pixel(1, 0, Pixel::of({500}));
    img.put_pixel(2, 0, Pixel::of({-20}));
    // The largest value, 1000, sets the scale 255 / 1000. So 500 gives 127.5, which rounds to 128,
    // and -20 clamps to 0.
    const Image out = convert(img, Mode::L);
    EXPECT_EQ(out.get_pixel(0, 0), Pixel::of({255}));
    EXPECT_EQ(out.get_pixel(1, 0), Pixel::of({128}));
    EXPECT_EQ(out.get_pixel(2, 0), Pixel::of({0}));
}

TEST(Convert, PaletteSourcesGoThroughThePaletteAndTheirTransparentIndex) {
    Image p(Mode::P, 2, 1);
    // Two entries, with pixel 0 at index 0 and pixel 1 at index 1, the index marked transparent.
    p.set_palette(Palette{{10, 20, 30, 200, 100, 50}});
    p.put_pixel(1, 0, Pixel::of({1}));
    p.info_set("transparency", 1);
    p.info_set("dpi", InfoValue::ints({72, 72}));

    const Image rgb = convert(p, Mode::RGB);
    EXPECT_EQ(rgb.get_pixel(0, 0), Pixel::of({10, 20, 30}));
    EXPECT_EQ(rgb.get_pixel(1, 0), Pixel::of({200, 100, 50}));
    // The L value of palette colour 200, 100, 50 is its luma, 124.
    EXPECT_EQ(convert(p, Mode::L).get_pixel(1, 0), Pixel::of({124}));

    const Image rgba = convert(p, Mode::RGBA);
    EXPECT_EQ(rgba.get_pixel(0, 0), Pixel::of({10, 20, 30, 255}));
    EXPECT_EQ(rgba.get_pixel(1, 0), Pixel::of({200, 100, 50, 0}));
    EXPECT_EQ(convert(p, Mode::LA).get_pixel(1, 0), Pixel::of({124, 0}));
    const Image pa = convert(p, Mode::PA);
    // PA keeps the index, turns the transparent index into alpha 0, and keeps the palette
    // unchanged.
    EXPECT_EQ(pa.get_pixel(1, 0), Pixel::of({1, 0}));
    EXPECT_EQ(pa.palette(), p.palette());

    // The index is meaningless once the indices are gone or turned into alpha; dpi stays.
    for (const Image* out : {&rgb, &rgba, &pa}) {
        EXPECT_EQ(out->info_get("transparency"), nullptr) << out->mode_name();
        ASSERT_NE(out->info_get("dpi"), nullptr);
    }
    // P to P keeps indices, so the transparent index stays meaningful and is kept.
    EXPECT_NE(convert(p, Mode::P).info_get("transparency"), nullptr);
}

TEST(Convert, ColourKeyOfGreyAndRgbSourcesBecomesAlpha) {
    Image rgb = Image::filled(Mode::RGB, 2, 1, Pixel::of({1, 2, 3}));
    rgb.put_pixel(1, 0, Pixel::of({4, 5, 6}));
    rgb.info_set("transparency", InfoValue::ints({4, 5, 6}));
    // Only pixels that equal the key (4, 5, 6) get alpha 0, and the key entry is removed once
    // alpha holds it.
    const Image rgba = convert(rgb, Mode::RGBA);
    EXPECT_EQ(rgba.get_pixel(0, 0), Pixel::of({1, 2, 3, 255}));
    EXPECT_EQ(rgba.get_pixel(1, 0), Pixel::of({4, 5, 6, 0}));
    EXPECT_EQ(rgba.info_get("transparency"), nullptr);
}

TEST(Convert, ResultsCarryNoFormat) {
    Image src = Image::filled(Mode::RGB, 2, 2, Pixel::of({1, 2, 3}));
    src.set_format("PNG");
    src.info_set("icc_profile", Bytes{1, 2, 3});
    // Every target, P and bilevel included, must lose the format and keep the ICC entry.
    for (Mode to : {Mode::RGB, Mode::L, Mode::P, Mode::One, Mode::RGBA}) {
        const Image out = convert(src, to);
        EXPECT_TRUE(out.format().empty()) << mode_name(to);
        EXPECT_NE(out.info_get("icc_profile"), nullptr) << mode_name(to);
    }
}

TEST(Convert, BilevelDithersByDefaultAndThresholdsWithoutDither) {
    const Image mid = Image::filled(Mode::L, 100, 100, Pixel::of({128}));
    const Image dithered = convert(mid, Mode::One);
    ASSERT_EQ(dithered.mode(), Mode::One);
    int white = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const double v = dithered.get_pixel(x, y).v[0];
            ASSERT_TRUE(v == 0 || v == 255);
            white += v == 255;
        }
    // About half of a flat grey 128 must dither to white: 5000 of the 10000 pixels, give or take
    // 100.
    EXPECT_NEAR(white, 5000, 100);

    ConvertOptions plain;
    plain.dither = Dither::None;
    // Without dithering the cut is at 128: grey 127 becomes black and grey 128 becomes white.
    for (int grey : {0, 127, 128, 255}) {
        const Image out =
            convert(Image::filled(Mode::L, 8, 8, Pixel::of({double(grey)})), Mode::One, plain);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(out.get_pixel(x, y).v[0], grey >= 128 ? 255 : 0) << grey;
    }
    // Bilevel is grey 0 or 255 in every other mode.
    const Image back = convert(dithered, Mode::RGB);
    // The first band of the RGB result must equal the bilevel value, 0 or 255.
    EXPECT_EQ(back.get_pixel(0, 0).v[0], dithered.get_pixel(0, 0).v[0]);
    // 40000 is about 156 on the 8-bit scale, above the threshold, so the undithered result is
    // white.
    Image from_i16 = convert(Image::filled(Mode::I16, 2, 2, Pixel::of({40000})), Mode::One, plain);
    EXPECT_EQ(from_i16.get_pixel(1, 1), Pixel::of({255}));
}

// Floyd-Steinberg as the textbook writes it, one pixel after the other over the whole image,
// errors in sixteenths: every size, however the rows are scheduled, must give the same bits.
TEST(Convert, DitherMatchesThePlainRowByRowDiffusion) {
    std::mt19937 rng(7);
    for (const auto& size : {std::pair{1, 1}, {1, 6}, {2, 5}, {5, 4}, {7, 3}, {40, 7}, {33, 9}}) {
        const int w = size.first, h = size.second;
        Image grey(Mode::L, w, h);
        for (size_t i = 0; i < grey.byte_size(); ++i)
            grey.data()[i] = static_cast<uint8_t>(rng() % 256);
        // The error buffer is w + 2 wide with one guard column on each side, plus a spare row.
        // Writes to x - 1, to x + 1 and to the row below the last therefore land in padding
        // instead of outside the vector.
        std::vector<int> err(static_cast<size_t>((w + 2) * (h + 1)), 0);
        auto at = [&](int x, int y) -> int& {
            return err[static_cast<size_t>(y * (w + 2) + x + 1)];
        };
        std::vector<uint8_t> want(grey.byte_size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Errors are kept in sixteenths, and (e + 8) >> 4 rounds them. An accumulated 24
                // adds (24 + 8) >> 4 = 2 before clamping.
                const int v = std::clamp(grey.row(y)[x] + ((at(x, y) + 8) >> 4), 0, 255);
                const int o = v >= 128 ? 255 : 0;
                want[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(o);
                const int e = v - o;
                // The weights 7, 3, 5 and 1 sum to 16, so the whole error of each pixel is passed
                // on.
                at(x + 1, y) += 7 * e;
                at(x - 1, y + 1) += 3 * e;
                at(x, y + 1) += 5 * e;
                at(x + 1, y + 1) += e;
            }
        const Image out = convert(grey, Mode::One);
        // The converted image's bytes are read as w * h values of 0 or 255 in row order.
        EXPECT_TRUE(std::equal(want.begin(), want.end(), out.data())) << w << "x" << h;
    }
}

TEST(Convert, ColourMatrix) {
    ConvertOptions sepia;
    // Three rows of four: each output band takes three coefficients on R, G and B plus an offset.
    sepia.matrix = {0.393, 0.769, 0.189, 0, 0.349, 0.686, 0.168, 0, 0.272, 0.534, 0.131, 0};
    const Image out = convert(one_pixel(Mode::RGB, Pixel::of({100, 50, 20})), Mode::RGB, sepia);
    // 0.393 * 100 + 0.769 * 50 + 0.189 * 20 = 81.53, and so on; 255 at most.
    EXPECT_EQ(out.get_pixel(0, 0), Pixel::of({82, 73, 57}));
    // For white, the third row gives (0.272 + 0.534 + 0.131) * 255 = 238.9, so 239. The first two
    // rows exceed 255 and clamp.
    EXPECT_EQ(
        convert(one_pixel(Mode::RGB, Pixel::of({255, 255, 255})), Mode::RGB, sepia).get_pixel(0, 0),
        Pixel::of({255, 255, 239}));

    ConvertOptions to_grey;
    // A single row of four for a grey target: 0.5 * 100 + 0.5 * 51 + 10 = 85.5, which rounds to
    // 86.
    to_grey.matrix = {0.5, 0.5, 0, 10};
    EXPECT_EQ(
        convert(one_pixel(Mode::RGB, Pixel::of({100, 51, 0})), Mode::L, to_grey).get_pixel(0, 0),
        Pixel::of({86}));

    // An RGBA source raises ModeError. A 12-value matrix with an L target raises Error.
    EXPECT_THROW(convert(one_pixel(Mode::RGBA, Pixel::of({1, 2, 3})), Mode::RGB, sepia), ModeError);
    EXPECT_THROW(convert(one_pixel(Mode::RGB, Pixel::of({1, 2, 3})), Mode::L, sepia), Error);
}

TEST(Convert, WebPaletteIsTheDefaultForColourAndHasPillowsLayout) {
    const Image p = convert(one_pixel(Mode::RGB, Pixel::of({10, 200, 30})), Mode::P);
    EXPECT_EQ(p.palette(), web_palette());
    EXPECT_EQ(p.palette().size(), 256);
    // The input's nearest levels are 0, 204 and 51, that is levels 0, 4 and 1. The two expected
    // indices fit index = 10 + r + 6g + 36b: 10 + 24 + 36 = 70, and white (5, 5, 5) is 10 + 215 =
    // 225.
    EXPECT_EQ(p.get_pixel(0, 0), Pixel::of({70}));  // levels 0, 4, 1
    EXPECT_EQ(p.palette().at(225), (std::array<uint8_t, 3>{255, 255, 255}));
}

TEST(Convert, GreyToPaletteUsesEvenGreyLevels) {
    const Image grey = Image::filled(Mode::L, 2, 1, Pixel::of({200}));
    // The default grey palette maps grey 200 to index 200. With four levels, 200 is nearest to
    // 170, which is index 2.
    EXPECT_EQ(convert(grey, Mode::P).get_pixel(0, 0), Pixel::of({200}));
    ConvertOptions four;
    four.colors = 4;  // 0, 85, 170, 255
    const Image p = convert(grey, Mode::P, four);
    EXPECT_EQ(p.palette(), Palette::greyscale(4));
    EXPECT_EQ(p.get_pixel(1, 0), Pixel::of({2}));
    ConvertOptions none;
    none.colors = 0;
    // Asking for zero colours is an error.
    EXPECT_THROW(convert(grey, Mode::P, none), Error);
}

TEST(Convert, FixedPaletteNearestAndDithered) {
    const Palette black_white{{0, 0, 0, 255, 255, 255}};
    ConvertOptions fixed;
    fixed.palette_kind = PaletteKind::Fixed;
    fixed.palette = black_white;
    fixed.dither = Dither::None;
    const Image src = Image::filled(Mode::RGB, 64, 64, Pixel::of({64, 64, 64}));
    const Image plain = convert(src, Mode::P, fixed);
    EXPECT_EQ(plain.palette(), black_white);
    // Grey 64 is nearer to black than to white, so without dithering every pixel takes index 0.
    EXPECT_EQ(plain.get_pixel(5, 5), Pixel::of({0}));

    fixed.dither = Dither::FloydSteinberg;
    const Image dithered = convert(src, Mode::P, fixed);
    int white = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            white += dithered.get_pixel(x, y).v[0] == 1;
    // With dithering, the share of white should approach the grey fraction 64 / 255 ≈ 0.251,
    // within 0.02.
    EXPECT_NEAR(white / (64.0 * 64.0), 64 / 255.0, 0.02);

    // An empty fixed palette leaves nothing to map to and must raise Error.
    fixed.palette = Palette{};
    EXPECT_THROW(convert(src, Mode::P, fixed), Error);
}

TEST(Convert, PaletteWithAlphaKeepsTheSourceAlpha) {
    Image rgba = Image::filled(Mode::RGBA, 3, 1, Pixel::of({255, 0, 0, 40}));
    rgba.put_pixel(2, 0, Pixel::of({0, 0, 255, 200}));
    ConvertOptions adaptive;
    adaptive.palette_kind = PaletteKind::Adaptive;
    const Image pa = convert(rgba, Mode::PA, adaptive);
    // Two distinct colours give a two-entry adaptive palette. Each pixel keeps its own alpha in
    // the second band.
    EXPECT_EQ(pa.palette().size(), 2);
    EXPECT_EQ(pa.get_pixel(0, 0).v[1], 40);
    EXPECT_EQ(pa.get_pixel(2, 0).v[1], 200);
    EXPECT_EQ(pa.palette().at(static_cast<int>(pa.get_pixel(2, 0).v[0])),
              (std::array<uint8_t, 3>{0, 0, 255}));
    // And back: the palette colours with the same alpha.
    EXPECT_EQ(convert(pa, Mode::RGBA).get_pixel(2, 0), Pixel::of({0, 0, 255, 200}));
    // PA to RGBA restores colour and alpha. PA to P keeps the index and drops the alpha.
    EXPECT_EQ(convert(pa, Mode::P).get_pixel(2, 0), Pixel::of({pa.get_pixel(2, 0).v[0]}));
}
