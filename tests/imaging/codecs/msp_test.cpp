// MSP: Pillow's version-1 file, a version-2 RLE file made here, round trip, checksum.
#include <gtest/gtest.h>

#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Msp, PillowFileAndRoundTrip) {
    Image image = open_memory(read_fixture("codecs/msp/pil.msp"));
    EXPECT_EQ(image.format(), "MSP");
    EXPECT_TRUE(same_pixels(image, pattern(Mode::One)));
    Image source = pattern(Mode::One, 13, 5);
    EXPECT_TRUE(same_pixels(open_memory(save_memory(source, "MSP")), source));
    Bytes bad = save_memory(source, "MSP");
    bad[4] ^= 1;  // width no longer matches the checksum
    EXPECT_THROW(open_memory(std::span<const uint8_t>(bad)), Error);
}

// A 16 x 2 version-2 file: the 'LinS' header words, then one 16-bit length per row, then each
// row's encoded bytes.
TEST(Msp, Version2Rows) {
    // 16 x 2: row 0 a run of two 0xF0 bytes, row 1 two literal bytes.
    uint16_t words[16] = {'L' | 'i' << 8, 'n' | 'S' << 8, 16, 2, 1, 1, 1, 1, 16, 2};
    // words[12] starts at zero, so after the loop it holds the XOR of words 0 to 11, the checksum
    // the reader checks.
    for (int i = 0; i < 12; ++i)
        words[12] ^= words[i];
    Bytes file;
    for (uint16_t w : words)
        codec::put_u16le(file, w);
    // Both rows take 3 bytes: 0, 2, 0xF0 and 2, 0x0F, 0xAA.
    codec::put_u16le(file, 3);
    codec::put_u16le(file, 3);
    for (uint8_t b : {0, 2, 0xF0, 2, 0x0F, 0xAA})
        file.push_back(b);
    Image image = open_memory(std::span<const uint8_t>(file));
    // Set bits read as 255: 0xF0 gives x 0–3 white and x 4–7 black, and the repeated 0xF0 makes x
    // 8 white again. In row 1, 0x0F makes x 4 white, and 0xAA makes x 9 black.
    EXPECT_EQ(image.get_pixel(0, 0).v[0], 255);
    EXPECT_EQ(image.get_pixel(4, 0).v[0], 0);
    EXPECT_EQ(image.get_pixel(8, 0).v[0], 255);
    EXPECT_EQ(image.get_pixel(4, 1).v[0], 255);
    EXPECT_EQ(image.get_pixel(9, 1).v[0], 0);
    // Dropping the last two bytes leaves row 1 short of its declared 3 bytes, so the read must
    // throw.
    file.resize(file.size() - 2);
    EXPECT_THROW(open_memory(std::span<const uint8_t>(file)), Error);
}

TEST(Msp, PillowReadsOurFiles) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP();
    auto dir = temp_dir("msp");
    Image one = pattern(Mode::One, 13, 5);
    save_file(one, dir / "a.msp");
    for (const std::string& line : pillow_results({{dir / "a.msp", 0, &one}}))
        EXPECT_EQ(line, "OK");
}

}  // namespace
}  // namespace imaging
