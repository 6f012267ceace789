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
