// HEIC: heif-enc's files (alpha, 10 bits, collections), the container's rotation and mirror
// applied once, nclx colour descriptions as ICC profiles, detection beside AVIF, damaged and
// oversized files, and libheif's own heif-convert and ImageMagick reading the same files.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>

#include "imaging/codecs/builtin.h"
#include "imaging/codecs/hevc_header.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/versions.h"
#include "imaging/metadata/exif.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/transpose.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

class Heif : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!heic_can_decode()) GTEST_SKIP() << "libheif without HEVC";
        codec::register_avif();
        codec::register_heif();
    }
};

Image fixture(const std::string& name) {
    return open_memory(read_fixture("codecs/heif/" + name));
}

struct Case {
    const char* file;
    Mode mode;
    // The picture the file shows, upright.
    Image (*expected)();
    double min_psnr;
};

Image ramp() {
    return smooth(Mode::RGB);
}
Image ramp_alpha() {
    return smooth(Mode::RGBA);
}
Image ramp_turned_clockwise() {
    return transpose(smooth(Mode::RGB), Transpose::ROTATE_270);
}
Image ramp_mirrored() {
    return transpose(smooth(Mode::RGB), Transpose::FLIP_LEFT_RIGHT);
}

class HeifFixtures : public Heif, public ::testing::WithParamInterface<Case> {};

TEST_P(HeifFixtures, ShowsTheUprightPicture) {
    const Case& c = GetParam();
    Image img = fixture(c.file);
    EXPECT_EQ(img.format(), "HEIF");
    ASSERT_EQ(img.mode(), c.mode);
    EXPECT_GE(psnr(img, c.expected()), c.min_psnr);
    // Decoded with the container's transformations: upright, whatever the EXIF block says.
    ASSERT_NE(img.info_get("orientation"), nullptr);
    EXPECT_EQ(img.info_get("orientation")->as_int(), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, HeifFixtures,
                         ::testing::Values(Case{"rgb.heic", Mode::RGB, ramp, 33},
                                           Case{"alpha.heic", Mode::RGBA, ramp_alpha, 33},
                                           Case{"deep10.heic", Mode::RGB, ramp, 33},
                                           Case{"p3.heic", Mode::RGB, ramp, 33},
                                           Case{"rotated.heic", Mode::RGB, ramp_turned_clockwise,
                                                33},
                                           Case{"mirrored.heic", Mode::RGB, ramp_mirrored, 33}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST_F(Heif, RotatedFileKeepsTheCameraOrientationForShowing) {
    // The EXIF block still says "rotate 90 degrees clockwise" (6), as the phone wrote it; the
    // picture was turned once, by the container's irot.
    Image img = fixture("rotated.heic");
    EXPECT_EQ(img.width(), 48);
    EXPECT_EQ(img.height(), 64);
    const InfoValue* block = img.info_get("exif");
    ASSERT_NE(block, nullptr);
    const exif::ExifData data = exif::parse_exif(block->as_bytes());
    const exif::Entry* orientation = data.find(exif::IfdKind::Ifd0, 0x0112);
    ASSERT_NE(orientation, nullptr);
    EXPECT_EQ(exif::entry_text(*orientation), "6");
}

TEST_F(Heif, CollectionShowsEveryTopLevelImageAsAFrame) {
    Image img = fixture("collection.heic");
    ASSERT_EQ(img.frame_count(), 2);
    EXPECT_GE(psnr(img, ramp()), 33);
    img.seek(1);
    ASSERT_EQ(img.mode(), Mode::RGB);
    EXPECT_EQ(img.width(), 32);
    EXPECT_EQ(img.height(), 32);
    const Pixel p = img.get_pixel(16, 16);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p.v[c], 128, 3);
    img.seek(0);
    EXPECT_EQ(img.width(), 64);
}

TEST_F(Heif, NclxDescriptionBecomesAnIccProfile) {
    EXPECT_EQ(fixture("rgb.heic").info_get("icc_profile"), nullptr);  // no colour box at all
    const InfoValue* icc = fixture("p3.heic").info_get("icc_profile");
    ASSERT_NE(icc, nullptr);
    // sRGB's pure red in Display P3 is (0.9175, 0.2003, 0.1387): a transform from sRGB into the
    // profile made from the nclx box (primaries 12, sRGB transfer) must land there.
    const Bytes& bytes = icc->as_bytes();
    cmsHPROFILE p3 =
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(p3, nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(srgb, TYPE_RGB_8, p3, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(t, nullptr);
    const uint8_t red[3] = {255, 0, 0};
    uint8_t out[3] = {};
    cmsDoTransform(t, red, out, 1);
    EXPECT_NEAR(out[0], 234, 2);
    EXPECT_NEAR(out[1], 51, 2);
    EXPECT_NEAR(out[2], 35, 2);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3);
}

TEST_F(Heif, DetectionLeavesAvifToTheAvifReader) {
    EXPECT_EQ(detect_format(read_fixture("codecs/heif/rgb.heic")), "HEIF");
    EXPECT_EQ(detect_format(read_fixture("codecs/avif/im_rgb.heic")), "HEIF");
    EXPECT_EQ(detect_format(read_fixture("codecs/avif/im_rgb.avif")), "AVIF");
    EXPECT_EQ(format_for_extension(".heic"), "HEIF");
    EXPECT_EQ(format_for_extension(".HEIF"), "HEIF");
    EXPECT_EQ(format_for_extension(".hif"), "HEIF");
    EXPECT_FALSE(has_writer("HEIF"));
}

TEST_F(Heif, ImageMagickHeicReads) {
    Image img = open_memory(read_fixture("codecs/avif/im_rgb.heic"));
    EXPECT_EQ(img.format(), "HEIF");
    EXPECT_GE(psnr(img, ramp()), 28);
}

// The offset of the width in the 'ispe' property that says 64 x 48, the primary image's (heif-enc
// wraps the coded 64 x 64 picture in a grid of the real size, which has a property of its own).
size_t ispe_width_at(const Bytes& file) {
    static constexpr uint8_t ISPE[] = {'i', 's', 'p', 'e', 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 48};
    const auto at = std::search(file.begin(), file.end(), std::begin(ISPE), std::end(ISPE));
    EXPECT_NE(at, file.end());
    return static_cast<size_t>(at - file.begin()) + 8;  // after the type, version and flags
}

TEST_F(Heif, DamagedFilesGiveLibheifsErrorText) {
    const Bytes good = read_fixture("codecs/heif/rgb.heic");
    Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes garbled = good;
    for (size_t i = 40; i < garbled.size(); i += 3)
        garbled[i] ^= 0x5A;
    // A side of 40000 pixels, beyond libheif's own limit of 32768.
    const Bytes wide = patched(good, ispe_width_at(good), {0, 0, 0x9C, 0x40});
    for (const Bytes& data : {cut, garbled, wide}) {
        try {
            open_memory(data);
            ADD_FAILURE() << "damaged file opened";
        } catch (const Error& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind("broken HEIF data: ", 0), 0u) << text;
            EXPECT_GT(text.size(), std::string("broken HEIF data: ").size());
        }
    }
}

TEST_F(Heif, OversizedHeadersAreRefusedBeforeDecoding) {
    // 30000 x 30000 declared in the image's ispe of a 1 KB file: over the pixel budget; and
    // 12000 x 12000, within the budget, but far more than a file this small can code.
    const Bytes good = read_fixture("codecs/heif/rgb.heic");
    const size_t at = ispe_width_at(good);
    const Bytes huge = patched(good, at, {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30});
    const Bytes large = patched(good, at, {0, 0, 0x2E, 0xE0, 0, 0, 0x2E, 0xE0});
    try {
        open_memory(huge);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("image too large"), std::string::npos) << e.what();
    }
    try {
        open_memory(large);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "too little HEIF data for 12000 x 12000 pixels");
    }
}

TEST_F(Heif, StreamSizesAreCheckedBeforeLibde265AllocatesForThem) {
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    // heif-enc (x265) codes whole 64 x 64 blocks: the 64 x 48 picture is one 64 x 64 tile of a
    // grid, the 32 x 32 one a 64 x 64 stream cropped.
    EXPECT_EQ(codec::hevc_picture_sizes(read_fixture("codecs/heif/rgb.heic")), (Sizes{{64, 64}}));
    EXPECT_EQ(codec::hevc_picture_sizes(read_fixture("codecs/heif/collection.heic")),
              (Sizes{{64, 64}, {64, 64}}));
    // The image's ispe says 64 x 48, its stream's SPS 20000 x 20000: libde265 would take the
    // stream's word and 600 MB.
    const Bytes huge = read_fixture("codecs/heif/sps_huge.heic");
    EXPECT_EQ(codec::hevc_picture_sizes(huge), (Sizes{{20000, 20000}}));
    try {
        open_memory(huge);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("20000 x 20000"), std::string::npos) << e.what();
    }
}

// libheif's heif-convert (the same library and decoder) and ImageMagick give the same pixels.
TEST_F(Heif, ReferenceToolsDecodeTheSamePixels) {
    const bool heif_convert = have_tool("/usr/bin/heif-convert");
    const bool magick = have_tool("/usr/bin/convert-im6.q16");
    if (!heif_convert && !magick) GTEST_SKIP() << "no heif-convert or ImageMagick here";
    const auto dir = temp_dir("heif_tools");
    for (const char* name : {"rgb.heic", "rotated.heic", "mirrored.heic", "deep10.heic"}) {
        SCOPED_TRACE(name);
        const auto path = std::filesystem::path(VELUMO_TEST_DATA_DIR) / "codecs/heif" / name;
        const Image ours = fixture(name);
        if (heif_convert) {
            const auto png = dir / "out.png";
            run("/usr/bin/heif-convert " + path.string() + " " + png.string() + " >/dev/null");
            Image theirs = open_file(png);
            if (theirs.mode() == Mode::RGBA) theirs = imaging::convert(theirs, Mode::RGB);
            EXPECT_GE(psnr(ours, theirs), 45);
        }
        if (magick) {
            const std::string raw =
                run("/usr/bin/convert-im6.q16 " + path.string() + " -depth 8 rgb:-");
            ASSERT_EQ(raw.size(), ours.byte_size());
            Image theirs(Mode::RGB, ours.width(), ours.height());
            std::memcpy(theirs.data(), raw.data(), raw.size());
            EXPECT_GE(psnr(ours, theirs), 40);
        }
    }
}

}  // namespace
}  // namespace imaging
