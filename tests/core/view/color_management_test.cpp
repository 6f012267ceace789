// Colour-managed display rows against lcms2's own conversion (through Pillow's ImageCms, see
// tests/data/color/make_fixtures.py), measured in CIEDE2000.
#include "core/view/color_management.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>
#include <vector>

#include "core/view/display_bitmap.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"
#include "imaging/ops/convert.h"

namespace {

using imaging::Image;
using imaging::Mode;

const std::string DIR = VELUMO_TEST_DATA_DIR "/color/";

std::vector<uint8_t> managed_rows(const Image& img, std::span<const uint8_t> monitor = {},
                                  imaging::Rgb background = {0, 0, 255}) {
    const size_t stride = core::display_stride(img.width());
    std::vector<uint8_t> rows(stride * static_cast<size_t>(img.height()), 0xAA);
    core::write_managed_display_rows(img, background, rows.data(), stride, monitor);
    return rows;
}

std::vector<uint8_t> plain_rows(const Image& img, imaging::Rgb background = {0, 0, 255}) {
    const size_t stride = core::display_stride(img.width());
    std::vector<uint8_t> rows(stride * static_cast<size_t>(img.height()), 0xAA);
    core::write_display_rows(img, background, rows.data(), stride);
    return rows;
}

// Mean CIEDE2000 between display rows (BGR) and an sRGB picture, both read as sRGB.
double mean_delta_e(const std::vector<uint8_t>& rows, const Image& srgb) {
    cmsHPROFILE rgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM to_lab =
        cmsCreateTransform(rgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    const size_t stride = core::display_stride(srgb.width());
    double sum = 0;
    for (int y = 0; y < srgb.height(); ++y)
        for (int x = 0; x < srgb.width(); ++x) {
            const uint8_t* shown = rows.data() + stride * static_cast<size_t>(y) + 3 * x;
            const uint8_t a[3] = {shown[2], shown[1], shown[0]};
            cmsCIELab la, lb;
            cmsDoTransform(to_lab, a, &la, 1);
            cmsDoTransform(to_lab, srgb.row(y) + 3 * x, &lb, 1);
            sum += cmsCIE2000DeltaE(&la, &lb, 1, 1, 1);
        }
    cmsDeleteTransform(to_lab);
    cmsCloseProfile(lab);
    cmsCloseProfile(rgb);
    return sum / (static_cast<double>(srgb.width()) * srgb.height());
}

TEST(ColorManagement, WideGamutPhotoMatchesLcmsReference) {
    const Image photo = imaging::open_file(DIR + "p3_photo.png");
    const Image reference = imaging::open_file(DIR + "p3_photo_srgb_ref.png");
    ASSERT_TRUE(core::has_display_profile(photo));
    const double managed = mean_delta_e(managed_rows(photo), reference);
    EXPECT_LE(managed, 1.0);
    // The profile matters for this picture: shown as it is, it is off by far more.
    EXPECT_GT(mean_delta_e(plain_rows(photo), reference), managed + 1.5);
    // A JPEG keeps its profile and is converted alike, up to its compression loss.
    const Image jpeg = imaging::open_file(DIR + "p3_photo.jpg");
    ASSERT_TRUE(core::has_display_profile(jpeg));
    EXPECT_LT(mean_delta_e(managed_rows(jpeg), reference),
              mean_delta_e(plain_rows(jpeg), reference));
}

TEST(ColorManagement, MonitorWithThePicturesProfileShowsItsPixels) {
    const Image photo = imaging::open_file(DIR + "p3_photo.png");
    const imaging::Bytes p3 = imaging::read_file(DIR + "p3.icc");
    const std::vector<uint8_t> shown = managed_rows(photo, p3), plain = plain_rows(photo);
    ASSERT_EQ(shown.size(), plain.size());
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_NEAR(shown[i], plain[i], 1) << i;
    // A monitor profile lcms cannot read counts as sRGB.
    const std::vector<uint8_t> junk = {1, 2, 3, 4};
    EXPECT_EQ(managed_rows(photo, junk), managed_rows(photo));
}

TEST(ColorManagement, PicturesWithoutUsableProfileAreShownAsTheyAre) {
    Image photo = imaging::open_file(DIR + "p3_photo.png");
    Image none = photo.copy();
    none.info_erase("icc_profile");
    Image damaged = photo.copy();
    damaged.info_set("icc_profile", imaging::Bytes(100, 7));
    // A CMYK picture whose profile describes RGB.
    const Image cmyk = imaging::open_file(DIR + "p3_cmyk.jpg");
    ASSERT_EQ(cmyk.mode(), Mode::CMYK);
    Image grey_with_rgb_profile(Mode::L, 5, 3);
    grey_with_rgb_profile.info_set("icc_profile", *photo.info_get("icc_profile"));
    const Image* cases[] = {&none, &damaged, &cmyk, &grey_with_rgb_profile};
    for (const Image* img : cases) {
        EXPECT_FALSE(core::has_display_profile(*img));
        EXPECT_EQ(managed_rows(*img), plain_rows(*img));
    }
}

TEST(ColorManagement, TransparencyShowsTheBackgroundUnconverted) {
    const Image photo = imaging::open_file(DIR + "p3_photo.png");
    Image rgba = imaging::open_file(DIR + "p3_photo.png");
    rgba = imaging::convert(rgba, Mode::RGBA);
    rgba.info_set("icc_profile", *photo.info_get("icc_profile"));
    // Left half transparent, right half opaque.
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x)
            rgba.row(y)[4 * x + 3] = x < rgba.width() / 2 ? 0 : 255;
    const std::vector<uint8_t> shown = managed_rows(rgba, {}, {10, 20, 30});
    const std::vector<uint8_t> opaque = managed_rows(photo);
    const size_t stride = core::display_stride(rgba.width());
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x) {
            const size_t i = stride * static_cast<size_t>(y) + 3 * static_cast<size_t>(x);
            if (x < rgba.width() / 2) {
                ASSERT_EQ(shown[i], 30);
                ASSERT_EQ(shown[i + 1], 20);
                ASSERT_EQ(shown[i + 2], 10);
            } else {
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(shown[i + c], opaque[i + c], 1) << x << "," << y;
            }
        }
}

}  // namespace
