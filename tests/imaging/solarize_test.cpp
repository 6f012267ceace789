#include "imaging/ops/solarize.h"

#include <gtest/gtest.h>

using namespace imaging;

TEST(Solarize, InvertsFromTheThresholdUp) {
    struct Case {
        int threshold;
        uint8_t in, out;
    } cases[] = {{128, 127, 127}, {128, 128, 127}, {128, 255, 0},  {0, 0, 255},
                 {256, 255, 255}, {-5, 10, 245},   {127, 127, 128}};
    for (const auto& c : cases) {
        Image in = Image::filled(Mode::L, 1, 1, Pixel::of({double(c.in)}));
        EXPECT_EQ(solarize(in, c.threshold).get_pixel(0, 0).v[0], c.out)
            << c.threshold << " " << int{c.in};
    }
    Image rgb = Image::filled(Mode::RGB, 1, 1, Pixel::of({10, 200, 128}));
    EXPECT_EQ(solarize(rgb).get_pixel(0, 0), Pixel::of({10, 55, 127}));
    EXPECT_THROW(solarize(Image(Mode::LA, 1, 1)), ModeError);
}

// Every threshold on a long RGB ramp (the vector loop works in blocks), sample by sample.
TEST(Solarize, EveryThresholdOnALongRamp) {
    Image ramp(Mode::RGB, 300, 2);
    for (size_t i = 0; i < ramp.byte_size(); ++i)
        ramp.data()[i] = static_cast<uint8_t>(i * 7 + i / 256);
    for (int t = -3; t <= 259; ++t) {
        const Image out = solarize(ramp, t);
        for (size_t i = 0; i < ramp.byte_size(); ++i) {
            const int v = ramp.data()[i];
            ASSERT_EQ(out.data()[i], v >= t ? 255 - v : v) << "threshold " << t << " byte " << i;
        }
    }
}
