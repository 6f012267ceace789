#include "imaging/ops/transpose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace imaging;

namespace {

// A 3 x 2 picture whose pixels are the letters a..f, row by row:
//   a b c
//   d e f
Image letters(Mode mode) {
    Image img(mode, 3, 2);
    const int bpp = img.pixel_size();
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < bpp; ++b)
            img.row(i / 3)[(i % 3) * bpp + b] = static_cast<uint8_t>('a' + i);
    return img;
}

std::string rows_of(const Image& img) {
    std::string s;
    for (int y = 0; y < img.height(); ++y) {
        if (y) s += '/';
        for (int x = 0; x < img.width(); ++x)
            s += static_cast<char>(img.row(y)[x * img.pixel_size()]);
    }
    return s;
}

TEST(Transpose, EveryOperationOnEveryPixelSize) {
    const struct {
        Transpose op;
        const char* want;
    } cases[] = {
        {Transpose::FLIP_LEFT_RIGHT, "cba/fed"}, {Transpose::FLIP_TOP_BOTTOM, "def/abc"},
        {Transpose::ROTATE_90, "cf/be/ad"},      {Transpose::ROTATE_180, "fed/cba"},
        {Transpose::ROTATE_270, "da/eb/fc"},     {Transpose::TRANSPOSE, "ad/be/cf"},
        {Transpose::TRANSVERSE, "fc/eb/da"},
    };
    for (Mode mode : {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::I16}) {
        const Image src = letters(mode);
        for (const auto& c : cases) {
            const Image out = transpose(src, c.op);
            EXPECT_EQ(rows_of(out), c.want) << mode_name(mode) << " " << int(c.op);
            // Every byte of a pixel moves with it.
            const int bpp = out.pixel_size();
            for (size_t i = 0; i < out.byte_size(); ++i)
                EXPECT_EQ(out.data()[i], out.data()[i / bpp * bpp]);
        }
    }
}

TEST(Transpose, LargerThanATileRoundTrips) {
    Image src(Mode::RGB, 131, 70);
    for (size_t i = 0; i < src.byte_size(); ++i)
        src.data()[i] = static_cast<uint8_t>(i * 7);
    const Image back = transpose(transpose(src, Transpose::ROTATE_90), Transpose::ROTATE_270);
    ASSERT_EQ(back.width(), 131);
    EXPECT_EQ(0, std::memcmp(back.data(), src.data(), src.byte_size()));
    const Image t = transpose(src, Transpose::TRANSVERSE);
    EXPECT_EQ(t.get_pixel(0, 0), src.get_pixel(130, 69));
    EXPECT_EQ(t.get_pixel(69, 130), src.get_pixel(0, 0));
}

// Every operation against a pixel-by-pixel reference, on sizes that leave ragged tile and block
// edges, for each pixel size.
TEST(Transpose, MatchesAReferenceOnRaggedSizes) {
    const Transpose ops[] = {Transpose::FLIP_LEFT_RIGHT, Transpose::FLIP_TOP_BOTTOM,
                             Transpose::ROTATE_90,       Transpose::ROTATE_180,
                             Transpose::ROTATE_270,      Transpose::TRANSPOSE,
                             Transpose::TRANSVERSE};
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {33, 65}, {100, 3}, {131, 70}};
    for (Mode mode : {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA}) {
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            Image src(mode, w, h);
            for (size_t i = 0; i < src.byte_size(); ++i)
                src.data()[i] = static_cast<uint8_t>(i * 13 + i / 7);
            const int n = src.pixel_size();
            for (Transpose op : ops) {
                const Image out = transpose(src, op);
                const bool swap = op != Transpose::FLIP_LEFT_RIGHT &&
                                  op != Transpose::FLIP_TOP_BOTTOM && op != Transpose::ROTATE_180;
                ASSERT_EQ(out.width(), swap ? h : w);
                ASSERT_EQ(out.height(), swap ? w : h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        int ox = x, oy = y;
                        switch (op) {
                            case Transpose::FLIP_LEFT_RIGHT:
                                ox = w - 1 - x;
                                break;
                            case Transpose::FLIP_TOP_BOTTOM:
                                oy = h - 1 - y;
                                break;
                            case Transpose::ROTATE_180:
                                ox = w - 1 - x, oy = h - 1 - y;
                                break;
                            case Transpose::ROTATE_90:
                                ox = y, oy = w - 1 - x;
                                break;
                            case Transpose::ROTATE_270:
                                ox = h - 1 - y, oy = x;
                                break;
                            case Transpose::TRANSPOSE:
                                ox = y, oy = x;
                                break;
                            case Transpose::TRANSVERSE:
                                ox = h - 1 - y, oy = w - 1 - x;
                                break;
                        }
                        ASSERT_EQ(0, std::memcmp(out.row(oy) + ox * n, src.row(y) + x * n, n))
                            << mode_name(mode) << " " << w << "x" << h << " op " << int(op)
                            << " at " << x << "," << y;
                    }
            }
        }
    }
}

TEST(Transpose, KeepsPaletteAndInfo) {
    Image p(Mode::P, 2, 3);
    p.set_palette(Palette::greyscale(4));
    p.info_set("transparency", 2);
    const Image out = transpose(p, Transpose::ROTATE_270);
    EXPECT_EQ(out.width(), 3);
    EXPECT_EQ(out.palette(), p.palette());
    ASSERT_NE(out.info_get("transparency"), nullptr);
    EXPECT_TRUE(out.format().empty());
}

}  // namespace
