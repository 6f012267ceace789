// QIM: header and packing of small palettes, every mode both ways, the EXIF tail, damaged files.
#include "core/formats/qim.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "core/formats/program_codecs.h"
#include "imaging/codecs/registry.h"

namespace core::qim {
namespace {

using imaging::Bytes;
using imaging::Image;
using imaging::Mode;
using imaging::Palette;
using imaging::Pixel;

// A 'P' image of `colours` entries whose pixels cycle through every index.
Image palette_image(int colours, int w, int h) {
    Image image(Mode::P, w, h);
    Palette palette;
    // push_back rather than insert of a braced list: GCC 12 warns falsely about the latter.
    for (int i = 0; i < colours; ++i) {
        palette.rgb.push_back(uint8_t(i * 7));
        palette.rgb.push_back(uint8_t(255 - i));
        palette.rgb.push_back(uint8_t(i));
    }
    image.set_palette(palette);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.row(y)[x] = uint8_t((x * 3 + y * 5) % colours);
    return image;
}

Bytes save(const Image& image, int compression = 1) {
    Bytes out;
    _save(image, out, imaging::SaveOptions{{"compression", compression}});
    return out;
}

bool same_pixels(const Image& a, const Image& b) {
    if (a.mode() != b.mode() || a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), size_t(a.width()) * a.pixel_size()) != 0) return false;
    return true;
}

uint32_t u32_at(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(Qim, PackedPaletteLayouts) {
    struct Case {
        int colours, width, height;
        size_t stored;  // uncompressed pixel data bytes
    };
    const Case cases[] = {
        {2, 10, 2, 4},    // 1 bit: 2 bytes a row
        {3, 9, 2, 6},     // 2 bits: ceil(18 / 8) = 3 a row
        {4, 8, 1, 2},     //
        {16, 7, 3, 12},   // 4 bits, odd width: 4 bytes a row
        {17, 7, 3, 21},   // one byte a pixel
        {256, 5, 2, 10},  //
    };
    for (const Case& c : cases) {
        Image image = palette_image(c.colours, c.width, c.height);
        Bytes file = save(image, 0);
        ASSERT_EQ(std::memcmp(file.data(), "QM\0\0", 4), 0);
        EXPECT_EQ(file[4] | file[5] << 8, c.width);
        EXPECT_EQ(file[6] | file[7] << 8, c.height);
        EXPECT_EQ(std::memcmp(file.data() + 8, "P\0\0\0", 4), 0);
        EXPECT_EQ(file[12] | file[13] << 8, c.colours);
        const size_t data_at = 16 + 3 * size_t(c.colours);
        EXPECT_EQ(u32_at(file, data_at), c.stored) << c.colours << " colours";
        EXPECT_EQ(file.size(), data_at + 4 + c.stored + 4);

        Image back = _open(file);
        EXPECT_TRUE(same_pixels(back, image)) << c.colours << " colours";
        EXPECT_EQ(back.palette(), image.palette());
        EXPECT_EQ(back.format(), "QIM");
        EXPECT_TRUE(same_pixels(_open(save(image, 1)), image));
    }
}

TEST(Qim, PackedRowsEndInZeroBits) {
    // 16 colours, width 3: every row's last byte has its low nibble clear.
    Image image = palette_image(16, 3, 2);
    image.row(0)[2] = 15;
    Bytes file = save(image, 0);
    const size_t data_at = 16 + 48 + 4;
    EXPECT_EQ(file[data_at + 0], (image.row(0)[0] << 4) | image.row(0)[1]);
    EXPECT_EQ(file[data_at + 1], 0xF0);
    EXPECT_EQ(file[data_at + 3] & 0x0F, 0);
    // 1-bit rows of a '1' image: bit 1 is white, leftmost pixel in the high bit.
    Image bilevel(Mode::One, 10, 1);
    bilevel.row(0)[0] = 255;
    bilevel.row(0)[9] = 255;
    Bytes one = save(bilevel, 0);
    EXPECT_EQ(u32_at(one, 12), 2u);
    EXPECT_EQ(one[16], 0x80);
    EXPECT_EQ(one[17], 0x40);
}

TEST(Qim, EveryModeRoundTrips) {
    for (int m = 0; m < imaging::MODE_COUNT; ++m) {
        const Mode mode = static_cast<Mode>(m);
        Image image(mode, 13, 5);
        if (mode == Mode::P || mode == Mode::PA)
            image.set_palette(palette_image(40, 1, 1).palette());
        for (int y = 0; y < 5; ++y)
            for (size_t i = 0; i < image.stride(); ++i)
                image.row(y)[i] = uint8_t(i * 37 + y * 11);
        if (mode == Mode::One || mode == Mode::P)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 13; ++x)
                    image.row(y)[x] = mode == Mode::One ? ((x + y) % 2 ? 255 : 0) : uint8_t(x + y);
        if (mode == Mode::PA)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 13; ++x)
                    image.row(y)[2 * x] = uint8_t(x + y);
        for (int compression : {0, 1}) {
            Image back = _open(save(image, compression));
            EXPECT_TRUE(same_pixels(back, image)) << image.mode_name() << " " << compression;
        }
    }
}

TEST(Qim, YccModeName) {
    Image image(Mode::YCbCr, 2, 2);
    image.row(1)[4] = 200;
    Bytes file = save(image);
    EXPECT_EQ(std::memcmp(file.data() + 8, "YCC\0", 4), 0);
    Image back = _open(file);
    EXPECT_EQ(back.mode(), Mode::YCbCr);
    EXPECT_EQ(back.row(1)[4], 200);
}

TEST(Qim, SmallPaletteWithAlphaKeepsAlpha) {
    Image image(Mode::PA, 5, 3);
    image.set_palette(palette_image(4, 1, 1).palette());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.put_pixel(x, y, Pixel::of({double(x % 4), 50.0 * y}));
    for (int compression : {0, 1})
        EXPECT_TRUE(same_pixels(_open(save(image, compression)), image));
}

TEST(Qim, TransparencyAndPalette) {
    Image image = palette_image(20, 4, 4);
    image.info_set("transparency", 7);
    Bytes file = save(image);
    EXPECT_EQ(file[14], 1);
    EXPECT_EQ(file[15], 7);
    Image back = _open(file);
    ASSERT_NE(back.info_get("transparency"), nullptr);
    EXPECT_EQ(back.info_get("transparency")->as_int(), 7);
    EXPECT_EQ(back.palette(), image.palette());

    Bytes plain = save(palette_image(20, 4, 4));
    EXPECT_EQ(plain[14], 0);
    EXPECT_EQ(plain[15], 0);
    EXPECT_EQ(_open(plain).info_get("transparency"), nullptr);
}

TEST(Qim, ExifTail) {
    Image image(Mode::RGB, 3, 2);
    Bytes without = save(image);
    EXPECT_EQ(u32_at(without, without.size() - 4), 0u);
    EXPECT_EQ(_open(without).info_get("exif"), nullptr);

    const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 1, 2, 3};
    image.info_set("exif", exif);
    Bytes with = save(image);
    EXPECT_TRUE(std::equal(exif.begin(), exif.end(), with.end() - exif.size()));
    EXPECT_EQ(_open(with).info_get("exif")->as_bytes(), exif);

    image.info_set("exif", Bytes{'M', 'M', 0, 42, 9, 9});
    Bytes odd = save(image);
    EXPECT_EQ(odd.back(), 9);
    EXPECT_EQ(_open(odd).info_get("exif"), nullptr);

    // A file cut right after the pixel data has no EXIF either.
    without.resize(without.size() - 4);
    EXPECT_EQ(_open(without).info_get("exif"), nullptr);
}

std::filesystem::path write_temp(const std::string& name, const Bytes& data) {
    auto path = velumo_test::temp_path("velumo_qim_" + name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return path;
}

TEST(Qim, ExifOfAFile) {
    Image image = palette_image(5, 6, 3);
    const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    image.info_set("exif", exif);
    EXPECT_EQ(get_exif_data(write_temp("exif.qim", save(image))), exif);
    EXPECT_EQ(get_exif_data(write_temp("plain.qim", save(palette_image(5, 6, 3)))), std::nullopt);

    Bytes cut = save(image);
    cut.resize(20);
    for (const auto& path : {write_temp("cut.qim", cut), std::filesystem::path("/no/such.qim")}) {
        try {
            get_exif_data(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const QIMFormatError& e) {
            EXPECT_STREQ(e.what(), "Bad QIM file");
        }
    }
}

TEST(Qim, DamagedFiles) {
    Bytes good = save(Image(Mode::L, 8, 8), 0);
    Bytes bad_magic = good;
    bad_magic[3] = 2;
    try {
        _open(bad_magic);
        ADD_FAILURE();
    } catch (const QIMFormatError& e) {
        EXPECT_STREQ(e.what(), "Bad QIM magic");
    }
    Bytes short_data = good;
    short_data[12] = 10;  // S says 10 bytes of an 8 x 8 'L' image
    EXPECT_THROW(_open(short_data), imaging::Error);
    Bytes cut = save(Image(Mode::RGB, 30, 30), 1);
    cut.resize(cut.size() / 2);
    EXPECT_THROW(_open(cut), imaging::Error);
    Bytes garbage = save(Image(Mode::RGB, 30, 30), 1);
    garbage[18] ^= 0x55;
    garbage[19] ^= 0x55;
    EXPECT_THROW(_open(garbage), imaging::Error);
}

std::string open_error(const Bytes& file) {
    try {
        _open(file);
        return "opened";
    } catch (const imaging::Error& e) {
        return e.what();
    }
}

#ifdef __linux__
// Exits with 0 when `file` is refused as too short while the address space is capped 64 MiB
// above what the process uses.
[[noreturn]] void exit_refused_when_capped(const Bytes& file) {
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = pages * size_t(sysconf(_SC_PAGESIZE)) + (size_t{64} << 20);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    std::_Exit(open_error(file) == "not enough image data" ? 0 : 1);
}
#endif

// A few hundred bytes of stream declaring 16000 x 16000 RGBA pixels (1 GiB) are refused before
// anything of that size is allocated.
TEST(Qim, StreamTooShortForTheDeclaredSize) {
    Bytes file = save(Image(Mode::RGBA, 8, 8), 1);
    file[4] = file[6] = 16000 & 0xFF;
    file[5] = file[7] = 16000 >> 8;
#ifdef __linux__
    EXPECT_EXIT(exit_refused_when_capped(file), ::testing::ExitedWithCode(0), "");
#else
    EXPECT_EQ(open_error(file), "not enough image data");
#endif
}

TEST(Qim, UnsupportedCompressionOption) {
    Bytes out;
    try {
        _save(Image(Mode::L, 2, 2), out, imaging::SaveOptions{{"compression", 2}});
        ADD_FAILURE();
    } catch (const imaging::Error& e) {
        EXPECT_STREQ(e.what(), "Unsupported QIM image compression");
    }
    EXPECT_TRUE(out.empty());
    Bytes defaults;
    _save(Image(Mode::L, 2, 2), defaults, {});
    EXPECT_EQ(defaults[3], 1);
}

TEST(Qim, RegisteredWithTheLibrary) {
    register_program_codecs();
    EXPECT_EQ(imaging::format_for_extension(".QIM"), "QIM");
    Image image = palette_image(9, 11, 4);
    Bytes file = imaging::save_memory(image, "QIM");
    EXPECT_EQ(imaging::detect_format(file), "QIM");
    Image back = imaging::open_memory(std::span<const uint8_t>(file));
    EXPECT_EQ(back.format(), "QIM");
    EXPECT_TRUE(same_pixels(back, image));
}

}  // namespace
}  // namespace core::qim
