#include "imaging/ops/channels.h"

#include <gtest/gtest.h>

using namespace imaging;

TEST(Channels, SplitAndMergeRoundTripInEveryMultiBandMode) {
    for (Mode mode : {Mode::LA, Mode::PA, Mode::RGB, Mode::RGBA, Mode::CMYK, Mode::YCbCr, Mode::HSV,
                      Mode::LAB, Mode::RGBX}) {
        Image img(mode, 3, 2);
        for (size_t i = 0; i < img.byte_size(); ++i)
            img.data()[i] = static_cast<uint8_t>(i * 7 + 1);
        const std::vector<Image> bands = split(img);
        ASSERT_EQ(static_cast<int>(bands.size()), img.bands());
        for (int b = 0; b < img.bands(); ++b) {
            EXPECT_EQ(bands[b].mode(), Mode::L);
            EXPECT_EQ(bands[b].get_pixel(2, 1).v[0], img.get_pixel(2, 1).v[b]);
        }
        std::vector<const Image*> refs;
        for (const Image& b : bands)
            refs.push_back(&b);
        const Image back = merge(mode, refs);
        EXPECT_TRUE(std::equal(img.data(), img.data() + img.byte_size(), back.data()))
            << mode_name(mode);
    }
    const Image grey = Image::filled(Mode::I16, 2, 2, Pixel::of({1000}));
    ASSERT_EQ(split(grey).size(), 1u);
    EXPECT_EQ(split(grey)[0].get_pixel(1, 1), Pixel::of({1000}));
}

TEST(Channels, MergeChecksCountSizeAndBandMode) {
    const Image a(Mode::L, 4, 4), b(Mode::L, 4, 4), small(Mode::L, 3, 4), rgb(Mode::RGB, 4, 4);
    EXPECT_THROW(merge(Mode::RGB, {&a, &b}), Error);
    EXPECT_THROW(merge(Mode::RGB, {&a, &b, &small}), Error);
    EXPECT_THROW(merge(Mode::RGB, {&a, &b, &rgb}), ModeError);
    EXPECT_THROW(merge(Mode::I, {&a}), ModeError);
    EXPECT_EQ(merge(Mode::RGB, {&a, &b, &a}).mode(), Mode::RGB);
}

TEST(Channels, GetChannelByIndexAndName) {
    const Image cmyk = Image::filled(Mode::CMYK, 2, 2, Pixel::of({1, 2, 3, 4}));
    EXPECT_EQ(get_channel(cmyk, "K").get_pixel(0, 0), Pixel::of({4}));
    EXPECT_EQ(get_channel(cmyk, 1).get_pixel(1, 1), Pixel::of({2}));
    const Image ycc = Image::filled(Mode::YCbCr, 1, 1, Pixel::of({5, 6, 7}));
    EXPECT_EQ(get_channel(ycc, "Cr").get_pixel(0, 0), Pixel::of({7}));
    const Image rgba = Image::filled(Mode::RGBA, 1, 1, Pixel::of({5, 6, 7, 8}));
    EXPECT_EQ(get_channel(rgba, "A").get_pixel(0, 0), Pixel::of({8}));
    EXPECT_THROW(get_channel(rgba, "K"), Error);
    EXPECT_THROW(get_channel(rgba, 4), Error);
    EXPECT_THROW(get_channel(rgba, -1), Error);
    const Image p = Image::filled(Mode::P, 1, 1, Pixel::of({9}));
    EXPECT_EQ(get_channel(p, 0).mode(), Mode::P);
}

TEST(Channels, PutAlphaAddsOrReplacesTheAlphaBand) {
    const Image alpha = Image::filled(Mode::L, 2, 1, Pixel::of({77}));
    const struct {
        Mode from;
        Pixel in;
        Mode to;
        Pixel out;
    } cases[] = {
        {Mode::L, Pixel::of({10}), Mode::LA, Pixel::of({10, 77})},
        {Mode::One, Pixel::of({255}), Mode::LA, Pixel::of({255, 77})},
        {Mode::RGB, Pixel::of({1, 2, 3}), Mode::RGBA, Pixel::of({1, 2, 3, 77})},
        {Mode::RGBX, Pixel::of({1, 2, 3, 255}), Mode::RGBA, Pixel::of({1, 2, 3, 77})},
        {Mode::RGBA, Pixel::of({1, 2, 3, 4}), Mode::RGBA, Pixel::of({1, 2, 3, 77})},
        {Mode::LA, Pixel::of({1, 2}), Mode::LA, Pixel::of({1, 77})},
        {Mode::P, Pixel::of({5}), Mode::PA, Pixel::of({5, 77})},
    };
    for (const auto& c : cases) {
        const Image out = put_alpha(Image::filled(c.from, 2, 1, c.in), alpha);
        EXPECT_EQ(out.mode(), c.to) << mode_name(c.from);
        EXPECT_EQ(out.get_pixel(1, 0), c.out) << mode_name(c.from);
    }
    Image p = Image::filled(Mode::P, 2, 1, Pixel::of({1}));
    p.set_palette(Palette{{0, 0, 0, 9, 8, 7}});
    p.info_set("transparency", 1);
    const Image pa = put_alpha(p, uint8_t{200});
    EXPECT_EQ(pa.palette(), p.palette());
    EXPECT_EQ(pa.get_pixel(0, 0), Pixel::of({1, 200}));
    EXPECT_EQ(pa.info_get("transparency"), nullptr);

    EXPECT_THROW(put_alpha(Image(Mode::CMYK, 2, 1), alpha), ModeError);
    EXPECT_THROW(put_alpha(Image(Mode::RGB, 3, 1), alpha), Error);
    EXPECT_THROW(put_alpha(Image(Mode::RGB, 2, 1), Image(Mode::RGB, 2, 1)), ModeError);
}

// Rows long enough for the 16-pixel blocks, with every tail length around them: each output
// byte is checked against its source byte.
TEST(Channels, SplitMergeAndPutAlphaAtEveryRowLength) {
    for (Mode mode : {Mode::LA, Mode::RGB, Mode::RGBA}) {
        for (int w : {1, 5, 15, 16, 17, 31, 33, 70}) {
            Image img(mode, w, 3);
            for (size_t i = 0; i < img.byte_size(); ++i)
                img.data()[i] = static_cast<uint8_t>(i * 37 + i / 5);
            const int step = img.pixel_size();
            const std::vector<Image> bands = split(img);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x)
                    for (int b = 0; b < step; ++b)
                        ASSERT_EQ(bands[b].row(y)[x], img.row(y)[step * x + b])
                            << mode_name(mode) << " w=" << w << " x=" << x << " band " << b;
            std::vector<const Image*> refs;
            for (const Image& b : bands)
                refs.push_back(&b);
            const Image back = merge(mode, refs);
            EXPECT_TRUE(std::equal(img.data(), img.data() + img.byte_size(), back.data()))
                << mode_name(mode) << " w=" << w;
            if (mode != Mode::RGB) continue;
            const Image rgba = put_alpha(img, bands[1]);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x)
                    for (int b = 0; b < 4; ++b)
                        ASSERT_EQ(rgba.row(y)[4 * x + b], img.row(y)[3 * x + (b == 3 ? 1 : b)])
                            << "w=" << w << " x=" << x << " band " << b;
        }
    }
}
