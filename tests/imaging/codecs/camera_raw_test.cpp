// Camera raw files: our DNGs (Bayer 12 and 14 bits, linear RGB; tests/data/codecs/camera_raw,
// made by make_fixtures.py) developed as LibRaw's dcraw_emu -w develops them, their EXIF, the
// embedded preview turned as the picture, damaged and oversized files, and detection beside the
// TIFF reader, which keeps every plain TIFF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/checked.h"
#include "imaging/codecs/camera_raw.h"
#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/orientation.h"
#include "imaging/ops/resize.h"
#include "imaging/ops/transpose.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

std::filesystem::path fixture_path(const std::string& name) {
    return std::filesystem::path(VELUMO_TEST_DATA_DIR) / "codecs/camera_raw" / name;
}

Bytes fixture_bytes(const std::string& name) {
    return read_fixture("codecs/camera_raw/" + name);
}

// The largest difference of any sample of two images of one mode and size.
int max_difference(const Image& a, const Image& b) {
    EXPECT_EQ(a.mode(), b.mode());
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    if (a.mode() != b.mode() || a.width() != b.width() || a.height() != b.height()) return 256;
    int worst = 0;
    const size_t row = static_cast<size_t>(a.width()) * a.pixel_size();
    for (int y = 0; y < a.height(); ++y)
        for (size_t i = 0; i < row; ++i)
            worst = std::max(worst, std::abs(int(a.row(y)[i]) - int(b.row(y)[i])));
    return worst;
}

struct Case {
    const char* file;
    int width, height;  // upright
    bool preview;
};

const Case CASES[] = {
    {"bayer12.dng", 64, 48, true},
    {"bayer14.dng", 48, 64, true},  // orientation 6
    {"linear.dng", 64, 48, false},  // orientation 3
};

class CameraRawFixtures : public ::testing::TestWithParam<Case> {};

TEST_P(CameraRawFixtures, OpensUprightAsCameraRaw) {
    const Case& c = GetParam();
    const Image image = open_memory(fixture_bytes(c.file));
    EXPECT_EQ(image.format(), "CAMERA RAW");
    EXPECT_EQ(image.mode(), Mode::RGB);
    EXPECT_EQ(image.width(), c.width);
    EXPECT_EQ(image.height(), c.height);
    // LibRaw turned it: nothing may turn it again.
    EXPECT_EQ(pending_orientation(image), 1);
}

// dcraw_emu -w (Debian's libraw-bin) develops the same file to within a level.
TEST_P(CameraRawFixtures, MatchesDcrawEmu) {
    if (!have_tool("/usr/bin/dcraw_emu")) GTEST_SKIP() << "no dcraw_emu here";
    const Case& c = GetParam();
    int status = 0;
    const std::string ppm =
        run("/usr/bin/dcraw_emu -w -Z - " + fixture_path(c.file).string(), &status);
    ASSERT_EQ(status, 0);
    const Image theirs = open_memory(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ppm.data()), ppm.size()));
    const Image ours = open_memory(fixture_bytes(c.file));
    EXPECT_LE(max_difference(ours, theirs), 1);
}

TEST_P(CameraRawFixtures, CarriesTheCamerasExif) {
    const Case& c = GetParam();
    const Image image = open_memory(fixture_bytes(c.file));
    const InfoValue* block = image.info_get("exif");
    ASSERT_NE(block, nullptr);
    const exif::ExifData ex = exif::parse_exif(block->as_bytes());
    const exif::Entry* make = ex.find(exif::IfdKind::Ifd0, 271);
    const exif::Entry* model = ex.find(exif::IfdKind::Ifd0, 272);
    ASSERT_TRUE(make && model);
    EXPECT_EQ(make->text, "Velumo Test");
    EXPECT_FALSE(model->text.empty());
    const exif::Entry* exposure = ex.find(exif::IfdKind::Exif, 0x829A);
    ASSERT_NE(exposure, nullptr);
    ASSERT_EQ(exposure->rationals.size(), 1u);
    EXPECT_EQ(exposure->rationals[0], (exif::Rational{1, 250}));
    const exif::Entry* iso = ex.find(exif::IfdKind::Exif, 0x8827);
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->ints.at(0), 400);
    const exif::Entry* focal = ex.find(exif::IfdKind::Exif, 0x920A);
    ASSERT_NE(focal, nullptr);
    EXPECT_DOUBLE_EQ(focal->rationals.at(0).value(), 35.0);
    const exif::Entry* date = ex.find(exif::IfdKind::Exif, 0x9003);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text, "2024:05:17 14:03:21");
    // The block describes the developed picture: upright, none of the sensor data's layout.
    EXPECT_EQ(exif_orientation(block->as_bytes()), 1);
    EXPECT_EQ(ex.find(exif::IfdKind::Ifd0, 273), nullptr);    // StripOffsets
    EXPECT_EQ(ex.find(exif::IfdKind::Ifd0, 50706), nullptr);  // DNGVersion
}

// The embedded preview is found, turned as the full picture, and shows the same scene.
TEST_P(CameraRawFixtures, PreviewStandsForThePicture) {
    const Case& c = GetParam();
    const Bytes data = fixture_bytes(c.file);
    const std::optional<CameraRawPreview> preview = camera_raw_preview(data);
    if (!c.preview) {
        EXPECT_FALSE(preview.has_value());
        return;
    }
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->full_width, c.width);
    EXPECT_EQ(preview->full_height, c.height);
    const Image& small = preview->image;
    ASSERT_EQ(small.mode(), Mode::RGB);
    EXPECT_EQ(small.width(), c.width / 2);
    EXPECT_EQ(small.height(), c.height / 2);
    // Closer to the developed picture than the same turned half a turn (a wrong orientation).
    const Image full = resize(open_memory(data), small.width(), small.height(), Resample::Box);
    const Image turned = transpose(full, Transpose::ROTATE_180);
    EXPECT_GT(psnr(small, full), psnr(small, turned) + 3);
}

INSTANTIATE_TEST_SUITE_P(Dng, CameraRawFixtures, ::testing::ValuesIn(CASES), [](const auto& test) {
    std::string name = test.param.file;
    name.resize(name.find('.'));
    return name;
});

TEST(CameraRaw, DamagedFilesAreErrors) {
    const Bytes good = fixture_bytes("bayer12.dng");
    struct Damage {
        const char* what;
        Bytes data;
    };
    std::vector<Damage> cases;
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + 16)});
    cases.push_back({"IFD cut", Bytes(good.begin(), good.begin() + 200)});
    cases.push_back({"sensor data cut", Bytes(good.begin(), good.begin() + good.size() / 2)});
    // IFD0 claims 65535 entries.
    cases.push_back({"entry count", patched(good, 8, {0xFF, 0xFF})});
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        EXPECT_THROW(open_memory(d.data, std::vector<std::string>{"CAMERA RAW"}), Error);
        // The preview never crashes either: an error or nothing.
        try {
            (void)camera_raw_preview(d.data);
        } catch (const Error&) {
        }
    }
}

// A file declaring a picture beyond the pixel budget, or far beyond what its bytes can hold,
// is refused before LibRaw allocates it.
TEST(CameraRaw, OversizedPicturesAreRefused) {
    // IFD0's ImageWidth and ImageLength (LONG values) set to side x side.
    auto sized = [](uint32_t side) {
        Bytes file = fixture_bytes("bayer12.dng");
        size_t patched_fields = 0;
        const uint16_t entries = static_cast<uint16_t>(file[8] | file[9] << 8);
        for (uint16_t i = 0; i < entries; ++i) {
            const size_t at = 10 + 12 * size_t{i};
            const uint16_t tag = static_cast<uint16_t>(file[at] | file[at + 1] << 8);
            if (tag == 256 || tag == 257) {
                for (int k = 0; k < 4; ++k)
                    file[at + 8 + k] = static_cast<uint8_t>(side >> (8 * k));
                ++patched_fields;
            }
        }
        EXPECT_EQ(patched_fields, 2u);
        return file;
    };
    const struct {
        uint32_t side;
        const char* error;
    } cases[] = {
        {60000, "image too large"},            // beyond the pixel budget
        {8000, "too little camera raw data"},  // within it, but not in 6 KB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const Bytes file = sized(c.side);
        for (bool preview : {false, true}) {
            try {
                if (preview)
                    (void)camera_raw_preview(file);
                else
                    (void)open_memory(file);
                ADD_FAILURE() << "opened";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
        }
    }
    const uint64_t budget = pixel_budget();
    set_pixel_budget(1000);
    EXPECT_THROW(open_memory(fixture_bytes("bayer12.dng")), Error);
    EXPECT_THROW(camera_raw_preview(fixture_bytes("bayer12.dng")), Error);
    set_pixel_budget(budget);
}

// Every TIFF among the test files stays a TIFF; the camera reader takes our DNGs by content,
// whatever their name.
TEST(CameraRaw, DetectionLeavesPlainTiffsAlone) {
    size_t tiffs = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(VELUMO_TEST_DATA_DIR))) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".tif" && ext != ".tiff") continue;
        SCOPED_TRACE(entry.path().string());
        const Bytes data = read_file(entry.path());
        EXPECT_FALSE(is_camera_raw(data));
        EXPECT_EQ(detect_format(data), "TIFF");
        ++tiffs;
    }
    EXPECT_GT(tiffs, 0u);
    for (const Case& c : CASES)
        EXPECT_EQ(detect_format(fixture_bytes(c.file)), "CAMERA RAW") << c.file;
    for (const char* ext :
         {".dng", ".CR2", ".cr3", ".nef", ".arw", ".orf", ".rw2", ".raf", ".pef", ".srw"})
        EXPECT_EQ(format_for_extension(ext), "CAMERA RAW") << ext;
}

// The other camera containers, recognised by their own marks.
TEST(CameraRaw, RecognisesCameraContainers) {
    auto bytes = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    using namespace std::string_view_literals;
    EXPECT_TRUE(is_camera_raw(bytes("FUJIFILMCCD-RAW 0201FF383501"sv)));
    EXPECT_TRUE(
        is_camera_raw(bytes("\0\0\0\x18"
                            "ftypcrx \0\0\0\1crx isom"sv)));
    EXPECT_TRUE(is_camera_raw(bytes("IIRO\x08\0\0\0\0\0"sv)));
    EXPECT_TRUE(is_camera_raw(bytes("IIU\0\x08\0\0\0\0\0"sv)));
    EXPECT_TRUE(is_camera_raw(bytes("II*\0\x10\0\0\0CR\x02\0\0\0\0\0"sv)));
    // An HEIF and a bare TIFF header are not.
    EXPECT_FALSE(
        is_camera_raw(bytes("\0\0\0\x18"
                            "ftypheic\0\0\0\0mif1heic"sv)));
    EXPECT_FALSE(is_camera_raw(bytes("II*\0\x08\0\0\0\0\0\0\0\0\0"sv)));
}

}  // namespace
}  // namespace imaging
