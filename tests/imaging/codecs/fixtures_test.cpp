// Files written by Pillow and ImageMagick decode to the pixels Pillow sees in them
// (tests/data/codecs/expected.txt, made by make_fixtures.sh), frame by frame.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "imaging/codecs/compose.h"
#include "imaging/codecs/registry.h"

namespace imaging {
namespace {

const std::string DIR = VELUMO_TEST_DATA_DIR "/codecs/";

struct Expected {
    std::string file;
    int frame = 0;
    std::string kind;
    int width = 0, height = 0;
    Bytes pixels;
};

std::vector<Expected> load_expected() {
    std::ifstream in(DIR + "expected.txt");
    std::vector<Expected> all;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Expected e;
        std::string hex;
        s >> e.file >> e.frame >> e.kind >> e.width >> e.height >> hex;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            e.pixels.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        all.push_back(std::move(e));
    }
    return all;
}

// Our pixels in Pillow's reference form: RGBA (CMYK the way Pillow converts it), or the
// 16-bit grey values as they are.
Bytes reference_form(const Image& image) {
    if (image.mode() == Mode::I16) return Bytes(image.data(), image.data() + image.byte_size());
    if (image.mode() == Mode::CMYK) {
        Bytes out;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const uint8_t* p = image.row(y) + 4 * x;
                // Pillow's conversion: (255 - k) * (1 - c / 255), rounded.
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

bool is_lossy(const std::string& file) {
    return file.ends_with(".jpg");
}

// Pillow ignores the fourth byte of 32-bit BMP pixels; we read it as alpha.
bool pillow_drops_alpha(const std::string& file) {
    return file == "rgb32.bmp";
}

TEST(CodecFixtures, DecodeLikePillow) {
    auto all = load_expected();
    ASSERT_FALSE(all.empty());
    std::map<std::string, Image> opened;
    for (const Expected& e : all) {
        auto dot = e.file.rfind('.');
        auto format = format_for_extension(e.file.substr(dot));
        if (!format || !has_reader(*format)) continue;
        SCOPED_TRACE(e.file + " frame " + std::to_string(e.frame));
        auto it = opened.find(e.file);
        if (it == opened.end()) it = opened.emplace(e.file, open_file(DIR + e.file)).first;
        Image& image = it->second;
        ASSERT_LT(e.frame, image.frame_count());
        image.seek(e.frame);
        ASSERT_EQ(image.width(), e.width);
        ASSERT_EQ(image.height(), e.height);
        Bytes ours = reference_form(image);
        ASSERT_EQ(ours.size(), e.pixels.size());
        int worst = 0;
        const bool rgba = e.kind == "RGBA";
        for (size_t i = 0; i < ours.size(); ++i) {
            if (pillow_drops_alpha(e.file) && i % 4 == 3) continue;
            // The colour of a fully transparent pixel is nobody's business.
            const size_t alpha = i - i % 4 + 3;
            if (rgba && ours[alpha] == 0 && e.pixels[alpha] == 0) continue;
            worst = std::max(worst, std::abs(ours[i] - e.pixels[i]));
        }
        EXPECT_LE(worst, is_lossy(e.file) ? 2 : 0);
    }
}

}  // namespace
}  // namespace imaging
