// ICO: files from Pillow and ImageMagick, size selection, round trips of PNG and BMP entries.
#include <gtest/gtest.h>

#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Ico, FilesFromOtherTools) {
    struct Case {
        const char* file;
        Image expected;
    };
    const Case cases[] = {
        {"ico/pil_png.ico", pattern(Mode::RGBA, 48, 48)},
        {"ico/pil_bmp.ico", pattern(Mode::RGBA, 48, 48)},
        {"ico/im_rgba.ico", pattern(Mode::RGBA)},
        {"ico/im_p.ico", convert(pattern(Mode::P), Mode::RGBA)},
    };
    for (const Case& c : cases) {
        Image image = open_memory(read_fixture(std::string("codecs/") + c.file));
        EXPECT_EQ(image.format(), "ICO");
        // The file name goes into the failure message so that a failing case in the loop can be
        // told apart from the others.
        EXPECT_TRUE(same_pixels(image, c.expected)) << c.file;
    }
}

TEST(Ico, SizesAndSelection) {
    Image image = open_memory(read_fixture("codecs/ico/pil_png.ico"));
    // sizes_of gives each entry as a {width, height} pair, while frame_count stays 1. The sizes
    // are alternatives of one picture, chosen with select_size, not frames to seek through.
    EXPECT_EQ(sizes_of(image), (std::vector<std::vector<int64_t>>{{16, 16}, {32, 32}, {48, 48}}));
    EXPECT_EQ(image.frame_count(), 1);
    ASSERT_TRUE(image.select_size(16, 16));
    EXPECT_EQ(image.width(), 16);
    EXPECT_EQ(image.height(), 16);
    EXPECT_EQ(image.mode(), Mode::RGBA);
    // A size with no entry returns false and keeps the current selection, which the next check
    // confirms is still 16 pixels wide.
    EXPECT_FALSE(image.select_size(20, 20));
    EXPECT_EQ(image.width(), 16);
    ASSERT_TRUE(image.select_size(48, 48));
    EXPECT_TRUE(same_pixels(image, pattern(Mode::RGBA, 48, 48)));
}

// read_as is the mode each file must come back in. PNG entries keep the source mode. BMP entries
// come back as RGBA for every source mode listed, including L and One.
TEST(Ico, RoundTrips) {
    struct Case {
        Mode mode;
        const char* bitmap_format;
        Mode read_as;
    };
    const Case cases[] = {
        {Mode::RGBA, "png", Mode::RGBA}, {Mode::RGB, "png", Mode::RGB},
        {Mode::P, "png", Mode::P},       {Mode::RGBA, "bmp", Mode::RGBA},
        {Mode::RGB, "bmp", Mode::RGBA},  {Mode::P, "bmp", Mode::RGBA},
        {Mode::L, "bmp", Mode::RGBA},    {Mode::One, "bmp", Mode::RGBA},
    };
    for (const Case& c : cases) {
        Image source = pattern(c.mode, 32, 32);
        // The 16x16 entry is supplied by the appended image small, so the small size is compared
        // exactly against that pattern rather than against a resized source.
        SaveOptions options{
            {"bitmap_format", c.bitmap_format},
            {"sizes", InfoList{InfoValue::ints({16, 16}), InfoValue::ints({32, 32})}}};
        Image small = pattern(c.mode, 16, 16);
        // Only a pointer to small is stored in the options. small stays in scope through the
        // comparison below, so it outlives the save.
        options.append_images.push_back(&small);
        Bytes file = save_memory(source, "ICO", options);
        Image back = open_memory(std::span<const uint8_t>(file));
        Image want = c.read_as == c.mode ? source.copy() : convert(source, c.read_as);
        EXPECT_TRUE(same_pixels(back, want)) << source.mode_name() << " " << c.bitmap_format;
        // An ASSERT in this loop ends the whole test if the 16-pixel entry is missing, because
        // want_small would otherwise be compared against the wrong entry.
        ASSERT_TRUE(back.select_size(16, 16));
        Image want_small = c.read_as == c.mode ? small.copy() : convert(small, c.read_as);
        EXPECT_TRUE(same_pixels(back, want_small)) << source.mode_name() << " small";
    }
}

// With no sizes option the writer produces the default list. The file opens at its largest entry,
// 64, even though the source is 100 pixels wide.
TEST(Ico, DefaultSizesAndResizing) {
    Image source = smooth(Mode::RGBA, 100, 100);
    Bytes file = save_memory(source, "ICO");
    Image back = open_memory(std::span<const uint8_t>(file));
    EXPECT_EQ(sizes_of(back), (std::vector<std::vector<int64_t>>{
                                  {16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
    EXPECT_EQ(back.width(), 64);
}

// Skipped without python3. Each bitmap format is saved to its own .ico file and checked against
// the same RGBA pattern, and every line Pillow reports must be "OK".
TEST(Ico, PillowReadsOurFiles) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP();
    auto dir = temp_dir("ico");
    Image rgba = pattern(Mode::RGBA, 32, 32);
    std::vector<PillowCheck> checks;
    for (const char* format : {"png", "bmp"}) {
        auto file = dir / (std::string(format) + ".ico");
        save_file(rgba, file, "", SaveOptions{{"bitmap_format", format}});
        checks.push_back({file, 0, &rgba});
    }
    for (const std::string& line : pillow_results(checks))
        EXPECT_EQ(line, "OK");
}

TEST(Ico, DamagedFiles) {
    Bytes file = read_fixture("codecs/ico/im_rgba.ico");
    // The fixture must be longer than 100 bytes, or file.size() - 100 would wrap around. Each cut,
    // at 10 bytes, at 30 bytes and at 100 bytes short of the end, must throw Error.
    for (size_t cut : {size_t{10}, size_t{30}, file.size() - 100}) {
        Bytes part(file.begin(), file.begin() + cut);
        EXPECT_THROW(open_memory(std::span<const uint8_t>(part)), Error) << cut;
    }
}

}  // namespace
}  // namespace imaging
