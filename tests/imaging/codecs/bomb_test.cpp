// Hostile and large pictures. The bomb files (tests/data/codecs/regress/bomb_*, made by
// make_regress.py) are a few bytes declaring 16000 x 16000 pixels, within the pixel budget,
// that their data cannot fill: each must be refused before the pixels are allocated. On Linux
// each is opened in a child process whose address space is capped 64 MiB above what it uses,
// so allocating the declared picture (a quarter to one GiB) fails there and the test sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
