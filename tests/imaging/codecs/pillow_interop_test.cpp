// Files we write are read by Pillow with the same pixels: exactly for lossless formats, within
// a PSNR bound for JPEG. Skipped where /usr/bin/python3 with Pillow is not available.
#include <gtest/gtest.h>
#include "temp_path.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "imaging/codecs/compose.h"
#include "imaging/codecs/registry.h"
#include "pattern_image.h"

// Pillow runs on the build machine only.
#ifndef _WIN32
namespace imaging {
namespace {

namespace fs = std::filesystem;
const std::string DIR = VELUMO_TEST_DATA_DIR "/codecs/";
const char* PYTHON = "/usr/bin/python3";

struct Case {
    std::string name;  // output file name; its extension picks the format
    std::string source;
    std::optional<Mode> mode;  // convert the source's pixels to this mode first
    SaveOptions options;
    bool animate = false;  // append a second, solid frame
};

// Pixels of `image` as Pillow's reference form (RGBA, or 16-bit grey as it is).
Bytes reference_form(const Image& image) {
    if (image.mode() == Mode::I16) return Bytes(image.data(), image.data() + image.byte_size());
    if (image.mode() == Mode::CMYK) {
        Bytes out;
        for (size_t i = 0; i < image.byte_size(); i += 4) {
            const uint8_t* p = image.data() + i;
            const int nk = 255 - p[3];
            for (int c = 0; c < 3; ++c) {
                int t = p[c] * nk + 128;
                out.push_back(static_cast<uint8_t>(nk - (((t >> 8) + t) >> 8)));
            }
            out.push_back(255);
        }
        return out;
    }
    Image rgba = codec::to_rgba(image);
    return Bytes(rgba.data(), rgba.data() + rgba.byte_size());
}

Image mode_copy(const Image& src, Mode mode) {
    // Only the simple derivations the cases need: grey/'1' from 'L', CMYK from RGB.
    Image out(mode, src.width(), src.height());
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const uint8_t* s = src.row(y) + x * src.pixel_size();
            uint8_t* d = out.row(y) + x * out.pixel_size();
            if (mode == Mode::One) d[0] = s[0] >= 128 ? 255 : 0;
            if (mode == Mode::CMYK)
                d[0] = 255 - s[0], d[1] = 255 - s[1], d[2] = 255 - s[2],
                d[3] = static_cast<uint8_t>(x * 9);
        }
    return out;
}

double psnr(const Bytes& a, const Bytes& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * double(a[i] - b[i]);
    double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(PillowInterop, PillowReadsWhatWeWrite) {
    if (!fs::exists(PYTHON)) GTEST_SKIP() << "no " << PYTHON;
    const fs::path dir = velumo_test::temp_path("velumo_codec_interop");
    fs::create_directories(dir);

    std::vector<Case> cases = {
        {"one.png", "l.png", Mode::One, {}},
        {"l.png", "l.png", {}, {{"compress_level", 9}}},
        {"la.png", "la.png", {}, {}},
        {"p.png", "p4.png", {}, {{"transparency", 2}}},
        {"i16.png", "i16.png", {}, {}},
        {"rgb.png", "rgb.png", {}, {{"compress_level", 1}}},
        {"rgba.png", "rgba.png", {}, {}},
        {"anim.png", "rgba.png", {}, {{"duration", 50}}, true},
        {"one.bmp", "l.png", Mode::One, {}},
        {"l.bmp", "l.png", {}, {}},
        {"p.bmp", "p4.png", {}, {}},
        {"rgb.bmp", "rgb.png", {}, {}},
        {"rgba.bmp", "rgba.png", {}, {}},
        {"p.gif", "p4.png", {}, {{"interlace", 1}}},
        {"l.gif", "l.png", {}, {}},
        {"anim.gif", "p4.png", {}, {{"duration", 80}, {"loop", 0}}, true},
        {"l.jpg", "l.png", {}, {{"quality", 95}}},
        {"rgb.jpg", "rgb.png", {}, {{"quality", 95}, {"subsampling", 0}}},
        {"cmyk.jpg", "rgb.png", Mode::CMYK, {{"quality", 95}}},
    };
    std::map<std::string, std::vector<Bytes> > expected;
    std::string command = std::string(PYTHON) + " " + DIR + "pillow_read.py";
    std::vector<Image> keep;
    for (auto& c : cases) {
        Image image = open_file(DIR + c.source);
        if (c.mode) image = mode_copy(image, *c.mode);
        Image second;
        if (c.animate) {
            second = image.copy();
            std::fill(second.data(), second.data() + second.byte_size(), uint8_t{1});
            c.options.set("save_all", 1);
            c.options.append_images = {&second};
        }
        // A transparent index written to the file is transparent in what Pillow shows.
        if (const InfoValue* t = c.options.get("transparency")) image.info_set("transparency", *t);
        save_file(image, dir / c.name, {}, c.options);
        expected[(dir / c.name).string()].push_back(reference_form(image));
        if (c.animate) expected[(dir / c.name).string()].push_back(reference_form(second));
        command += " " + (dir / c.name).string();
    }

    int status = -1;
    const std::string output = testing_pattern::run(command, &status);
    ASSERT_NE(status, -1) << "cannot run " << command;

    std::map<std::string, int> frames_seen;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream s(line);
        std::string file, frame, format, mode, kind, hex;
        int w = 0, h = 0;
        s >> file >> frame;
        SCOPED_TRACE(line.substr(0, 160));
        ASSERT_NE(frame, "error");
        s >> format >> mode >> kind >> w >> h >> hex;
        const auto& frames = expected.at(file);
        const int index = std::stoi(frame);
        ASSERT_LT(index, static_cast<int>(frames.size()));
        ++frames_seen[file];
        Bytes pixels;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            pixels.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        const Bytes& want = frames[static_cast<size_t>(index)];
        ASSERT_EQ(pixels.size(), want.size());
        if (file.ends_with(".jpg"))
            EXPECT_GE(psnr(pixels, want), 30);
        else
            EXPECT_EQ(pixels, want);
    }
    for (const auto& [file, frames] : expected)
        EXPECT_EQ(frames_seen[file], static_cast<int>(frames.size())) << file;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace imaging
#endif
