// Hostile and large pictures. The bomb files (tests/data/codecs/regress/bomb_*, made by
// make_regress.py) are a few bytes declaring 16000 x 16000 pixels (or one row of 2^28), within
// the pixel budget, that their data cannot fill, or for codings without a least size per pixel
// far less data than the library asks of such a picture: each must be refused before the
// pixels are allocated. On Linux each is opened in a child process whose address space is
// capped 64 MiB above what it uses, so allocating the declared picture (a quarter to one GiB)
// fails there and the test sees it. Single-colour pictures written by Pillow, the most
// compressible there are, must still open.
#include <gtest/gtest.h>

#include "temp_path.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "imaging/checked.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/png_deflate.h"
#include "imaging/codecs/registry.h"
#include "pattern_image.h"

namespace imaging {
namespace {

const std::string DIR = VELUMO_TEST_DATA_DIR "/codecs/regress/";

std::string open_error(const std::string& path) {
    try {
        open_file(path);
        return "";
    } catch (const Error& e) {
        return e.what();
    }
}

#ifdef __linux__
void cap_address_space(size_t headroom) {
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
}

// In a capped child: the text `run` returns goes to the error output, and the child exits
// with 0 when it begins with `prefix`.
template <typename Run>
[[noreturn]] void exit_matching(Run run, const std::string& prefix) {
    cap_address_space(size_t{64} << 20);
    const std::string text = run();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::_Exit(text.rfind(prefix, 0) == 0 ? 0 : 1);
}

TEST(CodecBombs, CappedChildCannotAllocateTheDeclaredPicture) {
    auto allocate = [] {
        try {
            Image image(Mode::RGBA, 16000, 16000);
            return std::string("allocated");
        } catch (const Error& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EXIT(exit_matching(allocate, "out of memory"), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(CodecBombs, RefusedBeforeAllocating) {
    const std::pair<const char*, const char*> cases[] = {
        {"bomb_pcx_lines.pcx", "truncated PCX data"},
        {"bomb_pcx.pcx", "truncated PCX data"},
        {"bomb_png.png", "truncated PNG data"},
        {"bomb_gif.gif", "truncated GIF data"},
        {"bomb_jpeg.jpg", "truncated JPEG data"},
        {"bomb_bmp.bmp", "truncated BMP data"},
        {"bomb_bmp_rle.bmp", "truncated BMP data"},
        {"bomb_tga.tga", "truncated TGA data"},
        {"bomb_qoi.qoi", "truncated QOI data"},
        {"bomb_psd.psd", "truncated PSD data"},
        {"bomb_sgi.sgi", "truncated SGI data"},
        {"bomb_msp.msp", "truncated MSP data"},
        {"bomb_ppm.ppm", "truncated PPM data"},
        {"bomb_ppm_text.pbm", "truncated PPM data"},
        {"bomb_xbm.xbm", "truncated XBM data"},
        {"bomb_tiff.tif", "truncated TIFF data"},
        {"bomb_tiff_deflate.tif", "truncated TIFF data"},
        {"bomb_tiff_lzw.tif", "truncated TIFF data"},
        {"bomb_tiff_fax.tif", "truncated TIFF data"},
        {"bomb_tiff_jpeg.tif", "truncated TIFF data"},
        {"bomb_webp_lossy.webp", "truncated WebP data"},
        {"bomb_webp_lossless.webp", "too little WebP data for 16000 x 16000 pixels"},
        {"bomb_webp_anim.webp", "too little WebP data"},
        {"bomb_avif.avif", "too little AVIF data"},
        {"bomb_jxl.jxl", "too little JPEG XL data"},
        {"bomb_jpeg2000.j2k", "too little JPEG 2000 data"},
        {"bomb_jpeg_arith.jpg", "too little JPEG data"},
        {"bomb_gif_screen.gif", "too little GIF data"},
        {"bomb_fli.flc", "too little FLI data"},
        {"bomb_bmp_rle_wide.bmp", "too little BMP data"},
    };
    for (const auto& [file, prefix] : cases) {
        const std::string path = DIR + file;
#ifdef __linux__
        EXPECT_EXIT(exit_matching([&] { return open_error(path); }, prefix),
                    ::testing::ExitedWithCode(0), "")
            << file;
#else
        const std::string error = open_error(path);
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << file << ": " << error;
#endif
    }
}

// A valid 20000 x 20000 bilevel PNG (400 million pixels, beyond the budget of 2^28).
TEST(LargeImages, PngBeyondTheBudgetIsRefusedWithTheReason) {
    constexpr uint32_t N = 20000;
    Bytes file{137, 80, 78, 71, 13, 10, 26, 10};
    auto chunk = [&](const char* type, const Bytes& body) {
        Bytes c;
        codec::put_text(c, type);
        codec::put_bytes(c, body);
        codec::put_u32be(file, static_cast<uint32_t>(body.size()));
        codec::put_bytes(file, c);
        uint32_t crc = 0xFFFFFFFFu;  // CRC-32 of type and body
        for (uint8_t b : c) {
            crc ^= b;
            for (int k = 0; k < 8; ++k)
                crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        codec::put_u32be(file, ~crc);
    };
    Bytes ihdr;
    codec::put_u32be(ihdr, N);
    codec::put_u32be(ihdr, N);
    codec::put_bytes(ihdr, Bytes{1, 0, 0, 0, 0});
    chunk("IHDR", ihdr);
    Bytes idat;
    codec::deflate_png_data(Bytes(size_t{N} * (N / 8 + 1), 0), 1, true, idat);
    chunk("IDAT", idat);
    chunk("IEND", {});

    try {
        open_memory(std::span<const uint8_t>(file));
        FAIL() << "opened";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "image too large: 20000 x 20000 pixels exceeds the limit of 268435456 pixels");
    }
}

#ifndef _WIN32
// One grey of 4200 x 4200 pixels, beyond the size every coding may have from any file, in the
// most compact files Pillow (and cjpeg, for arithmetic coding) write: the least sizes the
// readers ask for must not refuse them.
TEST(LargeImages, SingleColourFilesOpen) {
    namespace fs = std::filesystem;
    const fs::path dir = velumo_test::temp_path("velumo-single-colour");
    fs::create_directories(dir);
    const std::string script = R"(
import subprocess, sys
from PIL import Image, features
d = sys.argv[1]
grey = Image.new("L", (4200, 4200), 200)
grey.save(d + "/grey.png")
grey.save(d + "/grey.gif")
grey.save(d + "/grey.jpg")
for c in ("tiff_lzw", "tiff_adobe_deflate", "packbits", "jpeg"):
    grey.save(d + "/grey_" + c + ".tif", compression=c)
white = Image.new("1", (4200, 4200), 1)
white.save(d + "/white_g4.tif", compression="group4")
white.save(d + "/white_g3.tif", compression="group3")
if features.check("webp"):
    grey.save(d + "/grey_lossless.webp", lossless=True)
    grey.save(d + "/grey_lossy.webp", quality=80)
if features.check("jpg_2000"):
    grey.save(d + "/grey.jp2")
    grey.save(d + "/grey_5.jp2", irreversible=True, quality_mode="rates", quality_layers=[200])
with open(d + "/grey.pgm", "wb") as f:
    f.write(b"P5 4200 4200 255\n" + bytes([200]) * 4200 * 4200)
try:
    with open(d + "/grey_arith.jpg", "wb") as f:
        subprocess.run(["cjpeg", "-arithmetic", "-grayscale", d + "/grey.pgm"], stdout=f, check=True)
except OSError:
    pass
)";
    std::ofstream(dir / "write.py") << script;
    const std::string command =
        "/usr/bin/python3 " + (dir / "write.py").string() + " " + dir.string() + " 2>&1";
    int status = -1;
    const std::string output = testing_pattern::run(command, &status);
    ASSERT_NE(status, -1) << "cannot run " << command;
    if (status != 0) {
        fs::remove_all(dir);
        GTEST_SKIP() << "Pillow cannot write the files: " << output;
    }
    int opened = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".py") || name.ends_with(".pgm")) continue;
        SCOPED_TRACE(name + ", " + std::to_string(entry.file_size()) + " bytes");
        Image image;
        ASSERT_NO_THROW(image = open_file(entry.path().string()));
        ASSERT_EQ(image.width(), 4200);
        ASSERT_EQ(image.height(), 4200);
        const uint8_t* middle = image.row(2000) + 2000 * image.pixel_size();
        const int value =
            image.mode() == Mode::P ? image.palette().rgb[3 * size_t{*middle}] : *middle;
        EXPECT_NEAR(value, name.starts_with("white") ? 255 : 200, 2);
        ++opened;
    }
    EXPECT_GE(opened, 10);
    fs::remove_all(dir);
}
#endif

TEST(LargeImages, WideJpegOpens) {
    Image source(Mode::L, 30000, 1000);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.row(y)[x] = static_cast<uint8_t>(x / 120);
    const Bytes file = save_memory(source, "JPEG");
    const Image back = open_memory(std::span<const uint8_t>(file));
    ASSERT_EQ(back.width(), 30000);
    ASSERT_EQ(back.height(), 1000);
    EXPECT_NEAR(back.row(500)[29999 - 60], 249, 2);
}

}  // namespace
}  // namespace imaging
