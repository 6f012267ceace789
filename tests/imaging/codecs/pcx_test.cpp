// PCX: Pillow and ImageMagick files, round trips of '1', 'L', 'P' and 'RGB'.
#include <gtest/gtest.h>

#include "imaging/codecs/registry.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Pcx, FilesFromOtherTools) {
    const std::pair<const char*, Mode> cases[] = {
        {"pil_1.pcx", Mode::One},   {"pil_l.pcx", Mode::L},    {"pil_p.pcx", Mode::P},
        {"pil_rgb.pcx", Mode::RGB}, {"im_rgb.pcx", Mode::RGB}, {"im_p.pcx", Mode::P},
    };
    for (const auto& [file, mode] : cases) {
        Image image = open_memory(read_fixture(std::string("codecs/pcx/") + file));
        EXPECT_EQ(image.format(), "PCX");
        if (mode == Mode::P) {
            // ImageMagick may order the palette its own way: compare colours.
            ASSERT_EQ(image.mode(), Mode::P) << file;
            Image want = pattern(Mode::P);
            bool same = true;
            for (int y = 0; y < want.height(); ++y)
                for (int x = 0; x < want.width(); ++x)
                    same = same &&
                           image.palette().at(image.row(y)[x]) == want.palette().at(want.row(y)[x]);
            EXPECT_TRUE(same) << file;
        } else {
            EXPECT_TRUE(same_pixels(image, pattern(mode))) << file;
        }
    }
}

TEST(Pcx, RoundTrips) {
    for (Mode mode : {Mode::One, Mode::L, Mode::P, Mode::RGB})
        for (int width : {40, 33}) {
            Image source = pattern(mode, width, 9);
            Image back = open_memory(save_memory(source, "PCX"));
            EXPECT_TRUE(same_pixels(back, source)) << source.mode_name() << width;
        }
}

TEST(Pcx, PillowReadsOurFiles) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP();
    auto dir = temp_dir("pcx");
    std::vector<Image> images;
    for (Mode mode : {Mode::One, Mode::L, Mode::RGB})
        images.push_back(pattern(mode, 33, 9));
    std::vector<PillowCheck> checks;
    for (size_t i = 0; i < images.size(); ++i) {
        auto file = dir / ("f" + std::to_string(i) + ".pcx");
        save_file(images[i], file);
        checks.push_back({file, 0, &images[i]});
    }
    for (const std::string& line : pillow_results(checks))
        EXPECT_EQ(line, "OK");
}

TEST(Pcx, Truncated) {
    Bytes file = read_fixture("codecs/pcx/pil_rgb.pcx");
    file.resize(600);
    EXPECT_THROW(open_memory(std::span<const uint8_t>(file)), Error);
}

}  // namespace
}  // namespace imaging
