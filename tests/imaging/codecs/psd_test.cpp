// PSD: ImageMagick's composites, raw and RLE, grey, RGB, RGBA and CMYK.
#include <gtest/gtest.h>

#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Psd, FilesFromImageMagick) {
    const std::pair<const char*, Mode> cases[] = {{"im_rgb.psd", Mode::RGB},
                                                  {"im_rgba.psd", Mode::RGBA},
                                                  {"im_l.psd", Mode::L},
                                                  {"im_rle_rgb.psd", Mode::RGB}};
    for (const auto& [file, mode] : cases) {
        Image image = open_memory(read_fixture(std::string("codecs/psd/") + file));
        EXPECT_EQ(image.format(), "PSD");
        EXPECT_TRUE(same_pixels(image, pattern(mode))) << file;
    }
    // ImageMagick's own RGB to CMYK: close to ours after the round trip back to RGB.
    Image cmyk = open_memory(read_fixture("codecs/psd/im_cmyk.psd"));
    ASSERT_EQ(cmyk.mode(), Mode::CMYK);
    EXPECT_GT(psnr(convert(cmyk, Mode::RGB), pattern(Mode::RGB)), 40);
}

TEST(Psd, Truncated) {
    for (const char* file : {"codecs/psd/im_rle_rgb.psd", "codecs/psd/im_rgb.psd"}) {
        Bytes data = read_fixture(file);
        data.resize(data.size() - 400);
        EXPECT_THROW(open_memory(std::span<const uint8_t>(data)), Error) << file;
    }
}

}  // namespace
}  // namespace imaging
