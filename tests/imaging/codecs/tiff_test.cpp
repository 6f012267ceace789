// TIFF: files from Pillow and ImageMagick, round trips per mode and compression, pages as
// frames, metadata (the EXIF block written as an Exif IFD, read back by exiftool), our files
// read by Pillow, and broken files.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

class Tiff : public ::testing::Test {
  protected:
    void SetUp() override { codec::register_tiff(); }
};

Image open_fixture(const std::string& name) {
    return open_memory(read_fixture("codecs/tiff/" + name));
}

TEST_F(Tiff, ReadsFilesOfOtherWriters) {
    struct Case {
        const char* file;
        Mode mode;
        const char* compression;
        double min_psnr;  // 0: exact
        bool inverted = false;
    };
    const Case cases[] = {
        {"pil_rgb.tif", Mode::RGB, "raw", 0},
        {"pil_rgb_lzw.tif", Mode::RGB, "tiff_lzw", 0},
        {"pil_rgb_deflate.tif", Mode::RGB, "tiff_adobe_deflate", 0},
        {"pil_rgb_packbits.tif", Mode::RGB, "packbits", 0},
        {"pil_rgb_jpeg.tif", Mode::RGB, "jpeg", 30},
        {"pil_rgba.tif", Mode::RGBA, "raw", 0},
        {"pil_cmyk.tif", Mode::CMYK, "raw", 0},
        {"pil_l.tif", Mode::L, "raw", 0},
        {"pil_la.tif", Mode::LA, "raw", 0},
        {"pil_i16.tif", Mode::I16, "raw", 0},
        {"pil_f.tif", Mode::F, "raw", 0},
        {"pil_1_g4.tif", Mode::One, "group4", 0},
        {"pil_p.tif", Mode::P, "raw", 0},
        // ImageMagick stores the grey values unchanged under min-is-white: they read inverted
        // (Pillow and ImageMagick agree), as the photometric tag says.
        {"im_l_miniswhite.tif", Mode::L, "tiff_adobe_deflate", 0, true},
        {"im_1_miniswhite.tif", Mode::One, "tiff_adobe_deflate", 0},
        {"im_rgb_tiled.tif", Mode::RGB, "tiff_adobe_deflate", 0},
        {"im_rgb_planar.tif", Mode::RGB, "tiff_adobe_deflate", 0},
        {"im_rgb16.tif", Mode::RGB, "tiff_adobe_deflate", 0},
        // 32-bit floating-point samples of 0..1.
        {"im_rgb_float.tif", Mode::RGB, "raw", 0},
        {"im_rgb_jpeg.tif", Mode::RGB, "jpeg", 30},
        // Associated alpha comes back straight, within the rounding of premultiplication.
        {"im_rgba_assoc.tif", Mode::RGBA, "tiff_adobe_deflate", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image img = open_fixture(c.file);
        EXPECT_EQ(img.format(), "TIFF");
        EXPECT_EQ(img.frame_count(), 1);
        ASSERT_EQ(img.info_get("compression")->as_text(), c.compression);
        Image want = pattern(c.mode);
        if (c.inverted)
            for (int y = 0; y < want.height(); ++y)
                for (int x = 0; x < want.width(); ++x)
                    want.row(y)[x] ^= 0xFF;
        if (c.min_psnr == 0) {
            EXPECT_TRUE(same_pixels(img, want));
        } else {
            EXPECT_GE(psnr(img, want), c.min_psnr);
        }
        if (c.mode == Mode::P) {
            const Bytes& rgb = img.palette().rgb;
            EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 24), Bytes(PALETTE8, PALETTE8 + 24));
        }
    }
}

// An uncompressed little-endian RGB TIFF of 32-bit floats, one strip, `samples` row by row.
Bytes float_rgb_tiff(int width, int height, const std::vector<float>& samples) {
    using codec::put_u16le;
    using codec::put_u32le;
    Bytes out = {'I', 'I', 42, 0};
    const uint32_t data_bytes = static_cast<uint32_t>(4 * samples.size());
    put_u32le(out, 8 + data_bytes + 12);  // the IFD after the pixels and two 3-short arrays
    for (float v : samples) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put_u32le(out, bits);
    }
    const uint32_t bps_at = 8 + data_bytes, format_at = bps_at + 6;
    for (unsigned v : {32u, 32u, 32u, 3u, 3u, 3u})  // BitsPerSample, SampleFormat (IEEE)
        put_u16le(out, v);
    const std::pair<unsigned, std::pair<unsigned, uint32_t>> tags[] = {
        // tag -> (count, value or offset); LONG for the strip entries, SHORT for the others
        {256, {1, static_cast<uint32_t>(width)}},
        {257, {1, static_cast<uint32_t>(height)}},
        {258, {3, bps_at}},
        {259, {1, 1}},
        {262, {1, 2}},
        {273, {1, 8}},
        {277, {1, 3}},
        {278, {1, static_cast<uint32_t>(height)}},
        {279, {1, data_bytes}},
        {339, {3, format_at}},
    };
    put_u16le(out, static_cast<unsigned>(std::size(tags)));
    for (const auto& [tag, entry] : tags) {
        put_u16le(out, tag);
        put_u16le(out, tag == 273 || tag == 279 ? 4 : 3);
        put_u32le(out, entry.first);
        put_u32le(out, entry.second);
    }
    put_u32le(out, 0);
    return out;
}

TEST_F(Tiff, FloatColourIsScaledFromUnitRangeAndClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Image img = open_memory(float_rgb_tiff(2, 1, {-0.5f, 0.5f, 2.0f, nan, 1.0f, 0.25f}));
    ASSERT_EQ(img.mode(), Mode::RGB);
    EXPECT_EQ(img.get_pixel(0, 0), Pixel::of({0, 128, 255}));
    EXPECT_EQ(img.get_pixel(1, 0), Pixel::of({0, 255, 64}));
}

TEST_F(Tiff, TwelveBitSamplesKeepTheirHighEightBits) {
    // make_12bit_fixtures.py: sample c of pixel x, y = (977x + 1531y + 400c) % 4096;
    // ImageMagick's copy, through its 16-bit samples, is a step off in a few places.
    struct Case {
        const char* file;
        Mode mode;
        int tolerance;
    };
    const Case cases[] = {
        {"l12.tif", Mode::L, 0},
        {"rgb12.tif", Mode::RGB, 0},
        {"rgb12_planar.tif", Mode::RGB, 0},
        {"im_rgb12_lzw.tif", Mode::RGB, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const Image img = open_fixture(k.file);
        ASSERT_EQ(img.mode(), k.mode);
        ASSERT_EQ(img.width(), 5);
        ASSERT_EQ(img.height(), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                for (int c = 0; c < img.bands(); ++c)
                    ASSERT_NEAR(img.row(y)[x * img.bands() + c],
                                (977 * x + 1531 * y + 400 * c) % 4096 >> 4, k.tolerance)
                        << x << "," << y << " " << c;
    }
}

TEST_F(Tiff, UnusualLayoutsGoThroughTheRgbaInterface) {
    // CIELab has no mode of its own: libtiff converts it to RGB.
    Image img = open_fixture("im_lab.tif");
    ASSERT_EQ(img.mode(), Mode::RGBA);
    Image rgb(Mode::RGB, img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            EXPECT_EQ(img.row(y)[4 * x + 3], 255);
            std::memcpy(rgb.row(y) + 3 * x, img.row(y) + 4 * x, 3);
        }
    EXPECT_GE(psnr(rgb, pattern(Mode::RGB)), 30);
}

TEST_F(Tiff, ResolutionInDpi) {
    Image img = open_fixture("pil_rgb_lzw.tif");
    EXPECT_EQ(img.info_get("dpi")->as_list(), (InfoList{300.0, 150.0}));
}

TEST_F(Tiff, CameraMetadataBecomesAnExifBlock) {
    Image img = open_fixture("pil_exif.tif");
    const Bytes& block = img.info_get("exif")->as_bytes();
    const exif::ExifData d = exif::parse_exif(block);
    EXPECT_EQ(exif::entry_text(*d.find(exif::IfdKind::Ifd0, 0x010F)), "Velumo Camera");
    EXPECT_EQ(exif::entry_text(*d.find(exif::IfdKind::Exif, 0x829A)), "0.01");
    EXPECT_EQ(exif::entry_text(*d.find(exif::IfdKind::Gps, 0x0002)), "(52, 30, 15.5)");
    // The pixel layout tags of the file stay out of it.
    EXPECT_EQ(d.find(exif::IfdKind::Ifd0, 0x0111), nullptr);
    EXPECT_EQ(open_fixture("pil_rgb.tif").info_get("exif"), nullptr);
}

TEST_F(Tiff, PagesAreFramesDecodedInPlace) {
    Image img = open_fixture("pil_pages.tif");
    ASSERT_EQ(img.frame_count(), 3);
    const Mode modes[] = {Mode::RGB, Mode::L, Mode::One};
    for (int i : {1, 2, 0, 2}) {
        img.seek(i);
        EXPECT_EQ(img.frame_index(), i);
        EXPECT_TRUE(same_pixels(img, pattern(modes[i]))) << "page " << i;
    }
    EXPECT_THROW(img.seek(3), Error);
}

struct RoundTrip {
    Mode mode;
    const char* compression;
    double min_psnr;  // 0: exact
};

class TiffRoundTrip : public ::testing::TestWithParam<RoundTrip> {
  protected:
    void SetUp() override { codec::register_tiff(); }
};

TEST_P(TiffRoundTrip, WritesAndReadsBack) {
    const RoundTrip& c = GetParam();
    const Image src = c.min_psnr == 0 ? pattern(c.mode) : smooth(c.mode);
    const Bytes file = save_memory(src, "TIFF", {{"compression", c.compression}});
    Image back = open_memory(file);
    if (c.min_psnr == 0) {
        EXPECT_TRUE(same_pixels(back, src));
    } else {
        EXPECT_GE(psnr(back, src), c.min_psnr);
    }
    if (c.mode == Mode::P || c.mode == Mode::PA) {
        EXPECT_EQ(back.palette().size(), 256);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TiffRoundTrip,
    ::testing::Values(RoundTrip{Mode::One, "raw", 0}, RoundTrip{Mode::One, "group4", 0},
                      RoundTrip{Mode::One, "packbits", 0}, RoundTrip{Mode::L, "raw", 0},
                      RoundTrip{Mode::L, "jpeg", 35}, RoundTrip{Mode::LA, "tiff_lzw", 0},
                      RoundTrip{Mode::P, "tiff_adobe_deflate", 0}, RoundTrip{Mode::PA, "raw", 0},
                      RoundTrip{Mode::RGB, "raw", 0}, RoundTrip{Mode::RGB, "tiff_lzw", 0},
                      RoundTrip{Mode::RGB, "tiff_adobe_deflate", 0},
                      RoundTrip{Mode::RGB, "packbits", 0}, RoundTrip{Mode::RGB, "jpeg", 30},
                      RoundTrip{Mode::RGBA, "tiff_lzw", 0}, RoundTrip{Mode::CMYK, "raw", 0},
                      RoundTrip{Mode::I16, "tiff_adobe_deflate", 0}, RoundTrip{Mode::I, "raw", 0},
                      RoundTrip{Mode::F, "tiff_lzw", 0}),
    [](const auto& param_info) {
        std::string name =
            std::string(mode_name(param_info.param.mode)) + "_" + param_info.param.compression;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(Tiff, JpegQualityChangesTheSize) {
    const Image src = smooth(Mode::RGB, 120, 80);
    const Bytes low = save_memory(src, "TIFF", {{"compression", "jpeg"}, {"quality", 20}});
    const Bytes high = save_memory(src, "TIFF", {{"compression", "jpeg"}, {"quality", 95}});
    EXPECT_LT(low.size(), high.size());
    EXPECT_GE(psnr(open_memory(high), src), 35);
}

TEST_F(Tiff, WritesPagesDpiAndProfile) {
    const Image first = pattern(Mode::RGB);
    const Image second = pattern(Mode::One, 17, 9);
    const Image third = pattern(Mode::I16);
    const Bytes icc{'f', 'a', 'k', 'e', ' ', 'i', 'c', 'c'};
    SaveOptions options{
        {"save_all", 1}, {"dpi", 200}, {"icc_profile", icc}, {"compression", "tiff_lzw"}};
    options.append_images = {&second, &third};
    Image back = open_memory(save_memory(first, "TIFF", options));
    ASSERT_EQ(back.frame_count(), 3);
    EXPECT_TRUE(same_pixels(back, first));
    EXPECT_EQ(back.info_get("dpi")->as_list(), (InfoList{200.0, 200.0}));
    EXPECT_EQ(back.info_get("icc_profile")->as_bytes(), icc);
    back.seek(1);
    EXPECT_TRUE(same_pixels(back, second));
    back.seek(2);
    EXPECT_TRUE(same_pixels(back, third));

    // Without save_all only the first image is written.
    options.erase("save_all");
    EXPECT_EQ(open_memory(save_memory(first, "TIFF", options)).frame_count(), 1);
}

TEST_F(Tiff, RefusesWhatItCannotWrite) {
    EXPECT_THROW(save_memory(pattern(Mode::RGB), "TIFF", {{"compression", "group4"}}), ModeError);
    EXPECT_THROW(save_memory(pattern(Mode::RGBA), "TIFF", {{"compression", "jpeg"}}), ModeError);
    EXPECT_THROW(save_memory(Image(Mode::YCbCr, 4, 4), "TIFF"), ModeError);
    EXPECT_THROW(save_memory(pattern(Mode::RGB), "TIFF", {{"compression", "lzma9"}}), Error);
}

TEST_F(Tiff, BrokenFilesGiveErrors) {
    const Bytes good = save_memory(pattern(Mode::RGB), "TIFF", {{"compression", "tiff_lzw"}});
    std::vector<Bytes> cases;
    cases.push_back({'I', 'I', 42, 0});
    cases.push_back({'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0});
    cases.push_back(Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
    Bytes garbled = good;
    for (size_t i = 8; i < 200 && i < garbled.size(); ++i)
        garbled[i] ^= 0x5A;
    cases.push_back(garbled);
    for (const Bytes& data : cases) {
        try {
            open_memory(data);
        } catch (const Error& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
            continue;
        }
        ADD_FAILURE() << "accepted " << data.size() << " bytes";
    }
}

TEST_F(Tiff, PillowReadsOurFiles) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP() << "no Pillow here";
    const auto dir = temp_dir("tiff_pillow");
    struct Case {
        Mode mode;
        const char* compression;
        double min_psnr;
    };
    const Case cases[] = {
        {Mode::One, "group4", 0},    {Mode::L, "raw", 0},
        {Mode::P, "tiff_lzw", 0},    {Mode::RGB, "jpeg", 30},
        {Mode::RGBA, "packbits", 0}, {Mode::CMYK, "raw", 0},
        {Mode::I16, "tiff_lzw", 0},  {Mode::F, "raw", 0},
        {Mode::LA, "raw", 0},        {Mode::RGB, "tiff_adobe_deflate", 0},
    };
    std::vector<Image> images;
    for (const Case& c : cases)
        images.push_back(c.min_psnr == 0 ? pattern(c.mode) : smooth(c.mode));
    std::vector<PillowCheck> checks;
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto path = dir / ("f" + std::to_string(i) + ".tif");
        write_bytes(path, save_memory(images[i], "TIFF", {{"compression", cases[i].compression}}));
        checks.push_back({path, 0, &images[i], cases[i].min_psnr});
    }
    SaveOptions pages{{"save_all", 1}};
    pages.append_images = {&images[0]};
    write_bytes(dir / "pages.tif", save_memory(images[3], "TIFF", pages));
    checks.push_back({dir / "pages.tif", 1, &images[0], 0});

    const auto results = pillow_results(checks);
    ASSERT_EQ(results.size(), checks.size());
    for (size_t i = 0; i < checks.size(); ++i)
        EXPECT_EQ(results[i], "OK") << checks[i].file;
}

exif::Entry ascii_entry(uint16_t tag, const std::string& text) {
    exif::Entry e{tag, exif::Type::Ascii, static_cast<uint32_t>(text.size() + 1)};
    e.text = text;
    return e;
}

exif::Entry short_entry(uint16_t tag, int64_t value) {
    exif::Entry e{tag, exif::Type::Short, 1};
    e.ints = {value};
    return e;
}

// A camera's block: descriptive IFD0 tags with orientation 6, and an Exif IFD with entries
// libtiff knows, a maker note and a tag no list knows.
Bytes camera_exif() {
    exif::ExifData d;
    d.ifd0 = {ascii_entry(0x010F, "Velumo Camera"), ascii_entry(0x0110, "VC-1"),
              short_entry(0x0112, 6), ascii_entry(0x0132, "2024:05:06 07:08:09"),
              ascii_entry(0x8298, "Somebody")};
    exif::Entry exposure{0x829A, exif::Type::Rational, 1};
    exposure.rationals = {{1, 250}};
    exif::Entry fnumber{0x829D, exif::Type::Rational, 1};
    fnumber.rationals = {{28, 10}};
    exif::Entry version{0x9000, exif::Type::Undefined, 4};
    version.bytes = {'0', '2', '3', '2'};
    exif::Entry lens{0xA432, exif::Type::Rational, 4};
    lens.rationals = {{24, 1}, {70, 1}, {28, 10}, {28, 10}};
    exif::Entry maker{0x927C, exif::Type::Undefined, 6};
    maker.bytes = {1, 2, 3, 4, 5, 6};
    exif::Entry unknown{0xEEEE, exif::Type::Long, 1};
    unknown.ints = {7};
    d.exif = {exposure,
              fnumber,
              short_entry(0x8827, 200),  // ISO
              version,
              ascii_entry(0x9003, "2024:05:06 07:08:09"),
              maker,
              lens,
              unknown};
    return exif::build_exif(d);
}

TEST_F(Tiff, WritesTheExifBlockAsAnExifIfd) {
    const Image img = pattern(Mode::RGB);
    const Bytes file = save_memory(img, "TIFF", {{"exif", camera_exif()}});
    const Image back = open_memory(file);
    EXPECT_TRUE(same_pixels(back, img));
    EXPECT_EQ(back.info_get("orientation"), nullptr);
    const exif::ExifData d = exif::parse_exif(back.info_get("exif")->as_bytes());
    using exif::IfdKind;
    EXPECT_EQ(d.find(IfdKind::Ifd0, 0x010F)->text, "Velumo Camera");
    EXPECT_EQ(d.find(IfdKind::Ifd0, 0x0110)->text, "VC-1");
    EXPECT_EQ(d.find(IfdKind::Ifd0, 0x8298)->text, "Somebody");
    EXPECT_EQ(d.find(IfdKind::Ifd0, 0x0112)->ints.at(0), 1);
    EXPECT_EQ(d.find(IfdKind::Exif, 0x9003)->text, "2024:05:06 07:08:09");
    EXPECT_NEAR(d.find(IfdKind::Exif, 0x829A)->rationals.at(0).value(), 0.004, 1e-9);
    EXPECT_NEAR(d.find(IfdKind::Exif, 0x829D)->rationals.at(0).value(), 2.8, 1e-6);
    EXPECT_EQ(d.find(IfdKind::Exif, 0x8827)->ints.at(0), 200);
    EXPECT_EQ(d.find(IfdKind::Exif, 0x9000)->bytes, (Bytes{'0', '2', '3', '2'}));
    EXPECT_EQ(d.find(IfdKind::Exif, 0xA432)->rationals.size(), 4u);
    EXPECT_EQ(d.find(IfdKind::Exif, 0x927C), nullptr);
    EXPECT_EQ(d.find(IfdKind::Exif, 0xEEEE), nullptr);

    // With pages and JPEG compression the first page carries it.
    const Image second = pattern(Mode::L);
    SaveOptions pages{{"exif", camera_exif()}, {"save_all", 1}, {"compression", "jpeg"}};
    pages.append_images = {&second};
    const Bytes paged = save_memory(img, "TIFF", pages);
    Image paged_back = open_memory(paged);
    EXPECT_EQ(paged_back.frame_count(), 2);
    EXPECT_EQ(
        exif::parse_exif(paged_back.info_get("exif")->as_bytes()).find(IfdKind::Exif, 0x9003)->text,
        "2024:05:06 07:08:09");
    paged_back.seek(1);
    EXPECT_EQ(paged_back.mode(), Mode::L);
    EXPECT_EQ(paged_back.info_get("exif"), nullptr);

    if (!have_tool("/usr/bin/exiftool")) GTEST_SKIP() << "no exiftool here";
    const auto dir = temp_dir("tiff_exif");
    write_bytes(dir / "paged.tif", paged);
    EXPECT_NE(run("/usr/bin/exiftool -j -DateTimeOriginal '" + (dir / "paged.tif").string() + "'")
                  .find("\"DateTimeOriginal\": \"2024:05:06 07:08:09\""),
              std::string::npos);
    const auto path = dir / "camera.tif";
    write_bytes(path, file);
    const std::string json =
        run("/usr/bin/exiftool -j -n -Make -Model -DateTimeOriginal "
            "-ExposureTime -ISO -Orientation '" +
            path.string() + "'");
    for (const char* field : {"\"Make\": \"Velumo Camera\"", "\"Model\": \"VC-1\"",
                              "\"DateTimeOriginal\": \"2024:05:06 07:08:09\"",
                              "\"ExposureTime\": 0.004", "\"ISO\": 200", "\"Orientation\": 1"})
        EXPECT_NE(json.find(field), std::string::npos) << field << " not in " << json;
}

TEST_F(Tiff, ADamagedExifBlockIsLeftOut) {
    const Image img = pattern(Mode::RGB);
    const Bytes cases[] = {
        {'E', 'x', 'i', 'f', 0, 0, 'x', 'y', 'z'},
        {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0},  // IFD0 past the end
    };
    for (const Bytes& block : cases) {
        const Image back = open_memory(save_memory(img, "TIFF", {{"exif", block}}));
        EXPECT_TRUE(same_pixels(back, img));
        EXPECT_EQ(back.info_get("exif"), nullptr);
    }
}

}  // namespace
}  // namespace imaging
