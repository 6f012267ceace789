// ICNS: classic RLE, ARGB and PNG entries, sizes as (width, height, scale), decoding at a
// scale, writing the standard sizes or one.
#include <gtest/gtest.h>

#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Icns, MixedEntries) {
    Image image = open_memory(read_fixture("codecs/icns/mixed.icns"));
    EXPECT_EQ(image.format(), "ICNS");
    EXPECT_EQ(sizes_of(image),
              (std::vector<std::vector<int64_t>>{{32, 32, 1}, {16, 16, 2}, {16, 16, 1}}));
    EXPECT_TRUE(same_pixels(image, pattern(Mode::RGBA, 32, 32)));
    // 16 points at scale 2 is the 32-pixel PNG entry; at scale 1 the classic RLE entry.
    ASSERT_TRUE(image.select_size(16, 16, 2));
    EXPECT_TRUE(same_pixels(image, pattern(Mode::RGBA, 32, 32)));
    ASSERT_TRUE(image.select_size(16, 16, 1));
    EXPECT_TRUE(same_pixels(image, pattern(Mode::RGBA, 16, 16)));
    EXPECT_FALSE(image.select_size(64, 64, 1));
}

// A classic ARGB entry: "ARGB" then the A, R, G, B planes, each packed.
TEST(Icns, ArgbEntry) {
    Bytes entry = {'A', 'R', 'G', 'B'};
    const uint8_t planes[4] = {200, 10, 20, 30};
    for (uint8_t v : planes) {
        // A run of 128, then 127 literal bytes and one more literal: 16 x 16 bytes.
        entry.insert(entry.end(), {uint8_t(128 + 125), v, 126});
        entry.insert(entry.end(), 127, v);
        entry.insert(entry.end(), {0, v});
    }
    Bytes file = {'i', 'c', 'n', 's'};
    codec::put_u32be(file, uint32_t(8 + 8 + entry.size()));
    codec::put_text(file, "ic04");
    codec::put_u32be(file, uint32_t(8 + entry.size()));
    codec::put_bytes(file, entry);
    Image image = open_memory(std::span<const uint8_t>(file));
    EXPECT_EQ(image.mode(), Mode::RGBA);
    EXPECT_EQ(image.width(), 16);
    EXPECT_EQ(image.get_pixel(15, 15), Pixel::of({10, 20, 30, 200}));
    file.resize(file.size() - 3);
    file[7] -= 3;
    EXPECT_THROW(open_memory(std::span<const uint8_t>(file)), Error);
}

TEST(Icns, WritesStandardSizesOrOne) {
    Image source = pattern(Mode::RGBA, 64, 64);
    Image back = open_memory(save_memory(source, "ICNS"));
    EXPECT_EQ(sizes_of(back),
              (std::vector<std::vector<int64_t>>{
                  {64, 64, 1}, {32, 32, 2}, {32, 32, 1}, {16, 16, 2}, {16, 16, 1}}));
    EXPECT_TRUE(same_pixels(back, source));
    ASSERT_TRUE(back.select_size(16, 16, 1));
    EXPECT_EQ(back.width(), 16);

    Image one = open_memory(save_memory(source, "ICNS", SaveOptions{{"size", 64}}));
    EXPECT_EQ(sizes_of(one), (std::vector<std::vector<int64_t>>{{64, 64, 1}}));
    EXPECT_TRUE(same_pixels(one, source));
    EXPECT_THROW(save_memory(source, "ICNS", SaveOptions{{"size", 48}}), Error);
}

TEST(Icns, PillowReadsOurFiles) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP();
    auto dir = temp_dir("icns");
    Image rgba = pattern(Mode::RGBA, 32, 32);
    save_file(rgba, dir / "a.icns");
    for (const std::string& line : pillow_results({{dir / "a.icns", 0, &rgba}}))
        EXPECT_EQ(line, "OK");
}

}  // namespace
}  // namespace imaging
