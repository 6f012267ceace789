#include "imaging/ops/equalize.h"

#include <gtest/gtest.h>

#include <set>

using namespace imaging;

namespace {

// `count` pixels of each value, row after row in a 32-wide image.
Image grey_levels(std::initializer_list<std::pair<int, int>> levels) {
    int total = 0;
    for (auto [value, count] : levels)
        total += count;
    Image img(Mode::L, 32, total / 32);
    uint8_t* p = img.data();
    for (auto [value, count] : levels)
        for (int i = 0; i < count; ++i)
            *p++ = static_cast<uint8_t>(value);
    return img;
}

std::set<int> distinct(const Image& img) {
    return {img.data(), img.data() + img.byte_size()};
}

}  // namespace

TEST(Equalize, SpreadsLevelsOverTheRange) {
    struct Case {
        const char* name;
        Image in;
        std::set<int> out;
    } cases[] = {
        {"two values", grey_levels({{0, 512}, {100, 512}}), {0, 255}},
        {"three values", grey_levels({{10, 1024}, {20, 1024}, {30, 1024}}), {0, 128, 255}},
        // 300 pixels: (300 - 100) / 255 leaves no step, so nothing changes.
        {"too few pixels", grey_levels({{10, 96}, {20, 96}, {30, 96}}), {10, 20, 30}},
        {"one value", grey_levels({{77, 64}}), {77}},
    };
    for (auto& c : cases)
        EXPECT_EQ(distinct(equalize(c.in)), c.out) << c.name;
}

TEST(Equalize, MaskedHistogramMapsWholeImage) {
    Image img = grey_levels({{0, 512}, {100, 512}});
    // Only the dark half is measured: a single value, so the image stays as it is.
    Image mask = grey_levels({{255, 512}, {0, 512}});
    EXPECT_EQ(distinct(equalize(img, &mask)), (std::set<int>{0, 100}));
}

TEST(Equalize, RgbBandsAreIndependentAndOtherModesRefused) {
    Image rgb(Mode::RGB, 32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            rgb.put_pixel(x, y, Pixel::of({y < 16 ? 0.0 : 100.0, 50, x < 16 ? 10.0 : 20.0}));
    Image out = equalize(rgb);
    EXPECT_EQ(out.get_pixel(0, 31), Pixel::of({255, 50, 0}));
    EXPECT_EQ(out.get_pixel(31, 0), Pixel::of({0, 50, 255}));
    EXPECT_THROW(equalize(Image(Mode::RGBA, 1, 1)), ModeError);
    Image mask(Mode::RGB, 32, 32);
    EXPECT_THROW(equalize(rgb, &mask), ModeError);
}
