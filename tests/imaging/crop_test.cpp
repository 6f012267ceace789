#include "imaging/ops/crop.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/ops/paste.h"

using namespace imaging;

namespace {

Image numbered(Mode mode, int w, int h) {
    Image img(mode, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.put_pixel(x, y, Pixel::of({double(10 * y + x + 1), 1, 2, 200}));
    return img;
}

TEST(Crop, RoundsEdgesHalfToEven) {
    const Image src = numbered(Mode::L, 6, 5);
    const struct {
        Box box;
        int x, y, w, h;
    } cases[] = {
        {{1, 1, 3, 4}, 1, 1, 2, 3},
        {{0.5, 1.5, 2.5, 3.49}, 0, 2, 2, 1},  // 0.5 -> 0, 1.5 -> 2, 2.5 -> 2
        {{1.6, 0.4, 4.51, 2.6}, 2, 0, 3, 3},
    };
    for (const auto& c : cases) {
        const Image out = crop(src, c.box);
        ASSERT_EQ(out.width(), c.w);
        ASSERT_EQ(out.height(), c.h);
        EXPECT_EQ(out.get_pixel(0, 0), src.get_pixel(c.x, c.y));
        EXPECT_EQ(out.get_pixel(c.w - 1, c.h - 1), src.get_pixel(c.x + c.w - 1, c.y + c.h - 1));
    }
}

TEST(Crop, OutsideTheImageIsZero) {
    Image src = numbered(Mode::RGBA, 4, 3);
    src.info_set("dpi", 72);
    const Image out = crop(src, Box{-2, -1, 3, 5});
    ASSERT_EQ(out.width(), 5);
    ASSERT_EQ(out.height(), 6);
    EXPECT_EQ(out.get_pixel(0, 0), Pixel::of({0, 0, 0, 0}));
    EXPECT_EQ(out.get_pixel(1, 5), Pixel::of({0, 0, 0, 0}));
    EXPECT_EQ(out.get_pixel(2, 1), src.get_pixel(0, 0));
    EXPECT_EQ(out.get_pixel(4, 3), src.get_pixel(2, 2));
    EXPECT_NE(out.info_get("dpi"), nullptr);
    const Image away = crop(src, Box{10, 10, 12, 11});
    EXPECT_EQ(away.get_pixel(1, 0), Pixel::of({0, 0, 0, 0}));
}

TEST(Crop, InvertedBoxIsEmptyAndPaletteKept) {
    Image p = numbered(Mode::P, 4, 4);
    p.set_palette(Palette::greyscale(16));
    const Image out = crop(p, Box{3, 3, 1, 2});
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(crop(p, Box{0, 0, 2, 2}).palette(), p.palette());
    EXPECT_THROW(crop(p, Box{0, 0, std::nan(""), 2}), Error);
}

TEST(Paste, ClipsAtEveryEdge) {
    Image dst(Mode::RGB, 4, 3);
    const Image src = numbered(Mode::RGB, 3, 2);
    paste(dst, src, -1, 2);  // only src (1..2, 0) lands, at dst (0..1, 2)
    EXPECT_EQ(dst.get_pixel(0, 2), src.get_pixel(1, 0));
    EXPECT_EQ(dst.get_pixel(1, 2), src.get_pixel(2, 0));
    EXPECT_EQ(dst.get_pixel(2, 2), Pixel::of({0, 0, 0}));
    EXPECT_EQ(dst.get_pixel(0, 1), Pixel::of({0, 0, 0}));
    paste(dst, src, 100, -100);  // entirely outside: nothing happens
    paste(dst, src, 3, 0);
    EXPECT_EQ(dst.get_pixel(3, 1), src.get_pixel(0, 1));
}

TEST(Paste, MaskBlendsAndModesMustMatch) {
    Image dst = Image::filled(Mode::RGBA, 2, 1, Pixel::of({0, 0, 0, 0}));
    const Image src = Image::filled(Mode::RGBA, 2, 1, Pixel::of({255, 100, 50, 255}));
    Image mask(Mode::L, 2, 1);
    mask.put_pixel(0, 0, Pixel::of({255}));
    mask.put_pixel(1, 0, Pixel::of({128}));
    paste(dst, src, 0, 0, &mask);
    EXPECT_EQ(dst.get_pixel(0, 0), Pixel::of({255, 100, 50, 255}));
    EXPECT_EQ(dst.get_pixel(1, 0), Pixel::of({128, 50, 25, 128}));
    EXPECT_THROW(paste(dst, Image(Mode::RGB, 1, 1), 0, 0), ModeError);
    const Image wide_mask(Mode::L, 3, 1);
    EXPECT_THROW(paste(dst, src, 0, 0, &wide_mask), Error);
}

}  // namespace
