// Thumbnails of files: a JPEG's embedded thumbnail when it will do, else the picture decoded
// (reduced for a JPEG), transparency over grey, and damaged files refused.
#include "app/browse/thumbnail_maker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "temp_path.h"

namespace {

namespace fs = std::filesystem;
using imaging::Image;
using imaging::Mode;
using imaging::Pixel;

class ThumbnailMakerTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A blue JPEG photo, with an embedded red thumbnail of `thumb` size when it has one.
    fs::path photo(const std::string& name, int w, int h, int thumb_w = 0, int thumb_h = 0) {
        imaging::SaveOptions options;
        if (thumb_w > 0) {
            imaging::exif::ExifData exif;
            // A camera's block: IFD0 with its maker, IFD1 after it with the thumbnail.
            imaging::exif::Entry make;
            make.tag = 0x010F;
            make.type = imaging::exif::Type::Ascii;
            make.count = 7;
            make.text = "Camera";
            exif.ifd0.push_back(make);
            exif.thumbnail = imaging::save_memory(
                Image::filled(Mode::RGB, thumb_w, thumb_h, Pixel::of({220, 0, 0})), "JPEG");
            options.set("exif", imaging::exif::build_exif(exif));
        }
        const fs::path path = dir_ / name;
        imaging::save_file(Image::filled(Mode::RGB, w, h, Pixel::of({0, 0, 220})), path, "JPEG",
                           options);
        return path;
    }
    static std::array<int, 3> centre(const Image& img) {
        const uint8_t* p = img.row(img.height() / 2) + (img.width() / 2) * 3;
        return {p[0], p[1], p[2]};
    }
    fs::path dir_ = velumo_test::temp_path("velumo-thumbnail-maker");
};

TEST_F(ThumbnailMakerTest, EmbeddedThumbnailOnlyWhenItCoversAndFits) {
    struct Case {
        const char* name;
        int w, h, thumb_w, thumb_h;
        bool embedded;
        int thumb_width, thumb_height;
    };
    const Case cases[] = {
        {"camera.jpg", 1600, 1200, 160, 120, true, 120, 90},
        {"small_thumb.jpg", 1600, 1200, 40, 30, false, 120, 90},  // would be enlarged
        {"wide.jpg", 1920, 1080, 160, 120, false, 120, 68},       // bars in the thumbnail
        {"none.jpg", 1000, 750, 0, 0, false, 120, 90},            // reduced decode
        {"tiny.jpg", 60, 40, 0, 0, false, 60, 40},                // never enlarged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image t = make_thumbnail(photo(c.name, c.w, c.h, c.thumb_w, c.thumb_h));
        EXPECT_EQ(t.mode(), Mode::RGB);
        EXPECT_EQ(t.width(), c.thumb_width);
        EXPECT_EQ(t.height(), c.thumb_height);
        const auto [r, g, b] = centre(t);
        if (c.embedded) {
            EXPECT_GT(r, 180);
            EXPECT_LT(b, 40);
        } else {
            EXPECT_LT(r, 40);
            EXPECT_GT(b, 180);
        }
        (void)g;
    }
}

TEST_F(ThumbnailMakerTest, OtherFormatsTransparencyAndDamage) {
    const fs::path png = dir_ / "clear.png";
    imaging::save_file(Image::filled(Mode::RGBA, 400, 200, Pixel::of({255, 0, 0, 0})), png, "PNG");
    const Image t = make_thumbnail(png);
    EXPECT_EQ(t.width(), 120);
    EXPECT_EQ(t.height(), 60);
    EXPECT_EQ(centre(t), (std::array<int, 3>{128, 128, 128}));  // over the neutral grey

    const fs::path named_wrong = dir_ / "really_png.jpg";  // a PNG named as a JPEG
    fs::copy_file(png, named_wrong);
    EXPECT_EQ(make_thumbnail(named_wrong).width(), 120);

    const fs::path cut = dir_ / "cut.jpg";
    {
        const fs::path whole = photo("whole.jpg", 800, 600);
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, 300);
    }
    EXPECT_ANY_THROW(make_thumbnail(cut));
    std::ofstream(dir_ / "junk.png", std::ios::binary) << "\x89PNG\r\n\x1a\n but nothing more";
    EXPECT_ANY_THROW(make_thumbnail(dir_ / "junk.png"));
}

TEST_F(ThumbnailMakerTest, JpegHeaderGivesSizeAndExifBlock) {
    const imaging::JpegHeader with = imaging::jpeg_header(photo("with.jpg", 320, 240, 160, 120));
    EXPECT_EQ(with.size.width, 320);
    EXPECT_EQ(with.size.height, 240);
    ASSERT_GE(with.exif.size(), 6u);
    EXPECT_EQ(0, std::memcmp(with.exif.data(), "Exif\0\0", 6));
    EXPECT_FALSE(imaging::exif::parse_exif(with.exif).thumbnail.empty());
    EXPECT_TRUE(imaging::jpeg_header(photo("without.jpg", 32, 24)).exif.empty());
}

}  // namespace
