// DDS: uncompressed files from Pillow, block-compressed files from ImageMagick, our block
// encoders' quality and Pillow reading what they write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

TEST(Dds, FilesFromOtherTools) {
    EXPECT_TRUE(
        same_pixels(open_memory(read_fixture("codecs/dds/pil_rgb.dds")), pattern(Mode::RGB)));
    EXPECT_TRUE(
        same_pixels(open_memory(read_fixture("codecs/dds/pil_rgba.dds")), pattern(Mode::RGBA)));
    // ImageMagick's DXT1 of the sharp pattern: lossy, but every block close.
    Image dxt1 = open_memory(read_fixture("codecs/dds/im_dxt1.dds"));
    EXPECT_EQ(dxt1.format(), "DDS");
    EXPECT_GT(psnr(convert(dxt1, Mode::RGB), pattern(Mode::RGB)), 20);
    Image dxt5 = open_memory(read_fixture("codecs/dds/im_dxt5.dds"));
    EXPECT_GT(psnr(dxt5, pattern(Mode::RGBA)), 20);
}

TEST(Dds, UncompressedRoundTrips) {
    for (Mode mode : {Mode::L, Mode::RGB, Mode::RGBA}) {
        Image source = pattern(mode);
        EXPECT_TRUE(same_pixels(open_memory(save_memory(source, "DDS")), source))
            << source.mode_name();
    }
}

TEST(Dds, BlockEncodersQuality) {
    // Smooth gradients (odd size, so edge blocks are partial): what block compression is for.
    const Image rgba = smooth(Mode::RGBA, 61, 35);
    struct Case {
        const char* format;
        double min_psnr;
    };
    const Case cases[] = {{"DXT1", 34}, {"DXT3", 34}, {"DXT5", 34},
                          {"BC2", 34},  {"BC3", 34},  {"BC5", 40}};
    for (const Case& c : cases) {
        // DXT1 of an image with alpha makes pixels below half transparent: give it the colours.
        const bool dxt1 = std::string(c.format) == "DXT1";
        Image back = open_memory(save_memory(dxt1 ? convert(rgba, Mode::RGB) : rgba.copy(), "DDS",
                                             SaveOptions{{"pixel_format", c.format}}));
        Image rgb_back = convert(back, Mode::RGB), rgb_src = convert(rgba, Mode::RGB);
        if (std::string(c.format) == "BC5") {
            // Red and green only: blue decodes as 0.
            for (int y = 0; y < rgb_back.height(); ++y)
                for (int x = 0; x < rgb_back.width(); ++x)
                    rgb_back.row(y)[3 * x + 2] = rgb_src.row(y)[3 * x + 2];
        }
        EXPECT_GT(psnr(rgb_back, rgb_src), c.min_psnr) << c.format;
        if (back.mode() == Mode::RGBA && std::string(c.format) != "DXT1") {
            Image a_back(Mode::L, back.width(), back.height()),
                a_src(Mode::L, back.width(), back.height());
            for (int y = 0; y < back.height(); ++y)
                for (int x = 0; x < back.width(); ++x) {
                    a_back.row(y)[x] = back.row(y)[4 * x + 3];
                    a_src.row(y)[x] = rgba.row(y)[4 * x + 3];
                }
            EXPECT_GT(psnr(a_back, a_src),
                      std::string(c.format) == "DXT5" || std::string(c.format) == "BC3" ? 40 : 30)
                << c.format;
        }
    }
}

TEST(Dds, Dxt1TransparentPixels) {
    Image image = smooth(Mode::RGBA, 8, 8);
    for (int y = 0; y < 8; ++y)
        image.row(y)[4 * 2 + 3] = 0;
    Image back = open_memory(save_memory(image, "DDS", SaveOptions{{"pixel_format", "DXT1"}}));
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(back.row(y)[4 * 2 + 3], 0);
        EXPECT_EQ(back.row(y)[4 * 3 + 3], 255);
    }
}

TEST(Dds, PillowReadsOurBlocks) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP();
    auto dir = temp_dir("dds");
    const Image rgba = smooth(Mode::RGBA, 32, 16);
    std::vector<Image> decoded;
    std::vector<std::filesystem::path> files;
    for (const char* format : {"DXT1", "DXT3", "DXT5"}) {
        Bytes data = save_memory(rgba, "DDS", SaveOptions{{"pixel_format", format}});
        files.push_back(dir / (std::string(format) + ".dds"));
        write_bytes(files.back(), data);
        decoded.push_back(open_memory(std::span<const uint8_t>(data)));
    }
    std::vector<PillowCheck> checks;
    for (size_t i = 0; i < files.size(); ++i)
        checks.push_back({files[i], 0, &decoded[i], 45});
    for (const std::string& line : pillow_results(checks))
        EXPECT_EQ(line, "OK");
}

TEST(Dds, OneChannelLayoutsReadAsGrey) {
    // make_bc_fixtures.py: 5 x 3, (50x + 17y) % 256.
    Image expected(Mode::L, 5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            expected.row(y)[x] = static_cast<uint8_t>((50 * x + 17 * y) % 256);
    for (const char* file :
         {"l8.dds", "l8_no_mask.dds", "r8.dds", "a8.dds", "dx10_r8.dds", "pil_l.dds"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(
            same_pixels(open_memory(read_fixture(std::string("codecs/dds/") + file)), expected));
    }
}

TEST(Dds, Bc7AsPillowDecodesIt) {
    // Blocks of mode 6 encoded by hand, and random blocks of all eight modes.
    for (const char* name : {"bc7_mode6", "bc7_modes"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string("codecs/dds/") + name;
        Image image = open_memory(read_fixture(base + ".dds"));
        ASSERT_EQ(image.mode(), Mode::RGBA);
        EXPECT_TRUE(same_pixels(image, open_memory(read_fixture(base + ".png"))));
    }
    // The hand-made blocks' ends are their endpoints.
    Image mode6 = open_memory(read_fixture("codecs/dds/bc7_mode6.dds"));
    EXPECT_EQ(mode6.get_pixel(0, 0), Pixel::of({255, 1, 1, 255}));
    EXPECT_EQ(mode6.get_pixel(3, 3), Pixel::of({1, 1, 255, 255}));
    EXPECT_EQ(mode6.get_pixel(2, 5), Pixel::of({33, 77, 121, 255}));
}

// The largest difference of two images' samples, which have the same size and mode.
int largest_difference(const Image& a, const Image& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (size_t i = 0; i < a.stride(); ++i)
            most = std::max(most, std::abs(a.row(y)[i] - b.row(y)[i]));
    return most;
}

TEST(Dds, Bc6hAsPillowDecodesIt) {
    // Random blocks of every mode, unsigned: Pillow 9 interpolates without the rounding term
    // of the format, a step below now and then. Signed: the modes without endpoint deltas.
    const std::pair<const char*, int> cases[] = {{"bc6h_uf16", 1}, {"bc6h_sf16", 0}};
    for (const auto& [name, tolerance] : cases) {
        SCOPED_TRACE(name);
        const std::string base = std::string("codecs/dds/") + name;
        Image image = open_memory(read_fixture(base + ".dds"));
        ASSERT_EQ(image.mode(), Mode::RGB);
        Image pillow = open_memory(read_fixture(base + ".png"));
        ASSERT_EQ(pillow.mode(), Mode::RGB);
        EXPECT_LE(largest_difference(image, pillow), tolerance);
    }
}

// A 4 x 4 DDS of one block under a DX10 header.
Bytes one_block_dds(uint32_t dxgi, std::initializer_list<uint8_t> block) {
    Bytes file;
    codec::put_text(file, "DDS ");
    for (uint32_t v : {124u, 0x81007u, 4u, 4u, 16u, 0u, 0u})
        codec::put_u32le(file, v);
    file.resize(file.size() + 44, 0);
    codec::put_u32le(file, 32);
    codec::put_u32le(file, 4);
    codec::put_text(file, "DX10");
    file.resize(file.size() + 20, 0);
    codec::put_u32le(file, 0x1000);
    file.resize(file.size() + 16, 0);
    for (uint32_t v : {dxgi, 3u, 0u, 1u, 0u})
        codec::put_u32le(file, v);
    file.insert(file.end(), block);
    return file;
}

TEST(Dds, ReservedBc7ModeAndSignedBc5) {
    // A first byte of 0 is no mode: transparent black.
    Image reserved =
        open_memory(one_block_dds(98, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(reserved.get_pixel(2, 2), Pixel::of({0, 0, 0, 0}));
    // BC5_SNORM: red from -1 (index 0) to 1 (index 1), green 0 throughout.
    Image bc5s = open_memory(one_block_dds(84, {0x81, 0x7f, 0x08, 0, 0, 0, 0, 0,  //
                                                0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(bc5s.mode(), Mode::RGB);
    EXPECT_EQ(bc5s.get_pixel(0, 0), Pixel::of({0, 128, 0}));
    EXPECT_EQ(bc5s.get_pixel(1, 0), Pixel::of({255, 128, 0}));
}

TEST(Dds, DamagedFiles) {
    Bytes file = read_fixture("codecs/dds/im_dxt5.dds");
    file.resize(300);
    EXPECT_THROW(open_memory(std::span<const uint8_t>(file)), Error);
    EXPECT_THROW(save_memory(pattern(Mode::RGB), "DDS", SaveOptions{{"pixel_format", "BC7"}}),
                 Error);
}

}  // namespace
}  // namespace imaging
