#include "imaging/ops/invert.h"

#include <gtest/gtest.h>

using namespace imaging;

TEST(Invert, RampBecomesItsNegative) {
    Image ramp(Mode::L, 256, 1);
    for (int v = 0; v < 256; ++v)
        ramp.row(0)[v] = static_cast<uint8_t>(v);
    Image out = invert(ramp);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(out.row(0)[v], 255 - v);
}

TEST(Invert, PerMode) {
    struct Case {
        Mode mode;
        Pixel in, out;
    } cases[] = {
        {Mode::One, Pixel::of({255}), Pixel::of({0})},
        {Mode::One, Pixel::of({0}), Pixel::of({255})},
        {Mode::RGB, Pixel::of({0, 100, 255}), Pixel::of({255, 155, 0})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(invert(Image::filled(c.mode, 2, 2, c.in)).get_pixel(1, 1), c.out);
    for (Mode mode : {Mode::RGBA, Mode::LA, Mode::P, Mode::CMYK})
        EXPECT_THROW(invert(Image(mode, 1, 1)), ModeError) << mode_name(mode);
}
