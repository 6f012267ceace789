#include "imaging/ops/autocontrast.h"

#include <gtest/gtest.h>

#include <vector>

using namespace imaging;

namespace {

Image grey_row(const std::vector<int>& values) {
    Image img(Mode::L, static_cast<int>(values.size()), 1);
    for (size_t i = 0; i < values.size(); ++i)
        img.row(0)[i] = static_cast<uint8_t>(values[i]);
    return img;
}

std::vector<int> values(const Image& img) {
    return {img.row(0), img.row(0) + img.width()};
}

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

}  // namespace

TEST(Autocontrast, StretchesTheRangeToFull) {
    std::vector<int> out = values(autocontrast(grey_row(range(50, 200))));
    EXPECT_EQ(out.front(), 0);
    EXPECT_EQ(out[1], 1);      // 255 / 150 = 1.7, truncated
    EXPECT_EQ(out[75], 127);   // value 125, the middle
    EXPECT_EQ(out[149], 253);  // value 199
    EXPECT_EQ(out.back(), 255);
}

TEST(Autocontrast, CutoffIgnoreAndSingleValue) {
    struct Case {
        const char* name;
        std::vector<int> in;
        Cutoff cutoff;
        std::optional<int> ignore;
        std::vector<int> expect;  // values at indices `at`
        std::vector<int> at;
    } cases[] = {
        // 10 % of 100 pixels dropped at each end: 10..89 is the range.
        {"cutoff both",
         range(0, 99),
         Cutoff(10),
         {},
         {0, 0, 3, 251, 255, 255},
         {0, 10, 11, 88, 89, 99}},
        {"cutoff high only", range(0, 99), Cutoff(0, 20), {}, {0, 3, 251, 255}, {0, 1, 78, 79}},
        {"ignored background", {0, 100, 150, 200}, {}, 0, {0, 0, 127, 255}, {0, 1, 2, 3}},
        {"one value", {90, 90, 90}, {}, {}, {90, 90, 90}, {0, 1, 2}},
        {"all cut away", range(0, 9), Cutoff(60), {}, {0, 5, 9}, {0, 5, 9}},
    };
    for (const auto& c : cases) {
        std::vector<int> out = values(autocontrast(grey_row(c.in), c.cutoff, c.ignore));
        for (size_t i = 0; i < c.at.size(); ++i)
            EXPECT_EQ(out[c.at[i]], c.expect[i]) << c.name << " at " << c.at[i];
    }
}

TEST(Autocontrast, RgbPerBandOrWithToneKept) {
    Image rgb(Mode::RGB, 2, 1);
    rgb.put_pixel(0, 0, Pixel::of({10, 0, 100}));
    rgb.put_pixel(1, 0, Pixel::of({20, 255, 100}));
    Image bands = autocontrast(rgb);
    EXPECT_EQ(bands.get_pixel(0, 0), Pixel::of({0, 0, 100}));
    EXPECT_EQ(bands.get_pixel(1, 0), Pixel::of({255, 255, 100}));
    // Grey levels 14 and 167 span the one table shared by the three bands.
    Image tone = autocontrast(rgb, {}, {}, true);
    EXPECT_EQ(tone.get_pixel(0, 0), Pixel::of({0, 0, 143}));
    EXPECT_EQ(tone.get_pixel(1, 0), Pixel::of({10, 255, 143}));
}

TEST(Autocontrast, MaskLimitsWhatIsMeasured) {
    Image mask = grey_row({0, 255, 255, 0});
    std::vector<int> out = values(autocontrast(grey_row({0, 100, 200, 255}), {}, {}, false, &mask));
    EXPECT_EQ(out, (std::vector<int>{0, 0, 255, 255}));
}

TEST(Autocontrast, RefusesBadArguments) {
    EXPECT_THROW(autocontrast(Image(Mode::RGBA, 1, 1)), ModeError);
    EXPECT_THROW(autocontrast(Image(Mode::One, 1, 1)), ModeError);
    EXPECT_THROW(autocontrast(grey_row({1}), Cutoff(-1)), Error);
    EXPECT_THROW(autocontrast(grey_row({1}), Cutoff(0, 101)), Error);
    Image small_mask(Mode::L, 2, 1);
    EXPECT_THROW(autocontrast(grey_row({1}), {}, {}, false, &small_mask), Error);
}
