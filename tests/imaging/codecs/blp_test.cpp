// BLP: Pillow's palette files (both versions), files of every payload kind made by
// tests/data/codecs/make_blp_im_wal_fixtures.py, round trips of 'P' (read back by Pillow too),
// and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

// Opens a BLP fixture and also checks that the format was detected as BLP.
Image open_blp_fixture(const std::string& name) {
    Image image = open_memory(read_fixture("codecs/blp/" + name));
    EXPECT_EQ(image.format(), "BLP");
    return image;
}

// The palette pattern's colours with the pattern's alpha kept to `depth` bits.
Image pattern_rgba(int depth) {
    Image rgba = convert(pattern(Mode::P), Mode::RGBA);
    // Alpha keeps only its top `depth` bits and is then scaled back to 0..255. For example, a =
    // 200 at depth 4 gives 200 >> 4 = 12, then 12 * 255 / 15 = 204. At depth 1 it gives 1 * 255 /
    // 1 = 255.
    const int levels = (1 << depth) - 1;
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x) {
            // The same alpha pattern the fixtures were made with; same_pixels needs an exact
            // match.
            const int a = (9 * (x + y) + 15) % 256;
            rgba.row(y)[4 * x + 3] = static_cast<uint8_t>((a >> (8 - depth)) * 255 / levels);
        }
    return rgba;
}

TEST(Blp, PalettePayloads) {
    const struct {
        const char* file;
        int alpha_depth;  // 0: read as 'P'
    } cases[] = {
        {"pil_p.blp", 0},    {"pil_p_blp1.blp", 0},  {"p_alpha1.blp", 1}, {"p_alpha4.blp", 4},
        {"p_alpha8.blp", 8}, {"blp1_alpha8.blp", 8}, {"bgra.blp", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Image image = open_blp_fixture(c.file);
        // Files without alpha read as 'P' with the full 256-entry palette. The others read as RGBA
        // and are compared exactly with the quantised alpha.
        if (c.alpha_depth == 0) {
            EXPECT_TRUE(same_pixels(image, pattern(Mode::P)));
            ASSERT_EQ(image.palette().size(), 256);
            EXPECT_EQ(0, std::memcmp(image.palette().rgb.data(), PALETTE8, sizeof PALETTE8));
        } else {
            EXPECT_TRUE(same_pixels(image, pattern_rgba(c.alpha_depth)));
        }
    }
}

TEST(Blp, DxtPayloadsMatchTheSameBlocksInDds) {
    // The BLP files hold the blocks of these DDS files; DXT1 without alpha depth is opaque.
    Image dxt1 = open_blp_fixture("dxt1.blp");
    Image dds1 = open_memory(read_fixture("codecs/dds/im_dxt1.dds"));
    EXPECT_TRUE(same_pixels(dxt1, convert(dds1, Mode::RGB)));
    Image dxt5 = open_blp_fixture("dxt5.blp");
    Image dds5 = open_memory(read_fixture("codecs/dds/im_dxt5.dds"));
    EXPECT_TRUE(same_pixels(dxt5, convert(dds5, Mode::RGBA)));
    // DXT5 is lossy, so the original pattern is only compared loosely.
    EXPECT_GT(psnr(dxt5, pattern(Mode::RGBA)), 20);
}

TEST(Blp, JpegPayloadHoldsBgra) {
    Image image = open_blp_fixture("blp1_jpeg.blp");
    ASSERT_EQ(image.mode(), Mode::RGBA);
    EXPECT_GT(psnr(image, pattern_rgba(8)), 30);
}

TEST(Blp, RoundTripsPaletteImages) {
    auto dir = temp_dir("blp");
    // An odd 13x5 size, so rows don't fall on block or word boundaries.
    Image source = pattern(Mode::P, 13, 5);
    Image rgb = convert(source, Mode::RGB);
    std::vector<PillowCheck> checks;
    for (const char* version : {"BLP2", "BLP1"}) {
        SCOPED_TRACE(version);
        Bytes file = save_memory(source, "BLP", {{"blp_version", version}});
        // The version string is the file's first four bytes.
        EXPECT_EQ(0, std::memcmp(file.data(), version, 4));
        Image back = open_memory(std::span<const uint8_t>(file));
        EXPECT_TRUE(same_pixels(back, source));
        EXPECT_EQ(0, std::memcmp(back.palette().rgb.data(), PALETTE8, sizeof PALETTE8));
        auto path = dir / (std::string(version) + ".blp");
        write_bytes(path, file);
        // Each file goes on the list for one batch Pillow run. Pillow reads palette files as RGB,
        // so the expected image is `rgb`.
        checks.push_back({path, 0, &rgb});  // Pillow reads palette files as 'RGB'
    }
    // Without python3, only this library's own reads have been checked.
    if (!have_tool("/usr/bin/python3")) return;
    for (const std::string& line : pillow_results(checks))
        EXPECT_EQ(line, "OK");
}

TEST(Blp, WritesOnlyPaletteImages) {
    // RGB is refused with ModeError, while an unknown version is refused with Error.
    EXPECT_THROW(save_memory(pattern(Mode::RGB, 4, 4), "BLP"), ModeError);
    EXPECT_THROW(save_memory(pattern(Mode::P, 4, 4), "BLP", {{"blp_version", "BLP3"}}), Error);
}

TEST(Blp, DamagedFilesAreErrors) {
    const Bytes good = save_memory(pattern(Mode::P, 6, 4), "BLP");
    const Bytes jpeg = read_fixture("codecs/blp/blp1_jpeg.blp");
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"short header", Bytes(good.begin(), good.begin() + 100)},
        {"short palette", Bytes(good.begin(), good.begin() + 1000)},
        {"short pixels", Bytes(good.begin(), good.end() - 1)},
        {"alpha depth 3", patched(good, 9, {3})},
        {"encoding 9", patched(good, 8, {9})},
        {"alpha list missing", patched(good, 9, {8})},
        {"DXT5 blocks missing", patched(good, 8, {2, 8, 7})},
        {"DXT kind 4", patched(good, 8, {2, 0, 4})},
        {"compression 2", patched(good, 4, {2})},
        {"mip offset past the end", patched(good, 21, {0xFF, 0xFF})},
        {"huge", patched(good, 12, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF})},
        {"JPEG size differs from header", patched(jpeg, 12, {41})},
        {"JPEG data cut", Bytes(jpeg.begin(), jpeg.begin() + 1200)},
    };
    // Each cut or patched file, whether built from the saved palette file or the JPEG fixture,
    // must raise Error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(open_memory(std::span<const uint8_t>(c.file)), Error);
    }
}

}  // namespace
}  // namespace imaging
