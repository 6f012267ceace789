#include "imaging/ops/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace imaging;

namespace {

// Debian's DejaVu package; under Wine the Linux root is drive Z:.
#ifdef _WIN32
const char* const FONT_PATH = "Z:/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
#else
const char* const FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
#endif

class Text : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(FONT_PATH)) GTEST_SKIP() << "no test font " << FONT_PATH;
        font_ = std::make_unique<Font>(Font::load(FONT_PATH, 14));
    }
    const Font& font() const { return *font_; }

  private:
    std::unique_ptr<Font> font_;
};

std::string expect_error(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no Error thrown";
    return {};
}

}  // namespace

TEST(Font, FailuresAreClearErrors) {
    const std::string missing = expect_error([] { Font::load("/no/such/dir/font.ttf", 14); });
    EXPECT_NE(missing.find("font"), std::string::npos) << missing;
    EXPECT_NE(missing.find("font.ttf"), std::string::npos) << missing;

    const std::string garbage =
        expect_error([] { Font::from_memory(std::vector<uint8_t>(100, 0x41), 14); });
    EXPECT_TRUE(garbage == "font: not a font file" || garbage == "font: broken font file")
        << garbage;
    EXPECT_THROW(Font::from_memory({}, 14), Error);
    std::ifstream in(FONT_PATH, std::ios::binary);
    std::vector<uint8_t> head(2000);
    in.read(reinterpret_cast<char*>(head.data()), 2000);
    if (in) {
        EXPECT_THROW(Font::from_memory(head, 14), Error);
    }
    EXPECT_THROW(Font::load(FONT_PATH, 0), Error);
}

TEST_F(Text, MetricsAndLineSpacing) {
    EXPECT_EQ(font().pixel_size(), 14);
    EXPECT_GT(font().ascender(), 8);
    EXPECT_LT(font().descender(), 0);
    EXPECT_EQ(font().line_spacing(), font().ascender() - font().descender() + 4);
}

TEST_F(Text, BoundingBoxes) {
    const TextBox one = text_bbox("Hg", font());
    EXPECT_GE(one.left, 0);
    EXPECT_GT(one.right, one.left);
    EXPECT_GE(one.top, 0);
    EXPECT_GT(one.bottom, font().ascender());  // the g descends below the baseline
    EXPECT_LE(one.bottom, font().ascender() - font().descender());

    const TextBox two = text_bbox("Hg\nHg", font());
    EXPECT_EQ(two.bottom, one.bottom + font().line_spacing());
    EXPECT_EQ(two.top, one.top);
    EXPECT_EQ(two.right, one.right);
    EXPECT_EQ(text_bbox("Hg\r\nHg", font()), two);

    // Monospaced: four cells are four times one cell; trailing blanks count.
    const int cell = text_bbox("i", font()).right;
    EXPECT_EQ(text_bbox("iiii", font()).right, 4 * cell);
    EXPECT_EQ(text_bbox("i   ", font()).right, 4 * cell);
    const TextBox blank = text_bbox("  ", font());
    EXPECT_EQ(blank.right, 2 * cell);
    EXPECT_EQ(blank.top, blank.bottom);
    EXPECT_EQ(text_bbox("", font()), TextBox{});
    // Malformed UTF-8 still lays out (as replacement characters).
    EXPECT_GT(text_bbox("\xff\xfe\xc3", font()).right, 0);
}

TEST_F(Text, GlyphPixelsLieInsideTheBox) {
    const char* text = "Velumo\n  gap";
    const TextBox box = text_bbox(text, font());
    Image img = Image::filled(Mode::L, box.right + 20, box.bottom + 20, Pixel::of({255}));
    draw_text(img, 10, 10, text, font(), Pixel::of({0}));
    int inked = 0;
    std::set<int> levels;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int v = img.row(y)[x];
            levels.insert(v);
            if (v == 255) continue;
            ++inked;
            ASSERT_GE(x, 10 + box.left);
            ASSERT_LT(x, 10 + box.right);
            ASSERT_GE(y, 10 + box.top);
            ASSERT_LT(y, 10 + box.bottom);
        }
    EXPECT_GT(inked, 50);
    EXPECT_GT(levels.size(), 3u);  // anti-aliased edges between black and white
}

TEST_F(Text, ThresholdedOnBilevelAndPaletteImages) {
    for (Mode mode : {Mode::One, Mode::P}) {
        Image img(mode, 60, 30);
        draw_text(img, 2, 2, "W#", font(), Pixel::of({mode == Mode::P ? 7.0 : 1.0}));
        std::set<int> values(img.data(), img.data() + img.byte_size());
        const int ink = mode == Mode::P ? 7 : 255;
        EXPECT_EQ(values, (std::set<int>{0, ink})) << mode_name(mode);
    }
}

TEST_F(Text, ColourBlendsIntoEveryBand) {
    Image img = Image::filled(Mode::RGBA, 40, 30, Pixel::of({0, 0, 255, 0}));
    draw_text(img, 0, 0, "O", font(), Pixel::of({255, 0, 0, 255}));
    bool full = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const Pixel p = img.get_pixel(x, y);
            EXPECT_EQ(p.v[1], 0);
            EXPECT_EQ(p.v[0] + p.v[2], 255);  // red and blue trade places
            EXPECT_EQ(p.v[3], p.v[0]);        // alpha follows coverage
            full = full || p == Pixel::of({255, 0, 0, 255});
        }
    EXPECT_TRUE(full);
}

TEST_F(Text, ClippedAnywhereAndSameFromMemory) {
    Image img(Mode::L, 20, 20);
    draw_text(img, -7, -9, "clip\nme", font(), Pixel::of({255}));
    draw_text(img, INT_MAX - 3, INT_MIN + 5, "far", font(), Pixel::of({255}));
    draw_text(img, INT_MIN, INT_MAX, "far\nfar", font(), Pixel::of({255}));
    EXPECT_GT(img.get_pixel(0, 0).v[0] + img.get_pixel(3, 3).v[0] + img.get_pixel(5, 2).v[0], -1);

    std::ifstream in(FONT_PATH, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    Font copy = Font::from_memory(std::move(bytes), 14);
    EXPECT_EQ(text_bbox("Same?", copy), text_bbox("Same?", font()));
}
