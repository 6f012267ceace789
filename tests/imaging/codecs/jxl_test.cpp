// JPEG XL: files from cjxl (8- and 16-bit, lossy, animated, with metadata, a recompressed
// JPEG with its orientation), round trips of every mode, the writer's options, animations and
// metadata boxes, lossless JPEG recompression, djxl and cjxl both ways, and broken files.
#include <gtest/gtest.h>
#include <lcms2.h>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/jxl.h"
#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/orientation.h"
#include "imaging/ops/convert.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

class Jxl : public ::testing::Test {
  protected:
    void SetUp() override {
        codec::register_jxl();
        codec::register_jpeg();
        codec::register_png();
    }
};

Bytes jxl_fixture(const std::string& name) {
    return read_fixture("codecs/jxl/" + name);
}

// Frame i of the fixture animation: the pattern rotated left by 5 i pixels, opaque.
Image shifted_frame(int i) {
    const Image base = pattern(Mode::RGBA);
    Image out(Mode::RGBA, base.width(), base.height());
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x) {
            Pixel p = base.get_pixel((x + 5 * i) % base.width(), y);
            p.v[3] = 255;
            out.put_pixel(x, y, p);
        }
    return out;
}

// The 16-bit colour fixture as the reader gives it: the high byte of every sample.
Image rgb16_high_bytes() {
    Image out(Mode::RGB, 40, 28);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 40; ++x)
            out.put_pixel(
                x, y,
                Pixel::of({double((1000 * x + 900 * y + 1) >> 8), double((16 * x + 8) % 256),
                           double((65535 - 300 * (x + y)) >> 8)}));
    return out;
}

std::string exif_model(const Image& image) {
    const InfoValue* v = image.info_get("exif");
    if (!v) return "(no exif)";
    const exif::ExifData data = exif::parse_exif(v->as_bytes());
    const exif::Entry* e = data.find(exif::IfdKind::Ifd0, 0x0110);
    return e ? exif::entry_text(*e) : "(no model)";
}

TEST_F(Jxl, ReadsFilesOfCjxl) {
    struct Case {
        const char* file;
        Image expected;
        double min_psnr;  // 0: exact
    };
    const Case cases[] = {
        {"cjxl_lossless_rgb.jxl", pattern(Mode::RGB), 0},
        {"cjxl_lossless_rgba.jxl", pattern(Mode::RGBA), 0},
        {"cjxl_lossless_l.jxl", convert(pattern(Mode::RGB), Mode::L), 0},
        {"cjxl_grey16.jxl", pattern(Mode::I16), 0},
        {"cjxl_rgb16.jxl", rgb16_high_bytes(), 0},
        {"cjxl_lossy.jxl", smooth(Mode::RGB), 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes data = jxl_fixture(c.file);
        EXPECT_EQ(detect_format(data), "JXL");
        Image img = open_memory(data);
        EXPECT_EQ(img.format(), "JXL");
        EXPECT_EQ(img.frame_count(), 1);
        EXPECT_EQ(img.info_get("duration"), nullptr);
        // An encoded colour space comes as the profile libjxl writes for it.
        const InfoValue* icc = img.info_get("icc_profile");
        ASSERT_NE(icc, nullptr);
        EXPECT_GT(icc->as_bytes().size(), 128u);
        if (c.min_psnr == 0) {
            EXPECT_TRUE(same_pixels(img, c.expected));
        } else {
            ASSERT_EQ(img.mode(), c.expected.mode());
            EXPECT_GE(psnr(img, c.expected), c.min_psnr);
        }
    }
}

TEST_F(Jxl, DetectsCodestreamAndContainerOnly) {
    const uint8_t codestream[] = {0xFF, 0x0A, 0xFA, 0x12};
    const uint8_t container[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    const uint8_t other_box[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
    EXPECT_EQ(detect_format(codestream), "JXL");
    EXPECT_EQ(detect_format(container), "JXL");
    EXPECT_NE(detect_format(other_box), "JXL");
    EXPECT_NE(detect_format(jpeg), "JXL");
    EXPECT_EQ(format_for_extension(".JXL"), "JXL");
}

TEST_F(Jxl, AnimationFramesAndDurations) {
    Image img = open_memory(jxl_fixture("cjxl_anim.jxl"));
    ASSERT_EQ(img.frame_count(), 3);
    // cjxl 0.7 does not carry the APNG's loop count: 0, for ever.
    EXPECT_EQ(img.info_get("loop")->as_int(), 0);
    const int64_t durations[] = {50, 100, 150};
    // Out of order, so the decoder has to rewind and to skip.
    for (int i : {0, 2, 1, 0, 2, 2}) {
        img.seek(i);
        EXPECT_TRUE(same_pixels(img, shifted_frame(i))) << "frame " << i;
        EXPECT_EQ(img.info_get("duration")->as_int(), durations[i]);
    }
}

TEST_F(Jxl, ReadsProfileAndCompressedExifBox) {
    Image img = open_memory(jxl_fixture("cjxl_meta.jxl"));
    // The JPEG's sRGB profile from lcms, as the file keeps it.
    const Bytes& icc = img.info_get("icc_profile")->as_bytes();
    ASSERT_GE(icc.size(), 40u);
    EXPECT_EQ(std::string(icc.begin() + 4, icc.begin() + 8), "lcms");
    EXPECT_EQ(exif_model(img), "Vlmo");
    // The EXIF box of a recompressed JPEG is Brotli-compressed ('brob').
    EXPECT_EQ(std::string(img.info_get("exif")->as_bytes().begin(),
                          img.info_get("exif")->as_bytes().begin() + 6),
              std::string("Exif\0\0", 6));
}

TEST_F(Jxl, OrientationIsLeftForTheProgramToApplyOnce) {
    // A JPEG whose EXIF says 6, recompressed by cjxl: the codestream says 6 as well.
    Image img = open_memory(jxl_fixture("cjxl_orient6.jxl"));
    EXPECT_EQ(img.width(), 40);  // libjxl did not turn it
    EXPECT_EQ(img.height(), 28);
    EXPECT_EQ(pending_orientation(img), 6);
    const Image stored = img.copy();
    ASSERT_TRUE(turn_upright(img));
    EXPECT_EQ(img.width(), 28);
    EXPECT_EQ(img.height(), 40);
    EXPECT_EQ(pending_orientation(img), 1);
    EXPECT_TRUE(same_pixels(img, turned_upright(stored, 6)));
    // The stored pixels are the JPEG's own.
    Image jpeg = open_memory(save_memory(pattern(Mode::RGB), "JPEG", {{"quality", 90}}));
    EXPECT_GE(psnr(stored, jpeg), 30);
}

struct RoundTrip {
    Mode mode;
    bool lossless;
    Mode read_mode;
    double min_psnr;  // 0: exact
};

class JxlRoundTrip : public ::testing::TestWithParam<RoundTrip> {
  protected:
    void SetUp() override { codec::register_jxl(); }
};

TEST_P(JxlRoundTrip, WritesAndReadsBack) {
    const RoundTrip& c = GetParam();
    const Image src = c.lossless || c.mode == Mode::I16 ? pattern(c.mode) : smooth(c.mode);
    Image back = open_memory(save_memory(src, "JXL", {{"lossless", c.lossless ? 1 : 0}}));
    ASSERT_EQ(back.mode(), c.read_mode);
    const Image expected = c.mode == c.read_mode ? src.copy() : convert(src, c.read_mode);
    if (c.min_psnr == 0) {
        EXPECT_TRUE(same_pixels(back, expected));
    } else {
        EXPECT_GE(psnr(back, expected), c.min_psnr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, JxlRoundTrip,
    ::testing::Values(
        RoundTrip{Mode::RGB, true, Mode::RGB, 0}, RoundTrip{Mode::RGBA, true, Mode::RGBA, 0},
        RoundTrip{Mode::L, true, Mode::L, 0}, RoundTrip{Mode::LA, true, Mode::LA, 0},
        RoundTrip{Mode::I16, true, Mode::I16, 0}, RoundTrip{Mode::RGB, false, Mode::RGB, 38},
        RoundTrip{Mode::RGBA, false, Mode::RGBA, 36}, RoundTrip{Mode::L, false, Mode::L, 38},
        RoundTrip{Mode::P, true, Mode::RGB, 0}, RoundTrip{Mode::PA, true, Mode::RGBA, 0},
        RoundTrip{Mode::CMYK, true, Mode::RGB, 0}, RoundTrip{Mode::One, true, Mode::L, 0}),
    [](const auto& param_info) {
        return std::string(param_info.param.mode == Mode::One ? "bilevel"
                           : param_info.param.mode == Mode::I16
                               ? "I16"
                               : mode_name(param_info.param.mode)) +
               (param_info.param.lossless ? "_lossless" : "_lossy");
    });

TEST_F(Jxl, DistanceQualityAndEffort) {
    const Image src = smooth(Mode::RGB, 128, 96);
    const Bytes coarse = save_memory(src, "JXL", {{"distance", 6.0}});
    const Bytes fine = save_memory(src, "JXL", {{"distance", 0.5}});
    EXPECT_LT(coarse.size(), fine.size());
    EXPECT_GT(psnr(open_memory(fine), src), psnr(open_memory(coarse), src));
    // Quality maps to a distance as cjxl maps it: 90 is distance 1.0, the default.
    EXPECT_EQ(save_memory(src, "JXL", {{"quality", 90}}), save_memory(src, "JXL"));
    EXPECT_EQ(save_memory(src, "JXL", {{"quality", 50}}),
              save_memory(src, "JXL", {{"distance", 4.6}}));
    // A distance given wins over a quality.
    EXPECT_EQ(save_memory(src, "JXL", {{"quality", 20}, {"distance", 0.5}}), fine);
    // Quality 100 and distance 0 are lossless.
    const Image pat = pattern(Mode::RGB);
    EXPECT_TRUE(same_pixels(open_memory(save_memory(pat, "JXL", {{"quality", 100}})), pat));
    EXPECT_TRUE(same_pixels(open_memory(save_memory(pat, "JXL", {{"distance", 0.0}})), pat));
    EXPECT_NE(save_memory(src, "JXL", {{"effort", 3}}), save_memory(src, "JXL", {{"effort", 9}}));
    for (const SaveOptions& bad : {SaveOptions{{"distance", 25.5}}, SaveOptions{{"distance", -1.0}},
                                   SaveOptions{{"quality", 0}}, SaveOptions{{"quality", 101}},
                                   SaveOptions{{"effort", 0}}, SaveOptions{{"effort", 10}}})
        EXPECT_THROW(save_memory(src, "JXL", bad), Error);
    EXPECT_THROW(save_memory(Image(Mode::F, 4, 4), "JXL"), ModeError);
}

TEST_F(Jxl, WritesAnimationsWithDurationsLoopAndMetadata) {
    const Image f0 = shifted_frame(0), f1 = shifted_frame(1), f2 = shifted_frame(2);
    static const char exif_text[] = "Exif\0\0MM\0*\0\0\0\x08\0\0";
    const Bytes exif(exif_text, exif_text + sizeof exif_text - 1);
    const Bytes xmp{'<', 'x', '/', '>'};
    SaveOptions options{
        {"save_all", 1}, {"lossless", 1}, {"duration", InfoValue::ints({30, 40, 70})},
        {"loop", 3},     {"exif", exif},  {"xmp", xmp}};
    options.append_images = {&f1, &f2};
    Image back = open_memory(save_memory(f0, "JXL", options));
    ASSERT_EQ(back.frame_count(), 3);
    EXPECT_EQ(back.info_get("loop")->as_int(), 3);
    EXPECT_EQ(back.info_get("exif")->as_bytes(), exif);
    EXPECT_EQ(back.info_get("xmp")->as_bytes(), xmp);
    const Image* frames[] = {&f0, &f1, &f2};
    const int64_t durations[] = {30, 40, 70};
    for (int i : {0, 1, 2, 1}) {
        back.seek(i);
        EXPECT_TRUE(same_pixels(back, *frames[i])) << "frame " << i;
        EXPECT_EQ(back.info_get("duration")->as_int(), durations[i]);
    }

    // One duration for all frames; frames of other modes take the first one's header.
    const Image grey = pattern(Mode::L);
    options.set("duration", 25);
    options.append_images = {&grey};
    back = open_memory(save_memory(pattern(Mode::RGB), "JXL", options));
    ASSERT_EQ(back.frame_count(), 2);
    back.seek(1);
    EXPECT_EQ(back.info_get("duration")->as_int(), 25);
    EXPECT_TRUE(same_pixels(back, convert(grey, Mode::RGB)));

    const Image small = pattern(Mode::RGB, 10, 10);
    options.append_images = {&small};
    EXPECT_THROW(save_memory(f0, "JXL", options), Error);
}

TEST_F(Jxl, ProfileTravelsAndTheImagesOwnIsTheDefault) {
    // A real profile: libjxl parses it (the one cjxl stored in the fixture).
    const Bytes icc = open_memory(jxl_fixture("cjxl_meta.jxl")).info_get("icc_profile")->as_bytes();
    Image src = pattern(Mode::RGB);
    src.info_set("icc_profile", icc);
    Image back;
    // Lossy pictures are stored in XYB. libjxl 0.7 hands those whose profile has no encoded
    // form (a tabulated tone curve) out in linear sRGB, which the reader turns back into the
    // colours of the profile they came with.
    cmsUInt16Number table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<cmsUInt16Number>(std::lround(65535 * std::pow(i / 255.0, 2.0)));
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 256, table);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes tabulated(size);
    cmsSaveProfileToMem(profile, tabulated.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    // Lossless files keep the profile as it is. Lossy ones keep a profile that libjxl can
    // describe by its encoded colour spaces (lcms2's sRGB) as such: the profile read back is
    // libjxl's own for it. The tabulated one travels as it is.
    for (const Bytes* p : std::initializer_list<const Bytes*>{&icc, &tabulated}) {
        const bool exact = p == &tabulated;
        src.info_set("icc_profile", *p);
        back = open_memory(save_memory(src, "JXL", {{"lossless", 1}}));
        EXPECT_TRUE(same_pixels(back, pattern(Mode::RGB)));
        EXPECT_EQ(back.info_get("icc_profile")->as_bytes(), *p);
        Image photo = smooth(Mode::RGB);
        photo.info_set("icc_profile", *p);
        back = open_memory(save_memory(photo, "JXL", {{"distance", 1.0}}));
        EXPECT_EQ(back.info_get("icc_profile")->as_bytes() == *p, exact);
        EXPECT_GE(psnr(back, smooth(Mode::RGB)), 35);
    }
    // An empty option says none: the file says sRGB.
    Image plain = open_memory(save_memory(src, "JXL", {{"lossless", 1}, {"icc_profile", Bytes{}}}));
    EXPECT_NE(plain.info_get("icc_profile")->as_bytes(), icc);
    EXPECT_THROW(save_memory(pattern(Mode::RGB), "JXL", {{"icc_profile", Bytes{'n', 'o'}}}), Error);
}

TEST_F(Jxl, RecompressesJpegLosslessly) {
    // A photo-like JPEG: smooth ramps with some texture, 4:2:0, with EXIF.
    Image photo(Mode::RGB, 256, 192);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x)
            photo.put_pixel(x, y,
                            Pixel::of({double((x + (x * y) % 17) % 256), double(y * 255 / 191),
                                       double((x * 3 + y * 5 + (x ^ y) % 11) % 256)}));
    static const char exif_text[] = "Exif\0\0MM\0*\0\0\0\x08\0\0";
    const Bytes jpeg = save_memory(
        photo, "JPEG",
        {{"quality", 85}, {"exif", Bytes(exif_text, exif_text + sizeof exif_text - 1)}});
    ASSERT_TRUE(jxl_can_recompress_jpeg(jpeg));
    // The pixels passed are not used.
    const Bytes jxl =
        save_memory(Image(Mode::RGB, 8, 8), "JXL", {{"lossless", 1}, {"jpeg_source", jpeg}});
    EXPECT_LT(jxl.size(), jpeg.size() * 9 / 10) << jxl.size() << " vs " << jpeg.size();
    Image back = open_memory(jxl);
    EXPECT_EQ(back.width(), 256);
    EXPECT_GE(psnr(back, open_memory(jpeg)), 40);
    // Without `lossless` the source JPEG is ignored and the pixels are encoded.
    Image pixels = open_memory(save_memory(pattern(Mode::RGB), "JXL", {{"jpeg_source", jpeg}}));
    EXPECT_EQ(pixels.width(), 40);

    if (have_tool("/usr/bin/djxl")) {
        const auto dir = temp_dir("jxl_jpeg");
        write_bytes(dir / "out.jxl", jxl);
        int status = 0;
        run("/usr/bin/djxl " + (dir / "out.jxl").string() + " " + (dir / "back.jpg").string() +
                " --quiet 2>&1",
            &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(read_file(dir / "back.jpg"), jpeg);
    }
}

TEST_F(Jxl, TellsWhichJpegsCanBeRecompressed) {
    const Bytes baseline = save_memory(pattern(Mode::RGB), "JPEG", {{"quality", 80}});
    const Bytes progressive =
        save_memory(pattern(Mode::L), "JPEG", {{"quality", 80}, {"progressive", 1}});
    EXPECT_TRUE(jxl_can_recompress_jpeg(baseline));
    EXPECT_TRUE(jxl_can_recompress_jpeg(progressive));
    // CMYK JPEGs (four components) are not taken; nor are files that are no JPEG.
    EXPECT_FALSE(jxl_can_recompress_jpeg(save_memory(pattern(Mode::CMYK), "JPEG")));
    EXPECT_FALSE(jxl_can_recompress_jpeg(Bytes(baseline.begin(), baseline.begin() + 100)));
    EXPECT_FALSE(jxl_can_recompress_jpeg(save_memory(pattern(Mode::RGB), "PNG")));
    EXPECT_FALSE(jxl_can_recompress_jpeg({}));
    EXPECT_THROW(
        save_memory(pattern(Mode::RGB), "JXL",
                    {{"lossless", 1}, {"jpeg_source", save_memory(pattern(Mode::RGB), "PNG")}}),
        Error);
}

// A bare codestream whose size header declares `width` x `height` (ratio 0, explicit sizes
// of up to 2^18) followed by default image metadata and zero bytes.
Bytes declared_size(uint32_t width, uint32_t height) {
    Bytes out{0xFF, 0x0A};
    uint64_t bits = 0;
    int n = 0;
    auto put = [&](uint64_t value, int count) {
        bits |= value << n;
        n += count;
    };
    put(0, 1);  // not small
    put(2, 2);  // height: 18 bits + 1
    put(height - 1, 18);
    put(0, 3);  // no ratio
    put(2, 2);  // width: 18 bits + 1
    put(width - 1, 18);
    put(1, 1);  // image metadata: all default
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    out.resize(64, 0);
    return out;
}

TEST_F(Jxl, RefusesHugeHeadersBeforeDecoding) {
    try {
        open_memory(declared_size(200000, 200000));
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("exceeds the limit"), std::string::npos) << e.what();
    }
    // Within the budget, but far beyond what 64 bytes can describe.
    try {
        open_memory(declared_size(8000, 8000));
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "too little JPEG XL data for 8000 x 8000 pixels");
    }
}

TEST_F(Jxl, BrokenFilesGiveErrors) {
    const Bytes good = save_memory(smooth(Mode::RGB), "JXL", {{"distance", 2.0}});
    Bytes garbled = good;
    for (size_t i = 12; i < garbled.size(); ++i)
        garbled[i] ^= 0xA5;
    const Bytes anim = jxl_fixture("cjxl_anim.jxl");
    const Bytes meta = jxl_fixture("cjxl_meta.jxl");
    std::vector<Bytes> cases = {garbled, Bytes{0xFF, 0x0A},
                                Bytes{0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}};
    for (const Bytes* file : {&good, &anim, &meta})
        for (size_t cut : {size_t{13}, size_t{20}, file->size() / 2, file->size() - 1})
            cases.emplace_back(file->begin(), file->begin() + static_cast<long>(cut));
    for (const Bytes& data : cases) {
        try {
            Image img = open_memory(data);
            // A cut animation may still show its first frames, never the missing ones.
            for (int i = 0; i < img.frame_count(); ++i)
                img.seek(i);
            ADD_FAILURE() << "accepted " << data.size() << " bytes";
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what == "broken JPEG XL data" || what == "truncated JPEG XL data") << what;
        }
    }
}

TEST_F(Jxl, DjxlReadsOurFiles) {
    if (!have_tool("/usr/bin/djxl")) GTEST_SKIP() << "no libjxl-tools here";
    const auto dir = temp_dir("jxl_djxl");
    struct Case {
        const char* name;
        Image image;
        SaveOptions options;
        double min_psnr;
    };
    Case cases[] = {
        {"rgb", pattern(Mode::RGB), {{"lossless", 1}}, 0},
        {"rgba", pattern(Mode::RGBA), {{"lossless", 1}}, 0},
        {"grey", pattern(Mode::L), {{"lossless", 1}}, 0},
        {"lossy", smooth(Mode::RGB), {{"quality", 90}}, 38},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto jxl = dir / (std::string(c.name) + ".jxl");
        const auto png = dir / (std::string(c.name) + ".png");
        write_bytes(jxl, save_memory(c.image, "JXL", c.options));
        int status = 0;
        run("/usr/bin/djxl " + jxl.string() + " " + png.string() + " --quiet 2>&1", &status);
        ASSERT_EQ(status, 0);
        Image back = open_file(png);
        if (back.mode() == Mode::RGBA && c.image.mode() == Mode::RGB)
            back = convert(back, Mode::RGB);
        if (c.min_psnr == 0)
            EXPECT_TRUE(same_pixels(back, c.image));
        else
            EXPECT_GE(psnr(back, c.image), c.min_psnr);
    }
    // jxlinfo sees the animation's frames, durations and loop count.
    const Image f0 = shifted_frame(0), f1 = shifted_frame(1);
    SaveOptions anim{
        {"save_all", 1}, {"lossless", 1}, {"duration", InfoValue::ints({40, 80})}, {"loop", 2}};
    anim.append_images = {&f1};
    write_bytes(dir / "anim.jxl", save_memory(f0, "JXL", anim));
    const std::string info = run("/usr/bin/jxlinfo -v " + (dir / "anim.jxl").string() + " 2>&1");
    EXPECT_NE(info.find("num_loops: 2"), std::string::npos) << info;
    EXPECT_NE(info.find("duration: 40.0 ms"), std::string::npos) << info;
    EXPECT_NE(info.find("duration: 80.0 ms"), std::string::npos) << info;
}

TEST_F(Jxl, ReadsWhatCjxlWritesFromOurPngs) {
    if (!have_tool("/usr/bin/cjxl")) GTEST_SKIP() << "no libjxl-tools here";
    const auto dir = temp_dir("jxl_cjxl");
    for (Mode mode : {Mode::RGB, Mode::RGBA, Mode::LA}) {
        SCOPED_TRACE(mode_name(mode));
        const Image src = pattern(mode);
        save_file(src, dir / "in.png");
        int status = 0;
        run("/usr/bin/cjxl " + (dir / "in.png").string() + " " + (dir / "out.jxl").string() +
                " -d 0 -e 3 --quiet 2>&1",
            &status);
        ASSERT_EQ(status, 0);
        EXPECT_TRUE(same_pixels(open_file(dir / "out.jxl"), src));
    }
}

}  // namespace
}  // namespace imaging
