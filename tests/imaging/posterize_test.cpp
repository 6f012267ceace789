#include "imaging/ops/posterize.h"

#include <gtest/gtest.h>

using namespace imaging;

TEST(Posterize, KeepsTopBits) {
    struct Case {
        int bits;
        uint8_t in, out;
    } cases[] = {{1, 255, 128}, {1, 127, 0}, {3, 200, 192}, {4, 0x5F, 0x50}, {8, 77, 77}};
    for (const auto& c : cases) {
        Image in = Image::filled(Mode::RGB, 9, 1, Pixel::of({double(c.in), 0, 255}));
        Image out = posterize(in, c.bits);
        const double top = 0xFF & ~((1 << (8 - c.bits)) - 1);
        EXPECT_EQ(out.get_pixel(8, 0), Pixel::of({double(c.out), 0, top})) << c.bits;
    }
}

TEST(Posterize, RefusesBadBitsAndModes) {
    Image l(Mode::L, 1, 1);
    EXPECT_THROW(posterize(l, 0), Error);
    EXPECT_THROW(posterize(l, 9), Error);
    EXPECT_THROW(posterize(Image(Mode::RGBA, 1, 1), 4), ModeError);
    EXPECT_THROW(posterize(Image(Mode::P, 1, 1), 4), ModeError);
}
