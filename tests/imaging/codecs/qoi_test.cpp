// QOI: a hand-made file covering every operation, round trips, damaged data.
#include <gtest/gtest.h>

#include "imaging/codecs/registry.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Qoi, EveryOperation) {
    // 3 x 2 RGBA: RGBA literal, DIFF, LUMA, RUN of 2, INDEX back to the first colour.
    Bytes file = {'q',
                  'o',
                  'i',
                  'f',
                  0,
                  0,
                  0,
                  3,
                  0,
                  0,
                  0,
                  2,
                  4,
                  0,
                  0xFF,
                  10,
                  20,
                  30,
                  200,                         // (10, 20, 30, 200)
                  0x40 | 3 << 4 | 2 << 2 | 1,  // +1, 0, -1 -> (11, 20, 29)
                  0x80 | (10 + 32),
                  (3 + 8) << 4 | (8 - 2),  // dg 10, dr-dg 3, db-dg -2
                  0xC0 | 1,                // two more of the same
                  0x00 | ((10 * 3 + 20 * 5 + 30 * 7 + 200 * 11) % 64),
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  0,
                  1};
    Image image = open_memory(std::span<const uint8_t>(file));
    ASSERT_EQ(image.mode(), Mode::RGBA);
    EXPECT_EQ(image.get_pixel(0, 0), Pixel::of({10, 20, 30, 200}));
    EXPECT_EQ(image.get_pixel(1, 0), Pixel::of({11, 20, 29, 200}));
    EXPECT_EQ(image.get_pixel(2, 0), Pixel::of({24, 30, 37, 200}));
    EXPECT_EQ(image.get_pixel(1, 1), Pixel::of({24, 30, 37, 200}));
    EXPECT_EQ(image.get_pixel(2, 1), Pixel::of({10, 20, 30, 200}));
    file.resize(20);
    EXPECT_THROW(open_memory(std::span<const uint8_t>(file)), Error);
}

TEST(Qoi, RoundTrips) {
    for (Mode mode : {Mode::RGB, Mode::RGBA}) {
        for (const Image& source : {pattern(mode), smooth(mode, 97, 31)}) {
            Image back = open_memory(save_memory(source, "QOI"));
            EXPECT_TRUE(same_pixels(back, source)) << source.mode_name();
        }
    }
    Image flat = Image::filled(Mode::RGB, 200, 3, Pixel::of({0, 0, 0}));
    EXPECT_TRUE(same_pixels(open_memory(save_memory(flat, "QOI")), flat));
    EXPECT_THROW(save_memory(pattern(Mode::L), "QOI"), ModeError);
}

}  // namespace
}  // namespace imaging
