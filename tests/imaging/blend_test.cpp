#include "imaging/ops/blend.h"

#include <gtest/gtest.h>

using namespace imaging;

namespace {

Image grey(uint8_t v, int w = 1, int h = 1) {
    return Image::filled(Mode::L, w, h, Pixel::of({double(v)}));
}

}  // namespace

TEST(Blend, InterpolatesExtrapolatesAndClamps) {
    struct Case {
        uint8_t a, b;
        double alpha;
        uint8_t out;
    } cases[] = {
        {10, 110, 0.0, 10},  {10, 110, 1.0, 110}, {10, 110, 0.5, 60},   {10, 110, 0.25, 35},
        {10, 110, 2.0, 210}, {10, 110, -1.0, 0},  {10, 110, 3.0, 255},  {0, 1, 0.5, 1},
        {110, 10, 0.5, 60},  {200, 100, 1e9, 0},  {100, 100, 1e9, 100}, {9, 7, -1e9, 255},
    };
    for (const auto& c : cases) {
        // 67 pixels: one vector block and a scalar tail.
        Image out = blend(grey(c.a, 67), grey(c.b, 67), c.alpha);
        EXPECT_EQ(out.get_pixel(0, 0).v[0], c.out) << int{c.a} << " " << int{c.b} << " " << c.alpha;
        EXPECT_EQ(out.get_pixel(66, 0).v[0], c.out);
    }
}

TEST(Blend, AllBandsOfColourImages) {
    Image a = Image::filled(Mode::RGBA, 2, 2, Pixel::of({0, 100, 200, 255}));
    Image b = Image::filled(Mode::RGBA, 2, 2, Pixel::of({100, 100, 0, 55}));
    EXPECT_EQ(blend(a, b, 0.5).get_pixel(1, 1), Pixel::of({50, 100, 100, 155}));
}

TEST(Blend, RefusesMismatchedOrUnsuitableImages) {
    EXPECT_THROW(blend(grey(1, 2, 2), grey(1, 2, 3), 0.5), Error);
    EXPECT_THROW(blend(grey(1), Image(Mode::RGB, 1, 1), 0.5), ModeError);
    EXPECT_THROW(blend(Image(Mode::P, 1, 1), Image(Mode::P, 1, 1), 0.5), ModeError);
    EXPECT_THROW(blend(Image(Mode::One, 1, 1), Image(Mode::One, 1, 1), 0.5), ModeError);
}

TEST(Multiply, ProductOverWhite) {
    struct Case {
        uint8_t a, b, out;
    } cases[] = {{255, 102, 102}, {0, 200, 0}, {255, 255, 255}, {128, 128, 64}, {200, 100, 78}};
    for (const auto& c : cases) {
        EXPECT_EQ(multiply(grey(c.a, 70), grey(c.b, 70)).get_pixel(69, 0).v[0], c.out);
        EXPECT_EQ(multiply(grey(c.b), grey(c.a)).get_pixel(0, 0).v[0], c.out);
    }
    Image rgb = Image::filled(Mode::RGB, 3, 1, Pixel::of({255, 128, 0}));
    Image mask = Image::filled(Mode::RGB, 3, 1, Pixel::of({102, 128, 255}));
    EXPECT_EQ(multiply(rgb, mask).get_pixel(2, 0), Pixel::of({102, 64, 0}));
    EXPECT_THROW(multiply(rgb, grey(1, 3, 1)), ModeError);
}
