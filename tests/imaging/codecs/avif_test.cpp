// AVIF: an ImageMagick file, round trips with alpha and every subsampling, 10-bit files
// reduced to 8 bits, metadata, detection against HEIC, ImageMagick reading our files.
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include "imaging/codecs/builtin.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/versions.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

class Avif : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!avif_can_encode() || !avif_can_decode()) GTEST_SKIP() << "libheif without AV1";
        codec::register_avif();
    }
};

TEST_F(Avif, ReadsImageMagickFile) {
    Image img = open_memory(read_fixture("codecs/avif/im_rgb.avif"));
    EXPECT_EQ(img.format(), "AVIF");
    EXPECT_GE(psnr(img, smooth(Mode::RGB)), 30);
}

// The HEIC fixture must not be detected as AVIF, and opening it with AVIF as the only allowed
// format must fail instead of falling back to another codec.
TEST_F(Avif, HeicIsNotClaimed) {
    const Bytes heic = read_fixture("codecs/avif/im_rgb.heic");
    EXPECT_NE(detect_format(heic), std::optional<std::string>("AVIF"));
    const std::string only_avif[] = {"AVIF"};
    EXPECT_THROW(open_memory(heic, only_avif), Error);
}

// `read_mode` is the mode expected on reading back. `min_psnr` is only checked when it equals the
// written mode.
struct RoundTrip {
    Mode mode;
    const char* subsampling;
    Mode read_mode;
    double min_psnr;
};

class AvifRoundTrip : public ::testing::TestWithParam<RoundTrip> {
  protected:
    void SetUp() override {
        if (!avif_can_encode() || !avif_can_decode()) GTEST_SKIP() << "libheif without AV1";
        codec::register_avif();
    }
};

TEST_P(AvifRoundTrip, WritesAndReadsBack) {
    const RoundTrip& c = GetParam();
    const Image src = smooth(c.mode);
    Image back =
        open_memory(save_memory(src, "AVIF", {{"quality", 90}, {"subsampling", c.subsampling}}));
    // L and LA come back as RGB and RGBA. Their cases carry min_psnr 0 and skip the PSNR check,
    // because source and result differ in mode.
    ASSERT_EQ(back.mode(), c.read_mode);
    if (c.mode == c.read_mode) {
        EXPECT_GE(psnr(back, src), c.min_psnr);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, AvifRoundTrip,
                         ::testing::Values(RoundTrip{Mode::RGB, "4:4:4", Mode::RGB, 35},
                                           RoundTrip{Mode::RGB, "4:2:2", Mode::RGB, 33},
                                           RoundTrip{Mode::RGB, "4:2:0", Mode::RGB, 33},
                                           RoundTrip{Mode::RGBA, "4:2:0", Mode::RGBA, 33},
                                           RoundTrip{Mode::RGBA, "4:4:4", Mode::RGBA, 35},
                                           RoundTrip{Mode::L, "4:2:0", Mode::RGB, 0},
                                           RoundTrip{Mode::LA, "4:2:0", Mode::RGBA, 0}),
                         [](const auto& param_info) {
                             // Builds names such as "<mode>_4_2_0", with colons replaced as gtest
                             // requires.
                             std::string name = std::string(mode_name(param_info.param.mode)) +
                                                "_" + param_info.param.subsampling;
                             for (char& ch : name)
                                 if (ch == ':') ch = '_';
                             return name;
                         });

TEST_F(Avif, MonochromeKeepsLumaAndAlpha) {
    const Image src = smooth(Mode::RGBA);
    Image back = open_memory(save_memory(src, "AVIF", {{"quality", 95}, {"subsampling", "4:0:0"}}));
    ASSERT_EQ(back.mode(), Mode::RGBA);
    double worst = 0;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const Pixel s = src.get_pixel(x, y), b = back.get_pixel(x, y);
            // Rec. 601 luma weights in thousandths. For example, (100, 200, 50) gives (29900 +
            // 117400 + 5700) / 1000 = 153.
            const double luma = (s.v[0] * 299 + s.v[1] * 587 + s.v[2] * 114) / 1000;
            EXPECT_EQ(b.v[0], b.v[1]);
            EXPECT_EQ(b.v[1], b.v[2]);
            // Records the worst error of the grey value against luma and of alpha against the
            // source. All three colour channels must be equal because 4:0:0 stores no chroma.
            worst = std::max({worst, std::abs(b.v[0] - luma), std::abs(b.v[3] - s.v[3])});
        }
    EXPECT_LE(worst, 12);
}

TEST_F(Avif, QualityChangesTheSize) {
    const Image src = smooth(Mode::RGB, 128, 96);
    const Bytes low = save_memory(src, "AVIF", {{"quality", 5}});
    const Bytes high = save_memory(src, "AVIF", {{"quality", 95}});
    // Quality 5 must give a smaller file and a lower PSNR than quality 95 on the same 128x96
    // image.
    EXPECT_LT(low.size(), high.size());
    EXPECT_GT(psnr(open_memory(high), src), psnr(open_memory(low), src));
}

TEST_F(Avif, RefusesBadOptions) {
    const Image src = smooth(Mode::RGB);
    EXPECT_THROW(save_memory(src, "AVIF", {{"quality", -1}}), Error);
    EXPECT_THROW(save_memory(src, "AVIF", {{"subsampling", "4:1:1"}}), Error);
    // A float image is refused with ModeError, a separate type from the option errors above.
    EXPECT_THROW(save_memory(Image(Mode::F, 8, 8), "AVIF"), ModeError);
}

TEST_F(Avif, SaveAllWithOneFrameWritesAStill) {
    // Without further frames save_all changes nothing: libheif's still, no sequence.
    const Image src = smooth(Mode::RGB);
    const Bytes file = save_memory(src, "AVIF", {{"save_all", 1}});
    // Bytes 8..11 are the major brand of the leading ftyp box (4-byte size, "ftyp", then the
    // brand). A still has "avif", where a sequence would have "avis".
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "avif");
    EXPECT_EQ(open_memory(file).frame_count(), 1);
}

TEST_F(Avif, MetadataTravels) {
    static const char exif_text[] = "Exif\0\0II*\0\x08\0\0\0\0\0";
    // sizeof minus one drops only the literal's final NUL and keeps the zero bytes inside it,
    // which a C-string copy would cut off.
    const Bytes exif(exif_text, exif_text + sizeof exif_text - 1);
    // These bytes are not a real profile; they only need to come back byte for byte.
    const Bytes icc{'p', 'r', 'o', 'f', 'i', 'l', 'e'};
    const std::string xmp_text = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    const Bytes xmp(xmp_text.begin(), xmp_text.end());
    Image back = open_memory(save_memory(smooth(Mode::RGB), "AVIF",
                                         {{"exif", exif}, {"icc_profile", icc}, {"xmp", xmp}}));
    EXPECT_EQ(back.info_get("exif")->as_bytes(), exif);
    EXPECT_EQ(back.info_get("icc_profile")->as_bytes(), icc);
    EXPECT_EQ(back.info_get("xmp")->as_bytes(), xmp);
}

// Callback for heif_writer. `user` is the Bytes passed to heif_context_write, and each chunk
// libheif hands over is appended to it. The callback always reports success.
heif_error append(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), static_cast<const uint8_t*>(data),
                static_cast<const uint8_t*>(data) + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

TEST_F(Avif, TwelveBitFilesAreReducedToEightBits) {
    // A 12-bit grey file written through libheif directly (our writer makes 8-bit files): luma
    // ramps and neutral chroma in 4:2:0 planes. (libheif 1.15 asks aom for the wrong profile
    // at 10 bits, so 12 it is.)
    const int w = 64, h = 48;
    heif_context* ctx = heif_context_alloc();
    heif_image* img = nullptr;
    ASSERT_EQ(heif_image_create(w, h, heif_colorspace_YCbCr, heif_chroma_420, &img).code,
              heif_error_Ok);
    // Every plane is 12 bits deep, so each sample takes two bytes, written low byte first in the
    // loops below.
    ASSERT_EQ(heif_image_add_plane(img, heif_channel_Y, w, h, 12).code, heif_error_Ok);
    ASSERT_EQ(heif_image_add_plane(img, heif_channel_Cb, w / 2, h / 2, 12).code, heif_error_Ok);
    ASSERT_EQ(heif_image_add_plane(img, heif_channel_Cr, w / 2, h / 2, 12).code, heif_error_Ok);
    Image want(Mode::RGB, w, h);
    int stride = 0;
    uint8_t* luma = heif_image_get_plane(img, heif_channel_Y, &stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For example, x = 10 gives v = 640, stored as bytes 0x80 and 0x02. The expected 8-bit
            // value is round(640 * 255 / 4095) = round(39.85) = 40.
            const int v = 64 * x;  // 0 .. 4032 of 4095
            luma[y * stride + 2 * x] = static_cast<uint8_t>(v);
            luma[y * stride + 2 * x + 1] = static_cast<uint8_t>(v >> 8);
            const double v8 = std::round(v * 255.0 / 4095);
            want.put_pixel(x, y, Pixel::of({v8, v8, v8}));
        }
    for (heif_channel ch : {heif_channel_Cb, heif_channel_Cr}) {
        uint8_t* p = heif_image_get_plane(img, ch, &stride);
        // The chroma planes are half width and half height because the image was created as 4:2:0.
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                p[y * stride + 2 * x] = 0x00;  // 2048, no colour
                p[y * stride + 2 * x + 1] = 0x08;
            }
    }
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(ctx, heif_compression_AV1, &encoder).code,
              heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 90);
    ASSERT_EQ(heif_context_encode_image(ctx, img, encoder, nullptr, nullptr).code, heif_error_Ok);
    Bytes file;
    // The 1 is the writer struct's version, and append collects the written file into `file`.
    heif_writer writer{1, append};
    ASSERT_EQ(heif_context_write(ctx, &writer, &file).code, heif_error_Ok);
    // Releases happen only after heif_context_write, because the context owns the encoded image
    // until it is written.
    heif_encoder_release(encoder);
    heif_image_release(img);
    heif_context_free(ctx);

    Image back = open_memory(file);
    ASSERT_EQ(back.mode(), Mode::RGB);
    EXPECT_GE(psnr(back, want), 33);
}

TEST_F(Avif, BrokenFilesGiveErrors) {
    const Bytes good = save_memory(smooth(Mode::RGB), "AVIF");
    // Keeps the first two thirds of a valid file.
    Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() * 2 / 3));
    Bytes garbled = good;
    // XORs every third byte from offset 40 onward.
    for (size_t i = 40; i < garbled.size(); i += 3)
        garbled[i] ^= 0x5A;
    // A damaged AV1 bit stream found by fuzzing (dav1d rejects it).
    const Bytes obu = read_fixture("codecs/avif/broken_obu.avif");
    // Each of the three inputs (cut, garbled, bad AV1 data) must raise Error.
    for (const Bytes& data : {cut, garbled, obu})
        EXPECT_THROW(open_memory(data), Error);

    // A sequence brand with an empty movie: neither frames nor a still image.
    Bytes sequence{0, 0, 0, 16, 'f', 't', 'y', 'p', 'a', 'v', 'i', 's', 0, 0, 0, 0};
    sequence.insert(sequence.end(), {0, 0, 0, 8, 'm', 'o', 'o', 'v'});
    EXPECT_THROW(open_memory(sequence), Error);
}

TEST_F(Avif, ImageMagickReadsOurFiles) {
    if (!have_tool("/usr/bin/convert-im6.q16")) GTEST_SKIP() << "no ImageMagick here";
    const auto dir = temp_dir("avif_im");
    const Image src = smooth(Mode::RGB);
    for (const char* subsampling : {"4:4:4", "4:2:0"}) {
        SCOPED_TRACE(subsampling);
        write_bytes(dir / "out.avif",
                    save_memory(src, "AVIF", {{"quality", 90}, {"subsampling", subsampling}}));
        const std::string raw =
            run("/usr/bin/convert-im6.q16 " + (dir / "out.avif").string() + " -depth 8 rgb:-");
        // The size check comes before memcpy, so the copy never overruns the image. It also
        // requires ImageMagick to produce exactly width x height packed RGB bytes.
        ASSERT_EQ(raw.size(), src.byte_size());
        Image theirs(Mode::RGB, src.width(), src.height());
        std::memcpy(theirs.data(), raw.data(), raw.size());
        EXPECT_GE(psnr(theirs, src), 33);
    }
}

}  // namespace
}  // namespace imaging
