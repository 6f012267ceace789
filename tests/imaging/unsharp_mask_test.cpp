#include "imaging/ops/unsharp_mask.h"

#include <gtest/gtest.h>

#include "raw_fixture.h"

using namespace imaging;

namespace {

TEST(UnsharpMask, MatchesReference) {
    struct Case {
        const char* name;
        double radius;
        int percent, threshold;
    };
    for (Mode mode : {Mode::L, Mode::RGB, Mode::RGBA}) {
        const Image src = fixtures::source(mode);
        for (Case c : {Case{"2_150_3", 2, 150, 3}, Case{"1.5_400_0", 1.5, 400, 0}}) {
            const std::string name = "blur/" + std::string(mode_name(mode)) + "_unsharp_" + c.name;
            EXPECT_EQ(fixtures::max_diff(unsharp_mask(src, c.radius, c.percent, c.threshold),
                                         fixtures::load_raw(name, mode, 31, 23)),
                      0)
                << name;
        }
    }
}

TEST(UnsharpMask, ThresholdLeavesSmallDifferencesAlone) {
    Image src = Image::filled(Mode::L, 9, 9, Pixel::of({100}));
    src.put_pixel(4, 4, Pixel::of({104}));
    // The blur takes the centre to 101: a difference of 3, kept up to threshold 3.
    EXPECT_EQ(fixtures::max_diff(unsharp_mask(src, 1, 500, 3), src), 0);
    EXPECT_EQ(unsharp_mask(src, 1, 500, 2).row(4)[4], 104 + 3 * 5);
    EXPECT_THROW(unsharp_mask(Image(Mode::P, 3, 3)), ModeError);
}

}  // namespace
