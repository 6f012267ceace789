#include "imaging/ops/raw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

using namespace imaging;

namespace {

using Bytes8 = std::vector<uint8_t>;

// A picture with every byte random, then normalised to what the mode can hold.
Image random_image(Mode mode, int w, int h) {
    Image img(mode, w, h);
    std::mt19937 rng(static_cast<unsigned>(mode) * 31 + w);
    for (size_t i = 0; i < img.byte_size(); ++i)
        img.data()[i] = static_cast<uint8_t>(rng());
    if (mode == Mode::One)
        for (size_t i = 0; i < img.byte_size(); ++i)
            img.data()[i] = img.data()[i] & 1 ? 255 : 0;
    if (mode == Mode::F)  // finite values only
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.put_pixel(x, y, Pixel::of({(x - 3.25) * (y + 1) * 1000.5}));
    if (mode == Mode::RGBX)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.row(y)[4 * x + 3] = 255;
    return img;
}

bool same_pixels(const Image& a, const Image& b) {
    return a.mode() == b.mode() && a.width() == b.width() && a.height() == b.height() &&
           std::equal(a.data(), a.data() + a.byte_size(), b.data());
}

}  // namespace

TEST(Raw, LosslessLayoutsRoundTrip) {
    const struct {
        Mode mode;
        const char* raw;
    } cases[] = {
        {Mode::One, "1"},        {Mode::One, "1;I"},       {Mode::One, "1;8"},
        {Mode::L, "L"},          {Mode::L, "L;I"},         {Mode::L, "L;16L"},
        {Mode::L, "L;16B"},      {Mode::L, "L;32F"},       {Mode::L, "L;32BF"},
        {Mode::LA, "LA"},        {Mode::P, "P"},           {Mode::PA, "PA"},
        {Mode::RGB, "RGB"},      {Mode::RGB, "BGR"},       {Mode::RGB, "RGB;16L"},
        {Mode::RGB, "BGR;32BF"}, {Mode::RGBA, "RGBA"},     {Mode::RGBA, "BGRA"},
        {Mode::RGBA, "ARGB"},    {Mode::RGBA, "RGBA;16L"}, {Mode::RGBX, "RGBX"},
        {Mode::RGBX, "BGRX"},    {Mode::CMYK, "CMYK"},     {Mode::YCbCr, "YCbCr"},
        {Mode::HSV, ""},         {Mode::LAB, "LAB"},       {Mode::I16, "I;16"},
        {Mode::I16, "I;16B"},    {Mode::I, "I"},           {Mode::I, "I;32B"},
        {Mode::F, "F"},          {Mode::F, "F;32BF"},
    };
    for (const auto& c : cases) {
        for (int w : {1, 9, 16}) {
            const Image img = random_image(c.mode, w, 3);
            const Bytes8 bytes = tobytes(img, c.raw);
            EXPECT_EQ(bytes.size(), raw_size(c.mode, w, 3, c.raw)) << c.raw;
            const Image back = frombytes(c.mode, w, 3, bytes, c.raw);
            EXPECT_TRUE(same_pixels(img, back)) << mode_name(c.mode) << " " << c.raw << " " << w;
        }
    }
}

TEST(Raw, KnownBytes) {
    // Bilevel: most significant bit first, a set bit is white, rows end on a whole byte.
    const Image one = frombytes(Mode::One, 10, 1, Bytes8{0xA0, 0x40});
    EXPECT_EQ(one.get_pixel(0, 0), Pixel::of({255}));
    EXPECT_EQ(one.get_pixel(1, 0), Pixel::of({0}));
    EXPECT_EQ(one.get_pixel(2, 0), Pixel::of({255}));
    EXPECT_EQ(one.get_pixel(9, 0), Pixel::of({255}));
    EXPECT_EQ(frombytes(Mode::One, 10, 1, Bytes8{0xA0, 0x40}, "1;I").get_pixel(0, 0),
              Pixel::of({0}));

    EXPECT_EQ(frombytes(Mode::RGB, 1, 1, Bytes8{1, 2, 3}, "BGR").get_pixel(0, 0),
              Pixel::of({3, 2, 1}));
    EXPECT_EQ(frombytes(Mode::RGB, 1, 1, Bytes8{1, 2, 3, 4}, "BGRX").get_pixel(0, 0),
              Pixel::of({3, 2, 1}));
    EXPECT_EQ(frombytes(Mode::RGBA, 1, 1, Bytes8{1, 2, 3}, "RGB").get_pixel(0, 0),
              Pixel::of({1, 2, 3, 255}));
    EXPECT_EQ(frombytes(Mode::RGB, 1, 1, Bytes8{0x34, 0x12, 0xFF, 0x00, 0x00, 0x80}, "RGB;16L")
                  .get_pixel(0, 0),
              Pixel::of({0x12, 0x00, 0x80}));
    EXPECT_EQ(frombytes(Mode::I16, 1, 1, Bytes8{0x12, 0x34}, "I;16B").get_pixel(0, 0),
              Pixel::of({0x1234}));
    EXPECT_EQ(frombytes(Mode::I, 1, 1, Bytes8{0xFF, 0xFF, 0xFF, 0xFE}, "I;32B").get_pixel(0, 0),
              Pixel::of({-2}));
    EXPECT_EQ(frombytes(Mode::F, 1, 1, Bytes8{0x3F, 0xC0, 0, 0}, "F;32BF").get_pixel(0, 0),
              Pixel::of({1.5}));
    EXPECT_EQ(tobytes(frombytes(Mode::I16, 1, 1, Bytes8{0x12, 0x34}, "I;16B")),
              (Bytes8{0x34, 0x12}));
    EXPECT_EQ(tobytes(Image::filled(Mode::RGB, 1, 1, Pixel::of({1, 2, 3})), "BGRX"),
              (Bytes8{3, 2, 1, 255}));
}

TEST(Raw, FloatSamplesRoundHalfToEvenAndWrap) {
    const float samples[] = {1.0f, 0.5f, 0.0f, 2.0f, -0.5f, 1.5f / 255.0f};
    Bytes8 bytes(sizeof samples);
    std::memcpy(bytes.data(), samples, sizeof samples);  // little-endian machines only
    const Image img = frombytes(Mode::RGB, 2, 1, bytes, "RGB;32F");
    EXPECT_EQ(img.get_pixel(0, 0), Pixel::of({255, 128, 0}));  // 127.5 -> 128
    EXPECT_EQ(img.get_pixel(1, 0), Pixel::of({254, 128, 2}));  // 510 & 255; -128 -> 128; 1.5 -> 2

    const float bad[] = {NAN, 0, 0};
    std::memcpy(bytes.data(), bad, sizeof bad);
    EXPECT_THROW(frombytes(Mode::RGB, 1, 1, std::span(bytes).first(12), "RGB;32F"), Error);
}

TEST(Raw, SingleBandLayoutsFillOneBand) {
    const Image red = frombytes(Mode::RGB, 2, 1, Bytes8{7, 9}, "R");
    EXPECT_EQ(red.get_pixel(1, 0), Pixel::of({9, 0, 0}));
    const Image alpha = frombytes(Mode::RGBA, 1, 1, Bytes8{7}, "A");
    EXPECT_EQ(alpha.get_pixel(0, 0), Pixel::of({0, 0, 0, 7}));
    EXPECT_EQ(tobytes(Image::filled(Mode::CMYK, 2, 1, Pixel::of({1, 2, 3, 4})), "K"),
              (Bytes8{4, 4}));
}

TEST(Raw, ShortDataStrideAndMisfits) {
    const Bytes8 data(310, 1);
    EXPECT_THROW(frombytes(Mode::RGB, 10, 10, std::span(data).first(299)), Error);
    EXPECT_NO_THROW(frombytes(Mode::RGB, 10, 10, std::span(data).first(300)));
    EXPECT_EQ(raw_size(Mode::One, 10, 10), 20u);
    EXPECT_THROW(frombytes(Mode::One, 10, 10, std::span(data).first(19)), Error);
    try {
        frombytes(Mode::L, 100, 100, data);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "not enough image data");
    }

    // Rows 4 bytes apart, 3 used.
    const Image strided = frombytes(Mode::L, 3, 2, Bytes8{1, 2, 3, 0, 4, 5, 6}, "L", 4);
    EXPECT_EQ(strided.get_pixel(0, 1), Pixel::of({4}));
    EXPECT_THROW(frombytes(Mode::L, 3, 2, Bytes8(7), "L", 2), Error);

    for (auto [mode, raw] : {std::pair{Mode::L, "BGR"},
                             {Mode::RGB, "RGBB"},
                             {Mode::RGB, "RGB;7"},
                             {Mode::YCbCr, "RGB"},
                             {Mode::I16, "F"},
                             {Mode::One, "L"}})
        EXPECT_THROW(raw_size(mode, 1, 1, raw), Error) << raw;
    EXPECT_THROW(raw_size(Mode::RGBA, 70000, 70000), Error);
}
