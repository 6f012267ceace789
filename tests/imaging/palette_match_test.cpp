#include "imaging/ops/palette_match.h"

#include <gtest/gtest.h>

#include <random>

using namespace imaging;

TEST(PaletteMatch, ClosestColourIsSquaredEuclideanWithTheFirstIndexOnATie) {
    const Palette p{{0, 0, 0, 10, 10, 10, 10, 10, 10, 250, 0, 0}};
    EXPECT_EQ(get_closest_palette_color(p, Rgb{6, 6, 6}), 1);
    EXPECT_EQ(get_closest_palette_color(p, Rgb{5, 5, 5}), 0);  // tie between 0 and 1
    EXPECT_EQ(get_closest_palette_color(p, Rgb{200, 60, 60}), 3);
    EXPECT_EQ(get_closest_palette_color(Palette{}, Rgb{1, 2, 3}), -1);
}

TEST(PaletteMatch, GreyImagesAnswerTheGreyValueRoundedHalfToEven) {
    const Image l(Mode::L, 1, 1), la(Mode::LA, 1, 1);
    EXPECT_EQ(get_closest_palette_color(l, Rgb{0, 0, 250}), 28);  // 28.5
    EXPECT_EQ(get_closest_palette_color(la, Rgb{0, 12, 4}), 8);   // 7.5
    EXPECT_EQ(get_closest_palette_color(l, Rgb{255, 255, 255}), 255);
    Image p(Mode::PA, 1, 1);
    p.set_palette(Palette{{0, 0, 0, 255, 0, 0}});
    EXPECT_EQ(get_closest_palette_color(p, Rgb{200, 10, 10}), 1);
    EXPECT_THROW(get_closest_palette_color(Image(Mode::RGB, 1, 1), Rgb{}), ModeError);
}

// The matcher prunes its search per cell of the colour cube; it must agree with a plain search
// everywhere, ties and repeated entries included.
TEST(PaletteMatch, MatcherAgreesWithPlainSearch) {
    std::mt19937 rng(7);
    for (int n : {1, 2, 16, 256}) {
        Palette p;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                p.rgb.push_back(static_cast<uint8_t>(rng() % 8 == 0 ? 128 : rng() % 256));
        PaletteMatcher matcher(p);
        for (int k = 0; k < 20000; ++k) {
            const Rgb c{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                        static_cast<uint8_t>(rng())};
            ASSERT_EQ(matcher.nearest(c.r, c.g, c.b), get_closest_palette_color(p, c))
                << n << " entries, colour " << int(c.r) << " " << int(c.g) << " " << int(c.b);
        }
    }
}

TEST(PaletteMatch, MappingAnImageChoosesWhatTheClosestColourSays) {
    const Palette p{{0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255}};
    Image rgb(Mode::RGB, 4, 1);
    const Rgb colours[] = {{20, 20, 20}, {250, 240, 230}, {190, 60, 50}, {60, 60, 200}};
    for (int x = 0; x < 4; ++x)
        rgb.put_pixel(
            x, 0, Pixel::of({double(colours[x].r), double(colours[x].g), double(colours[x].b)}));
    const Image out = map_to_palette(rgb, p, Dither::None);
    EXPECT_EQ(out.palette(), p);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(out.get_pixel(x, 0).v[0], get_closest_palette_color(p, colours[x]));
    EXPECT_THROW(map_to_palette(Image(Mode::L, 1, 1), p, Dither::None), ModeError);
}

TEST(PaletteMatch, WebPaletteMappingMatchesTheGeneralSearch) {
    const Palette web = web_palette();
    Image rgb(Mode::RGB, 64, 64);
    std::mt19937 rng(3);
    for (size_t i = 0; i < rgb.byte_size(); ++i)
        rgb.data()[i] = static_cast<uint8_t>(rng());
    const Image fast = map_to_web_palette(rgb, Dither::None);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const Pixel c = rgb.get_pixel(x, y);
            const auto chosen = web.at(static_cast<int>(fast.get_pixel(x, y).v[0]));
            const auto best = web.at(get_closest_palette_color(
                web, Rgb{uint8_t(c.v[0]), uint8_t(c.v[1]), uint8_t(c.v[2])}));
            ASSERT_EQ(chosen, best);  // black sits at several indices; the colour must agree
        }
}
