// EXIF orientation: every value of every reader that carries one turned upright as Pillow's
// ImageOps.exif_transpose turns it (fixtures by tests/data/orientation/make_fixtures.py), and
// the EXIF and XMP written back for an upright picture.
#include "imaging/metadata/orientation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/versions.h"
#include "imaging/file_io.h"
#include "imaging/metadata/exif.h"

namespace imaging {
namespace {

const std::string DIR = VELUMO_TEST_DATA_DIR "/orientation/";

int largest_difference(const Image& a, const Image& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (size_t i = 0; i < static_cast<size_t>(a.width()) * 3; ++i)
            worst = std::max(worst, std::abs(int(a.row(y)[i]) - int(b.row(y)[i])));
    return worst;
}

TEST(Orientation, EveryValueOfEveryReaderStandsAsPillowTurnsIt) {
    struct Case {
        std::string file;
        int orientation;
        std::string expected;
        int tolerance;  // JPEG: Pillow's decode and ours may round a step apart
    };
    std::vector<Case> cases;
    for (int n = 1; n <= 8; ++n) {
        const std::string s = std::to_string(n);
        cases.push_back({"o" + s + ".png", n, "upright" + s + ".png", 0});
        cases.push_back({"o" + s + ".jpg", n, "upright" + s + "_jpeg.png", 1});
    }
    for (int n : {3, 5, 6, 7}) {
        const std::string s = std::to_string(n);
        cases.push_back({"o" + s + ".webp", n, "upright" + s + ".png", 0});
        cases.push_back({"o" + s + ".tif", n, "upright" + s + ".png", 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image img = open_file(DIR + c.file);
        ASSERT_EQ(img.width(), 40);
        ASSERT_EQ(img.height(), 30);
        EXPECT_EQ(pending_orientation(img), c.orientation);
        EXPECT_EQ(turn_upright(img), c.orientation != 1);
        EXPECT_EQ(was_turned_upright(img), c.orientation != 1);
        const Image expected = open_file(DIR + c.expected);
        ASSERT_EQ(img.width(), expected.width());
        ASSERT_EQ(img.height(), expected.height());
        EXPECT_LE(largest_difference(img, expected), c.tolerance);
        // The value read stays for Image Information; the picture is not turned again.
        if (c.orientation != 1) {
            EXPECT_EQ(img.info_get("orientation")->as_int(), c.orientation);
        }
        EXPECT_FALSE(turn_upright(img));
        EXPECT_EQ(pending_orientation(img), 1);
    }
}

// AVIF and HEIF turn their pictures in the container (irot and imir), which libheif applies
// while decoding; an EXIF orientation beside them is not applied a second time.
TEST(Orientation, AContainerThatTurnsItsPictureItselfIsNotTurnedAgain) {
    if (!avif_can_encode() || !avif_can_decode()) GTEST_SKIP() << "no AVIF codec";
    const Image stored = open_file(DIR + "stored.png");
    exif::ExifData data;
    data.ifd0.push_back({TAG_ORIENTATION, exif::Type::Short, 1, {6}, {}, {}, "", {}, false});
    Image avif = open_memory(std::make_shared<const Bytes>(
        save_memory(stored, "AVIF", {{"exif", exif::build_exif(data)}})));
    ASSERT_TRUE(avif.info_get("exif"));
    EXPECT_EQ(exif_orientation(avif.info_get("exif")->as_bytes()), 6);
    EXPECT_EQ(pending_orientation(avif), 1);
    EXPECT_FALSE(turn_upright(avif));
    EXPECT_EQ(avif.width(), 40);
}

TEST(Orientation, HeaderAndReducedDecodeOfAJpegKnowIt) {
    const std::filesystem::path file = DIR + "o6.jpg";
    EXPECT_EQ(jpeg_size(file).orientation, 6);
    EXPECT_EQ(jpeg_size(read_file(file)).orientation, 6);
    EXPECT_EQ(jpeg_size(std::filesystem::path(DIR + "o1.jpg")).orientation, 1);
    JpegPreview preview = decode_jpeg_reduced(file, 2);
    EXPECT_EQ(pending_orientation(preview.image), 6);
}

TEST(Orientation, SwappedSidesAndValuesOutsideTheRange) {
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(orientation_swaps_sides(n), n >= 5) << n;
    Image img(Mode::RGB, 4, 3);
    for (int bad : {0, 9, -1}) {
        img.info_set("orientation", bad);
        EXPECT_EQ(pending_orientation(img), 1);
        EXPECT_FALSE(turn_upright(img));
    }
    EXPECT_EQ(exif_orientation(Bytes{'E', 'x', 'i', 'f', 0, 0, 1, 2}), 1);
    EXPECT_EQ(exif_orientation({}), 1);
}

TEST(Orientation, FramesArriveAsStoredAndAreTurnedEachTime) {
    // Two TIFF pages, each saying orientation 6.
    Image img = open_file(DIR + "pages6.tif");
    ASSERT_EQ(img.frame_count(), 2);
    EXPECT_TRUE(turn_upright(img));
    const Image upright = open_file(DIR + "upright6.png");
    seek_frame(img, 0, true);  // already current and turned: left as it is
    EXPECT_EQ(largest_difference(img, upright), 0);
    seek_frame(img, 1, true);
    EXPECT_EQ(largest_difference(img, upright), 0);
    seek_frame(img, 0, false);
    EXPECT_EQ(img.width(), 40);
    EXPECT_FALSE(was_turned_upright(img));
    seek_frame(img, 0, true);
    EXPECT_EQ(largest_difference(img, upright), 0);
}

TEST(Orientation, ExifForAnUprightPictureSaysOneAndItsSize) {
    const Image photo = open_file(DIR + "portrait6.jpg");
    exif::ExifData data = exif::parse_exif(photo.info_get("exif")->as_bytes());
    data.ifd1.push_back({0x0103, exif::Type::Short, 1, {6}, {}, {}, "", {}, false});
    data.thumbnail = Bytes{0xFF, 0xD8, 0xFF, 0xD9};
    const Bytes with_thumbnail = exif::build_exif(data);

    for (bool drop : {false, true}) {
        const exif::ExifData out = exif::parse_exif(exif_for_upright(with_thumbnail, 30, 40, drop));
        EXPECT_EQ(out.find(exif::IfdKind::Ifd0, TAG_ORIENTATION)->ints[0], 1);
        EXPECT_EQ(out.find(exif::IfdKind::Exif, 0xA002)->ints[0], 30);
        EXPECT_EQ(out.find(exif::IfdKind::Exif, 0xA003)->ints[0], 40);
        EXPECT_EQ(out.find(exif::IfdKind::Ifd0, 0x010F)->text, "Velumo Camera");
        EXPECT_EQ(out.thumbnail.empty(), drop);
        EXPECT_EQ(out.ifd1.empty(), drop);
    }
    // A size that a SHORT cannot hold is written as a LONG.
    const exif::ExifData wide = exif::parse_exif(exif_for_upright(with_thumbnail, 70000, 5, true));
    EXPECT_EQ(wide.find(exif::IfdKind::Exif, 0xA002)->ints[0], 70000);
}

TEST(Orientation, XmpForAnUprightPictureSaysOne) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {R"(<rdf:Description tiff:Orientation="6" tiff:Make="X"/>)",
         R"(<rdf:Description tiff:Orientation="1" tiff:Make="X"/>)"},
        {"<d tiff:Orientation = '8'/>", "<d tiff:Orientation = '1'/>"},
        {"<tiff:Orientation>3</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
        {"<x>no orientation</x>", "<x>no orientation</x>"},
        {"<tiff:Orientation/>", "<tiff:Orientation/>"},
    };
    for (const Case& c : cases) {
        const Bytes out = xmp_for_upright(Bytes(c.in.begin(), c.in.end()));
        EXPECT_EQ(std::string(out.begin(), out.end()), c.out);
    }
}

}  // namespace
}  // namespace imaging
