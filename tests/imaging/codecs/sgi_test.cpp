// SGI: Pillow and ImageMagick files (verbatim, RLE, 16-bit), round trips.
#include <gtest/gtest.h>

#include "imaging/codecs/registry.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Sgi, FilesFromOtherTools) {
    const std::pair<const char*, Mode> cases[] = {
        {"pil_l.sgi", Mode::L},        {"pil_rgb.sgi", Mode::RGB},  {"pil_rgba.sgi", Mode::RGBA},
        {"im_rle_rgb.sgi", Mode::RGB}, {"im_rgb16.sgi", Mode::RGB},
    };
    for (const auto& [file, mode] : cases) {
        Image image = open_memory(read_fixture(std::string("codecs/sgi/") + file));
        EXPECT_EQ(image.format(), "SGI");
        EXPECT_TRUE(same_pixels(image, pattern(mode))) << file;
    }
}

TEST(Sgi, RoundTrips) {
    for (Mode mode : {Mode::L, Mode::RGB, Mode::RGBA, Mode::I16}) {
        Image source = pattern(mode);
        EXPECT_TRUE(same_pixels(open_memory(save_memory(source, "SGI")), source))
            << source.mode_name();
    }
}

TEST(Sgi, PillowReadsOurFiles) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP();
    auto dir = temp_dir("sgi");
    Image rgba = pattern(Mode::RGBA);
    save_file(rgba, dir / "a.sgi");
    for (const std::string& line : pillow_results({{dir / "a.sgi", 0, &rgba}}))
        EXPECT_EQ(line, "OK");
}

TEST(Sgi, Truncated) {
    Bytes file = read_fixture("codecs/sgi/im_rle_rgb.sgi");
    file.resize(file.size() - 200);
    EXPECT_THROW(open_memory(std::span<const uint8_t>(file)), Error);
}

}  // namespace
}  // namespace imaging
