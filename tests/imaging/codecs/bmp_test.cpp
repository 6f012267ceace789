// BMP and DIB: modes by header and palette, RLE4 runs and deltas, 32-bit alpha, round trips.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

namespace imaging {
namespace {

const std::string DIR = VELUMO_TEST_DATA_DIR "/codecs/";
using codec::put_text;
using codec::put_u16le;
using codec::put_u32le;

Image open_fixture(const std::string& name) {
    return open_file(DIR + name);
}

TEST(Bmp, ModesRead) {
    const std::pair<const char*, Mode> cases[] = {
        {"rgb24.bmp", Mode::RGB},
        {"l8.bmp", Mode::L},
        {"p8.bmp", Mode::P},
        {"bilevel.bmp", Mode::One},
        {"im_v3.bmp", Mode::RGB},
        {"im_os2.bmp", Mode::RGB},
        {"im_v4_alpha.bmp", Mode::RGBA},
        {"im_v5_alpha.bmp", Mode::RGBA},
        {"im_565.bmp", Mode::RGB},
        {"im_555.bmp", Mode::RGB},
        {"im_rle8.bmp", Mode::P},
        {"im_p4.bmp", Mode::P},
        {"im_v5_p4.bmp", Mode::P},  // version-5 header with masks over palette indices
        {"rle4.bmp", Mode::P},
        {"topdown.bmp", Mode::RGB},
        {"os2v2.bmp", Mode::P},
        {"rgb32.bmp", Mode::RGBA},
    };
    for (const auto& [file, mode] : cases) {
        Image image = open_fixture(file);
        EXPECT_EQ(image.mode(), mode) << file;
        EXPECT_EQ(image.format(), "BMP");
    }
}

TEST(Bmp, Rle4RunsAbsoluteRunsAndDeltas) {
    Image image = open_fixture("rle4.bmp");
    ASSERT_EQ(image.palette().size(), 16);
    const uint8_t expected[4][8] = {{0, 0, 0, 0, 0, 6, 6, 6},
                                    {7, 7, 0, 0, 0, 0, 0, 0},
                                    {3, 4, 5, 0, 0, 0, 0, 0},
                                    {1, 2, 1, 2, 1, 2, 1, 2}};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0, std::memcmp(image.row(y), expected[y], 8)) << "row " << y;
}

TEST(Bmp, FourthByteIsAlphaAndTopDownRows) {
    Image rgba = open_fixture("rgb32.bmp");
    EXPECT_EQ(rgba.get_pixel(0, 1), Pixel::of({0, 0, 255, 255}));  // bottom-up: first = last row
    EXPECT_EQ(rgba.get_pixel(1, 1), Pixel::of({0, 255, 0, 128}));
    EXPECT_EQ(rgba.get_pixel(0, 0), Pixel::of({255, 0, 0, 0}));
    Image top = open_fixture("topdown.bmp");
    EXPECT_EQ(top.get_pixel(0, 0), Pixel::of({255, 0, 0}));
    EXPECT_EQ(top.get_pixel(2, 1), Pixel::of({128, 128, 128}));
}

TEST(Bmp, RoundTripEveryWritableMode) {
    for (const char* file : {"bilevel.bmp", "l8.bmp", "p8.bmp", "rgb24.bmp", "im_v4_alpha.bmp"}) {
        SCOPED_TRACE(file);
        Image image = open_fixture(file);
        for (const char* format : {"BMP", "DIB"}) {
            Bytes data = save_memory(image, format, {{"dpi", InfoValue::ints({96, 96})}});
            std::vector<std::string> only{format};
            Image back = open_memory(data, only);
            ASSERT_EQ(back.mode(), image.mode());
            EXPECT_EQ(0, std::memcmp(back.data(), image.data(), image.byte_size()));
            EXPECT_EQ(back.palette(), image.palette());
            EXPECT_NEAR(back.info_get("dpi")->as_list()[0].as_double(), 96, 0.05);
        }
    }
}

// An 8-bit 5 x 3 picture whose palette is `entries` colours (entry i = (7i, 5i, 3i)) and
// whose pixel x, y is index x + 2y; `gap` junk bytes between the palette and the pixels, and
// the file header's offset `offset` (or where the pixels really are when it is -1).
Bytes palette_bmp(uint32_t header_size, int entries, size_t gap, int64_t offset = -1) {
    Bytes info;
    put_u32le(info, header_size);
    if (header_size == 12) {
        put_u16le(info, 5), put_u16le(info, 3), put_u16le(info, 1), put_u16le(info, 8);
    } else {
        for (uint32_t v : {5u, 3u})
            put_u32le(info, v);
        put_u16le(info, 1), put_u16le(info, 8);
        for (uint32_t v : {0u, 0u, 0u, 0u, static_cast<uint32_t>(entries), 0u})
            put_u32le(info, v);
        info.resize(header_size, 0);
    }
    for (int i = 0; i < entries; ++i) {
        info.insert(info.end(), {static_cast<uint8_t>(3 * i), static_cast<uint8_t>(5 * i),
                                 static_cast<uint8_t>(7 * i)});
        if (header_size != 12) info.push_back(0);
    }
    info.insert(info.end(), gap, 0xab);
    const size_t at = 14 + info.size();
    for (int y = 2; y >= 0; --y) {
        for (int x = 0; x < 5; ++x)
            info.push_back(static_cast<uint8_t>(x + 2 * y));
        info.insert(info.end(), 3, 0);
    }
    Bytes file;
    put_text(file, "BM");
    put_u32le(file, static_cast<uint32_t>(14 + info.size()));
    put_u32le(file, 0);
    put_u32le(file, static_cast<uint32_t>(offset < 0 ? at : offset));
    file.insert(file.end(), info.begin(), info.end());
    return file;
}

TEST(Bmp, PixelsWhereTheFileHeaderSaysOrAfterThePalette) {
    struct Case {
        uint32_t header_size;
        int entries;
        size_t gap;
        int64_t offset;  // -1: where the pixels are
    };
    const Case cases[] = {
        {40, 256, 0, -1}, {40, 256, 6, -1},  {40, 16, 100, -1}, {12, 256, 9, -1},
        {108, 16, 2, -1}, {124, 20, 64, -1}, {64, 16, 10, -1},  {40, 256, 0, 54},
        {40, 16, 0, 0},   {124, 16, 0, 138}, {12, 256, 0, 26},  {108, 16, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.header_size << " " << c.entries << " " << c.gap << " " << c.offset);
        Image image = open_memory(palette_bmp(c.header_size, c.entries, c.gap, c.offset));
        ASSERT_EQ(image.mode(), Mode::P);
        ASSERT_EQ(image.palette().size(), c.entries);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const int i = x + 2 * y;
                ASSERT_EQ(image.row(y)[x], i) << x << "," << y;
                auto colour = image.palette().at(i);
                EXPECT_EQ(colour[0], 7 * i);
                EXPECT_EQ(colour[2], 3 * i);
            }
    }
}

TEST(Bmp, DibIsKnownByItsHeader) {
    // A BMP's bytes after its file header, as the clipboard holds a picture: every mode.
    for (const char* file : {"bilevel.bmp", "l8.bmp", "p8.bmp", "rgb24.bmp", "im_v4_alpha.bmp",
                             "im_os2.bmp", "im_565.bmp", "im_rle8.bmp", "topdown.bmp"}) {
        SCOPED_TRACE(file);
        Bytes bmp = read_file(DIR + file);
        Image expected = open_memory(bmp);
        Image image = open_memory(std::span(bmp).subspan(14));
        EXPECT_EQ(image.format(), "DIB");
        ASSERT_EQ(image.mode(), expected.mode());
        ASSERT_EQ(image.width(), expected.width());
        EXPECT_EQ(0, std::memcmp(image.data(), expected.data(), image.byte_size()));
    }
    // A 32-bit clipboard DIB: a version-3 header, bit fields and then the pixels.
    Bytes dib;
    for (uint32_t v : {40u, 2u, 1u})
        put_u32le(dib, v);
    put_u16le(dib, 1), put_u16le(dib, 32);
    for (uint32_t v : {3u, 8u, 0u, 0u, 0u, 0u, 0xff0000u, 0xff00u, 0xffu, 0x11223344u, 0x00ff8000u})
        put_u32le(dib, v);
    Image image = open_memory(dib);
    EXPECT_EQ(image.format(), "DIB");
    ASSERT_EQ(image.mode(), Mode::RGB);
    EXPECT_EQ(image.get_pixel(0, 0), Pixel::of({0x22, 0x33, 0x44}));
    EXPECT_EQ(image.get_pixel(1, 0), Pixel::of({0xff, 0x80, 0}));
}

TEST(Bmp, HeaderSizeAloneIsNoDib) {
    // Each starts with a DIB header size; some other field makes no sense.
    Bytes good;
    for (uint32_t v : {40u, 2u, 1u})
        put_u32le(good, v);
    put_u16le(good, 1), put_u16le(good, 24);
    good.resize(40 + 8, 0);
    ASSERT_EQ(open_memory(good).format(), "DIB");
    const std::pair<size_t, uint8_t> breaks[] = {
        {12, 2},    // two planes
        {14, 7},    // 7 bits per pixel
        {16, 4},    // JPEG compression
        {16, 1},    // RLE8 on 24 bits
        {4, 0},     // no width
        {7, 0x80},  // negative width
        {0, 41},    // no such header
    };
    for (const auto& [at, value] : breaks) {
        Bytes bad = good;
        bad[at] = value;
        EXPECT_THROW(open_memory(bad), Error) << at;
    }
}

TEST(Bmp, DamagedFilesGiveClearErrors) {
    Bytes good = read_file(DIR + "rgb24.bmp");
    auto message = [](std::span<const uint8_t> data) {
        try {
            open_memory(data);
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message(std::span(good).first(good.size() - 10)), "truncated BMP data");
    Bytes jpeg_inside = good;
    jpeg_inside[30] = 4;  // BI_JPEG
    EXPECT_EQ(message(jpeg_inside), "unsupported BMP compression");
    Bytes huge = good;
    huge[20] = huge[24] = 0x7f;  // 8 million pixels square
    EXPECT_EQ(message(huge).rfind("image too large", 0), 0u);
}

}  // namespace
}  // namespace imaging
