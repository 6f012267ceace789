// GIF: palettes as stored, frame composition in 'P' or 'RGBA', timing, writing and damage.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

namespace imaging {
namespace {

const std::string DIR = VELUMO_TEST_DATA_DIR "/codecs/";

Image open_fixture(const std::string& name) {
    return open_file(DIR + name);
}

TEST(Gif, SingleImagesArePaletted) {
    Image p = open_fixture("p.gif");
    EXPECT_EQ(p.mode(), Mode::P);
    EXPECT_EQ(p.format(), "GIF");
    EXPECT_EQ(p.frame_count(), 1);
    EXPECT_EQ(p.palette().size(), 256);  // as stored
    Image small(Mode::P, 2, 2);
    Palette four;
    four.rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    small.set_palette(four);
    EXPECT_EQ(open_memory(save_memory(small, "GIF")).palette(), four);  // not padded to 256
    EXPECT_EQ(open_fixture("trns.gif").info_get("transparency")->as_int(), 2);
    EXPECT_EQ(open_fixture("interlaced.gif").mode(), Mode::P);
}

TEST(Gif, AnimationTimingAndComposition) {
    Image image = open_fixture("disposal.gif");
    ASSERT_EQ(image.frame_count(), 5);
    EXPECT_EQ(image.info_get("duration")->as_int(), 70);
    EXPECT_EQ(image.info_get("loop")->as_int(), 0);
    // Restores to the background without a transparent index: composed in RGBA.
    EXPECT_EQ(image.mode(), Mode::RGBA);
    image.seek(3);
    EXPECT_EQ(image.get_pixel(6, 4).v[3], 0);  // frame 2's area cleared
    image.seek(4);
    EXPECT_EQ(image.get_pixel(1, 1), Pixel::of({0, 0, 128, 255}));  // frame 3 restored
}

// Frames of one palette with one transparent index stay 'P'.
TEST(Gif, PalettedAnimationStaysPaletted) {
    Image a(Mode::P, 6, 4), b(Mode::P, 6, 4);
    Palette pal;
    pal.rgb = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    a.set_palette(pal);
    b.set_palette(pal);
    std::memset(a.data(), 1, a.byte_size());
    std::memset(b.data(), 3, b.byte_size());  // index 3 transparent: frame a shows through
    b.row(2)[2] = 2;
    SaveOptions options{{"save_all", 1}, {"duration", InfoList{40, 60}},
                        {"loop", 2},     {"transparency", 3},
                        {"disposal", 1}, {"background", 3}};
    options.append_images = {&b};
    Image back = open_memory(save_memory(a, "GIF", options));
    ASSERT_EQ(back.frame_count(), 2);
    EXPECT_EQ(back.mode(), Mode::P);
    EXPECT_EQ(back.palette(), pal);
    EXPECT_EQ(back.info_get("loop")->as_int(), 2);
    EXPECT_EQ(back.info_get("background")->as_int(), 3);
    EXPECT_EQ(back.info_get("transparency")->as_int(), 3);
    back.seek(1);
    EXPECT_EQ(back.info_get("duration")->as_int(), 60);
    EXPECT_EQ(back.get_pixel(0, 0), Pixel::of({1}));
    EXPECT_EQ(back.get_pixel(2, 2), Pixel::of({2}));
}

TEST(Gif, WriteReadRoundTrip) {
    Image p = open_fixture("p.gif");
    Image l(Mode::L, 5, 3);
    for (int i = 0; i < 15; ++i)
        l.data()[i] = static_cast<uint8_t>(i * 17);
    Image one(Mode::One, 9, 2);
    one.row(1)[4] = 255;
    for (const Image* image : {&p, &l, &one}) {
        for (int interlace : {0, 1}) {
            Image back = open_memory(save_memory(*image, "GIF", {{"interlace", interlace}}));
            ASSERT_EQ(back.mode(), Mode::P);
            ASSERT_EQ(back.width(), image->width());
            for (int y = 0; y < image->height(); ++y)
                for (int x = 0; x < image->width(); ++x) {
                    Pixel want = image->get_pixel(x, y);
                    int index = static_cast<int>(back.get_pixel(x, y).v[0]);
                    auto colour = back.palette().at(index);
                    if (image->mode() == Mode::P) {
                        EXPECT_EQ(index, want.v[0]);
                    } else {
                        EXPECT_EQ(colour[0], want.v[0]) << x << "," << y;
                    }
                }
        }
    }
}

TEST(Gif, ColourImagesGetAnAdaptivePalette) {
    Image rgba = open_file(DIR + "rgba.png");
    rgba.put_pixel(0, 0, Pixel::of({10, 20, 30, 0}));
    rgba.put_pixel(1, 0, Pixel::of({200, 100, 50, 255}));
    Image back = open_memory(save_memory(rgba, "GIF"));
    ASSERT_EQ(back.mode(), Mode::P);
    const int clear = static_cast<int>(back.info_get("transparency")->as_int());
    EXPECT_EQ(back.get_pixel(0, 0).v[0], clear);
    auto colour = back.palette().at(static_cast<int>(back.get_pixel(1, 0).v[0]));
    EXPECT_NEAR(colour[0], 200, 8);
    EXPECT_NEAR(colour[1], 100, 8);
}

TEST(Gif, RefusesModesWithoutPalette) {
    EXPECT_THROW(save_memory(Image(Mode::I16, 2, 2), "GIF"), ModeError);
}

TEST(Gif, TruncatedFirstImageIsAnError) {
    Bytes good = read_file(DIR + "p.gif");
    EXPECT_THROW(open_memory(std::span(good).first(good.size() - 12)), Error);
    EXPECT_THROW(open_memory(std::span(good).first(20)), Error);
}

// Offset of the first image's LZW sub-blocks (after its code size byte) in a GIF we wrote.
size_t image_data_offset(const Bytes& gif) {
    size_t i = 13;
    if (gif[10] & 0x80) i += 3 * (size_t{2} << (gif[10] & 7));
    while (gif[i] == 0x21) {  // extensions
        i += 2;
        while (gif[i] != 0)
            i += 1 + gif[i];
        ++i;
    }
    EXPECT_EQ(gif[i], 0x2c);
    i += 10;
    if (gif[i - 1] & 0x80) i += 3 * (size_t{2} << (gif[i - 1] & 7));
    return i + 1;
}

// Pixels the image data does not reach show the screen's clear index: the transparent index,
// or the background without one.
TEST(Gif, ImageDataEndingEarlyLeavesTheClearIndex) {
    Image image(Mode::P, 64, 48);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.row(y)[x] = static_cast<uint8_t>((x * 7 + y * 13) % 200);
    struct Case {
        bool interlace;
        int transparency;
        int expected_clear;
    } cases[] = {{false, -1, 250}, {false, 201, 201}, {true, 201, 201}};  // past the data's 0..199
    for (const Case& c : cases) {
        SaveOptions options{{"background", 250}, {"interlace", c.interlace ? 1 : 0}};
        if (c.transparency >= 0) options.set("transparency", c.transparency);
        Bytes gif = save_memory(image, "GIF", options);
        // Keep the first sub-block only, then end the image and the file.
        const size_t data = image_data_offset(gif);
        gif.resize(data + 1 + gif[data]);
        gif.insert(gif.end(), {0x00, 0x3b});
        Image back = open_memory(gif);
        ASSERT_EQ(back.mode(), Mode::P);
        int kept = 0, cleared = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x) {
                const int v = back.row(y)[x];
                kept += v == image.row(y)[x];
                cleared += v == c.expected_clear;
            }
        EXPECT_GT(kept, 0) << c.interlace;
        EXPECT_GT(cleared, 0) << c.interlace;
        EXPECT_EQ(kept + cleared, back.width() * back.height()) << c.interlace;
        EXPECT_EQ(back.row(back.height() - 1)[back.width() - 1], c.expected_clear);
    }
}

}  // namespace
}  // namespace imaging
