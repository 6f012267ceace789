// Cursor reading: entry choice, mask sizes, the inverted AND mask, the hot spot, refusals,
// colour and PNG cursors against ImageMagick's reading.
#include "core/formats/cur.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/formats/cursor_fixture.h"
#include "core/formats/program_codecs.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

namespace core::cur {
namespace {

using imaging::Bytes;
using imaging::Image;
using velumo_test::cursor_file;
using velumo_test::Entry;
using velumo_test::mask_bytes;

TEST(Cur, MaskSizes) {
    for (int side : {16, 32, 48}) {
        Bytes file = cursor_file({{side, side}});
        EXPECT_EQ(file.size(), 6 + 16 + 48 + 2 * mask_bytes(side, side)) << side;
        Image image = _open(file);
        EXPECT_EQ(image.mode(), imaging::Mode::One);
        EXPECT_EQ(image.width(), side);
        EXPECT_EQ(image.height(), side);
        // The diagonal is white in the XOR image; the AND mask's set column 0 is black.
        EXPECT_EQ(image.row(3)[3], 255);
        EXPECT_EQ(image.row(3)[4], 0);
        auto mask = and_bitmap_from_info(image);
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->mode(), imaging::Mode::One);
        EXPECT_EQ(mask->width(), side);
        for (int y : {0, side - 1}) {
            EXPECT_EQ(mask->row(y)[0], 0);
            EXPECT_EQ(mask->row(y)[1], 255);
        }
        // One byte short of the AND mask.
        file.pop_back();
        EXPECT_THROW(_open(file), imaging::Error);
    }
    EXPECT_EQ(mask_bytes(16, 16), 64u);
    EXPECT_EQ(mask_bytes(32, 32), 128u);
    EXPECT_EQ(mask_bytes(48, 48), 384u);
}

TEST(Cur, EntryChoice) {
    struct Case {
        std::vector<Entry> entries;
        int width, height, hot_x;
    };
    const Case cases[] = {
        {{{32, 32, 1}, {48, 32, 2}, {48, 48, 3}}, 48, 48, 3},
        {{{48, 48, 1}, {32, 32, 2}}, 48, 48, 1},
        {{{32, 32, 1}, {48, 32, 2}}, 32, 32, 1},  // wider but not taller: passed over
        {{{16, 16, 1}, {32, 32, 2}, {24, 24, 3}}, 32, 32, 2},
    };
    for (const Case& c : cases) {
        Image image = _open(cursor_file(c.entries));
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        EXPECT_EQ(image.info_get("Hotspot")->as_ints()[0], c.hot_x);
    }
}

TEST(Cur, Hotspot) {
    Image image = _open(cursor_file({{32, 32, 5, 7}}));
    EXPECT_EQ(image.info_get("Hotspot")->as_ints(), (std::vector<int64_t>{5, 7}));
}

TEST(Cur, Refusals) {
    struct Case {
        Bytes file;
        const char* text;
    };
    Bytes icon = cursor_file({{32, 32}});
    icon[2] = 1;
    const Case cases[] = {
        {icon, "not a CUR file"},
        {Bytes{0, 0, 2}, "not a CUR file"},
        {Bytes{0, 0, 2, 0, 0, 0}, "No cursors were found"},
    };
    for (const Case& c : cases) {
        try {
            _open(c.file);
            ADD_FAILURE() << c.text;
        } catch (const imaging::Error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    // A PNG signature over monochrome data, and a colour header over too little data.
    Bytes png = cursor_file({{32, 32}});
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    std::copy(std::begin(signature), std::end(signature), png.begin() + 22);
    EXPECT_THROW(_open(png), imaging::Error);
    Bytes colour = cursor_file({{32, 32, 0, 0, 8}});
    EXPECT_THROW(_open(colour), imaging::Error);
}

TEST(Cur, ColourAndPngCursorsAsImageMagickReadsThem) {
    // make_colour_cursors.py: 16 x 16, hot spot (3, 5), and ImageMagick's reading of each.
    const std::string dir = VELUMO_TEST_DATA_DIR "/codecs/cur/";
    for (const char* name : {"cur_4bit", "cur_8bit", "cur_24bit", "cur_32bit", "cur_png"}) {
        SCOPED_TRACE(name);
        Image image = _open(imaging::read_file(dir + name + ".cur"));
        ASSERT_EQ(image.mode(), imaging::Mode::RGBA);
        ASSERT_EQ(image.width(), 16);
        ASSERT_EQ(image.height(), 16);
        EXPECT_EQ(image.info_get("Hotspot")->as_ints(), (std::vector<int64_t>{3, 5}));
        const Image magick = imaging::open_file(dir + name + ".png");
        ASSERT_EQ(magick.mode(), imaging::Mode::RGBA);
        int transparent = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint8_t* ours = image.row(y) + 4 * x;
                const uint8_t* theirs = magick.row(y) + 4 * x;
                ASSERT_EQ(ours[3], theirs[3]) << x << "," << y;
                transparent += ours[3] == 0;
                if (ours[3] != 0) ASSERT_EQ(0, std::memcmp(ours, theirs, 3)) << x << "," << y;
            }
        if (std::string(name) != "cur_32bit") EXPECT_GT(transparent, 20);  // the mask is used
    }
}

TEST(Cur, RegisteredWithTheLibrary) {
    register_program_codecs();
    EXPECT_EQ(imaging::format_for_extension(".cur"), "CUR");
    Bytes file = cursor_file({{16, 16, 1, 2}});
    EXPECT_EQ(imaging::detect_format(file), "CUR");
    Image image = imaging::open_memory(std::span<const uint8_t>(file));
    EXPECT_EQ(image.width(), 16);
    EXPECT_TRUE(and_bitmap_from_info(image));
    EXPECT_EQ(image.format(), "");  // the program's own reader names no format
}

}  // namespace
}  // namespace core::cur
