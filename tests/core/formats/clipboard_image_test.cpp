#include "core/formats/clipboard_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "imaging/error.h"

using core::ClipboardOffer;
using core::PasteFormat;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

namespace {

TEST(ClipboardImage, PasteTakesTheRichestFormat) {
    struct Case {
        ClipboardOffer offer;
        PasteFormat format;
    };
    const Case cases[] = {
        {{true, true, true, true, true}, PasteFormat::png},
        {{false, true, true, false, true}, PasteFormat::dibv5},
        {{false, false, true, true, true}, PasteFormat::bitmap},
        {{false, false, false, true, true}, PasteFormat::files},
        {{false, false, false, false, true}, PasteFormat::text},
        {{}, PasteFormat::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::choose_paste_format(c.offer), c.format);
}

Image sample_rgba() {
    Image img(Mode::RGBA, 3, 2);
    img.put_pixel(0, 0, Pixel::of({255, 0, 0, 255}));
    img.put_pixel(1, 0, Pixel::of({0, 255, 0, 128}));
    img.put_pixel(2, 0, Pixel::of({0, 0, 255, 0}));
    img.put_pixel(0, 1, Pixel::of({10, 20, 30, 40}));
    img.put_pixel(1, 1, Pixel::of({200, 100, 50, 255}));
    img.put_pixel(2, 1, Pixel::of({1, 2, 3, 4}));
    return img;
}

void expect_same(const Image& a, const Image& b) {
    ASSERT_EQ(a.mode(), b.mode());
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            EXPECT_EQ(a.get_pixel(x, y), b.get_pixel(x, y)) << x << "," << y;
}

TEST(ClipboardImage, Dibv5RoundTripKeepsStraightAlpha) {
    const Image img = sample_rgba();
    const imaging::Bytes dib = core::dibv5_from_image(img);
    ASSERT_EQ(dib.size(), 124u + 3 * 2 * 4);
    // The header as readers expect it: V5, 32 bits, bit fields, bottom-up, alpha mask.
    EXPECT_EQ(dib[0], 124);
    EXPECT_EQ(dib[14], 32);
    EXPECT_EQ(dib[16], 3);
    EXPECT_EQ(dib[55], 0xFF);
    // Bottom-up: the first row stored is the picture's last, as B, G, R, A.
    EXPECT_EQ(dib[124 + 0], 30);
    EXPECT_EQ(dib[124 + 3], 40);
    expect_same(core::image_from_dib(dib), img);
    // Other modes go as RGBA, opaque.
    const Image grey = Image::filled(Mode::L, 2, 2, Pixel::of({77}));
    const Image back = core::image_from_dib(core::dibv5_from_image(grey));
    EXPECT_EQ(back.mode(), Mode::RGBA);
    EXPECT_EQ(back.get_pixel(1, 1), Pixel::of({77, 77, 77, 255}));
}

// A packed DIB as other programs write one: header `size`, 32 bits, `compression`, rows top-down
// with `alpha` in every pixel's fourth byte; masks after a 40-byte header when asked for.
imaging::Bytes dib32(uint32_t size, uint32_t compression, uint8_t alpha, bool trailing_masks) {
    imaging::Bytes d(size, 0);
    auto put = [&d](size_t at, uint32_t v) { std::memcpy(d.data() + at, &v, 4); };
    put(0, size);
    put(4, 2);
    put(8, static_cast<uint32_t>(-1));  // top-down, one row
    d[12] = 1;
    d[14] = 32;
    put(16, compression);
    if (size >= 108) {
        put(40, 0x00FF0000);
        put(44, 0x0000FF00);
        put(48, 0x000000FF);
        put(52, 0xFF000000);
    }
    if (trailing_masks)
        for (uint32_t m : {0x00FF0000u, 0x0000FF00u, 0x000000FFu})
            d.insert(d.end(), reinterpret_cast<uint8_t*>(&m), reinterpret_cast<uint8_t*>(&m) + 4);
    for (uint8_t v :
         {uint8_t{1}, uint8_t{2}, uint8_t{3}, alpha, uint8_t{4}, uint8_t{5}, uint8_t{6}, alpha})
        d.push_back(v);
    return d;
}

TEST(ClipboardImage, ReadsTheDibsOtherProgramsWrite) {
    struct Case {
        const char* name;
        imaging::Bytes dib;
        Mode mode;
        Pixel first;
    };
    const Case cases[] = {
        {"plain 32-bit: alpha byte unused", dib32(40, 0, 200, false), Mode::RGB,
         Pixel::of({3, 2, 1})},
        {"bit fields after a 40-byte header", dib32(40, 3, 200, true), Mode::RGB,
         Pixel::of({3, 2, 1})},
        {"V5 with alpha", dib32(124, 3, 200, false), Mode::RGBA, Pixel::of({3, 2, 1, 200})},
        {"V5 with masks repeated after it", dib32(124, 3, 90, true), Mode::RGBA,
         Pixel::of({3, 2, 1, 90})},
        {"V4, BI_RGB, alpha mask", dib32(108, 0, 7, false), Mode::RGBA, Pixel::of({3, 2, 1, 7})},
        {"V5 with all alpha zero: opaque", dib32(124, 3, 0, false), Mode::RGB,
         Pixel::of({3, 2, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image img = core::image_from_dib(c.dib);
        EXPECT_EQ(img.mode(), c.mode);
        EXPECT_EQ(img.width(), 2);
        EXPECT_EQ(img.height(), 1);
        EXPECT_EQ(img.get_pixel(0, 0), c.first);
    }
}

TEST(ClipboardImage, RefusesDamagedAndUnsupportedDibs) {
    imaging::Bytes truncated = dib32(124, 3, 255, false);
    truncated.resize(truncated.size() - 1);
    imaging::Bytes huge = dib32(40, 0, 0, false);
    const uint32_t side = 1u << 20;
    std::memcpy(huge.data() + 4, &side, 4);
    std::memcpy(huge.data() + 8, &side, 4);
    imaging::Bytes paletted = dib32(40, 0, 0, false);
    paletted[14] = 8;
    imaging::Bytes rle = dib32(40, 1, 0, false);
    const imaging::Bytes cases[] = {{}, imaging::Bytes(39, 0), truncated, huge, paletted, rle};
    for (const imaging::Bytes& d : cases)
        EXPECT_THROW(core::image_from_dib(d), imaging::Error);
}

// Other programs: Pillow reads our DIBV5 with the same straight alpha, and we read the packed
// DIB Pillow writes (its "DIB" format: a 40-byte header, 32 bits).
TEST(ClipboardImage, PillowReadsOurDibv5AndWeReadItsDib) {
#ifdef _WIN32
    GTEST_SKIP() << "Pillow runs on the build machine";
#endif
    const char* python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "no " << python;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velumo-dib-interop";
    std::filesystem::create_directories(dir);
    const Image img = sample_rgba();
    const imaging::Bytes ours = core::dibv5_from_image(img);
    const std::string ours_path = (dir / "ours.dib").string();
    std::ofstream(ours_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(ours.data()),
               static_cast<std::streamsize>(ours.size()));
    const std::string theirs_path = (dir / "theirs.dib").string();
    const std::string command =
        std::string(python) +
        " -c \"import sys\nfrom PIL import Image, BmpImagePlugin\n"
        "im = BmpImagePlugin.DibImageFile(sys.argv[1])\n"
        "open(sys.argv[1] + '.rgba', 'wb').write(im.convert('RGBA').tobytes())\n"
        "Image.new('RGB', (2, 1), (9, 8, 7)).save(sys.argv[2], 'DIB')\n\" " +
        ours_path + " " + theirs_path;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream read_back(ours_path + ".rgba", std::ios::binary);
    const std::string rgba((std::istreambuf_iterator<char>(read_back)), {});
    ASSERT_EQ(rgba.size(), 3u * 2 * 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const Pixel p = img.get_pixel(x, y);
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(static_cast<uint8_t>(rgba[size_t((y * 3 + x) * 4 + c)]), p.v[c])
                    << x << y;
        }
    std::ifstream theirs_file(theirs_path, std::ios::binary);
    const std::string theirs((std::istreambuf_iterator<char>(theirs_file)), {});
    const Image back = core::image_from_dib(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(theirs.data()), theirs.size()));
    EXPECT_EQ(back.mode(), Mode::RGB);
    EXPECT_EQ(back.get_pixel(1, 0), Pixel::of({9, 8, 7}));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
