#include "imaging/ops/gaussian_blur.h"

#include <gtest/gtest.h>

#include "raw_fixture.h"

using namespace imaging;

namespace {

TEST(GaussianBlur, MatchesReference) {
    for (Mode mode : {Mode::L, Mode::RGB, Mode::RGBA}) {
        const Image src = fixtures::source(mode);
        for (const char* r : {"0.5", "2.5", "5.0"}) {
            const std::string name = "blur/" + std::string(mode_name(mode)) + "_gaussian_" + r;
            EXPECT_EQ(fixtures::max_diff(gaussian_blur(src, std::stod(r)),
                                         fixtures::load_raw(name, mode, 31, 23)),
                      0)
                << name;
        }
    }
}

TEST(GaussianBlur, ConstantStaysConstant) {
    const Image src = Image::filled(Mode::RGB, 40, 30, Pixel::of({10, 128, 255}));
    for (double r : {0.3, 1.0, 7.5, 100.0}) {
        const Image out = gaussian_blur(src, r);
        EXPECT_EQ(fixtures::max_diff(out, src), 0) << r;
    }
}

// An impulse (a small bright square, so that rounding to bytes does not swallow the tails)
// spreads into a bell, mirror-symmetric on both axes, that keeps its mass.
TEST(GaussianBlur, ImpulseIsSymmetricAndKeepsItsSum) {
    Image src(Mode::L, 41, 41);
    for (int y = 19; y <= 21; ++y)
        for (int x = 19; x <= 21; ++x)
            src.put_pixel(x, y, Pixel::of({255}));
    const Image out = gaussian_blur(src, 3.0);
    long sum = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            const int v = out.row(y)[x];
            sum += v;
            EXPECT_EQ(v, out.row(40 - y)[x]);
            EXPECT_EQ(v, out.row(y)[40 - x]);
        }
    EXPECT_NEAR(sum, 9 * 255, 9 * 255 * 0.03);  // each round rounds to bytes
    EXPECT_GT(out.row(20)[20], out.row(20)[23]);
}

TEST(GaussianBlur, RefusesPaletteModesAndBadRadius) {
    for (Mode mode : {Mode::One, Mode::P, Mode::PA, Mode::I, Mode::F})
        EXPECT_THROW(gaussian_blur(Image(mode, 3, 3), 1.0), ModeError);
    EXPECT_THROW(gaussian_blur(Image(Mode::L, 3, 3), -1.0), Error);
}

}  // namespace
