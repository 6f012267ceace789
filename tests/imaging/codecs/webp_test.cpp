// WebP: files from Pillow and ImageMagick, lossless and lossy round trips, animations with
// their durations, metadata chunks, our files read by Pillow, and broken files.
#include <gtest/gtest.h>

#include "imaging/codecs/builtin.h"
#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

// SetUp runs before each test body, so every test in this fixture has the WebP codec registered,
// whatever order the tests run in.
class Webp : public ::testing::Test {
  protected:
    void SetUp() override { codec::register_webp(); }
};

// Reads a file from the WebP fixture folder and decodes it by content detection, with no format
// named.
Image open_fixture(const std::string& name) {
    return open_memory(read_fixture("codecs/webp/" + name));
}

// Frame i of the fixture animation: the pattern rotated left by 5 i pixels, opaque.
Image shifted_frame(int i) {
    const Image base = pattern(Mode::RGBA);
    Image out(Mode::RGBA, base.width(), base.height());
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x) {
            // The source column wraps modulo the width. With a 40-pixel-wide pattern, frame 2 at x
            // = 35 would read column (35 + 10) % 40 = 5.
            Pixel p = base.get_pixel((x + 5 * i) % base.width(), y);
            // Alpha is forced to 255 so that each frame is opaque, whatever alpha the pattern has.
            p.v[3] = 255;
            out.put_pixel(x, y, p);
        }
    return out;
}

// Copies the first three bytes of each four-byte RGBA pixel and drops alpha without compositing.
// The result is therefore only a fair expected image for opaque input such as the shifted frames.
Image drop_alpha(const Image& rgba) {
    Image out(Mode::RGB, rgba.width(), rgba.height());
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x)
            std::memcpy(out.row(y) + 3 * x, rgba.row(y) + 4 * x, 3);
    return out;
}

// Lossless files are compared with pattern(mode) exactly. Lossy files only need a psnr of at least
// 35 against smooth(mode), the image they were encoded from.
TEST_F(Webp, ReadsFilesOfOtherWriters) {
    struct Case {
        const char* file;
        Mode mode;
        bool lossy;
    };
    const Case cases[] = {
        {"pil_lossless.webp", Mode::RGB, false},
        {"pil_lossless_rgba.webp", Mode::RGBA, false},
        {"pil_lossy.webp", Mode::RGB, true},
        {"im_lossy.webp", Mode::RGB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image img = open_fixture(c.file);
        EXPECT_EQ(img.format(), "WEBP");
        EXPECT_EQ(img.frame_count(), 1);
        if (c.lossy) {
            EXPECT_GE(psnr(img, smooth(c.mode)), 35);
        } else {
            EXPECT_TRUE(same_pixels(img, pattern(c.mode)));
        }
    }
}

TEST_F(Webp, ReadsMetadataChunks) {
    Image img = open_fixture("pil_meta.webp");
    const std::string icc = "not really a profile";
    // The ICC chunk is passed through byte for byte, even though its content is not a valid
    // profile.
    EXPECT_EQ(img.info_get("icc_profile")->as_bytes(), Bytes(icc.begin(), icc.end()));
    // The chunk holds the bare TIFF structure; the entry gets the usual header.
    const Bytes& exif = img.info_get("exif")->as_bytes();
    // The six-byte size check comes first so that slicing the header cannot run past a shorter
    // entry.
    ASSERT_GE(exif.size(), 6u);
    EXPECT_EQ(std::string(exif.begin(), exif.begin() + 6), std::string("Exif\0\0", 6));
    const exif::ExifData data = exif::parse_exif(exif);
    // Tag 0x0110 of IFD0 must parse to "Vlmo", which shows that the TIFF data after the added
    // header is intact.
    EXPECT_EQ(exif::entry_text(*data.find(exif::IfdKind::Ifd0, 0x0110)), "Vlmo");
}

TEST_F(Webp, AnimationFramesDurationsLoopAndBackground) {
    Image img = open_fixture("pil_anim.webp");
    // The fixture holds three frames with durations 50, 100 and 150, loop count 2, and a
    // four-value background.
    ASSERT_EQ(img.frame_count(), 3);
    EXPECT_EQ(img.info_get("loop")->as_int(), 2);
    EXPECT_EQ(img.info_get("background")->as_ints(), (std::vector<int64_t>{10, 20, 30, 40}));
    const int64_t durations[] = {50, 100, 150};
    // Out of order, so the decoder has to start again.
    for (int i : {0, 2, 1, 0, 2}) {
        // Each seek must also replace the "duration" info with that frame's own value. Going back
        // from 2 to 1 or to 0 checks that a restart yields the same pixels.
        img.seek(i);
        EXPECT_TRUE(same_pixels(img, shifted_frame(i))) << "frame " << i;
        EXPECT_EQ(img.info_get("duration")->as_int(), durations[i]);
    }
}

// Holds the mode to save, the lossless flag, the mode the file reads back as, and the minimum
// psnr, where 0 demands identical pixels.
struct RoundTrip {
    Mode mode;
    bool lossless;
    Mode read_mode;
    double min_psnr;  // 0: exact
};

class WebpRoundTrip : public ::testing::TestWithParam<RoundTrip> {
  protected:
    void SetUp() override { codec::register_webp(); }
};

TEST_P(WebpRoundTrip, WritesAndReadsBack) {
    const RoundTrip& c = GetParam();
    // Lossless cases use the sharp pattern, and lossy cases use the smooth image, so that psnr is
    // a meaningful measure.
    const Image src = c.lossless ? pattern(c.mode) : smooth(c.mode);
    Image back = open_memory(save_memory(src, "WEBP", {{"lossless", c.lossless ? 1 : 0}}));
    ASSERT_EQ(back.mode(), c.read_mode);
    // When the file comes back in another mode, only the mode is checked, because the pixels
    // cannot be compared directly.
    if (c.mode != c.read_mode) return;  // converted on the way in: the mode is what matters
    if (c.min_psnr == 0) {
        EXPECT_TRUE(same_pixels(back, src));
    } else {
        EXPECT_GE(psnr(back, src), c.min_psnr);
    }
}

// L, P, CMYK and bilevel must come back as RGB, and LA and PA as RGBA. Lossy RGBA only needs a
// psnr of 33, against 35 for RGB.
INSTANTIATE_TEST_SUITE_P(
    Modes, WebpRoundTrip,
    ::testing::Values(
        RoundTrip{Mode::RGB, true, Mode::RGB, 0}, RoundTrip{Mode::RGBA, true, Mode::RGBA, 0},
        RoundTrip{Mode::RGB, false, Mode::RGB, 35}, RoundTrip{Mode::RGBA, false, Mode::RGBA, 33},
        RoundTrip{Mode::L, true, Mode::RGB, 0}, RoundTrip{Mode::LA, true, Mode::RGBA, 0},
        RoundTrip{Mode::P, true, Mode::RGB, 0}, RoundTrip{Mode::PA, true, Mode::RGBA, 0},
        RoundTrip{Mode::CMYK, true, Mode::RGB, 0}, RoundTrip{Mode::One, true, Mode::RGB, 0}),
    [](const auto& param_info) {
        // Builds each case's name from the mode and the lossless flag, for example RGB_lossless,
        // with Mode::One written as "bilevel".
        return std::string(param_info.param.mode == Mode::One ? "bilevel"
                                                              : mode_name(param_info.param.mode)) +
               (param_info.param.lossless ? "_lossless" : "_lossy");
    });

TEST_F(Webp, GreyIsWrittenAsItsRgbForm) {
    const Image grey = pattern(Mode::L);
    Image back = open_memory(save_memory(grey, "WEBP", {{"lossless", 1}}));
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const double v = grey.get_pixel(x, y).v[0];
            // A grey value v must be read back as the RGB pixel (v, v, v).
            ASSERT_EQ(back.get_pixel(x, y), Pixel::of({v, v, v}));
        }
}

TEST_F(Webp, QualityAndMethodChangeTheResult) {
    const Image src = smooth(Mode::RGB, 128, 96);
    // Quality 10 must give a smaller file with a lower psnr than quality 95 with method 6. Quality
    // 101 and method 7 are out of range, and a float image cannot be written at all.
    const Bytes low = save_memory(src, "WEBP", {{"quality", 10}});
    const Bytes high = save_memory(src, "WEBP", {{"quality", 95}, {"method", 6}});
    EXPECT_LT(low.size(), high.size());
    EXPECT_GT(psnr(open_memory(high), src), psnr(open_memory(low), src));
    EXPECT_THROW(save_memory(src, "WEBP", {{"quality", 101}}), Error);
    EXPECT_THROW(save_memory(src, "WEBP", {{"method", 7}}), Error);
    EXPECT_THROW(save_memory(Image(Mode::F, 4, 4), "WEBP"), ModeError);
}

TEST_F(Webp, WritesAnimationsWithDurationsAndMetadata) {
    const Image f0 = shifted_frame(0), f1 = shifted_frame(1), f2 = shifted_frame(2);
    const Bytes icc{'i', 'c', 'c'};
    const Bytes xmp{'<', 'x', '/', '>'};
    // A list of durations gives each frame its own duration. append_images holds pointers, so f1
    // and f2 must outlive each save call.
    SaveOptions options{{"save_all", 1},
                        {"lossless", 1},
                        {"duration", InfoValue::ints({30, 40, 70})},
                        {"loop", 3},
                        {"icc_profile", icc},
                        {"xmp", xmp},
                        {"background", InfoValue::ints({1, 2, 3, 4})}};
    options.append_images = {&f1, &f2};
    Image back = open_memory(save_memory(f0, "WEBP", options));
    ASSERT_EQ(back.frame_count(), 3);
    EXPECT_EQ(back.info_get("loop")->as_int(), 3);
    EXPECT_EQ(back.info_get("background")->as_ints(), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(back.info_get("icc_profile")->as_bytes(), icc);
    EXPECT_EQ(back.info_get("xmp")->as_bytes(), xmp);
    const Image* frames[] = {&f0, &f1, &f2};
    const int64_t durations[] = {30, 40, 70};
    for (int i = 0; i < 3; ++i) {
        back.seek(i);
        EXPECT_TRUE(same_pixels(back, *frames[i])) << "frame " << i;
        EXPECT_EQ(back.info_get("duration")->as_int(), durations[i]);
    }

    // One duration for all frames.
    options.set("duration", 25);
    back = open_memory(save_memory(f0, "WEBP", options));
    back.seek(2);
    EXPECT_EQ(back.info_get("duration")->as_int(), 25);

    // The appended 10x10 frame differs in size from f0, so saving the animation must fail.
    const Image small = pattern(Mode::RGBA, 10, 10);
    options.append_images = {&small};
    EXPECT_THROW(save_memory(f0, "WEBP", options), Error);
}

TEST_F(Webp, ExifKeepsItsHeaderThroughAFile) {
    // The literal is the "Exif\0\0" header, followed by a big-endian TIFF header (MM, 42, first
    // IFD at offset 8) and an IFD with zero entries. sizeof - 1 drops the NUL that the literal
    // adds at its end.
    static const char text[] = "Exif\0\0MM\0*\0\0\0\x08\0\0";
    const Bytes exif(text, text + sizeof text - 1);
    Image back = open_memory(save_memory(pattern(Mode::RGB), "WEBP", {{"exif", exif}}));
    // The entry must come back byte-identical, header included.
    EXPECT_EQ(back.info_get("exif")->as_bytes(), exif);
}

TEST_F(Webp, BrokenFilesGiveErrors) {
    // There are three broken inputs. The first is the first half of a valid lossy file. The second
    // is the same file with every byte from 30 on XORed with 0xA5. The third is a RIFF header
    // announcing 4 bytes that hold only "WEBP" and no chunk.
    const Bytes good = save_memory(smooth(Mode::RGB), "WEBP", {{"quality", 50}});
    Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bytes garbled = good;
    for (size_t i = 30; i < garbled.size(); ++i)
        garbled[i] ^= 0xA5;
    Bytes header_only{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'};
    // Each input must raise Error with one of the two messages. Any other exception type escapes
    // the catch and fails the test.
    for (const Bytes& data : {cut, garbled, header_only}) {
        try {
            open_memory(data);
            ADD_FAILURE() << "accepted " << data.size() << " bytes";
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what == "broken WebP data" || what == "truncated WebP data") << what;
        }
    }
}

TEST_F(Webp, PillowReadsOurFiles) {
    // Without /usr/bin/python3 the test is skipped rather than failed.
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP() << "no Pillow here";
    const auto dir = temp_dir("webp_pillow");
    const Image rgb = pattern(Mode::RGB), rgba = pattern(Mode::RGBA), lossy = smooth(Mode::RGB);
    const Image f0 = shifted_frame(0), f1 = shifted_frame(1);
    // Pillow reads an animation without transparency as 'RGB'.
    const Image f0_rgb = drop_alpha(f0), f1_rgb = drop_alpha(f1);
    write_bytes(dir / "rgb.webp", save_memory(rgb, "WEBP", {{"lossless", 1}}));
    write_bytes(dir / "rgba.webp", save_memory(rgba, "WEBP", {{"lossless", 1}}));
    write_bytes(dir / "lossy.webp", save_memory(lossy, "WEBP", {{"quality", 90}}));
    SaveOptions anim{{"save_all", 1}, {"lossless", 1}, {"duration", 60}};
    anim.append_images = {&f1};
    write_bytes(dir / "anim.webp", save_memory(f0, "WEBP", anim));
    // Each check names a file, a frame and the expected image, plus a tolerance: 35 for the lossy
    // file and 0 elsewhere. Animation frames are expected in their RGB form.
    const std::vector<PillowCheck> checks = {
        {dir / "rgb.webp", 0, &rgb, 0},      {dir / "rgba.webp", 0, &rgba, 0},
        {dir / "lossy.webp", 0, &lossy, 35}, {dir / "anim.webp", 0, &f0_rgb, 0},
        {dir / "anim.webp", 1, &f1_rgb, 0},
    };
    const auto results = pillow_results(checks);
    // pillow_results must return one line per check, in the same order, and each line must read
    // "OK".
    ASSERT_EQ(results.size(), checks.size());
    for (size_t i = 0; i < checks.size(); ++i)
        EXPECT_EQ(results[i], "OK") << checks[i].file << " frame " << checks[i].frame;
}

}  // namespace
}  // namespace imaging
