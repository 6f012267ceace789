// TGA: Pillow and ImageMagick files (plain, RLE, palette, both origins), round trips.
#include <gtest/gtest.h>

#include "imaging/codecs/registry.h"
#include "imaging/ops/transpose.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Tga, FilesFromOtherTools) {
    const std::pair<const char*, Mode> cases[] = {
        {"pil_l.tga", Mode::L},        {"pil_p.tga", Mode::P},         {"pil_rgb.tga", Mode::RGB},
        {"pil_rgba.tga", Mode::RGBA},  {"pil_rle_rgb.tga", Mode::RGB}, {"pil_rle_p.tga", Mode::P},
        {"pil_bottom.tga", Mode::RGB},
    };
    for (const auto& [file, mode] : cases) {
        Image image = open_memory(read_fixture(std::string("codecs/tga/") + file));
        EXPECT_EQ(image.format(), "TGA");
        Image want = pattern(mode);
        EXPECT_TRUE(same_pixels(image, want)) << file;
        if (mode == Mode::P) {
            EXPECT_EQ(Bytes(image.palette().rgb.begin(), image.palette().rgb.begin() + 24),
                      want.palette().rgb)
                << file;
        }
    }
}

TEST(Tga, OriginAsTheHeaderSays) {
    // ImageMagick 6 writes its RLE rows top first under a bottom-left origin; Pillow reads the
    // picture upside down as well.
    Image image = open_memory(read_fixture("codecs/tga/im_rle_rgba.tga"));
    EXPECT_TRUE(same_pixels(image, transpose(pattern(Mode::RGBA), Transpose::FLIP_TOP_BOTTOM)));
}

TEST(Tga, RoundTrips) {
    for (Mode mode : {Mode::L, Mode::LA, Mode::P, Mode::RGB, Mode::RGBA})
        for (const char* compression : {"", "tga_rle"})
            for (int orientation : {-1, 1}) {
                Image source = pattern(mode);
                SaveOptions options{{"compression", compression}, {"orientation", orientation}};
                Image back = open_memory(save_memory(source, "TGA", options));
                EXPECT_TRUE(same_pixels(back, source)) << source.mode_name() << compression;
            }
}

TEST(Tga, PillowReadsOurFiles) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP();
    auto dir = temp_dir("tga");
    std::vector<Image> images;
    for (Mode mode : {Mode::L, Mode::RGB, Mode::RGBA})
        images.push_back(pattern(mode));
    std::vector<PillowCheck> checks;
    for (size_t i = 0; i < images.size(); ++i) {
        auto file = dir / ("f" + std::to_string(i) + ".tga");
        save_file(images[i], file, "", SaveOptions{{"compression", "tga_rle"}});
        checks.push_back({file, 0, &images[i]});
    }
    for (const std::string& line : pillow_results(checks))
        EXPECT_EQ(line, "OK");
}

TEST(Tga, TruncatedRle) {
    Bytes file = read_fixture("codecs/tga/pil_rle_rgb.tga");
    file.resize(file.size() / 2);
    EXPECT_THROW(open_memory(std::span<const uint8_t>(file)), Error);
}

}  // namespace
}  // namespace imaging
