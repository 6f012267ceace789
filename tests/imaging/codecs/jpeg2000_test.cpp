// JPEG 2000: JP2 files and codestreams from Pillow and ImageMagick, lossless and lossy round
// trips, quality layers, our files read by Pillow, and broken data.
#include <gtest/gtest.h>

#include <fstream>

#include "imaging/codecs/builtin.h"
#include "imaging/codecs/registry.h"
#include "pattern_image.h"
#include "temp_path.h"

namespace imaging {
namespace {

using namespace testing_pattern;

// SetUp calls codec::register_jpeg2000 before every test, so the JPEG2000 format is available to
// save_memory and open_memory. The call therefore runs many times in one process.
class Jpeg2000 : public ::testing::Test {
  protected:
    void SetUp() override { codec::register_jpeg2000(); }
};

TEST_F(Jpeg2000, ReadsFilesOfOtherWriters) {
    struct Case {
        const char* file;
        Mode mode;
        double min_psnr;  // 0: exact
    };
    const Case cases[] = {
        {"pil_rgb.jp2", Mode::RGB, 0},
        {"pil_rgba.jp2", Mode::RGBA, 0},
        {"pil_l.j2k", Mode::L, 0},
        {"pil_la.jp2", Mode::LA, 0},
        {"pil_i16.jp2", Mode::I16, 0},
        {"im_rgb.j2k", Mode::RGB, 0},
        // 16-bit samples are scaled to 8 bits.
        {"im_rgb16.jp2", Mode::RGB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image img = open_memory(read_fixture(std::string("codecs/jpeg2000/") + c.file));
        EXPECT_EQ(img.format(), "JPEG2000");
        // Every listed fixture, including the 16-bit one, is held exactly against the pattern of
        // its mode.
        EXPECT_TRUE(same_pixels(img, pattern(c.mode)));
    }
    Image lossy = open_memory(read_fixture("codecs/jpeg2000/pil_lossy.jp2"));
    // The lossy fixture is compared with the smooth RGB picture and must reach at least 30 dB.
    EXPECT_GE(psnr(lossy, smooth(Mode::RGB)), 30);
}

// A parameter for one round trip: the mode to save, and whether to write a bare codestream (no_jp2
// = 1) instead of a JP2 file.
struct RoundTrip {
    Mode mode;
    bool codestream;
};

class Jpeg2000RoundTrip : public ::testing::TestWithParam<RoundTrip> {
  protected:
    void SetUp() override { codec::register_jpeg2000(); }
};

TEST_P(Jpeg2000RoundTrip, LosslessByDefault) {
    const RoundTrip& c = GetParam();
    const Image src = pattern(c.mode);
    // no_jp2 is given in both cases, as 1 or 0, so the default never decides the container here.
    const Bytes file = save_memory(src, "JPEG2000", {{"no_jp2", c.codestream ? 1 : 0}});
    // A codestream starts with SOC and SIZ, a JP2 file with its signature box.
    EXPECT_EQ(file[0] == 0xFF && file[1] == 0x4F, c.codestream);
    EXPECT_TRUE(same_pixels(open_memory(file), src));
}

// Eight cases: six modes written as JP2, plus RGB and L written as bare codestreams.
INSTANTIATE_TEST_SUITE_P(Modes, Jpeg2000RoundTrip,
                         ::testing::Values(RoundTrip{Mode::L, false}, RoundTrip{Mode::LA, false},
                                           RoundTrip{Mode::RGB, false},
                                           RoundTrip{Mode::RGBA, false},
                                           RoundTrip{Mode::CMYK, false},
                                           RoundTrip{Mode::I16, false}, RoundTrip{Mode::RGB, true},
                                           RoundTrip{Mode::L, true}),
                         [](const auto& param_info) {
                             // The test name is the mode name plus _j2k or _jp2, so L as a
                             // codestream becomes "L_j2k".
                             std::string name = std::string(mode_name(param_info.param.mode)) +
                                                (param_info.param.codestream ? "_j2k" : "_jp2");
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so any ';' in a mode name is turned into '_'.
                             for (char& ch : name)
                                 if (ch == ';') ch = '_';
                             return name;
                         });

TEST_F(Jpeg2000, RatesAndDecibelsControlTheLoss) {
    const Image src = smooth(Mode::RGB, 128, 96);
    // RGB uses 3 bytes per pixel, so raw is 128 * 96 * 3 = 36864 bytes. At ratio 25 the file may
    // then be at most 36864 / 25 + 400 = 1874 bytes.
    const size_t raw = src.byte_size();
    // Ratio 25, the save dialog's slider at 75.
    const Bytes r25 = save_memory(
        src, "JPEG2000",
        {{"irreversible", 1}, {"quality_mode", "rates"}, {"quality_layers", InfoList{25}}});
    EXPECT_LE(r25.size(), raw / 25 + 400);  // the boxes and headers come on top
    EXPECT_GE(psnr(open_memory(r25), src), 30);

    // quality_mode is not given here, yet layer 100 must give a smaller file than ratio 25. The
    // default mode therefore has to read the number as a ratio, as "rates" does.
    const Bytes r100 =
        save_memory(src, "JPEG2000", {{"irreversible", 1}, {"quality_layers", InfoList{100}}});
    EXPECT_LT(r100.size(), r25.size());

    // Rate 0 keeps everything; with the reversible wavelet that is lossless.
    Image exact = open_memory(save_memory(src, "JPEG2000", {{"quality_layers", InfoList{0}}}));
    EXPECT_TRUE(same_pixels(exact, src));

    // Two layers aiming at 30 and 40 dB. The decoded picture must reach 38 dB, near the last
    // layer's target.
    const Bytes db = save_memory(
        src, "JPEG2000",
        {{"irreversible", 1}, {"quality_mode", "dB"}, {"quality_layers", InfoList{30, 40}}});
    EXPECT_GE(psnr(open_memory(db), src), 38);

    // An unknown quality mode and a negative layer are refused with Error. A P image is refused
    // with ModeError, since this codec cannot write palette pictures.
    EXPECT_THROW(save_memory(src, "JPEG2000", {{"quality_mode", "bits"}}), Error);
    EXPECT_THROW(save_memory(src, "JPEG2000", {{"quality_layers", InfoList{-1}}}), Error);
    EXPECT_THROW(save_memory(pattern(Mode::P), "JPEG2000"), ModeError);
}

TEST_F(Jpeg2000, TinyImages) {
    // Fewer pixels than the default six resolution levels need.
    for (auto [w, h] : {std::pair{3, 2}, std::pair{1, 1}, std::pair{1, 70}}) {
        // The default encoder settings must cope with these tiny sizes and still round-trip
        // exactly.
        const Image tiny = pattern(Mode::RGB, w, h);
        EXPECT_TRUE(same_pixels(open_memory(save_memory(tiny, "JPEG2000")), tiny));
    }
}

TEST_F(Jpeg2000, TheFileExtensionChoosesCodestreamOrJp2) {
    const Image img = pattern(Mode::RGB, 8, 5);
    // A private directory is created here and removed at the end. No ASSERT in between can skip
    // that removal.
    const std::filesystem::path dir = velumo_test::temp_path("velumo-j2k");
    std::filesystem::create_directories(dir);
    // A JP2 file starts with its signature box; a codestream with the SOC and SIZ markers.
    const uint8_t jp2[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
    const uint8_t soc[] = {0xFF, 0x4F, 0xFF, 0x51};
    // Only .jp2 must give a JP2 file. .J2K in upper case shows the extension is matched regardless
    // of case, and .j2c and .jpc also give codestreams.
    for (const char* name : {"a.jp2", "b.J2K", "c.j2c", "d.jpc"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = dir / name;
        save_file(img, path);
        std::ifstream in(path, std::ios::binary);
        uint8_t head[8] = {};
        in.read(reinterpret_cast<char*>(head), 8);
        const bool is_jp2 = std::string(name) == "a.jp2";
        // Exactly one of the two signatures must match: the 8-byte JP2 box for a.jp2, the four SOC
        // and SIZ bytes for the others.
        EXPECT_EQ(std::equal(jp2, jp2 + 8, head), is_jp2);
        EXPECT_EQ(std::equal(soc, soc + 4, head), !is_jp2);
        EXPECT_TRUE(same_pixels(open_file(path), img));
    }
    std::filesystem::remove_all(dir);
}

TEST_F(Jpeg2000, BrokenDataGivesErrors) {
    // A bare codestream, so each damaged case below starts from the codestream markers.
    const Bytes good = save_memory(pattern(Mode::RGB), "JPEG2000", {{"no_jp2", 1}});
    std::vector<Bytes> cases;
    // SOC and SIZ markers with nothing after them.
    cases.push_back({0xFF, 0x4F, 0xFF, 0x51});
    cases.push_back(Bytes(good.begin(), good.begin() + 20));
    Bytes siz = good;
    std::fill(siz.begin() + 6, siz.begin() + 40, uint8_t{0xFF});  // image and tile sizes
    cases.push_back(siz);
    // good.size() + 12 zero bytes: a valid JP2 signature box followed only by zeros.
    Bytes jp2(good.size() + 12);
    const uint8_t signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    std::memcpy(jp2.data(), signature, 12);
    cases.push_back(jp2);  // signature box, then zeros
    // Each case must throw Error with a non-empty message. A case that is accepted is reported
    // with its size in bytes.
    for (const Bytes& data : cases) {
        try {
            open_memory(data);
            ADD_FAILURE() << "accepted " << data.size() << " bytes";
        } catch (const Error& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
}

TEST_F(Jpeg2000, PillowReadsOurFiles) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP() << "no Pillow here";
    const auto dir = temp_dir("jpeg2000_pillow");
    const Image rgb = pattern(Mode::RGB), rgba = pattern(Mode::RGBA), l = pattern(Mode::L),
                i16 = pattern(Mode::I16), lossy = smooth(Mode::RGB);
    write_bytes(dir / "rgb.jp2", save_memory(rgb, "JPEG2000"));
    write_bytes(dir / "rgba.jp2", save_memory(rgba, "JPEG2000"));
    write_bytes(dir / "l.j2k", save_memory(l, "JPEG2000", {{"no_jp2", 1}}));
    write_bytes(dir / "i16.jp2", save_memory(i16, "JPEG2000"));
    write_bytes(
        dir / "lossy.jp2",
        save_memory(lossy, "JPEG2000", {{"irreversible", 1}, {"quality_layers", InfoList{10}}}));
    // The lossy file's check is given 30 where the lossless ones give 0.
    const std::vector<PillowCheck> checks = {
        {dir / "rgb.jp2", 0, &rgb, 0},      {dir / "rgba.jp2", 0, &rgba, 0},
        {dir / "l.j2k", 0, &l, 0},          {dir / "i16.jp2", 0, &i16, 0},
        {dir / "lossy.jp2", 0, &lossy, 30},
    };
    const auto results = pillow_results(checks);
    // ASSERT, so that results[i] below stays in range.
    ASSERT_EQ(results.size(), checks.size());
    for (size_t i = 0; i < checks.size(); ++i)
        EXPECT_EQ(results[i], "OK") << checks[i].file;
}

}  // namespace
}  // namespace imaging
