#include "core/formats/palette_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "imaging/codecs/io.h"
#include "imaging/error.h"
#include "temp_path.h"

using imaging::Bytes;
using imaging::Palette;

namespace {

// n distinct colours.
Palette ramp(int n) {
    Palette p;
    for (int i = 0; i < n; ++i) {
        p.rgb.push_back(static_cast<uint8_t>(i));
        p.rgb.push_back(static_cast<uint8_t>(255 - i));
        p.rgb.push_back(static_cast<uint8_t>(i * 7));
    }
    return p;
}

uint32_t u32le(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::string text(const Bytes& b, size_t at) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

TEST(PaletteFiles, AdobeColourTableHasTheCountAndNoTransparentIndex) {
    const Bytes full = core::act_bytes(ramp(256));
    ASSERT_EQ(full.size(), 772u);
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + 768, ramp(256).rgb.begin()));
    EXPECT_EQ(Bytes(full.end() - 4, full.end()), (Bytes{0x01, 0x00, 0xFF, 0xFF}));

    const Bytes small = core::act_bytes(ramp(16));
    ASSERT_EQ(small.size(), 772u);
    EXPECT_TRUE(std::equal(small.begin(), small.begin() + 48, ramp(16).rgb.begin()));
    EXPECT_TRUE(std::all_of(small.begin() + 48, small.begin() + 768, [](uint8_t v) { return !v; }));
    EXPECT_EQ(Bytes(small.end() - 4, small.end()), (Bytes{0x00, 0x10, 0xFF, 0xFF}));
}

TEST(PaletteFiles, RiffPaletteHeaderAndEntries) {
    const Bytes pal = core::pal_bytes(ramp(16));
    ASSERT_EQ(pal.size(), 88u);
    EXPECT_EQ(text(pal, 0), "RIFF");
    EXPECT_EQ(u32le(pal, 4), 80u);
    EXPECT_EQ(text(pal, 8), "PAL ");
    EXPECT_EQ(text(pal, 12), "data");
    EXPECT_EQ(u32le(pal, 16), 68u);
    EXPECT_EQ(pal[20], 0x00);
    EXPECT_EQ(pal[21], 0x03);
    EXPECT_EQ(pal[22] | pal[23] << 8, 16);
    // Entry 5: r, g, b and the flags byte 0.
    EXPECT_EQ(Bytes(pal.begin() + 24 + 20, pal.begin() + 24 + 24), (Bytes{5, 250, 35, 0}));
}

TEST(PaletteFiles, WhatIsWrittenReadsBackTheSame) {
    for (int n : {1, 2, 16, 200, 256}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(core::palette_from_act(core::act_bytes(ramp(n))), ramp(n));
        EXPECT_EQ(core::palette_from_pal(core::pal_bytes(ramp(n))), ramp(n));
    }
}

TEST(PaletteFiles, ColourTableWithoutCountHas256Colours) {
    const Bytes bare(ramp(256).rgb);  // 768 bytes, as older tools write them
    EXPECT_EQ(core::palette_from_act(bare), ramp(256));
}

TEST(PaletteFiles, RiffPaletteTailsAndOversizedFiles) {
    Bytes pal = core::pal_bytes(ramp(2));
    Bytes three = pal;
    three.insert(three.end(), {9, 8, 7});  // a last entry without its flags byte
    Palette expected = ramp(2);
    expected.rgb.insert(expected.rgb.end(), {9, 8, 7});
    EXPECT_EQ(core::palette_from_pal(three), expected);

    Bytes two = pal;
    two.insert(two.end(), {9, 8});  // not a colour
    EXPECT_EQ(core::palette_from_pal(two), ramp(2));

    Bytes many = core::pal_bytes(ramp(256));
    for (int i = 0; i < 44; ++i)
        many.insert(many.end(), {1, 2, 3, 0});  // 300 entries
    EXPECT_EQ(core::palette_from_pal(many), ramp(256));
}

TEST(PaletteFiles, DamagedFilesAreRefusedWithAReason) {
    Bytes count_300 = core::act_bytes(ramp(256));
    count_300[768] = 0x01;
    count_300[769] = 0x2C;
    Bytes count_0 = core::act_bytes(ramp(4));
    count_0[769] = 0;
    const Bytes colours_only(ramp(16).rgb);  // 48 bytes and no count: 256 colours are wanted
    Bytes header_only = core::pal_bytes(ramp(1));
    header_only.resize(24);
    struct Case {
        const char* name;
        Bytes data;
        bool pal;
        const char* reason;
    } cases[] = {
        {"empty act", {}, false, "file too short for 256 colours"},
        {"short act", colours_only, false, "file too short for 256 colours"},
        {"count past the colours", count_300, false, "file too short for 300 colours"},
        {"count zero", count_0, false, "the file holds no colours"},
        {"empty pal", {}, true, "file too short for a RIFF palette"},
        {"short header", Bytes(20, 0), true, "file too short for a RIFF palette"},
        {"no entries", header_only, true, "the file holds no colours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)(c.pal ? core::palette_from_pal(c.data) : core::palette_from_act(c.data));
            ADD_FAILURE() << "read";
        } catch (const imaging::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.reason);
        }
    }
}

class PaletteFileIo : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(dir_); }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_ = velumo_test::temp_path("velumo-palette-files");
};

TEST_F(PaletteFileIo, TheNameChoosesTheFormat) {
    struct Case {
        const char* name;
        size_t size;
    } cases[] = {{"a.act", 772}, {"b.PAL", 24 + 4 * 16}, {"c.pal", 24 + 4 * 16}, {"d.txt", 772}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir_ / c.name;
        core::write_palette_file(path, ramp(16));
        EXPECT_EQ(std::filesystem::file_size(path), c.size);
        EXPECT_EQ(core::read_palette_file(path), ramp(16));
    }
    EXPECT_THROW(core::read_palette_file(dir_ / "missing.act"), imaging::Error);
}

TEST_F(PaletteFileIo, AFailedWriteLeavesWhatWasThere) {
    // A folder where the file should go: the rename fails and nothing else is left behind.
    const auto blocked = dir_ / "blocked.act";
    std::filesystem::create_directories(blocked / "inside");
    EXPECT_THROW(core::write_palette_file(blocked, ramp(4)), imaging::Error);
    EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              1);

    // An existing file is replaced whole.
    const auto path = dir_ / "p.pal";
    core::write_palette_file(path, ramp(256));
    core::write_palette_file(path, ramp(3));
    EXPECT_EQ(core::read_palette_file(path), ramp(3));
}

}  // namespace
