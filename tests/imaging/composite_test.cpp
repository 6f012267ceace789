/*
 * Tests composite, which mixes two images of the same mode under a mask, and alpha_composite, the
 * "over" operator for RGBA and LA. Small tables of one-pixel cases give exact expected values. A
 * long-row test checks every byte against the rounded weighted mean. Further tests check that
 * palette indices are chosen rather than mixed, and which size and mode mismatches raise Error or
 * ModeError.
 */
#include "imaging/ops/composite.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace imaging;

TEST(Composite, MaskWeighsFirstImageAgainstSecond) {
    Image a = Image::filled(Mode::RGB, 3, 1, Pixel::of({200, 200, 200}));
    Image b = Image::filled(Mode::RGB, 3, 1, Pixel::of({100, 0, 100}));
    struct Case {
        Mode mask_mode;
        Pixel mask;
        Pixel out;
    } cases[] = {
        {Mode::L, Pixel::of({0}), Pixel::of({100, 0, 100})},
        {Mode::L, Pixel::of({255}), Pixel::of({200, 200, 200})},
        {Mode::L, Pixel::of({128}), Pixel::of({150, 100, 150})},
        {Mode::One, Pixel::of({255}), Pixel::of({200, 200, 200})},
        {Mode::LA, Pixel::of({0, 128}), Pixel::of({150, 100, 150})},
        {Mode::RGBA, Pixel::of({255, 255, 255, 0}), Pixel::of({100, 0, 100})},
    };
    for (const auto& c : cases) {
        Image mask = Image::filled(c.mask_mode, 3, 1, c.mask);
        // Mask weight 128 gives (200 * 128 + 100 * 127) / 255 = 150.2, so 150. The LA and RGBA
        // masks weigh by their alpha band (128 and 0), not by their first band.
        EXPECT_EQ(composite(a, b, mask).get_pixel(2, 0), c.out) << mode_name(c.mask_mode);
    }
}

// Rows long enough for vector loops, every sample against the rounded weighted mean.
TEST(Composite, LongRowsMatchTheRoundedMean) {
    for (Mode mode : {Mode::L, Mode::RGB, Mode::RGBA}) {
        const int w = 77;
        Image a(mode, w, 2), b(mode, w, 2), mask(Mode::L, w, 2);
        // The byte formulas wrap through the uint8_t cast, which gives varied values across the
        // buffer.
        for (size_t i = 0; i < a.byte_size(); ++i) {
            a.data()[i] = static_cast<uint8_t>(i * 31 + 7);
            b.data()[i] = static_cast<uint8_t>(i * i + 3);
        }
        for (size_t i = 0; i < mask.byte_size(); ++i)
            mask.data()[i] = static_cast<uint8_t>(i * 53);
        const Image out = composite(a, b, mask);
        const int n = a.pixel_size();
        for (size_t i = 0; i < out.byte_size(); ++i) {
            const int k = mask.data()[i / n];
            // Each byte uses the mask byte of its pixel, i / n. For RGB (n = 3), byte 5 uses mask
            // byte 1. Weight k goes to the first image and 255 - k to the second.
            const long want = std::lround((a.data()[i] * k + b.data()[i] * (255 - k)) / 255.0);
            ASSERT_EQ(out.data()[i], want) << mode_name(mode) << " byte " << i;
        }
    }
}

// Palette indices cannot be averaged. Mask values below 128 pick the second image, and values of
// 128 or more pick the first.
TEST(Composite, PaletteImagesAreSelectedNotMixed) {
    Image a = Image::filled(Mode::P, 2, 1, Pixel::of({7}));
    Image b = Image::filled(Mode::P, 2, 1, Pixel::of({3}));
    Image mask(Mode::L, 2, 1);
    mask.put_pixel(0, 0, Pixel::of({127}));
    mask.put_pixel(1, 0, Pixel::of({128}));
    Image out = composite(a, b, mask);
    EXPECT_EQ(out.get_pixel(0, 0).v[0], 3);
    EXPECT_EQ(out.get_pixel(1, 0).v[0], 7);
}

TEST(Composite, RefusesMismatches) {
    Image a(Mode::RGB, 2, 2);
    // Size mismatches raise Error. A mode mismatch between the images, or an RGB mask, raises
    // ModeError.
    EXPECT_THROW(composite(a, Image(Mode::RGB, 2, 1), Image(Mode::L, 2, 2)), Error);
    EXPECT_THROW(composite(a, Image(Mode::RGB, 2, 2), Image(Mode::L, 1, 2)), Error);
    EXPECT_THROW(composite(a, Image(Mode::RGBA, 2, 2), Image(Mode::L, 2, 2)), ModeError);
    EXPECT_THROW(composite(a, Image(Mode::RGB, 2, 2), Image(Mode::RGB, 2, 2)), ModeError);
}

TEST(AlphaComposite, OverOperator) {
    struct Case {
        Pixel dst, src, out;
    } cases[] = {
        {Pixel::of({255, 0, 0, 255}), Pixel::of({0, 0, 255, 128}), Pixel::of({127, 0, 128, 255})},
        {Pixel::of({200, 200, 200, 128}), Pixel::of({0, 0, 0, 128}), Pixel::of({66, 66, 66, 192})},
        {Pixel::of({10, 20, 30, 0}), Pixel::of({100, 50, 0, 128}), Pixel::of({100, 50, 0, 128})},
        // A transparent source keeps the destination exactly, hidden colour included.
        {Pixel::of({10, 20, 30, 0}), Pixel::of({1, 2, 3, 0}), Pixel::of({10, 20, 30, 0})},
        {Pixel::of({10, 20, 30, 40}), Pixel::of({1, 2, 3, 255}), Pixel::of({1, 2, 3, 255})},
    };
    // First case: output alpha is 128 + 255 * 127 / 255 = 255 and red is 255 * 127 / 255 = 127.
    // Second case: alpha is 128 + 128 * 127 / 255 = 191.7, so 192, and grey is 200 * 63.75 /
    // 191.75 = 66.5, which the table expects as 66.
    for (const auto& c : cases) {
        Image dst = Image::filled(Mode::RGBA, 1, 1, c.dst);
        Image src = Image::filled(Mode::RGBA, 1, 1, c.src);
        EXPECT_EQ(alpha_composite(dst, src).get_pixel(0, 0), c.out);
    }
    Image la = alpha_composite(Image::filled(Mode::LA, 1, 1, Pixel::of({200, 255})),
                               Image::filled(Mode::LA, 1, 1, Pixel::of({0, 128})));
    // Grey 200 at full alpha, covered by grey 0 at alpha 128, keeps 200 * 127 / 255 = 99.6, so
    // 100.
    EXPECT_EQ(la.get_pixel(0, 0), Pixel::of({100, 255}));
}

TEST(AlphaComposite, RefusesOtherModesAndSizes) {
    // Both images must be RGBA, or both LA, in the same mode and of the same size.
    EXPECT_THROW(alpha_composite(Image(Mode::RGB, 1, 1), Image(Mode::RGB, 1, 1)), ModeError);
    EXPECT_THROW(alpha_composite(Image(Mode::RGBA, 1, 1), Image(Mode::LA, 1, 1)), ModeError);
    EXPECT_THROW(alpha_composite(Image(Mode::RGBA, 1, 1), Image(Mode::RGBA, 2, 1)), Error);
}
