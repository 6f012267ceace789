// The metadata a written file carries: the rule as a table (source format, edited or not,
// target format), the options it gives a writer, and the private details Export for Web can
// leave out.
#include "core/formats/save_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/orientation.h"

namespace core {
namespace {

using imaging::Bytes;
using imaging::Image;
using imaging::Mode;

const std::string DIR = VELUMO_TEST_DATA_DIR "/orientation/";

TEST(SaveMetadata, TheRuleAsATable) {
    struct Case {
        std::string source;
        bool edited;
        std::string target;
        MetadataPlan plan;
    };
    constexpr MetadataPlan ALL{true, true, true, true};
    constexpr MetadataPlan NO_THUMBNAIL{true, false, true, true};
    constexpr MetadataPlan NONE{};
    const Case cases[] = {
        {"JPEG", false, "JPEG", ALL},
        {"JPEG", true, "JPEG", NO_THUMBNAIL},
        {"JPEG", false, "PNG", ALL},
        {"JPEG", true, "WEBP", NO_THUMBNAIL},
        {"JPEG", false, "AVIF", ALL},
        {"JPEG", false, "JXL", ALL},
        {"PNG", true, "JXL", NO_THUMBNAIL},
        {"JXL", false, "JPEG", ALL},
        {"JPEG", false, "TIFF", ALL},
        {"JPEG", true, "TIFF", NO_THUMBNAIL},
        {"PNG", false, "JPEG", ALL},
        {"PNG", true, "JPEG", NO_THUMBNAIL},
        {"TIFF", false, "PNG", ALL},
        {"WEBP", true, "AVIF", NO_THUMBNAIL},
        {"AVIF", false, "JPEG", ALL},
        {"GIF", false, "JPEG", ALL},  // what it has (nothing, mostly) goes on
        {"JPEG", false, "GIF", NONE},
        {"JPEG", true, "BMP", NONE},
        {"JPEG", false, "PDF", NONE},
        {"JPEG", false, "ICO", NONE},
        {"", true, "JPEG", NONE},  // made in memory: no file's metadata
        {"", false, "PNG", NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(metadata_plan({c.source, c.edited}, c.target), c.plan)
            << c.source << (c.edited ? " edited" : "") << " -> " << c.target;
}

TEST(SaveMetadata, ProfilesGoOnlyWhereTheyFitTheMode) {
    auto profile = [](const char* space) {
        Bytes icc(128, 0);
        std::copy(space, space + 4, icc.begin() + 16);
        return icc;
    };
    EXPECT_TRUE(profile_fits_mode(profile("RGB "), Mode::RGB));
    EXPECT_TRUE(profile_fits_mode(profile("RGB "), Mode::P));
    EXPECT_TRUE(profile_fits_mode(profile("RGB "), Mode::RGBA));
    EXPECT_FALSE(profile_fits_mode(profile("RGB "), Mode::L));
    EXPECT_TRUE(profile_fits_mode(profile("GRAY"), Mode::LA));
    EXPECT_FALSE(profile_fits_mode(profile("GRAY"), Mode::RGB));
    EXPECT_TRUE(profile_fits_mode(profile("CMYK"), Mode::CMYK));
    EXPECT_FALSE(profile_fits_mode(profile("CMYK"), Mode::RGB));
    EXPECT_FALSE(profile_fits_mode(Bytes(20, 0), Mode::RGB));
}

TEST(SaveMetadata, OptionsCarryTheUprightMetadataOfTheDocument) {
    Image doc = imaging::open_file(DIR + "portrait6.jpg");
    ASSERT_TRUE(imaging::turn_upright(doc));
    const Bytes p3 = imaging::open_file(VELUMO_TEST_DATA_DIR "/color/p3_photo.png")
                         .info_get("icc_profile")
                         ->as_bytes();
    doc.info_set("icc_profile", p3);
    const std::string packet = R"(<x tiff:Orientation="6"/>)";
    doc.info_set("xmp", packet);

    imaging::SaveOptions options{{"quality", 90}};
    add_metadata_options(options, doc, doc, metadata_plan({"JPEG", true}, "JPEG"));
    EXPECT_EQ(options.get_int("quality", 0), 90);
    EXPECT_EQ(options.get_bytes("icc_profile"), p3);
    const Bytes xmp = options.get_bytes("xmp");
    EXPECT_EQ(std::string(xmp.begin(), xmp.end()), R"(<x tiff:Orientation="1"/>)");
    const auto exif = imaging::exif::parse_exif(options.get_bytes("exif"));
    EXPECT_EQ(exif.find(imaging::exif::IfdKind::Ifd0, imaging::TAG_ORIENTATION)->ints[0], 1);
    EXPECT_EQ(exif.find(imaging::exif::IfdKind::Exif, 0xA002)->ints[0], 30);
    EXPECT_EQ(exif.find(imaging::exif::IfdKind::Exif, 0xA003)->ints[0], 40);

    // Grey now: the RGB profile would be wrong, and no writer may add it from the info.
    Image grey(Mode::L, 30, 40);
    add_metadata_options(options, doc, grey, metadata_plan({"JPEG", true}, "PNG"));
    EXPECT_TRUE(options.has("icc_profile"));
    EXPECT_TRUE(options.get_bytes("icc_profile").empty());
    EXPECT_TRUE(options.has("exif"));

    add_metadata_options(options, doc, doc, metadata_plan({"JPEG", true}, "GIF"));
    EXPECT_FALSE(options.has("exif"));
    EXPECT_FALSE(options.has("xmp"));
    EXPECT_TRUE(options.get_bytes("icc_profile").empty());
}

TEST(SaveMetadata, PrivateDetailsLeaveTheRestOfTheExif) {
    const Image photo = imaging::open_file(DIR + "portrait6.jpg");
    const Bytes before = photo.info_get("exif")->as_bytes();
    using imaging::exif::IfdKind;
    const auto in = imaging::exif::parse_exif(before);
    ASSERT_FALSE(in.gps.empty());
    ASSERT_TRUE(in.find(IfdKind::Exif, 0xA431));
    const auto out = imaging::exif::parse_exif(exif_without_private_details(before));
    EXPECT_TRUE(out.gps.empty());
    for (uint16_t tag : {0x927C, 0xA430, 0xA431, 0xA435})
        EXPECT_FALSE(out.find(IfdKind::Exif, tag)) << tag;
    EXPECT_EQ(out.find(IfdKind::Ifd0, 0x010F)->text, "Velumo Camera");
    EXPECT_EQ(out.find(IfdKind::Ifd0, imaging::TAG_ORIENTATION)->ints[0], 6);
    EXPECT_TRUE(out.find(IfdKind::Exif, 0x829A));  // the exposure stays
}

}  // namespace
}  // namespace core
