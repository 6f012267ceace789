// PNG reading (modes, metadata, animation) and writing (round trips of every writable mode).
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/codecs/compose.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

namespace imaging {
namespace {

const std::string DIR = VELUMO_TEST_DATA_DIR "/codecs/";

Image open_fixture(const std::string& name) {
    return open_file(DIR + name);
}

struct ModeCase {
    const char* file;
    Mode mode;
};

TEST(Png, ModesRead) {
    const ModeCase cases[] = {
        {"rgb.png", Mode::RGB},      {"rgba.png", Mode::RGBA},    {"l.png", Mode::L},
        {"la.png", Mode::LA},        {"bilevel.png", Mode::One},  {"p4.png", Mode::P},
        {"p2.png", Mode::P},         {"p8.png", Mode::P},         {"p_trns.png", Mode::P},
        {"p_alpha.png", Mode::RGBA}, {"i16.png", Mode::I16},      {"rgb16.png", Mode::RGB},
        {"rgba16.png", Mode::RGBA},  {"grey4.png", Mode::L},      {"interlaced.png", Mode::P},
        {"anim.png", Mode::RGBA},    {"anim_rgb.png", Mode::RGB},
    };
    for (const auto& c : cases) {
        Image image = open_fixture(c.file);
        EXPECT_EQ(image.mode(), c.mode) << c.file;
        EXPECT_EQ(image.format(), "PNG");
    }
}

TEST(Png, PaletteSizeAndTransparency) {
    Image p2 = open_fixture("p2.png");
    EXPECT_EQ(p2.palette().size(), 4);
    Image trns = open_fixture("p_trns.png");
    ASSERT_NE(trns.info_get("transparency"), nullptr);
    EXPECT_EQ(trns.info_get("transparency")->as_int(), 3);
    EXPECT_EQ(open_fixture("l_trns.png").info_get("transparency")->as_int(), 50);
    EXPECT_EQ(open_fixture("rgb_trns.png").info_get("transparency")->as_ints(),
              (std::vector<int64_t>{0, 0, 0}));
}

TEST(Png, Metadata) {
    Image image = open_fixture("meta.png");
    auto dpi = image.info_get("dpi")->as_list();
    EXPECT_NEAR(dpi[0].as_double(), 300, 0.1);
    EXPECT_NEAR(dpi[1].as_double(), 150, 0.1);
    EXPECT_EQ(image.info_get("icc_profile")->as_bytes(),
              Bytes(std::begin("fake icc profile"), std::end("fake icc profile") - 1));
    const Bytes& exif = image.info_get("exif")->as_bytes();
    ASSERT_GE(exif.size(), 8u);
    EXPECT_EQ(std::memcmp(exif.data(), "Exif\0\0MM", 8), 0);
}

TEST(Png, AnimationFramesAndTiming) {
    Image image = open_fixture("anim.png");
    ASSERT_EQ(image.frame_count(), 3);
    EXPECT_EQ(image.info_get("loop")->as_int(), 3);
    const int durations[] = {70, 80, 90};
    for (int i : {0, 1, 2, 1, 0, 2}) {  // backwards seeks recompose from the start
        image.seek(i);
        EXPECT_EQ(image.info_get("duration")->as_int(), durations[i]);
    }
}

struct RoundTrip {
    Mode mode;
    const char* source;  // fixture giving the pixels
};

TEST(Png, WriteReadRoundTrip) {
    const RoundTrip cases[] = {
        {Mode::One, "bilevel.png"}, {Mode::L, "l.png"},     {Mode::LA, "la.png"},
        {Mode::P, "p4.png"},        {Mode::P, "p2.png"},    {Mode::P, "p8.png"},
        {Mode::I16, "i16.png"},     {Mode::RGB, "rgb.png"}, {Mode::RGBA, "rgba.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Image image = open_fixture(c.source);
        ASSERT_EQ(image.mode(), c.mode);
        for (int level : {0, 6, 9}) {
            Bytes data = save_memory(image, "PNG", {{"compress_level", level}});
            Image back = open_memory(data);
            ASSERT_EQ(back.mode(), c.mode);
            ASSERT_EQ(back.width(), image.width());
            EXPECT_EQ(0, std::memcmp(back.data(), image.data(), image.byte_size()));
            EXPECT_EQ(back.palette(), image.palette());
        }
    }
}

TEST(Png, WritesTransparencyAndMetadata) {
    Image p = open_fixture("p4.png");
    Bytes icc{1, 2, 3, 4};
    Bytes exif{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    Bytes data = save_memory(p, "PNG",
                             {{"transparency", 5},
                              {"icc_profile", icc},
                              {"exif", exif},
                              {"dpi", InfoValue::ints({72, 72})}});
    Image back = open_memory(data);
    EXPECT_EQ(back.info_get("transparency")->as_int(), 5);
    EXPECT_EQ(back.info_get("icc_profile")->as_bytes(), icc);
    EXPECT_EQ(back.info_get("exif")->as_bytes(), exif);
    EXPECT_NEAR(back.info_get("dpi")->as_list()[0].as_double(), 72, 0.05);
}

TEST(Png, WritesAnimation) {
    Image a = open_fixture("rgba.png");
    Image b = Image::filled(Mode::RGBA, a.width(), a.height(), Pixel::of({1, 2, 3, 255}));
    SaveOptions options{{"save_all", 1}, {"duration", 40}, {"loop", 0}};
    options.append_images = {&b};
    Image back = open_memory(save_memory(a, "PNG", options));
    ASSERT_EQ(back.frame_count(), 2);
    EXPECT_EQ(back.info_get("duration")->as_int(), 40);
    EXPECT_EQ(0, std::memcmp(back.data(), a.data(), a.byte_size()));
    back.seek(1);
    EXPECT_EQ(0, std::memcmp(back.data(), b.data(), b.byte_size()));
}

TEST(Png, DamagedDataIsAnError) {
    Bytes good = read_file(DIR + "rgb.png");
    try {
        open_memory(std::span(good).first(good.size() / 2));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "truncated PNG data");
    }
    Bytes huge = good;  // IHDR claims 100000 x 100000: refused before any allocation
    for (int i : {16, 20}) {
        huge[i] = 0, huge[i + 1] = 1, huge[i + 2] = 0x86, huge[i + 3] = 0xa0;
    }
    EXPECT_THROW(open_memory(huge), Error);
}

}  // namespace
}  // namespace imaging
