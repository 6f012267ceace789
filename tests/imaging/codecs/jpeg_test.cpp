// JPEG: colour spaces, markers (EXIF, XMP, multi-marker ICC, density), options and damage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imaging/codecs/io.h"
#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"
#include "imaging/ops/crop.h"
#include "imaging/ops/resize.h"

namespace imaging {
namespace {

// The test data macro is a string literal, so it joins with "/codecs/" at compile time.
const std::string DIR = VELUMO_TEST_DATA_DIR "/codecs/";

Image open_fixture(const std::string& name) {
    return open_file(DIR + name);
}

// Peak signal-to-noise ratio over raw bytes. b must hold at least a.byte_size() bytes. Identical
// pictures give 99 instead of dividing by zero. If every byte is off by 1, mse is 1 and the result
// is 10 * log10(65025), about 48.1 dB.
double psnr(const Image& a, const Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.byte_size(); ++i) {
        // The bytes are promoted to int before subtracting, so negative differences square
        // correctly.
        double d = a.data()[i] - b.data()[i];
        sum += d * d;
    }
    double mse = sum / static_cast<double>(a.byte_size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(Jpeg, ModesAndFlags) {
    const std::pair<const char*, Mode> cases[] = {
        {"rgb420.jpg", Mode::RGB}, {"rgb444.jpg", Mode::RGB}, {"progressive.jpg", Mode::RGB},
        {"l.jpg", Mode::L},        {"cmyk.jpg", Mode::CMYK},  {"im_cmyk.jpg", Mode::CMYK},
    };
    for (const auto& [file, mode] : cases) {
        Image image = open_fixture(file);
        EXPECT_EQ(image.mode(), mode) << file;
        EXPECT_EQ(image.format(), "JPEG");
    }
    // The "progressive" info key is present only for a progressive file and absent for a baseline
    // one.
    EXPECT_NE(open_fixture("progressive.jpg").info_get("progressive"), nullptr);
    EXPECT_EQ(open_fixture("rgb420.jpg").info_get("progressive"), nullptr);
}

TEST(Jpeg, Markers) {
    Image meta = open_fixture("meta.jpg");
    // The expected profile is 300 * 256 = 76800 bytes. That is more than one JPEG marker segment
    // can hold, so the reader has to join the pieces.
    Bytes icc;
    for (int i = 0; i < 300; ++i)
        for (int b = 0; b < 256; ++b)
            icc.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(meta.info_get("icc_profile")->as_bytes(), icc);  // two APP2 markers joined
    const Bytes& exif = meta.info_get("exif")->as_bytes();
    // The stored EXIF keeps the APP1 "Exif\0\0" header, followed here by the little-endian "II"
    // TIFF mark.
    EXPECT_EQ(0, std::memcmp(exif.data(), "Exif\0\0II", 8));
    auto dpi = meta.info_get("dpi")->as_list();
    // Horizontal and vertical density differ (72 and 96), so their order is checked too.
    EXPECT_DOUBLE_EQ(dpi[0].as_double(), 72);
    EXPECT_DOUBLE_EQ(dpi[1].as_double(), 96);
    std::string xmp_text = "<x:xmpmeta>test</x:xmpmeta>";
    EXPECT_EQ(open_fixture("xmp.jpg").info_get("xmp")->as_bytes(),
              Bytes(xmp_text.begin(), xmp_text.end()));
}

struct WriteCase {
    const char* source;
    SaveOptions options;
    double min_psnr;
};

TEST(Jpeg, WriteOptionsRoundTrip) {
    // 70000 bytes is more than one APP2 segment can carry, so the writer must split the profile
    // and the reader must join it back to equal bytes.
    Bytes icc(70000, 7);
    const WriteCase cases[] = {
        {"rgb444.jpg", {{"quality", 95}, {"subsampling", 0}}, 38},
        {"rgb444.jpg", {{"quality", 90}, {"subsampling", "4:2:2"}, {"optimize", 1}}, 30},
        {"rgb444.jpg", {{"quality", 90}, {"progressive", 1}}, 30},
        {"l.jpg", {{"quality", 90}}, 38},
        {"cmyk.jpg", {{"quality", 95}}, 35},
        {"rgb444.jpg", {{"icc_profile", icc}, {"exif", Bytes{'I', 'I', 42, 0}}, {"dpi", 300}}, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Image image = open_fixture(c.source);
        Image back = open_memory(save_memory(image, "JPEG", c.options));
        ASSERT_EQ(back.mode(), image.mode());
        EXPECT_GE(psnr(back, image), c.min_psnr);
        // The info key must exist exactly when the "progressive" option was given. No case here
        // passes progressive = 0.
        EXPECT_EQ(back.info_get("progressive") != nullptr, c.options.has("progressive"));
        if (c.options.has("icc_profile")) {
            EXPECT_EQ(back.info_get("icc_profile")->as_bytes(), icc);
            // EXIF given as bare TIFF bytes "II*\0" comes back with the "Exif\0\0" prefix in
            // front.
            EXPECT_EQ(back.info_get("exif")->as_bytes(),
                      (Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0}));
            EXPECT_DOUBLE_EQ(back.info_get("dpi")->as_list()[0].as_double(), 300);
        }
    }
}

TEST(Jpeg, QualityDecidesSize) {
    Image image = open_fixture("rgb444.jpg");
    EXPECT_LT(save_memory(image, "JPEG", {{"quality", 10}}).size(),
              save_memory(image, "JPEG", {{"quality", 95}}).size());
    // 101 throws, so quality accepts at most 100.
    EXPECT_THROW(save_memory(image, "JPEG", {{"quality", 101}}), Error);
}

TEST(Jpeg, TruncationIsAnErrorTrailingGarbageIsNot) {
    Bytes good = read_file(DIR + "rgb420.jpg");
    try {
        // Two thirds of the file must fail with exactly the message "truncated JPEG data". FAIL()
        // ends the test if no exception comes.
        open_memory(std::span(good).first(good.size() * 2 / 3));
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "truncated JPEG data");
    }
    Bytes garbage = good;
    garbage.insert(garbage.end(), 100, 0x55);
    Image a = open_memory(good), b = open_memory(garbage);
    // 100 bytes of 0x55 after the end of the file must be ignored: both decodes give the same
    // pixels.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.byte_size()));
}

TEST(Jpeg, RefusesModesItCannotHold) {
    Image rgba(Mode::RGBA, 4, 4);
    // JPEG cannot hold alpha, so RGBA is refused with ModeError.
    EXPECT_THROW(save_memory(rgba, "JPEG"), ModeError);
}

// A smooth picture (as photos mostly are), so that a reduced decode can be held against the
// box-reduced full one.
Image smooth_picture(Mode mode, int w, int h) {
    Image img(mode, w, h);
    // The number of bytes per pixel is worked out from the buffer size. RGB at 200x136 gives 81600
    // / 27200 = 3 channels.
    const int channels = static_cast<int>(img.byte_size() / (static_cast<size_t>(w) * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                img.row(y)[x * channels + c] =
                    static_cast<uint8_t>(128 + 100 * std::sin(0.02 * x * (c + 1) + 0.03 * y));
    return img;
}

TEST(Jpeg, ReducedDecodeMatchesTheReducedPicture) {
    struct Case {
        Mode mode;
        bool progressive;
        int denominator;
    };
    const Case cases[] = {{Mode::RGB, false, 2}, {Mode::RGB, false, 4}, {Mode::RGB, true, 8},
                          {Mode::RGB, true, 4},  {Mode::L, true, 2},    {Mode::CMYK, false, 8},
                          {Mode::RGB, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << mode_name(c.mode) << " progressive " << c.progressive
                                        << " 1/" << c.denominator);
        // A profile on every file, so that the reduced decode can be checked to carry it through.
        const Bytes icc(3000, 42);
        const Bytes file = save_memory(
            smooth_picture(c.mode, 200, 136), "JPEG",
            {{"quality", 90}, {"progressive", c.progressive ? 1 : 0}, {"icc_profile", icc}});
        const Image full = open_memory(std::span<const uint8_t>(file));
        // jpeg_size reads the dimensions without decoding the whole picture.
        const JpegSize size = jpeg_size(file);
        EXPECT_EQ(size.width, 200);
        EXPECT_EQ(size.height, 136);
        const JpegPreview preview = decode_jpeg_reduced(file, c.denominator);
        EXPECT_EQ(preview.full_width, 200);
        EXPECT_EQ(preview.full_height, 136);
        // These sizes divide evenly (200 / 8 = 25, 136 / 8 = 17). The 1/1 case must give the full
        // size.
        const int w = 200 / c.denominator, h = 136 / c.denominator;
        ASSERT_EQ(preview.image.mode(), c.mode);
        ASSERT_EQ(preview.image.width(), w);
        ASSERT_EQ(preview.image.height(), h);
        // Its colours are to be shown as the full picture's will be.
        ASSERT_NE(preview.image.info_get("icc_profile"), nullptr);
        EXPECT_EQ(preview.image.info_get("icc_profile")->as_bytes(), icc);
        // Colours where the full decode has them (CMYK the right way up included), with the
        // detail the reduction allows.
        // At 1/8 a progressive file's first scan gives each block's average at that scan's
        // coarser precision, not smoothed across blocks: a little less close.
        const double least = c.progressive && c.denominator == 8 ? 24 : 28;
        // The preview is held against the full decode box-reduced to the same size. The reached
        // PSNR is printed on failure.
        EXPECT_GT(psnr(preview.image, resize(full, w, h, Resample::Box)), least)
            << psnr(preview.image, resize(full, w, h, Resample::Box));
    }
}

// Tall progressive pictures: the reduced decode keeps only block rows near the one it outputs,
// and a file whose first scans come one component at a time needs every row kept after all.
TEST(Jpeg, ReducedDecodeOfTallProgressivePictures) {
    // 72x1200 pixels, tall enough that only a window of block rows is kept in memory at a time.
    const Bytes interleaved = save_memory(smooth_picture(Mode::RGB, 72, 1200), "JPEG",
                                          {{"quality", 90}, {"progressive", 1}});
    const Bytes separate = read_file(DIR + "progressive_separate_dc.jpg");
    for (const Bytes* file : {&interleaved, &separate}) {
        const Image full = open_memory(std::span<const uint8_t>(*file));
        EXPECT_TRUE(jpeg_size(*file).progressive);
        for (int denominator : {8, 2}) {
            SCOPED_TRACE(testing::Message() << (file == &separate ? "separate" : "interleaved")
                                            << " 1/" << denominator);
            const JpegPreview preview = decode_jpeg_reduced(*file, denominator);
            // Rounding up, so that a partial block counts: a height of 1201 at 1/8 gives 151 rows.
            // 1200 at 1/8 gives 150.
            const int w = (full.width() + denominator - 1) / denominator;
            const int h = (full.height() + denominator - 1) / denominator;
            ASSERT_EQ(preview.image.width(), w);
            ASSERT_EQ(preview.image.height(), h);
            // Right across the picture, the bottom rows included (as above: at 1/8 not
            // smoothed).
            const double least = denominator == 8 ? 24 : 28;
            EXPECT_GT(psnr(preview.image, resize(full, w, h, Resample::Box)), least)
                << psnr(preview.image, resize(full, w, h, Resample::Box));
            // The bottom eighth of the preview's rows. For h = 150 this spans rows 131.25 to 150.
            const Box last_rows{0.0, h - h / 8.0, double(w), double(h)};
            const Image bottom = crop(preview.image, last_rows);
            const Image expected = crop(resize(full, w, h, Resample::Box), last_rows);
            EXPECT_GT(psnr(bottom, expected), least) << psnr(bottom, expected);
        }
    }
    // A file saved without options must not report itself as progressive.
    EXPECT_FALSE(jpeg_size(save_memory(smooth_picture(Mode::RGB, 16, 16), "JPEG", {})).progressive);
}

TEST(Jpeg, ReducedDecodeRefusesWhatItCannotRead) {
    const Bytes file = save_memory(smooth_picture(Mode::RGB, 64, 48), "JPEG", {});
    // 3 is not an accepted denominator.
    EXPECT_THROW(decode_jpeg_reduced(file, 3), Error);
    const Bytes png = save_memory(smooth_picture(Mode::RGB, 8, 8), "PNG", {});
    EXPECT_THROW(decode_jpeg_reduced(png, 2), Error);
    EXPECT_THROW(jpeg_size(png), Error);
    // Half a baseline file is too little for even a reduced decode.
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
    EXPECT_THROW(decode_jpeg_reduced(cut, 2), Error);
}

// From a file: only what the decode needs is read, large metadata segments sought over; the
// result is the one from memory, and damage is reported the same way.
TEST(Jpeg, ReducedDecodeFromAFile) {
    const std::filesystem::path dir = testing::TempDir();
    for (bool progressive : {true, false}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const Bytes plain = save_memory(smooth_picture(Mode::RGB, 300, 200), "JPEG",
                                        {{"quality", 90}, {"progressive", progressive ? 1 : 0}});
        // Twenty full APP1 segments after the start marker (1.3 MB, as a photo's extended XMP
        // is), and a profile after them.
        Bytes file(plain.begin(), plain.begin() + 2);
        // Each APP1 length field is 0xFFFF, which counts its own two bytes, hence 0xFFFF - 2
        // payload bytes. 20 segments of 65535 bytes make 1,310,700 bytes, each filled with its
        // index i.
        for (int i = 0; i < 20; ++i) {
            const uint8_t head[] = {0xFF, 0xE1, 0xFF, 0xFF};
            file.insert(file.end(), std::begin(head), std::end(head));
            file.insert(file.end(), 0xFFFF - 2, static_cast<uint8_t>(i));
        }
        const Bytes icc(500, 7);
        const Bytes profiled = save_memory(
            smooth_picture(Mode::RGB, 300, 200), "JPEG",
            {{"quality", 90}, {"progressive", progressive ? 1 : 0}, {"icc_profile", icc}});
        // The profiled file minus its two-byte start marker follows the APP1 segments. The result
        // is: plain's start marker, the twenty APP1 segments, then the profiled picture.
        file.insert(file.end(), profiled.begin() + 2, profiled.end());
        const std::filesystem::path path = dir / "velumo_reduced_from_file.jpg";
        replace_file(path, file);

        const JpegSize size = jpeg_size(path);
        EXPECT_EQ(size.width, 300);
        EXPECT_EQ(size.height, 200);
        EXPECT_EQ(size.progressive, progressive);
        for (int denominator : {8, 2}) {
            // Reading from the path must give byte for byte the same preview as reading from
            // memory.
            const JpegPreview from_file = decode_jpeg_reduced(path, denominator);
            const JpegPreview from_memory = decode_jpeg_reduced(file, denominator);
            EXPECT_EQ(from_file.full_width, 300);
            ASSERT_EQ(from_file.image.byte_size(), from_memory.image.byte_size());
            EXPECT_EQ(std::memcmp(from_file.image.data(), from_memory.image.data(),
                                  from_file.image.byte_size()),
                      0);
            ASSERT_NE(from_file.image.info_get("icc_profile"), nullptr);
            EXPECT_EQ(from_file.image.info_get("icc_profile")->as_bytes(), icc);
        }

        // Cut in its metadata or just after the start marker: refused. Cut in its last scans:
        // as from memory (a progressive file's first scans are whole, so its preview is too).
        for (size_t keep : {size_t{700'000}, size_t{3}}) {
            // 700,000 falls inside the APP1 segments, which span bytes 2 to 1,310,702. 3 is just
            // past the start marker.
            SCOPED_TRACE(keep);
            replace_file(path, std::span(file).first(keep));
            EXPECT_THROW(decode_jpeg_reduced(path, 8), Error);
        }
        const std::span<const uint8_t> cut = std::span(file).first(file.size() - 2000);
        replace_file(path, cut);
        // Without its last 2000 bytes, a progressive file still gives a preview of the same size,
        // from path as from memory. A baseline file is refused both ways.
        if (progressive) {
            EXPECT_EQ(decode_jpeg_reduced(path, 8).image.byte_size(),
                      decode_jpeg_reduced(cut, 8).image.byte_size());
        } else {
            EXPECT_THROW(decode_jpeg_reduced(cut, 8), Error);
            EXPECT_THROW(decode_jpeg_reduced(path, 8), Error);
        }
        std::filesystem::remove(path);
    }
    const std::filesystem::path png = dir / "velumo_not_a_jpeg.jpg";
    // A PNG named .jpg is refused by both calls, so the content decides, not the extension.
    replace_file(png, save_memory(smooth_picture(Mode::RGB, 8, 8), "PNG", {}));
    EXPECT_THROW(decode_jpeg_reduced(png, 2), Error);
    EXPECT_THROW(jpeg_size(png), Error);
    std::filesystem::remove(png);
    // A missing file is an Error as well.
    EXPECT_THROW(jpeg_size(dir / "velumo_no_such_file.jpg"), Error);
    EXPECT_THROW(decode_jpeg_reduced(dir / "velumo_no_such_file.jpg", 2), Error);
}

}  // namespace
}  // namespace imaging
