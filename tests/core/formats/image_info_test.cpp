#include "core/formats/image_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/orientation.h"

namespace {

namespace fs = std::filesystem;
using core::InfoRow;
using Rows = std::vector<InfoRow>;

const fs::path PHOTO = fs::path(VELUMO_TEST_DATA_DIR) / "metadata" / "photo.jpg";

// The rows from `heading` up to the next blank row.
Rows section(const Rows& rows, const std::string& heading) {
    auto begin = std::find(rows.begin(), rows.end(), InfoRow{heading, ""});
    if (begin == rows.end()) return {};
    auto end = std::find(begin, rows.end(), InfoRow{"", ""});
    return Rows(begin + 1, end);
}

bool has(const Rows& rows, const std::string& label, const std::string& value) {
    return std::find(rows.begin(), rows.end(), InfoRow{label, value}) != rows.end();
}

TEST(ImageInfo, ImageWithoutFileHasGeneralRowsOnly) {
    imaging::Image img(imaging::Mode::P, 8, 6);
    img.set_palette(imaging::Palette::greyscale(16));
    const Rows rows = core::image_info_rows(img, std::nullopt);
    const Rows expected{{"General Properties:", ""}, {"Format", ""}, {"Mode", "P"}, {"BPP", "4"},
                        {"Size", "8 x 6"},           {"", ""}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(core::image_info_text(rows),
              "General Properties:\r\nFormat\r\nMode: P\r\nBPP: 4\r\nSize: 8 x 6\r\n");
}

TEST(ImageInfo, OrientationSaysWhatTheFileStatedAndWhetherItWasApplied) {
    imaging::Image img = imaging::open_file(VELUMO_TEST_DATA_DIR "/orientation/portrait6.jpg");
    EXPECT_EQ(core::orientation_text(img), "Rotate 90 CW (6), shown as stored");
    imaging::turn_upright(img);
    const Rows rows = core::image_info_rows(img, std::nullopt);
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        InfoRow{"Orientation", "Rotate 90 CW (6), shown upright"}),
              rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), InfoRow{"Size", "30 x 40"}), rows.end());
    EXPECT_EQ(core::orientation_text(imaging::Image(imaging::Mode::L, 2, 2)), "");
}

TEST(ImageInfo, FileSizeInUnitsAndGroupedBytes) {
    struct Case {
        uint64_t n;
        const char* decimal_point;
        const char* text;
    } cases[] = {
        {0, ".", "0 Bytes"},
        {500, ".", "500 Bytes"},
        {1023, ",", "1,023 Bytes"},
        {1024, ".", "1.00 KiB (1,024 Bytes)"},
        {1234, ".", "1.21 KiB (1,234 Bytes)"},
        {1234, ",", "1,21 KiB (1,234 Bytes)"},  // the grouping stays a comma
        {5000000, ".", "4.77 MiB (5,000,000 Bytes)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::file_size_text(c.n, c.decimal_point), c.text) << c.n;
}

TEST(ImageInfo, PhotoShowsFileXmpAndExifSections) {
    const imaging::Image img = imaging::open_file(PHOTO);
    const core::FileFacts file{"photo.jpg", "C:\\pics\\photo.jpg", 1327,
                               core::LocalDateTime{2024, 3, 9, 7, 5, 0}};
    const Rows rows = core::image_info_rows(img, file, ",");

    const Rows head(rows.begin(), rows.begin() + 9);
    const Rows expected_head{{"General Properties:", ""},
                             {"Format", "JPEG"},
                             {"Mode", "RGB"},
                             {"BPP", "24"},
                             {"Size", "8 x 6"},
                             {"File name", "photo.jpg"},
                             {"Full path", "C:\\pics\\photo.jpg"},
                             {"File size", "1,30 KiB (1,327 Bytes)"},
                             {"File date/time", "2024-03-09 07:05:00"}};
    EXPECT_EQ(head, expected_head);

    // Sections in their order, each after a blank row; the picture has no thumbnail.
    std::vector<std::string> headings;
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i - 1] == InfoRow{"", ""} && !rows[i].label.empty())
            headings.push_back(rows[i].label);
    EXPECT_EQ(headings, (std::vector<std::string>{
                            "XMP:", "EXIF - General:", "EXIF - IFD:", "EXIF - GPSInfo:"}));
    EXPECT_EQ(rows.back(), (InfoRow{"", ""}));

    // Two descriptions: both shown, trimmed, without their "about".
    EXPECT_EQ(section(rows, "XMP:"), (Rows{{"CreatorTool", "Velumo Test"}, {"City", "Berlin"}}));

    const Rows general = section(rows, "EXIF - General:");
    EXPECT_TRUE(has(general, "Make", "Velumo Camera"));
    EXPECT_TRUE(has(general, "Model", "VC-1"));
    EXPECT_TRUE(has(general, "39321", "7"));  // not in the tag list: its number
    EXPECT_EQ(general.size(), 6u) << "Make, Model, XResolution, the unknown tag, two pointers";

    const Rows ifd = section(rows, "EXIF - IFD:");
    EXPECT_TRUE(has(ifd, "ExposureTime", "0.004"));
    EXPECT_TRUE(has(ifd, "FNumber", "2.8"));

    const Rows gps = section(rows, "EXIF - GPSInfo:");
    ASSERT_EQ(gps.size(), 2u);
    EXPECT_EQ(gps[0], (InfoRow{"GPSLatitudeRef", "N"}));
    EXPECT_EQ(gps[1].label, "GPSLatitude");
    EXPECT_EQ(gps[1].value, "(52, 30, 15.5)");
}

TEST(ImageInfo, ThumbnailDirectoryGetsItsOwnSection) {
    imaging::exif::ExifData data;
    imaging::exif::Entry compression;
    compression.tag = 0x0103;
    compression.type = imaging::exif::Type::Short;
    compression.count = 1;
    compression.ints = {6};
    data.ifd0.push_back(compression);
    data.ifd1.push_back(compression);
    Rows rows;
    core::add_exif_rows(rows, imaging::exif::build_exif(data));
    EXPECT_EQ(rows, (Rows{{"", ""},
                          {"EXIF - General:", ""},
                          {"Compression", "6"},
                          {"", ""},
                          {"EXIF - Thumbnail:", ""},
                          {"Compression", "6"}}));
}

TEST(ImageInfo, UnreadableExifAddsNothing) {
    Rows rows;
    core::add_exif_rows(rows, imaging::Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I'});
    core::add_exif_rows(rows, imaging::Bytes{});
    EXPECT_TRUE(rows.empty());
}

TEST(ImageInfo, XmpDescriptionEntriesNestedAndFiltered) {
    using imaging::InfoList;
    using imaging::InfoMap;
    const InfoMap description{
        {"title", InfoMap{{"Alt", InfoMap{{"li", "  Harbour  "}}}}},
        {"blank", "   "},
        {"rating", "5"},
        {"subject", InfoList{"a", "b"}},  // a list has no row form
        {"count", 3},
    };
    Rows rows;
    core::add_xmp_rows(
        rows, InfoMap{{"xmpmeta", InfoMap{{"RDF", InfoMap{{"Description", description}}}}}});
    EXPECT_EQ(rows, (Rows{{"", ""},
                          {"XMP:", ""},
                          {"Rating", "5"},
                          {"Title", ""},
                          {"  Alt", ""},
                          {"    Li", "Harbour"}}));
}

TEST(ImageInfo, XmpOfAnotherShapeEndsAfterItsHeading) {
    using imaging::InfoList;
    using imaging::InfoMap;
    const InfoMap shapes[] = {
        InfoMap{{"xmpmeta", "test"}},
        InfoMap{{"xmpmeta", InfoMap{{"RDF", InfoList{}}}}},
        InfoMap{{"other", InfoMap{}}},
        // The older root name wins even when its content is unusable.
        InfoMap{{"xapmeta", "x"},
                {"xmpmeta", InfoMap{{"RDF", InfoMap{{"Description", InfoMap{{"a", "b"}}}}}}}},
        InfoMap{{"xmpmeta", InfoMap{{"RDF", InfoMap{{"Description",
                                                     InfoList{"text", InfoMap{{"about", ""}}}}}}}}},
    };
    for (const InfoMap& packet : shapes) {
        Rows rows;
        core::add_xmp_rows(rows, packet);
        EXPECT_EQ(rows, (Rows{{"", ""}, {"XMP:", ""}})) << imaging::InfoValue(packet).to_string();
    }
}

TEST(ImageInfo, DamagedXmpShowsItsHeadingAndMissingFileFactsAreUnknown) {
    imaging::Image img(imaging::Mode::L, 2, 2);
    img.info_set("xmp", imaging::Bytes{'<', 'x', ':', 'x', 'm', 'p'});
    const Rows rows = core::image_info_rows(img, core::FileFacts{"a.png", "/a.png", {}, {}});
    EXPECT_EQ(section(rows, "XMP:"), Rows{});
    EXPECT_EQ(rows.size(), 12u);
    // A file gone since it was read: what is known still shows.
    EXPECT_EQ(rows[7], (InfoRow{"File size", "unknown"}));
    EXPECT_EQ(rows[8], (InfoRow{"File date/time", "unknown"}));
}

}  // namespace
