// XBM: Pillow's and ImageMagick's files (opposite bit senses), round trip, hot spot.
#include <gtest/gtest.h>

#include "imaging/codecs/registry.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Xbm, FilesFromOtherTools) {
    // Pillow's file must decode to the bilevel pattern exactly.
    EXPECT_TRUE(same_pixels(open_memory(read_fixture("codecs/xbm/pil.xbm")), pattern(Mode::One)));
    // ImageMagick sets the bits of black pixels.
    Image im = open_memory(read_fixture("codecs/xbm/im.xbm"));
    EXPECT_EQ(im.format(), "XBM");
    // In ImageMagick's file, pixel (0, 0) must read black and (1, 0) white.
    EXPECT_EQ(im.get_pixel(0, 0).v[0], 0);
    EXPECT_EQ(im.get_pixel(1, 0).v[0], 255);
}

TEST(Xbm, RoundTripWithHotspot) {
    // A width of 13 is not a multiple of 8, so each row ends in a partly used byte.
    Image source = pattern(Mode::One, 13, 5);
    Image back =
        open_memory(save_memory(source, "XBM", SaveOptions{{"hotspot", InfoValue::ints({3, 4})}}));
    EXPECT_TRUE(same_pixels(back, source));
    EXPECT_EQ(back.info_get("hotspot")->as_ints(), (std::vector<int64_t>{3, 4}));
    Bytes cut = save_memory(source, "XBM");
    // Half of the saved text must be rejected with Error rather than read as a smaller image.
    cut.resize(cut.size() / 2);
    EXPECT_THROW(open_memory(std::span<const uint8_t>(cut)), Error);
}

TEST(Xbm, PillowReadsOurFiles) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP();
    auto dir = temp_dir("xbm");
    Image one = pattern(Mode::One, 13, 5);
    save_file(one, dir / "a.xbm");
    // Every line that pillow_results returns for the single check must be "OK".
    for (const std::string& line : pillow_results({{dir / "a.xbm", 0, &one}}))
        EXPECT_EQ(line, "OK");
}

}  // namespace
}  // namespace imaging
