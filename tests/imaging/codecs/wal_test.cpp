// WAL: the texture made by tests/data/codecs/make_blp_im_wal_fixtures.py read through the
// direct entry point and by name, the game palette, and damaged headers.
#include <gtest/gtest.h>

#include <string>

#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/wal.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Wal, ReadsTheFirstMipLevelWithTheGamePalette) {
    // Opens the fixture by path through the WAL-specific entry point, with no format detection.
    // The expected index at (x, y) is (x * 7 + y * 13) mod 256, so (1, 1) holds 20 and (39, 27)
    // holds 126.
    Image image = open_wal(std::filesystem::path(VELUMO_TEST_DATA_DIR) / "codecs/wal/floor.wal");
    EXPECT_EQ(image.format(), "WAL");
    ASSERT_EQ(image.mode(), Mode::P);
    ASSERT_EQ(image.width(), 40);
    ASSERT_EQ(image.height(), 28);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(image.row(y)[x], (x * 7 + y * 13) % 256) << x << "," << y;
    // The texture name and the name of the next texture in the header come back as text info
    // entries.
    EXPECT_EQ(image.info_get("name")->as_text(), "e1u1/floor1_3");
    EXPECT_EQ(image.info_get("next_name")->as_text(), "e1u1/floor1_4");
    // Landmarks of the game's palette: the grey ramp, the first brown, the pure green,
    // and the last entry.
    const Palette& p = image.palette();
    // The file carries no colours, so all 256 entries here come from the decoder's built-in game
    // palette.
    ASSERT_EQ(p.size(), 256);
    EXPECT_EQ(p.at(0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(p.at(15), (std::array<uint8_t, 3>{235, 235, 235}));
    EXPECT_EQ(p.at(16), (std::array<uint8_t, 3>{99, 75, 35}));
    EXPECT_EQ(p.at(208), (std::array<uint8_t, 3>{0, 255, 0}));
    EXPECT_EQ(p.at(255), (std::array<uint8_t, 3>{159, 91, 83}));
}

TEST(Wal, OnlyReadWhenAskedFor) {
    const Bytes file = read_fixture("codecs/wal/floor.wal");
    // Content sniffing alone rejects these bytes. Only when "WAL" is listed as an allowed format
    // does open_memory return the image, and the uppercase extension also maps to the format.
    EXPECT_THROW(open_memory(std::span<const uint8_t>(file)), Error);
    const std::string wal[] = {"WAL"};
    EXPECT_EQ(open_memory(std::span<const uint8_t>(file), wal).format(), "WAL");
    EXPECT_EQ(format_for_extension(".WAL"), "WAL");
}

TEST(Wal, DamagedFilesAreErrors) {
    const Bytes good = read_fixture("codecs/wal/floor.wal");
    // Each case damages the good file. One truncates it to 60 bytes. Another stops one byte short
    // of 100 + 40 * 28 = 1220 bytes. Others patch the offset word at byte 40 (10 points into the
    // header, and {0, 0, 1, 0} read little-endian is 65536, past the end), or the size fields at
    // byte 32, setting them to 0x7FFFFFFF each or to zero width.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"short header", Bytes(good.begin(), good.begin() + 60)},
        {"short pixels", Bytes(good.begin(), good.begin() + 100 + 40 * 28 - 1)},
        {"offset inside the header", patched(good, 40, {10, 0, 0, 0})},
        {"offset past the end", patched(good, 40, {0, 0, 1, 0})},
        {"huge", patched(good, 32, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F})},
        {"zero width", patched(good, 32, {0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every damaged variant must raise Error instead of returning an image, and SCOPED_TRACE
        // names the failing case.
        EXPECT_THROW(open_wal(std::span<const uint8_t>(c.file)), Error);
    }
}

}  // namespace
}  // namespace imaging
