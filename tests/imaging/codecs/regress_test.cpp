// Hostile inputs (tests/data/codecs/regress, made by make_regress.py, plus any input that ever
// crashed a fuzz target): each is refused with a clear error or decoded safely, every frame.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"

namespace imaging {
namespace {

const std::string DIR = VELUMO_TEST_DATA_DIR "/codecs/regress/";

// Opens and shows every frame; returns the error text, or "" when all went well.
std::string open_all(const std::filesystem::path& path) {
    try {
        Image image = open_file(path);
        for (int i = 0; i < image.frame_count(); ++i)
            image.seek(i);
        return "";
    } catch (const Error& e) {
        return e.what();
    }
}

TEST(CodecRegress, EveryFileFailsCleanlyOrDecodes) {
    for (const auto& entry : std::filesystem::directory_iterator(DIR)) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_FATAL_FAILURE(open_all(entry.path()));
    }
}

// The quick preview's reduced decode of every JPEG here, at each scale.
TEST(CodecRegress, ReducedJpegDecodesFailCleanlyOrDecode) {
    for (const auto& entry : std::filesystem::directory_iterator(DIR)) {
        if (entry.path().extension() != ".jpg") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes data = read_file(entry.path());
        for (int denominator : {1, 2, 4, 8}) {
            try {
                const JpegPreview preview = decode_jpeg_reduced(data, denominator);
                EXPECT_GT(preview.image.width(), 0);
            } catch (const Error&) {
            }
        }
    }
}

TEST(CodecRegress, ExpectedOutcomes) {
    const std::pair<const char*, const char*> cases[] = {
        {"apng_frame_outside.png", "broken PNG data: frame outside the image"},
        {"png_short_idat.png", "truncated PNG data"},
        {"png_palette_missing.png", "broken PNG data"},
        // Chunks declaring hundreds of megabytes in a few hundred bytes: refused before libpng
        // allocates them; after the pixels, the picture is kept without the damaged tail.
        {"png_exif_longer_than_file.png", "broken PNG data: eXIf: chunk data is too large"},
        {"png_text_longer_than_file.png", ""},
        {"gif_bad_code.gif", ""},  // decodes what the data gives; the rest stays index 0
        {"gif_big_frame.gif", "image too large"},
        {"gif_no_image.gif", "GIF file has no image"},
        {"bmp_rle_delta.bmp", ""},
        {"bmp_index_past_palette.bmp", ""},
        {"bmp_bitfields_24.bmp", "unsupported BMP compression"},
        {"bmp_negative_width.bmp", "invalid image size"},
        {"jpeg_header_only.jpg", "truncated JPEG data"},
        {"jpeg_zero_height.jpg", "broken JPEG data"},
        // 31,863 tiles declared in 535 bytes: refused before OpenJPEG builds state for each.
        {"jpeg2000_many_tiles.j2k", "truncated JPEG 2000 data"},
    };
    for (const auto& [file, prefix] : cases) {
        std::string error = open_all(DIR + file);
        if (*prefix == 0)
            EXPECT_EQ(error, "") << file;
        else
            EXPECT_EQ(error.rfind(prefix, 0), 0u) << file << ": " << error;
    }
}

TEST(CodecRegress, PaletteIndexPastThePaletteReadsAsZero) {
    Image image = open_file(DIR + "bmp_index_past_palette.bmp");
    ASSERT_EQ(image.mode(), Mode::P);
    EXPECT_EQ(image.palette().size(), 2);
    EXPECT_EQ(image.get_pixel(1, 0), Pixel::of({1}));
    EXPECT_EQ(image.get_pixel(2, 0), Pixel::of({0}));
    EXPECT_EQ(image.get_pixel(3, 0), Pixel::of({0}));
}

}  // namespace
}  // namespace imaging
