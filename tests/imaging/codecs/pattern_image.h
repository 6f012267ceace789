// Test helpers for the TIFF, WebP, AVIF and JPEG 2000 suites: the pattern image that their
// fixture scripts also draw, pixel comparison, and Pillow / ImageMagick as outside readers of
// the files we write.
#pragma once

#include <gtest/gtest.h>
#include "run_command.h"
#include "temp_path.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/codecs/io.h"
#include "imaging/file_io.h"
#include "imaging/image.h"

namespace imaging::testing_pattern {

inline const uint8_t PALETTE8[24] = {0,   0,   0, 255, 0, 0,   0, 255, 0,   0,   0,   255,
                                     255, 255, 0, 255, 0, 255, 0, 255, 255, 128, 128, 128};

// The pattern of tests/data/codecs/*/make_fixtures.py, in any of the modes it defines.
inline Image pattern(Mode mode, int w = 40, int h = 28) {
    Image img(mode, w, h);
    if (mode == Mode::P || mode == Mode::PA)
        img.set_palette(Palette{Bytes(PALETTE8, PALETTE8 + 24)});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double r = (16 * x + 8) % 256, g = (20 * y + 10) % 256,
                         b = (7 * x + 13 * y) % 256, a = (9 * (x + y) + 15) % 256,
                         l = (10 * x + 7 * y) % 256;
            Pixel p;
            switch (mode) {
                case Mode::RGB:
                    p = Pixel::of({r, g, b});
                    break;
                case Mode::RGBA:
                case Mode::CMYK:
                    p = Pixel::of({r, g, b, a});
                    break;
                case Mode::L:
                    p = Pixel::of({l});
                    break;
                case Mode::LA:
                    p = Pixel::of({l, a});
                    break;
                case Mode::I16:
                    p = Pixel::of({1000.0 * x + 900.0 * y + 1});
                    break;
                case Mode::I:
                    p = Pixel::of({70000.0 * x - 90000.0 * y});
                    break;
                case Mode::F:
                    p = Pixel::of({x / 2.0 - y / 4.0});
                    break;
                case Mode::One:
                    p = Pixel::of({(x + y) % 3 == 0 ? 255.0 : 0.0});
                    break;
                case Mode::P:
                    p = Pixel::of({double((x + 2 * y) % 8)});
                    break;
                case Mode::PA:
                    p = Pixel::of({double((x + 2 * y) % 8), a});
                    break;
                default:
                    break;
            }
            img.put_pixel(x, y, p);
        }
    }
    return img;
}

// Smooth ramps for lossy codecs, whose chroma subsampling would blur the sharp steps of
// `pattern` far more than real pictures.
inline Image smooth(Mode mode, int w = 64, int h = 48) {
    Image img(mode, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = 255.0 * x / (w - 1), g = 255.0 * y / (h - 1),
                         b = 255.0 * (x + y) / (w + h - 2), a = 255.0 - 200.0 * x / (w - 1);
            const double l = (r + g) / 2;
            switch (mode) {
                case Mode::L:
                    img.put_pixel(x, y, Pixel::of({std::round(l)}));
                    break;
                case Mode::LA:
                    img.put_pixel(x, y, Pixel::of({std::round(l), std::round(a)}));
                    break;
                case Mode::RGBA:
                    img.put_pixel(
                        x, y,
                        Pixel::of({std::round(r), std::round(g), std::round(b), std::round(a)}));
                    break;
                default:
                    img.put_pixel(x, y, Pixel::of({std::round(r), std::round(g), std::round(b)}));
                    break;
            }
        }
    return img;
}

inline Bytes read_fixture(const std::string& relative) {
    return read_file(std::filesystem::path(VELUMO_TEST_DATA_DIR) / relative);
}

// The `sizes` entry of a multi-size image as plain lists.
inline std::vector<std::vector<int64_t>> sizes_of(const Image& image) {
    std::vector<std::vector<int64_t>> out;
    for (const InfoValue& v : image.info_get("sizes")->as_list())
        out.push_back(v.as_ints());
    return out;
}

// `file` with `bytes` written over it from offset `at`: a damaged copy.
inline Bytes patched(Bytes file, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        file[at++] = b;
    return file;
}

inline ::testing::AssertionResult same_pixels(const Image& a, const Image& b) {
    if (a.mode() != b.mode())
        return ::testing::AssertionFailure() << "mode " << a.mode_name() << " vs " << b.mode_name();
    if (a.width() != b.width() || a.height() != b.height())
        return ::testing::AssertionFailure() << "size " << a.width() << "x" << a.height() << " vs "
                                             << b.width() << "x" << b.height();
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), a.stride()) != 0) {
            for (int x = 0; x < a.width(); ++x)
                if (!(a.get_pixel(x, y) == b.get_pixel(x, y)))
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") " << a.get_pixel(x, y).v[0] << ","
                           << a.get_pixel(x, y).v[1] << "," << a.get_pixel(x, y).v[2] << " vs "
                           << b.get_pixel(x, y).v[0] << "," << b.get_pixel(x, y).v[1] << ","
                           << b.get_pixel(x, y).v[2];
        }
    return ::testing::AssertionSuccess();
}

// Peak signal-to-noise ratio over all bytes of two 8-bit images of one mode and size.
inline double psnr(const Image& a, const Image& b) {
    EXPECT_EQ(a.mode(), b.mode());
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    if (a.mode() != b.mode() || a.width() != b.width() || a.height() != b.height()) return 0;
    double sum = 0;
    size_t n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (size_t i = 0; i < a.stride(); ++i, ++n) {
            const double d = double(a.row(y)[i]) - double(b.row(y)[i]);
            sum += d * d;
        }
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

inline std::filesystem::path temp_dir(const std::string& name) {
    auto dir = velumo_test::temp_path("velumo_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Outside tools are reached only on the native build; under Wine the checks are skipped.
inline bool have_tool(const char* path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    return std::filesystem::exists(path);
#endif
}

// What `command` writes to its standard output; its exit status in `status` when given.
inline std::string run(const std::string& command, int* status = nullptr) {
    return velumo_test::run_command(command, status);
}

// One file for Pillow to read: its frame, the pixels it must give (mode and bytes) and how
// close they must be (min_psnr 0 means exact).
struct PillowCheck {
    std::filesystem::path file;
    int frame = 0;
    const Image* expected = nullptr;
    double min_psnr = 0;
};

// Has Pillow open every file and compare; returns one line per check ("OK" or what differs).
inline std::vector<std::string> pillow_results(const std::vector<PillowCheck>& checks) {
    static const char* SCRIPT = R"PY(
import math, sys
from PIL import Image
for line in sys.stdin.read().splitlines():
    path, frame, mode, raw, min_psnr = line.split("\t")
    try:
        im = Image.open(path)
        im.seek(int(frame))
        if im.mode == "1" or mode == "1":
            im = im.convert("L"); mode = "L"
        want = open(raw, "rb").read()
        got = im.tobytes()
        if im.mode != mode:
            print("mode %s, expected %s" % (im.mode, mode)); continue
        if len(got) != len(want):
            print("size %d, expected %d" % (len(got), len(want))); continue
        if float(min_psnr) == 0:
            print("OK" if got == want else "pixels differ")
        else:
            se = sum((a - b) ** 2 for a, b in zip(got, want))
            p = 99 if se == 0 else 10 * math.log10(255 * 255 * len(got) / se)
            print("OK" if p >= float(min_psnr) else "psnr %.1f" % p)
    except Exception as e:
        print("error: %s" % e)
)PY";
    auto dir = temp_dir("pillow_check");
    write_bytes(dir / "check.py", Bytes(SCRIPT, SCRIPT + std::strlen(SCRIPT)));
    std::string input;
    for (size_t i = 0; i < checks.size(); ++i) {
        const PillowCheck& c = checks[i];
        auto raw = dir / ("expected" + std::to_string(i) + ".raw");
        Bytes bytes;
        for (int y = 0; y < c.expected->height(); ++y)
            bytes.insert(bytes.end(), c.expected->row(y),
                         c.expected->row(y) + c.expected->stride());
        write_bytes(raw, bytes);
        input += c.file.string() + "\t" + std::to_string(c.frame) + "\t" +
                 std::string(c.expected->mode() == Mode::One ? "1" : c.expected->mode_name()) +
                 "\t" + raw.string() + "\t" + std::to_string(c.min_psnr) + "\n";
    }
    write_bytes(dir / "input.txt", Bytes(input.begin(), input.end()));
    std::string out = run("/usr/bin/python3 " + (dir / "check.py").string() + " < " +
                          (dir / "input.txt").string() + " 2>&1");
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace imaging::testing_pattern
