#include "imaging/ops/box_blur.h"

#include <gtest/gtest.h>

#include "raw_fixture.h"

using namespace imaging;

namespace {

TEST(BoxBlur, MatchesReference) {
    for (Mode mode : {Mode::L, Mode::RGB, Mode::RGBA}) {
        const Image src = fixtures::source(mode);
        for (const char* r : {"0.5", "2.5", "5.0"}) {
            const std::string name = "blur/" + std::string(mode_name(mode)) + "_box_" + r;
            EXPECT_EQ(fixtures::max_diff(box_blur(src, std::stod(r)),
                                         fixtures::load_raw(name, mode, 31, 23)),
                      0)
                << name;
        }
    }
}

// Radius 1.5 on a one-pixel line: the centre and its neighbours weigh 1, the next ones 0.5,
// all over 2r + 1 = 4.
TEST(BoxBlur, FractionalRadiusWeighsTheOuterPixelsPartly) {
    Image src(Mode::L, 9, 1);
    src.put_pixel(4, 0, Pixel::of({200}));
    const Image out = box_blur(src, 1.5);
    const int want[9] = {0, 0, 25, 50, 50, 50, 25, 0, 0};
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(out.row(0)[x], want[x]) << x;
}

// A radius far beyond the image is capped near the image's size: the window then covers it
// all, with the edge pixels repeated, instead of weights rounding to nothing.
TEST(BoxBlur, HugeRadiusStaysInRange) {
    Image src(Mode::L, 2, 1);
    src.put_pixel(1, 0, Pixel::of({100}));
    const Image out = box_blur(src, 1e9);
    EXPECT_GT(out.row(0)[0], 40);
    EXPECT_LE(out.row(0)[0], out.row(0)[1]);
    EXPECT_LT(out.row(0)[1], 60);
}

}  // namespace
