// The Netpbm family: ASCII and binary files from Pillow and ImageMagick, 16-bit samples, PFM,
// round trips of every writable mode.
#include <gtest/gtest.h>

#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Ppm, FilesFromOtherTools) {
    const std::pair<const char*, Mode> cases[] = {
        {"pil_1.pbm", Mode::One},        {"pil_l.pgm", Mode::L},      {"pil_rgb.ppm", Mode::RGB},
        {"im_ascii_rgb.ppm", Mode::RGB}, {"im_ascii_l.pgm", Mode::L}, {"im_ascii_1.pbm", Mode::One},
        {"im_rgb16.ppm", Mode::RGB},
    };
    for (const auto& [file, mode] : cases) {
        Image image = open_memory(read_fixture(std::string("codecs/ppm/") + file));
        EXPECT_EQ(image.format(), "PPM");
        EXPECT_TRUE(same_pixels(image, pattern(mode))) << file;
    }
}

TEST(Ppm, FloatMap) {
    Image image = open_memory(read_fixture("codecs/ppm/im_l.pfm"));
    ASSERT_EQ(image.mode(), Mode::F);
    Image want = pattern(Mode::L);
    for (int y : {0, 13, 27})
        for (int x : {0, 21, 39})
            EXPECT_NEAR(image.get_pixel(x, y).v[0], want.get_pixel(x, y).v[0] / 255.0, 1e-5);
}

TEST(Ppm, RoundTrips) {
    for (Mode mode : {Mode::One, Mode::L, Mode::RGB, Mode::I16, Mode::F}) {
        Image source = pattern(mode);
        Image back = open_memory(save_memory(source, "PPM"));
        EXPECT_TRUE(same_pixels(back, source)) << source.mode_name();
    }
    EXPECT_THROW(save_memory(pattern(Mode::RGBA), "PPM"), ModeError);
}

TEST(Ppm, HeaderDetails) {
    // Comments anywhere in the header, a maximum below 255, ASCII bits run together.
    const std::string grey = "P2 # grey\n2 1\n# max\n15\n0 15\n";
    Image g = open_memory(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(grey.data()), grey.size()));
    EXPECT_EQ(g.get_pixel(1, 0).v[0], 255);
    const std::string bits = "P1\n3 2\n010\n101";
    Image b = open_memory(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bits.data()), bits.size()));
    EXPECT_EQ(b.get_pixel(0, 0).v[0], 255);
    EXPECT_EQ(b.get_pixel(1, 0).v[0], 0);
    const std::string cut = "P6\n4 4\n255\n\x01\x02";
    EXPECT_THROW(open_memory(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(cut.data()),
                                                      cut.size())),
                 Error);
}

TEST(Ppm, PillowReadsOurFiles) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP();
    auto dir = temp_dir("ppm");
    std::vector<Image> images;
    for (Mode mode : {Mode::One, Mode::L, Mode::RGB})
        images.push_back(pattern(mode));
    std::vector<PillowCheck> checks;
    for (size_t i = 0; i < images.size(); ++i) {
        auto file = dir / ("f" + std::to_string(i) + ".ppm");
        save_file(images[i], file);
        checks.push_back({file, 0, &images[i]});
    }
    for (const std::string& line : pillow_results(checks))
        EXPECT_EQ(line, "OK");
}

}  // namespace
}  // namespace imaging
