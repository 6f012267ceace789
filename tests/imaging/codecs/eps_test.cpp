// EPS writing: the comments a page-layout program reads and the hex samples of each mode.
#include <gtest/gtest.h>

#include "imaging/codecs/registry.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Eps, HeaderAndSamples) {
    struct Case {
        Mode mode;
        const char* space;
        size_t bytes_per_pixel;
    };
    const Case cases[] = {{Mode::L, "/DeviceGray", 1},
                          {Mode::RGB, "/DeviceRGB", 3},
                          {Mode::CMYK, "/DeviceCMYK", 4},
                          {Mode::P, "/DeviceRGB", 3},
                          {Mode::LA, "/DeviceGray", 1}};
    for (const Case& c : cases) {
        Image image = pattern(c.mode, 5, 3);
        Bytes file = save_memory(image, "EPS");
        const std::string text(file.begin(), file.end());
        EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
        EXPECT_NE(text.find("%%BoundingBox: 0 0 5 3\n"), std::string::npos);
        EXPECT_NE(text.find(c.space), std::string::npos) << c.space;
        const size_t start = text.find("image\n") + 6, end = text.find('>', start);
        size_t hex = 0;
        for (size_t i = start; i < end; ++i)
            hex += std::isxdigit(static_cast<unsigned char>(text[i])) ? 1 : 0;
        EXPECT_EQ(hex, 2 * 5 * 3 * c.bytes_per_pixel) << image.mode_name();
    }
    // The first sample of an RGB image, in hex.
    const Bytes rgb_file = save_memory(pattern(Mode::RGB, 2, 1), "EPS");
    const std::string rgb(rgb_file.begin(), rgb_file.end());
    EXPECT_NE(rgb.find("image\n080A00"), std::string::npos);
}

TEST(Eps, NoReaderSoNoOpenFilterGroup) {
    EXPECT_TRUE(has_writer("EPS"));
    EXPECT_FALSE(has_reader("EPS"));
}

}  // namespace
}  // namespace imaging
