// Photos through the whole way: opened upright (or as stored), saved upright with orientation
// 1 as other programs read it (Pillow, ImageMagick, exiftool), their colour profile and
// metadata carried into other formats, and exported for the web in sRGB without private
// details.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "color_difference.h"
#include "core/document/open_document.h"
#include "core/document/save_document.h"
#include "core/formats/web_export.h"
#include "core/view/quick_preview.h"
#include "imaging/codecs/registry.h"
#include "imaging/error.h"
#include "imaging/file_io.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/orientation.h"
#include "temp_path.h"

namespace core {
namespace {

using imaging::Bytes;
using imaging::Image;
using imaging::Mode;

const std::string DIR = VELUMO_TEST_DATA_DIR "/orientation/";

OpenOptions options(bool auto_rotate) {
    OpenOptions o;
    o.text.decode = [](std::string_view) { return std::optional<std::string>(); };
    o.text.font = []() -> const imaging::Font& { throw imaging::Error("no font"); };
    o.auto_rotate = auto_rotate;
    return o;
}

std::string run(const std::string& command) {
    std::string output;
#ifndef _WIN32
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            output.append(buf, n);
        pclose(p);
    }
#else
    (void)command;
#endif
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

TEST(PhotoMetadata, APortraitOpensUprightUnlessTurnedOff) {
    const Image upright = open_document(DIR + "portrait6.jpg", options(true));
    EXPECT_EQ(upright.width(), 30);
    EXPECT_EQ(upright.height(), 40);
    EXPECT_EQ(upright.info_get("orientation")->as_int(), 6);
    EXPECT_TRUE(imaging::was_turned_upright(upright));
    EXPECT_TRUE(opened_with(upright, true));
    EXPECT_FALSE(opened_with(upright, false));

    const Image stored = open_document(DIR + "portrait6.jpg", options(false));
    EXPECT_EQ(stored.width(), 40);
    EXPECT_EQ(stored.height(), 30);
    EXPECT_EQ(stored.info_get("orientation")->as_int(), 6);
    EXPECT_FALSE(opened_with(stored, true));
    EXPECT_TRUE(opened_with(stored, false));

    // The window is laid out from the header at the size the picture will have.
    for (const char* file : {"portrait6.jpg", "o6.png", "o5.jpg", "o8.png"}) {
        EXPECT_EQ(opened_picture_size(DIR + file, true), (Size{30, 40})) << file;
        EXPECT_EQ(opened_picture_size(DIR + file, false), (Size{40, 30})) << file;
    }
    for (const char* file : {"o3.jpg", "o2.png", "o1.jpg"})
        EXPECT_EQ(opened_picture_size(DIR + file, true), (Size{40, 30})) << file;
}

TEST(PhotoMetadata, SavedUprightWithOrientationOneAsOtherProgramsReadIt) {
#ifdef _WIN32
    GTEST_SKIP() << "Pillow, ImageMagick and exiftool are asked natively";
#endif
    Image doc = open_document(DIR + "portrait6.jpg", options(true));
    const PictureOrigin origin{"JPEG", imaging::was_turned_upright(doc)};
    for (const std::string format : {"PNG", "JPEG", "TIFF"}) {
        SCOPED_TRACE(format);
        SaveChoices choices;
        choices.format = format;
        choices.jpeg.quality = 95;
        choices.jpeg.subsampling = 1;  // 4:4:4
        const char* ext = format == "PNG" ? "png" : format == "JPEG" ? "jpg" : "tif";
        const std::filesystem::path path =
            velumo_test::temp_path(std::string("velumo_upright.") + ext);
        save_document(doc, path, choices, {}, origin);

        const Image back = open_document(path, options(true));
        EXPECT_EQ(back.width(), 30);
        EXPECT_EQ(back.height(), 40);
        EXPECT_EQ(imaging::pending_orientation(back), 1);
        EXPECT_FALSE(imaging::was_turned_upright(back));
        const auto exif = imaging::exif::parse_exif(back.info_get("exif")->as_bytes());
        EXPECT_EQ(exif.find(imaging::exif::IfdKind::Ifd0, imaging::TAG_ORIENTATION)->ints[0], 1);
        EXPECT_EQ(exif.find(imaging::exif::IfdKind::Exif, 0xA002)->ints[0], 30);
        EXPECT_EQ(exif.find(imaging::exif::IfdKind::Ifd0, 0x010F)->text, "Velumo Camera");

        const std::string p = path.string();
        // Pillow: upright as it is, and its own turning leaves it so, with the blue corner at
        // the top right, where orientation 6 puts the stored top left.
        EXPECT_EQ(run("/usr/bin/python3 -c \"from PIL import Image, ImageOps; im = "
                      "Image.open('" +
                      p +
                      "'); t = ImageOps.exif_transpose(im); "
                      "r, g, b = t.convert('RGB').getpixel((27, 2)); "
                      "print(im.size, im.getexif().get(274), t.size, b > 200 and r + g < 60)\""),
                  "(30, 40) 1 (30, 40) True");
        // ImageMagick 6 reads the orientation of JPEG and TIFF files (a PNG's eXIf it passes
        // over).
        EXPECT_EQ(run("/usr/bin/identify -format '%w %h %[orientation]' '" + p + "'"),
                  std::string("30 40 ") + (format == "PNG" ? "Undefined" : "TopLeft"));
        EXPECT_EQ(run("/usr/bin/convert '" + p + "' -auto-orient -format '%w %h' info:"), "30 40");
        EXPECT_EQ(run("exiftool -n -s3 -Orientation '" + p + "'"), "1");
        std::filesystem::remove(path);
    }
}

TEST(PhotoMetadata, ADisplayP3PngSavedAsJpegKeepsItsProfileByteForByte) {
    Image doc = open_document(VELUMO_TEST_DATA_DIR "/color/p3_photo.png", options(true));
    const Bytes profile = doc.info_get("icc_profile")->as_bytes();
    SaveChoices choices;
    choices.format = "JPEG";
    for (const char* target : {"JPEG", "WEBP", "TIFF", "PNG"}) {
        choices.format = target;
        const Image back = imaging::open_memory(std::make_shared<const Bytes>(
            encode_for_save(doc, choices, target, {}, PictureOrigin{"PNG", false})));
        ASSERT_TRUE(back.info_get("icc_profile")) << target;
        EXPECT_EQ(back.info_get("icc_profile")->as_bytes(), profile) << target;
    }
    // Saved twice, the second time from the format the first wrote: the same profile.
    choices.format = "JPEG";
    const std::filesystem::path path = velumo_test::temp_path("velumo_p3.jpg");
    save_document(doc, path, choices, {}, {"PNG", true});
    take_saved_format(doc, "JPEG");
    save_document(doc, path, choices, {}, {"PNG", true});
    EXPECT_EQ(imaging::open_file(path).info_get("icc_profile")->as_bytes(), profile);
    std::filesystem::remove(path);
}

TEST(PhotoMetadata, TheColourDifferenceIsCiede2000) {
    // Pairs 1 and 7 of Sharma, Wu and Dalal's test data.
    EXPECT_NEAR(velumo_test::delta_e_2000({50, 2.6772, -79.7751}, {50, 0, -82.7485}), 2.0425, 1e-4);
    EXPECT_NEAR(velumo_test::delta_e_2000({50, 0, 0}, {50, -1, 2}), 2.3669, 1e-4);
}

TEST(PhotoMetadata, ExportForTheWebIsSrgbWithoutLocationOrSerialNumbers) {
    const Image doc = open_document(DIR + "p3_gps.png", options(true));
    ASSERT_TRUE(doc.info_get("icc_profile"));
    const Image reference = imaging::open_file(VELUMO_TEST_DATA_DIR "/color/p3_photo_srgb_ref.png");
    const PictureOrigin origin{"PNG", false};
    using imaging::exif::IfdKind;

    // At the highest quality the encoder's own loss stays well below the bound (0.4 on this
    // small, detailed picture; 1.5 at quality 95).
    WebSettings settings;
    settings.jpeg_quality = 100;
    settings.jpeg_subsampling = 1;  // 4:4:4
    const Image web = imaging::open_memory(
        std::make_shared<const Bytes>(encode_for_web(doc, WebFormat::JPEG, settings, origin)));
    EXPECT_FALSE(web.info_get("icc_profile"));
    const double converted = velumo_test::mean_delta_e_2000(web, reference);
    EXPECT_LE(converted, 1.0);
    const auto exif = imaging::exif::parse_exif(web.info_get("exif")->as_bytes());
    EXPECT_TRUE(exif.gps.empty());
    EXPECT_FALSE(exif.find(IfdKind::Exif, 0xA431));
    EXPECT_EQ(exif.find(IfdKind::Ifd0, 0x010F)->text, "Velumo Camera");

    // The profile kept: the original values with their profile, far from the sRGB reference
    // when read as sRGB.
    settings.keep_profile = true;
    settings.remove_private = false;
    const Image kept = imaging::open_memory(
        std::make_shared<const Bytes>(encode_for_web(doc, WebFormat::JPEG, settings, origin)));
    EXPECT_EQ(kept.info_get("icc_profile")->as_bytes(), doc.info_get("icc_profile")->as_bytes());
    EXPECT_GT(velumo_test::mean_delta_e_2000(kept, reference), converted + 1.0);
    EXPECT_FALSE(imaging::exif::parse_exif(kept.info_get("exif")->as_bytes()).gps.empty());

    // Every web format converts; GIF has no metadata to carry.
    settings = WebSettings{};
    for (WebFormat f : {WebFormat::PNG, WebFormat::WEBP, WebFormat::AVIF, WebFormat::GIF}) {
        const Image other = imaging::open_memory(
            std::make_shared<const Bytes>(encode_for_web(doc, f, settings, origin)));
        EXPECT_FALSE(other.info_get("icc_profile")) << web_format_name(f);
        if (const imaging::InfoValue* e = other.info_get("exif")) {
            EXPECT_TRUE(imaging::exif::parse_exif(e->as_bytes()).gps.empty());
        }
    }
}

}  // namespace
}  // namespace core
