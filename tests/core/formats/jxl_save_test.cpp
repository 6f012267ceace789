// JPEG XL's save settings: the quality scale against cjxl's distances, the texts beside the
// slider, the options a quality, lossless and effort give, and when the document's JPEG file
// is the data a lossless file stores (an unedited JPEG whose file is as it was read).
#include "core/formats/jxl_save.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>

#include "core/document/document.h"
#include "imaging/file_io.h"
#include "temp_path.h"

namespace core {
namespace {

namespace fs = std::filesystem;
using imaging::Bytes;
using imaging::Image;
using imaging::Mode;

TEST(JxlSave, QualityMapsToCjxlsDistances) {
    struct Case {
        int quality;
        double distance;
        const char* text;
    };
    const Case cases[] = {
        {90, 1.0, "Quality 90 (distance 1.0)"},  // cjxl's default
        {100, 0.0, "Quality 100 (lossless)"},
        {99, 0.19, "Quality 99 (distance 0.19)"},  // one decimal would say 0.2 for 98 too
        {75, 2.35, "Quality 75 (distance 2.4)"},
        {30, 6.4, "Quality 30 (distance 6.4)"},  // where the two pieces meet
        {25, 6.8, "Quality 25 (distance 6.8)"},  // 6.4 + 2.5^1 / 6.25
        {5, 6.4 + std::pow(2.5, 5.0) / 6.25, "Quality 5 (distance 22.0)"},
        {4, 25.0, "Quality 4 (distance 25.0)"},  // the curve passes libjxl's largest distance
        {0, 25.0, "Quality 1 (distance 25.0)"},  // below the scale: 1
        {140, 0.0, "Quality 100 (lossless)"},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(jxl_distance(c.quality), c.distance, 1e-3) << c.quality;
        EXPECT_EQ(jxl_quality_text(c.quality), c.text) << c.quality;
    }
    // Higher quality, smaller distance, all the way from where the curve meets 25.
    for (int q = 6; q <= 100; ++q)
        EXPECT_LT(jxl_distance(q), jxl_distance(q - 1)) << q;
}

TEST(JxlSave, OptionsOfQualityLosslessAndEffort) {
    struct Case {
        int quality;
        bool lossless;
        int effort;
        imaging::InfoMap expected;
    };
    using imaging::InfoMap;
    const Case cases[] = {
        {90, false, 7, InfoMap{{"lossless", 0}, {"distance", 1.0}, {"effort", 7}}},
        {50, false, 1, InfoMap{{"lossless", 0}, {"distance", 4.6}, {"effort", 1}}},
        {50, true, 9, InfoMap{{"lossless", 1}, {"effort", 9}}},    // no distance with lossless
        {100, false, 3, InfoMap{{"lossless", 1}, {"effort", 3}}},  // 100 is lossless, as in cjxl
        {90, false, 0, InfoMap{{"lossless", 0}, {"distance", 1.0}, {"effort", 1}}},
        {90, false, 12, InfoMap{{"lossless", 0}, {"distance", 1.0}, {"effort", 9}}},
    };
    for (const Case& c : cases) {
        imaging::SaveOptions options;
        set_jxl_options(options, c.quality, c.lossless, c.effort);
        ASSERT_EQ(options.values().size(), c.expected.size()) << c.quality << " " << c.effort;
        for (const auto& [key, value] : c.expected) {
            const imaging::InfoValue* got = options.get(key);
            ASSERT_NE(got, nullptr) << key;
            if (key == "distance")
                EXPECT_NEAR(got->as_double(), value.as_double(), 1e-9);
            else
                EXPECT_EQ(*got, value) << key;
        }
    }
    EXPECT_EQ(JXL_EFFORT_TEXTS[JXL_EFFORT_DEFAULT - 1], "7 (squirrel)");
    EXPECT_EQ(JXL_EFFORT_TEXTS.front(), "1 (lightning)");
    EXPECT_EQ(JXL_EFFORT_TEXTS.back(), "9 (tortoise)");
}

class JpegSource : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = velumo_test::temp_path("velumo_jxl_source");
        fs::remove_all(dir);
        fs::create_directories(dir);
        jpeg = imaging::save_memory(
            Image::filled(Mode::RGB, 16, 8, imaging::Pixel::of({9, 80, 200})), "JPEG");
        file = dir / "photo.jpg";
        imaging::replace_file(file, jpeg);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // `doc` as opening `file` makes it, the picture read in `format`.
    void open(Document& doc, const std::string& format = "JPEG") const {
        auto img = std::make_shared<Image>(Mode::RGB, 16, 8);
        img->set_format(format);
        doc.load(img, file);
    }
    fs::path dir, file;
    Bytes jpeg;
};

TEST_F(JpegSource, OnlyAnUneditedJpegAsItWasRead) {
    const JpegCheck yes = [](std::span<const uint8_t>) { return true; };
    const JpegCheck no = [](std::span<const uint8_t>) { return false; };
    struct Case {
        const char* name;
        std::function<void(Document&, const fs::path&)> change;
        JpegCheck check;
        bool unedited;  // is_unedited_jpeg
        bool stored;    // jpeg_source_of gives the file's bytes
    };
    const auto nothing = [](Document&, const fs::path&) {};
    const Case cases[] = {
        {"as opened", nothing, yes, true, true},
        {"refused by the codec", nothing, no, true, false},
        {"edited", [](Document& d, const fs::path&) { d.edit(d.img); }, yes, false, false},
        {"turned upright when opened", [](Document& d, const fs::path&) { d.origin.edited = true; },
         yes, false, false},
        {"file gone", [](Document&, const fs::path& f) { fs::remove(f); }, yes, false, false},
        {"file rewritten by another program",
         [](Document&, const fs::path& f) {
             Bytes other = imaging::read_file(f);
             other.push_back(0);
             imaging::replace_file(f, other);
         },
         yes, false, false},
        {"file touched",
         [](Document&, const fs::path& f) {
             fs::last_write_time(f, fs::last_write_time(f) + std::chrono::hours(1));
         },
         yes, false, false},
        {"saved over its file", [](Document& d, const fs::path& f) { d.saved(f); }, yes, false,
         false},
        {"saved under another name",
         [](Document& d, const fs::path& f) { d.saved(f.parent_path() / "copy.jxl"); }, yes, true,
         true},
        {"closed", [](Document& d, const fs::path&) { d.close(); }, yes, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::replace_file(file, jpeg);
        Document doc;
        open(doc);
        c.change(doc, file);
        EXPECT_EQ(is_unedited_jpeg(doc.origin), c.unedited);
        const std::optional<Bytes> source = jpeg_source_of(doc.origin, c.check);
        ASSERT_EQ(source.has_value(), c.stored);
        if (source) {
            EXPECT_EQ(*source, jpeg);
        }
    }
}

TEST_F(JpegSource, OtherFormatsAndPicturesMadeInMemoryHaveNone) {
    const JpegCheck yes = [](std::span<const uint8_t>) { return true; };
    Document doc;
    open(doc, "PNG");
    EXPECT_FALSE(jpeg_source_of(doc.origin, yes));
    doc.load(std::make_shared<Image>(Mode::RGB, 4, 4));  // pasted
    EXPECT_FALSE(jpeg_source_of(doc.origin, yes));
    open(doc);
    EXPECT_TRUE(jpeg_source_of(doc.origin, yes));
}

}  // namespace
}  // namespace core
