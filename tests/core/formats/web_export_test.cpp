// Export for the web: preparation of each mode for each page, encoder options, round trips,
// and the dialog's texts.
#include "core/formats/web_export.h"

#include <gtest/gtest.h>
#include "run_command.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "imaging/codecs/versions.h"
#include "imaging/error.h"
#include "imaging/ops/convert.h"

namespace core {
namespace {

using imaging::Image;
using imaging::Mode;

// A picture with many colours (so that palette choices really reduce it) and a varying alpha.
Image colourful(Mode mode, int width = 48, int height = 32) {
    Image rgba(Mode::RGBA, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgba.row(y) + 4 * x;
            p[0] = static_cast<uint8_t>(x * 5);
            p[1] = static_cast<uint8_t>(y * 7);
            p[2] = static_cast<uint8_t>((x * y) % 256);
            p[3] = static_cast<uint8_t>(255 - x);
        }
    if (mode == Mode::RGBA) return rgba;
    return imaging::convert(rgba, mode);
}

size_t distinct_colours(const Image& image) {
    const Image rgb = imaging::convert(image, Mode::RGB);
    std::set<uint32_t> seen;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const uint8_t* p = rgb.row(y) + 3 * x;
            seen.insert(p[0] << 16 | p[1] << 8 | p[2]);
        }
    return seen.size();
}

TEST(WebExport, PreparesEachModeForThePage) {
    struct Case {
        WebFormat format;
        int colour_mode;  // PNG or GIF list index
        Mode source;
        std::optional<Mode> expected;  // nothing: handed over unconverted
        size_t max_colours = 0;        // 0: not checked
    } cases[] = {
        {WebFormat::JPEG, 0, Mode::RGBA, Mode::RGB},
        {WebFormat::JPEG, 0, Mode::PA, Mode::RGB},
        {WebFormat::JPEG, 0, Mode::P, Mode::RGB},
        {WebFormat::JPEG, 0, Mode::LA, Mode::L},
        {WebFormat::JPEG, 0, Mode::One, Mode::L},
        {WebFormat::JPEG, 0, Mode::CMYK, std::nullopt},
        {WebFormat::JPEG, 0, Mode::RGB, std::nullopt},
        {WebFormat::PNG, 0, Mode::CMYK, Mode::RGB},
        {WebFormat::PNG, 0, Mode::PA, Mode::P},
        {WebFormat::PNG, 0, Mode::RGBA, std::nullopt},
        {WebFormat::PNG, 0, Mode::One, std::nullopt},
        {WebFormat::PNG, 4, Mode::RGBA, Mode::L},  // grey: alpha dropped first
        {WebFormat::PNG, 1, Mode::RGB, Mode::P, 256},
        {WebFormat::PNG, 2, Mode::CMYK, Mode::P, 128},
        {WebFormat::PNG, 3, Mode::LA, Mode::P, 16},
        {WebFormat::GIF, 2, Mode::RGBA, Mode::P, 16},
        {WebFormat::GIF, 0, Mode::P, Mode::P, 256},
        {WebFormat::GIF, 3, Mode::CMYK, Mode::L},
        {WebFormat::GIF, 3, Mode::One, Mode::L},
        {WebFormat::WEBP, 0, Mode::PA, std::nullopt},
        {WebFormat::AVIF, 0, Mode::CMYK, std::nullopt},
        {WebFormat::JXL, 0, Mode::CMYK, Mode::RGB},
        {WebFormat::JXL, 0, Mode::PA, Mode::RGBA},
        {WebFormat::JXL, 0, Mode::LA, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(web_format_name(c.format)) + " " + std::to_string(c.colour_mode) +
                     " " + std::string(imaging::mode_name(c.source)));
        WebSettings settings;
        settings.png_color_mode = c.colour_mode;
        settings.gif_color_mode = c.colour_mode;
        const Image source = colourful(c.source);
        const std::optional<Image> prepared = web_prepared_image(source, c.format, settings);
        ASSERT_EQ(prepared.has_value(), c.expected.has_value());
        if (!prepared) continue;
        EXPECT_EQ(prepared->mode(), *c.expected);
        EXPECT_EQ(prepared->width(), source.width());
        if (c.max_colours) {
            EXPECT_LE(prepared->palette().size(), c.max_colours);
            EXPECT_LE(distinct_colours(*prepared), c.max_colours);
        }
    }
}

TEST(WebExport, SixteenColourGifOfATransparentImageIsOpaque) {
    WebSettings settings;
    settings.gif_color_mode = 2;
    const Image decoded = decode_web(std::make_shared<imaging::Bytes>(encode_for_web(
                                         colourful(Mode::RGBA), WebFormat::GIF, settings)),
                                     WebFormat::GIF);
    EXPECT_LE(distinct_colours(decoded), 16u);
    EXPECT_FALSE(decoded.info().contains("transparency"));
}

TEST(WebExport, PageSettingsBecomeEncoderOptions) {
    WebSettings s;
    s.jpeg_quality = 42;
    s.jpeg_subsampling = 1;
    s.jpeg_progressive = true;
    imaging::SaveOptions jpeg = web_save_options(WebFormat::JPEG, s);
    EXPECT_EQ(jpeg.get_int("quality", -1), 42);
    EXPECT_EQ(jpeg.get_text("subsampling"), "4:4:4");
    EXPECT_TRUE(jpeg.get_bool("progressive", false));
    EXPECT_FALSE(jpeg.get_bool("optimize", true));
    s.jpeg_subsampling = 0;  // Auto: the encoder chooses
    EXPECT_FALSE(web_save_options(WebFormat::JPEG, s).has("subsampling"));

    s.png_compression = 9;
    s.png_optimize = true;
    EXPECT_EQ(web_save_options(WebFormat::PNG, s).get_int("compress_level", -1), 9);
    EXPECT_TRUE(web_save_options(WebFormat::PNG, s).get_bool("optimize", false));
    s.gif_interlace = true;
    EXPECT_TRUE(web_save_options(WebFormat::GIF, s).get_bool("interlace", false));
    s.webp_quality = 33;
    s.webp_lossless = true;
    EXPECT_EQ(web_save_options(WebFormat::WEBP, s).get_int("quality", -1), 33);
    EXPECT_TRUE(web_save_options(WebFormat::WEBP, s).get_bool("lossless", false));
    s.avif_quality = 60;
    s.avif_subsampling = 3;
    EXPECT_EQ(web_save_options(WebFormat::AVIF, s).get_int("quality", -1), 60);
    EXPECT_EQ(web_save_options(WebFormat::AVIF, s).get_text("subsampling"), "4:0:0");
    // JPEG XL: the quality as a distance, 100 as lossless.
    EXPECT_EQ(web_save_options(WebFormat::JXL, {}).values(),
              (imaging::InfoMap{{"lossless", 0}, {"distance", 1.0}, {"effort", 7}}));
    s.jxl_quality = 100;
    s.jxl_effort = 2;
    EXPECT_EQ(web_save_options(WebFormat::JXL, s).values(),
              (imaging::InfoMap{{"lossless", 1}, {"effort", 2}}));
    EXPECT_EQ(WEB_TAB_TEXTS[static_cast<size_t>(WebFormat::JXL)], "JPEG XL");
    EXPECT_EQ(web_initial_path("a.png", WebFormat::JXL), std::filesystem::path("a.jxl"));
}

TEST(WebExport, EveryFormatRoundTripsAndDecodingAcceptsOnlyItsFormat) {
    const Image source = colourful(Mode::RGB);
    for (int i = 0; i < WEB_FORMAT_COUNT; ++i) {
        const auto format = static_cast<WebFormat>(i);
        SCOPED_TRACE(std::string(web_format_name(format)));
        if (format == WebFormat::AVIF &&
            (!imaging::avif_can_encode() || !imaging::avif_can_decode()))
            continue;
        if (!imaging::has_writer(web_format_name(format))) continue;
        auto bytes = std::make_shared<imaging::Bytes>(encode_for_web(source, format, {}));
        const Image decoded = decode_web(bytes, format);
        EXPECT_EQ(decoded.format(), web_format_name(format));
        EXPECT_EQ(decoded.width(), source.width());
        EXPECT_EQ(decoded.height(), source.height());
        const WebFormat other = format == WebFormat::PNG ? WebFormat::GIF : WebFormat::PNG;
        EXPECT_THROW(decode_web(bytes, other), imaging::Error);
    }
}

TEST(WebExport, JpegSettingsReachTheFile) {
    const Image source = colourful(Mode::RGB, 160, 120);
    WebSettings low, high;
    low.jpeg_quality = 10;
    high.jpeg_quality = 95;
    EXPECT_LT(encode_for_web(source, WebFormat::JPEG, low).size(),
              encode_for_web(source, WebFormat::JPEG, high).size());
    WebSettings progressive;
    progressive.jpeg_progressive = true;
    const imaging::Bytes file = encode_for_web(source, WebFormat::JPEG, progressive);
    const uint8_t sof2[] = {0xFF, 0xC2};  // start of a progressive frame
    EXPECT_NE(std::search(file.begin(), file.end(), sof2, sof2 + 2), file.end());
}

#ifndef _WIN32
// What another program reads from a file: "FORMAT WIDTHxHEIGHT" by Pillow, or by ImageMagick
// for AVIF (which this Pillow cannot read); empty when the reader is missing or refuses it.
std::string read_elsewhere(const std::filesystem::path& file, bool avif) {
    const std::string command =
        avif ? "identify -format '%m %wx%h' '" + file.string() + "' 2>/dev/null"
             : "/usr/bin/python3 -c 'import sys; from PIL import Image; im = "
               "Image.open(sys.argv[1]); "
               "im.load(); print(im.format, \"%dx%d\" % im.size, end=\"\")' '" +
                   file.string() + "' 2>/dev/null";
    return velumo_test::run_command(command);
}

TEST(WebExport, FilesOpenInPillowAndImageMagick) {
    if (read_elsewhere("/nonexistent", false) != "" ||
        std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "no Pillow";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velumo-web-interop-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        WebFormat format;
        WebSettings settings;
        const char* expected;
    };
    WebSettings sixteen, grey, progressive, lossless, mono;
    sixteen.png_color_mode = 3;
    grey.gif_color_mode = 3;
    progressive.jpeg_progressive = true;
    lossless.webp_lossless = true;
    mono.avif_subsampling = 3;
    const Case cases[] = {
        {WebFormat::JPEG, progressive, "JPEG 48x32"}, {WebFormat::PNG, sixteen, "PNG 48x32"},
        {WebFormat::GIF, grey, "GIF 48x32"},          {WebFormat::WEBP, lossless, "WEBP 48x32"},
        {WebFormat::AVIF, mono, "HEIC 48x32"},  // ImageMagick's coder for AVIF
    };
    const Image source = colourful(Mode::RGBA);
    for (const Case& c : cases) {
        const bool avif = c.format == WebFormat::AVIF;
        if (avif && !imaging::avif_can_encode()) continue;
        const std::filesystem::path file =
            dir / ("out" + std::string(FILE_EXT[static_cast<size_t>(c.format)]));
        const imaging::Bytes bytes = encode_for_web(source, c.format, c.settings);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(read_elsewhere(file, avif), c.expected) << file;
    }
    std::filesystem::remove_all(dir);
}
#endif

TEST(WebExport, TitlesCaptionsAndProposedNames) {
    EXPECT_EQ(web_dialog_title({}, 100, 100, 24), "QIM image (100 x 100 x 24 BPP) - Save for Web");
    EXPECT_EQ(web_dialog_title(std::filesystem::path("photos") / "beach.png", 640, 480, 32),
              "beach.png (640 x 480 x 32 BPP) - Save for Web");
    EXPECT_EQ(web_source_size(std::nullopt, 100, 100, 24), 30000u);
    EXPECT_EQ(web_source_size(std::nullopt, 3, 1, 1), 0u);      // 3 bits: rounded down
    EXPECT_EQ(web_source_size(123456, 100, 100, 24), 123456u);  // the file on disk counts
    EXPECT_EQ(web_size_caption(WebView::original, 30000),
              "Original image: 30,000 bytes (29.30 KiB)");
    EXPECT_EQ(web_size_caption(WebView::optimized, 1536, ",", "."),
              "Optimized image: 1.536 bytes (1,50 KiB)");
    EXPECT_EQ(web_initial_path({}, WebFormat::JPEG), std::filesystem::path("image.jpg"));
    EXPECT_EQ(web_initial_path(std::filesystem::path("dir") / "a.b.png", WebFormat::WEBP),
              std::filesystem::path("dir") / "a.b.webp");
    EXPECT_EQ(web_initial_path(std::filesystem::path("noext"), WebFormat::AVIF),
              std::filesystem::path("noext.avif"));
}

TEST(WebExport, TypedNumbersAreLimitedToThePageMaximum) {
    EXPECT_EQ(clamp_web_number(150, WEB_QUALITY_MAX), 100);
    EXPECT_EQ(clamp_web_number(12, PNG_COMPRESSION_MAX), 9);
    EXPECT_EQ(clamp_web_number(7, PNG_COMPRESSION_MAX), 7);
}

}  // namespace
}  // namespace core
