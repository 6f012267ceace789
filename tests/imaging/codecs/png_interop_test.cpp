// PNG files we write, read back by Pillow, ImageMagick and pngcheck: every mode the writer
// takes, at several levels, with pictures large enough for many deflate blocks, stored blocks
// and several IDAT chunks. Each reader is skipped where it is not installed.
#include <gtest/gtest.h>
#include "run_command.h"
#include "temp_path.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "imaging/codecs/compose.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

#ifndef _WIN32
namespace imaging {
namespace {

namespace fs = std::filesystem;

// A photo-like picture: smooth ramps with grain, in `mode`; a palette of `colours` entries.
Image picture(Mode mode, int w, int h, int colours = 200, unsigned seed = 1) {
    std::mt19937 rng(seed);
    Image img(mode, w, h);
    if (mode == Mode::P) {
        Bytes rgb;
        for (int i = 0; i < colours; ++i)
            rgb.insert(rgb.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11),
                                   static_cast<uint8_t>(255 - i)});
        img.set_palette(Palette{rgb});
    }
    const size_t channels = img.pixel_size();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img.row(y);
        for (int x = 0; x < w; ++x) {
            const int grain = static_cast<int>(rng() % 9) - 4;
            const int base = (x * 255 / w + y * 128 / h + grain) & 255;
            uint8_t* p = row + static_cast<size_t>(x) * channels;
            switch (mode) {
                case Mode::One:
                    p[0] = (x / 3 + y / 5 + grain / 3) % 2 ? 255 : 0;
                    break;
                case Mode::P:
                    p[0] = static_cast<uint8_t>((x / 4 + y / 3 + (grain > 2)) % colours);
                    break;
                case Mode::I16: {
                    const uint16_t v = static_cast<uint16_t>(x * 251 + y * 97 + grain * 13);
                    std::memcpy(p, &v, 2);
                    break;
                }
                default:
                    for (size_t c = 0; c < channels; ++c)
                        p[c] = static_cast<uint8_t>(base + 40 * c + (c == 3 ? x / 2 : 0));
            }
        }
    }
    return img;
}

Image noise(Mode mode, int w, int h) {
    std::mt19937 rng(3);
    Image img(mode, w, h);
    for (size_t i = 0; i < img.byte_size(); ++i)
        img.data()[i] = static_cast<uint8_t>(rng());
    return img;
}

// What every reader should show: 'I;16' as its little-endian samples, the rest as RGBA.
Bytes expected_form(const Image& image) {
    if (image.mode() == Mode::I16) {
        Bytes out;
        for (int y = 0; y < image.height(); ++y) {
            const uint8_t* row = image.row(y);
            for (int x = 0; x < image.width(); ++x) {
                uint16_t v;
                std::memcpy(&v, row + 2 * x, 2);
                out.push_back(static_cast<uint8_t>(v));
                out.push_back(static_cast<uint8_t>(v >> 8));
            }
        }
        return out;
    }
    Image rgba = codec::to_rgba(image);
    return Bytes(rgba.data(), rgba.data() + rgba.byte_size());
}

struct Case {
    std::string name;
    Image image;
    SaveOptions options;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    for (int level : {0, 1, 6, 9})
        c.push_back({"rgb" + std::to_string(level),
                     picture(Mode::RGB, 301, 173),
                     {{"compress_level", level}}});
    c.push_back({"rgba", picture(Mode::RGBA, 257, 131), {}});
    c.push_back({"rgba_noise", noise(Mode::RGBA, 420, 330), {}});  // > one IDAT chunk
    c.push_back({"l", picture(Mode::L, 333, 97), {{"compress_level", 9}}});
    c.push_back({"l_trns", picture(Mode::L, 64, 40), {{"transparency", 77}}});
    c.push_back({"la", picture(Mode::LA, 199, 101), {}});
    c.push_back({"one", picture(Mode::One, 203, 77), {}});
    c.push_back({"i16", picture(Mode::I16, 150, 90), {{"compress_level", 1}}});
    c.push_back({"p8_trns", picture(Mode::P, 211, 99), {{"transparency", 5}}});
    c.push_back({"p4", picture(Mode::P, 97, 45, 11), {}});
    c.push_back({"p2", picture(Mode::P, 95, 45, 3), {{"transparency", 1}}});
    c.push_back({"rgb_trns",
                 picture(Mode::RGB, 50, 30),
                 {{"transparency", InfoValue::ints({40, 80, 120})}}});
    return c;
}

class PngInterop : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = velumo_test::temp_path("velumo_png_interop");
        fs::create_directories(dir_);
        for (Case& c : cases()) {
            // The readers apply a written transparency; so does the expected form.
            if (const InfoValue* t = c.options.get("transparency"))
                c.image.info_set("transparency", *t);
            const fs::path file = dir_ / (c.name + ".png");
            save_file(c.image, file, {}, c.options);
            files_.push_back({file, expected_form(c.image), c.image.mode() == Mode::I16});
            Image back = open_file(file);
            EXPECT_EQ(expected_form(back), files_.back().expected) << c.name << ": our reader";
        }
    }
    void TearDown() override { fs::remove_all(dir_); }

    struct File {
        fs::path path;
        Bytes expected;
        bool sixteen;
    };
    fs::path dir_;
    std::vector<File> files_;
};

TEST_F(PngInterop, PillowReadsSamePixels) {
    const char* python = "/usr/bin/python3";
    if (!fs::exists(python)) GTEST_SKIP() << "no " << python;
    std::string command = std::string(python) +
                          " -c \"import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n"
                          " im = Image.open(f)\n"
                          // Pillow opens 16-bit grey as 'I': its values, as 16-bit samples.
                          " d = bytes(b for v in im.getdata() for b in (v & 255, v >> 8))"
                          " if im.mode in ('I', 'I;16') else im.convert('RGBA').tobytes()\n"
                          " open(f + '.pil', 'wb').write(d)\n\"";
    for (const File& f : files_)
        command += " " + f.path.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const File& f : files_)
        EXPECT_EQ(read_file(f.path.string() + ".pil"), f.expected) << f.path;
}

TEST_F(PngInterop, ImageMagickReadsSamePixels) {
    const char* convert = "/usr/bin/convert-im6.q16";
    if (!fs::exists(convert)) GTEST_SKIP() << "no " << convert;
    for (const File& f : files_) {
        const std::string out = f.path.string() + ".im";
        const std::string format = f.sixteen ? " -depth 16 -endian LSB GRAY:" : " -depth 8 RGBA:";
        const std::string command =
            std::string(convert) + " " + f.path.string() + format + out + " 2>&1";
        EXPECT_EQ(velumo_test::run_command(command), "") << f.path;
        EXPECT_EQ(read_file(out), f.expected) << f.path;
    }
}

TEST_F(PngInterop, PngcheckFindsNoFault) {
    const char* pngcheck = "/usr/bin/pngcheck";
    if (!fs::exists(pngcheck)) GTEST_SKIP() << "no " << pngcheck;
    for (const File& f : files_) {
        const std::string command = std::string(pngcheck) + " -q " + f.path.string() + " 2>&1";
        EXPECT_EQ(velumo_test::run_command(command), "") << f.path;
    }
}

}  // namespace
}  // namespace imaging
#endif
