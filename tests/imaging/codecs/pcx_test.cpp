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

// Lines are unpacked one at a time; a run that goes on past the end of a line fills the next.
TEST(Pcx, RunAcrossLines) {
    Bytes file(128, 0);
    file[0] = 10, file[1] = 5, file[2] = 1, file[3] = 1;  // RLE, 1 bit
    file[8] = 9, file[10] = 2;                            // 10 x 3 pixels
    file[65] = 1, file[66] = 2;                           // 1 plane, 2 bytes a line
    const uint8_t data[] = {0xC5, 0xF0, 0x0F};            // five bytes 0xF0, then 0x0F
    file.insert(file.end(), std::begin(data), std::end(data));
    Image image = open_memory(std::span<const uint8_t>(file));
    ASSERT_EQ(image.mode(), Mode::One);
    ASSERT_EQ(image.width(), 10);
    ASSERT_EQ(image.height(), 3);
    EXPECT_EQ(image.get_pixel(0, 2), Pixel::of({255}));  // third line: 0xF0 ...
    EXPECT_EQ(image.get_pixel(4, 2), Pixel::of({0}));
    EXPECT_EQ(image.get_pixel(8, 2), Pixel::of({0}));  // ... then 0x0F
}

TEST(Pcx, Truncated) {
    Bytes file = read_fixture("codecs/pcx/pil_rgb.pcx");
    file.resize(600);
    EXPECT_THROW(open_memory(std::span<const uint8_t>(file)), Error);
}

}  // namespace
}  // namespace imaging
