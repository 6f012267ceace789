// Saving the document: panel choices to encoder options, the image made fit for the format,
// icon sizes, the raw writer, the transparent entry, the encoder by extension and the atomic
// write; and files written with non-default options read back by Pillow and djxl.
#include "core/document/save_document.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/document/document.h"
#include "core/formats/program_codecs.h"
#include "imaging/codecs/pattern_image.h"
#include "imaging/file_io.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/raw.h"
#include "run_command.h"
#include "temp_path.h"

namespace core {
namespace {

using imaging::Image;
using imaging::InfoList;
using imaging::InfoValue;
using imaging::Mode;
using imaging::Pixel;
using namespace imaging::testing_pattern;

Image open_bytes(const imaging::Bytes& data) {
    return imaging::open_memory(std::span<const uint8_t>(data));
}

SaveChoices choices_for(std::string format) {
    SaveChoices c;
    c.format = std::move(format);
    return c;
}

TEST(SaveDocument, DialogStartsOnTheDocumentsFormatAndName) {
    EXPECT_EQ(initial_save_filter_index("GIF"), 7);
    EXPECT_EQ(initial_save_filter_index(""), 17);  // edited or made in memory: PNG
    EXPECT_EQ(initial_save_filter_index("PSD"), 17);
    EXPECT_EQ(initial_save_filter_index("JXL"), 13);
    EXPECT_EQ(save_format_at(11), "JPEG");
    EXPECT_EQ(save_format_at(27), "");
    EXPECT_EQ(initial_save_path(""), std::filesystem::path("image"));
    EXPECT_EQ(initial_save_path(std::filesystem::path("dir") / "a.b.gif"),
              std::filesystem::path("dir") / "a.b");
}

TEST(SaveDocument, ChoicesBecomeEncoderOptions) {
    Image doc(Mode::RGB, 4, 4);
    doc.info_set("duration", 70.8);
    auto opts = [&](const SaveChoices& c) { return encoder_options(c, doc).values(); };
    using M = imaging::InfoMap;

    SaveChoices jpeg = choices_for("JPEG");
    EXPECT_EQ(opts(jpeg), (M{{"quality", 75}, {"optimize", 0}, {"progressive", 0}}));
    jpeg.jpeg = {30, 1, true, true};
    EXPECT_EQ(opts(jpeg),
              (M{{"quality", 30}, {"subsampling", "4:4:4"}, {"optimize", 1}, {"progressive", 1}}));

    SaveChoices j2k = choices_for("JPEG2000");
    j2k.jpeg2000.quality = 75;
    EXPECT_EQ(opts(j2k), (M{{"irreversible", 1},
                            {"quality_mode", "rates"},
                            {"quality_layers", InfoList{InfoValue(25)}}}));
    j2k.jpeg2000.lossless = true;
    EXPECT_EQ(opts(j2k), M{});

    SaveChoices gif = choices_for("GIF");
    gif.gif.animation = true;
    EXPECT_EQ(opts(gif), (M{{"interlace", 0},
                            {"save_all", 1},
                            {"duration", 70},
                            {"background", 255},
                            {"disposal", 2}}));
    doc.info_set("background", 3);
    EXPECT_EQ(opts(gif).at("background"), InfoValue(3));

    SaveChoices tiff = choices_for("TIFF");
    tiff.tiff.compression = 2;
    EXPECT_EQ(opts(tiff), (M{{"compression", "tiff_adobe_deflate"}, {"save_all", 0}}));
    tiff.tiff.compression = TIFF_COMPRESSION_JPEG;
    tiff.tiff.quality = 40;
    EXPECT_EQ(opts(tiff).at("quality"), InfoValue(40));

    SaveChoices pdf = choices_for("PDF");
    EXPECT_EQ(opts(pdf), (M{{"save_all", 0}}));
    pdf.pdf = {"T", "A", 150, true};
    EXPECT_EQ(opts(pdf),
              (M{{"title", "T"}, {"author", "A"}, {"resolution", 150}, {"save_all", 1}}));

    SaveChoices dds = choices_for("DDS");
    dds.dds.pixel_format = 5;
    EXPECT_EQ(opts(dds), (M{{"pixel_format", "BC5"}}));
    dds.dds.pixel_format = 6;
    EXPECT_THROW(opts(dds), imaging::Error);
}

// The JPEG XL panel: quality as a distance, lossless without one, the effort, the frames.
TEST(SaveDocument, JxlChoicesBecomeEncoderOptions) {
    Image doc(Mode::RGB, 4, 4);
    doc.info_set("duration", 55);
    using M = imaging::InfoMap;
    struct Case {
        SaveChoices::Jxl jxl;
        M expected;
    };
    const Case cases[] = {
        {{}, M{{"lossless", 0}, {"distance", 1.0}, {"effort", 7}}},
        {{75, 3, false, false}, M{{"lossless", 0}, {"distance", 0.1 + 25 * 0.09}, {"effort", 3}}},
        {{75, 9, true, false}, M{{"lossless", 1}, {"effort", 9}}},
        {{100, 7, false, false}, M{{"lossless", 1}, {"effort", 7}}},
        {{90, 7, false, true},
         M{{"lossless", 0}, {"distance", 1.0}, {"effort", 7}, {"save_all", 1}, {"duration", 55}}},
    };
    for (const Case& c : cases) {
        SaveChoices choices = choices_for("JXL");
        choices.jxl = c.jxl;
        EXPECT_EQ(wants_all_frames(choices), c.jxl.animation);
        const M got = encoder_options(choices, doc).values();
        ASSERT_EQ(got.size(), c.expected.size()) << c.jxl.quality;
        for (const auto& [key, value] : c.expected) {
            ASSERT_TRUE(got.count(key)) << key;
            if (key == "distance")
                EXPECT_NEAR(got.at(key).as_double(), value.as_double(), 1e-9);
            else
                EXPECT_EQ(got.at(key), value) << key;
        }
    }
}

// The original JPEG goes with a lossless JPEG XL only: not with a lossy one, another type or
// another encoder (a typed extension), an animation, or a document that is no unedited JPEG.
TEST(SaveDocument, JpegSourceOnlyForALosslessJxlOfAnUneditedJpeg) {
    const std::filesystem::path dir = velumo_test::temp_path("velumo_jpeg_source");
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "photo.jpg";
    const imaging::Bytes jpeg = imaging::save_memory(pattern(Mode::RGB, 8, 8), "JPEG");
    imaging::replace_file(file, jpeg);
    PictureOrigin unedited{"JPEG", false, file, std::filesystem::file_size(file),
                           std::filesystem::last_write_time(file)};
    PictureOrigin edited = unedited;
    edited.edited = true;
    const JpegCheck yes = [](std::span<const uint8_t>) { return true; };
    const JpegCheck no = [](std::span<const uint8_t>) { return false; };

    struct Case {
        const char* name;
        const char* format;
        const char* encoder;
        bool lossless;
        bool animation;
        const PictureOrigin* origin;
        const JpegCheck* check;
        bool stored;
    };
    const Case cases[] = {
        {"lossless", "JXL", "JXL", true, false, &unedited, &yes, true},
        {"lossy", "JXL", "JXL", false, false, &unedited, &yes, false},
        {"edited", "JXL", "JXL", true, false, &edited, &yes, false},
        {"refused", "JXL", "JXL", true, false, &unedited, &no, false},
        {"animation", "JXL", "JXL", true, true, &unedited, &yes, false},
        {"typed .png", "JXL", "PNG", true, false, &unedited, &yes, false},
        {"typed .jxl under WEBP", "WEBP", "JXL", true, false, &unedited, &yes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveChoices choices = choices_for(c.format);
        choices.jxl.lossless = c.lossless;
        choices.jxl.animation = c.animation;
        imaging::SaveOptions options;
        add_jpeg_source(options, choices, c.encoder, *c.origin, *c.check);
        ASSERT_EQ(options.get("jpeg_source") != nullptr, c.stored);
        if (c.stored) {
            EXPECT_EQ(options.get_bytes("jpeg_source"), jpeg);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(SaveDocument, PdfResolutionText) {
    EXPECT_EQ(pdf_resolution_from_text(""), std::nullopt);
    EXPECT_EQ(pdf_resolution_from_text("  "), std::nullopt);
    EXPECT_EQ(pdf_resolution_from_text(" 300 "), 300);
    for (const char* bad : {"0", "10001", "99999999999", "7.5", "-3", "x"})
        EXPECT_THROW(pdf_resolution_from_text(bad), imaging::Error) << bad;
}

TEST(SaveDocument, EncoderFollowsTheTypedExtension) {
    EXPECT_EQ(save_encoder_for("a.PNG", "JPEG"), "PNG");
    EXPECT_EQ(save_encoder_for("a.pfm", "PNG"), "PPM");
    EXPECT_EQ(save_encoder_for("a.xyz", "TIFF"), "TIFF");  // no row's extension: the type
    EXPECT_EQ(save_encoder_for("a", "GIF"), "GIF");
    EXPECT_EQ(save_encoder_for("a.png", "RAW"), "RAW");
    EXPECT_THROW(save_encoder_for("a.raw", "PNG"), imaging::Error);
}

// The chosen type decides the conversion, the extension the encoder; the document keeps its
// mode.
TEST(SaveDocument, ModeRulesApplyToTheWrittenCopyOnly) {
    struct Case {
        Mode doc;
        const char* type;
        const char* encoder;
        Mode file;
    } cases[] = {
        {Mode::RGBA, "JPEG", "JPEG", Mode::RGB}, {Mode::LA, "BMP", "BMP", Mode::RGBA},
        {Mode::LA, "JPEG", "JPEG", Mode::L},     {Mode::PA, "PNG", "PNG", Mode::RGBA},
        {Mode::PA, "TIFF", "TIFF", Mode::PA},    {Mode::One, "PNG", "PNG", Mode::RGB},
        {Mode::One, "BMP", "BMP", Mode::One},    {Mode::RGB, "XBM", "XBM", Mode::One},
        {Mode::RGBA, "JPEG", "PNG", Mode::RGB},  // .png typed under the JPEG type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " via " + c.encoder);
        Image doc = pattern(c.doc, 20, 12);
        Image back = open_bytes(encode_for_save(doc, choices_for(c.type), c.encoder));
        EXPECT_EQ(back.mode(), c.file);
        EXPECT_EQ(doc.mode(), c.doc);
    }
}

TEST(SaveDocument, ColourListsReduceBeforeWriting) {
    Image doc = smooth(Mode::RGBA, 40, 30);
    SaveChoices png = choices_for("PNG");
    png.png.colors = 3;  // 16 colours
    Image back = open_bytes(encode_for_save(doc, png, "PNG"));
    EXPECT_EQ(back.mode(), Mode::P);
    EXPECT_LE(back.palette().size(), 16);
    png.png.colors = 4;
    EXPECT_EQ(open_bytes(encode_for_save(doc, png, "PNG")).mode(), Mode::L);
    png.png.colors = 0;
    EXPECT_EQ(open_bytes(encode_for_save(doc, png, "PNG")).mode(), Mode::RGBA);
}

TEST(SaveDocument, IcoSizes) {
    core::register_program_codecs();
    // All sizes as BMP entries from a 300 x 200 picture: every candidate as a square.
    Image wide = smooth(Mode::RGB, 300, 200);
    Image back = open_bytes(encode_for_save(wide, choices_for("ICO"), "ICO"));
    EXPECT_EQ(sizes_of(back), (std::vector<std::vector<int64_t>>{
                                  {16, 16}, {24, 24}, {32, 32}, {64, 64}, {128, 128}, {256, 256}}));
    // One size only from a 100-pixel-wide picture.
    SaveChoices one = choices_for("ICO");
    one.ico.all_sizes = false;
    Image narrow = smooth(Mode::RGBA, 100, 40);
    back = open_bytes(encode_for_save(narrow, one, "ICO"));
    EXPECT_EQ(sizes_of(back), (std::vector<std::vector<int64_t>>{{64, 64}}));
    EXPECT_EQ(narrow.width(), 100);
}

TEST(SaveDocument, IcoOfSeveralSizesWritesEachOfThem) {
    Image source = pattern(Mode::RGBA, 48, 48);
    Image small = pattern(Mode::RGBA, 16, 16);
    imaging::SaveOptions o{
        {"sizes", InfoList{InfoValue::ints({48, 48}), InfoValue::ints({16, 16})}}};
    o.append_images.push_back(&small);
    Image doc = open_bytes(imaging::save_memory(source, "ICO", o));
    doc.info_set("sizes_sorted", InfoList{InfoValue::ints({48, 48}), InfoValue::ints({16, 16})});
    ASSERT_TRUE(doc.select_size(16, 16));

    Image back = open_bytes(encode_for_save(doc, choices_for("ICO"), "ICO"));
    EXPECT_EQ(sizes_of(back), (std::vector<std::vector<int64_t>>{{48, 48}, {16, 16}}));
    EXPECT_TRUE(same_pixels(back, source));
    ASSERT_TRUE(back.select_size(16, 16));
    EXPECT_TRUE(same_pixels(back, small));
    EXPECT_EQ(doc.width(), 16);  // the document shows the size it showed
}

TEST(SaveDocument, IcnsOneSize) {
    SaveChoices one = choices_for("ICNS");
    one.icns.all_sizes = false;
    Image doc = smooth(Mode::RGBA, 600, 100);
    Image back = open_bytes(encode_for_save(doc, one, "ICNS"));
    EXPECT_EQ(sizes_of(back), (std::vector<std::vector<int64_t>>{{512, 512, 1}}));
}

TEST(SaveDocument, RawPixelData) {
    Image p = pattern(Mode::P, 5, 3);
    imaging::Bytes raw = encode_for_save(p, choices_for("RAW"), "RAW");
    ASSERT_EQ(raw.size(), 15u);
    EXPECT_EQ(raw[7], p.row(1)[2]);
    Image rgb = pattern(Mode::RGB, 5, 3);
    raw = encode_for_save(rgb, choices_for("RAW"), "RAW");
    EXPECT_EQ(raw, imaging::Bytes(rgb.data(), rgb.data() + rgb.byte_size()));
    // '1': rows of 10 pixels take two bytes, most significant bit first, white set.
    Image bw(Mode::One, 10, 2);
    bw.put_pixel(0, 0, Pixel::of({255}));
    bw.put_pixel(9, 1, Pixel::of({255}));
    EXPECT_EQ(raw_pixel_bytes(bw), (imaging::Bytes{0x80, 0x00, 0x00, 0x40}));
}

TEST(SaveDocument, FileGetsTheStoredTransparentColour) {
    Image doc = pattern(Mode::P, 8, 8);
    imaging::Palette palette = doc.palette();
    palette.rgb[3 * 2] = 68, palette.rgb[3 * 2 + 1] = 68, palette.rgb[3 * 2 + 2] = 68;
    doc.set_palette(palette);
    doc.info_set("transparency", 2);
    doc.info_set("transcolor", InfoValue::ints({1, 2, 3}));
    for (const char* type : {"GIF", "JPEG"}) {
        SCOPED_TRACE(type);
        Image back = open_bytes(encode_for_save(doc, choices_for(type), "PNG"));
        if (back.mode() == Mode::P) {
            EXPECT_EQ(back.palette().at(2), (std::array<uint8_t, 3>{1, 2, 3}));
        } else {  // converted to RGB: the file's colour, not the window's, under those pixels
            bool found = false;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    if (doc.row(y)[x] == 2) {
                        found = true;
                        EXPECT_EQ(back.get_pixel(x, y), Pixel::of({1, 2, 3}));
                    }
            EXPECT_TRUE(found);
        }
        EXPECT_EQ(doc.palette(), palette);
    }
}

TEST(SaveDocument, AllFramesWhenAskedEachFitForTheFormat) {
    Image doc = pattern(Mode::RGBA, 10, 10);
    doc.info_set("duration", 40);
    auto frames = [] {
        std::vector<Image> v;
        v.push_back(pattern(Mode::RGB, 10, 10));
        v.push_back(pattern(Mode::L, 10, 10));
        return v;
    };
    SaveChoices gif = choices_for("GIF");
    EXPECT_EQ(open_bytes(encode_for_save(doc, gif, "GIF", frames)).frame_count(), 1);
    gif.gif.animation = true;
    Image back = open_bytes(encode_for_save(doc, gif, "GIF", frames));
    EXPECT_EQ(back.frame_count(), 3);
    // A bilevel TIFF of several pages keeps them all, each converted.
    SaveChoices tiff = choices_for("TIFF");
    tiff.tiff.all_frames = true;
    Image bw = pattern(Mode::One, 10, 10);
    auto bw_pages = [] {
        std::vector<Image> v;
        v.push_back(pattern(Mode::One, 10, 10));
        return v;
    };
    back = open_bytes(encode_for_save(bw, tiff, "TIFF", bw_pages));
    EXPECT_EQ(back.frame_count(), 2);
    EXPECT_EQ(back.mode(), Mode::RGB);
}

TEST(SaveDocument, FailedSaveLeavesTheFileAsItWas) {
    auto dir = temp_dir("save_document_fail");
    const auto target = dir / "a.jpg";
    imaging::replace_file(target, imaging::Bytes{'o', 'l', 'd'});
    Image doc = pattern(Mode::RGB, 8, 8);
    SaveChoices bad = choices_for("DDS");
    bad.dds.pixel_format = 9;
    EXPECT_THROW(save_document(doc, dir / "a.dds", bad), imaging::Error);
    SaveChoices jpeg = choices_for("JPEG");
    jpeg.jpeg.quality = 101;  // refused by the encoder
    EXPECT_THROW(save_document(doc, target, jpeg), imaging::Error);
    EXPECT_THROW(save_document(doc, dir / "missing" / "a.png", choices_for("PNG")), imaging::Error);
    // A file without write permission is not replaced either.
    std::filesystem::permissions(target,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    jpeg.jpeg.quality = 90;
    EXPECT_THROW(save_document(doc, target, jpeg), imaging::Error);
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(imaging::read_file(target), (imaging::Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    jpeg.jpeg.quality = 100;
    save_document(doc, target, jpeg);
    EXPECT_EQ(imaging::open_file(target).format(), "JPEG");
}

// Files written through the panel's options, read by Pillow: pixels and the options it sees.
TEST(SaveDocument, PillowReadsFilesWithTheChosenOptions) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP();
    auto dir = temp_dir("save_document_pillow");
    Image rgb = smooth(Mode::RGB, 64, 48);
    Image rgba = smooth(Mode::RGBA, 64, 48);

    SaveChoices jpeg = choices_for("JPEG");
    jpeg.jpeg = {90, 1, true, true};  // 4:4:4, optimised, progressive
    save_document(rgb, dir / "a.jpg", jpeg);
    SaveChoices png = choices_for("PNG");
    png.png.compression = 1;
    save_document(rgba, dir / "a.png", png);
    SaveChoices gif = choices_for("GIF");
    gif.gif.interlaced = true;
    gif.gif.animation = true;
    Image p = pattern(Mode::P, 64, 48);
    p.info_set("duration", 120);
    auto p_frames = [&] {
        std::vector<Image> v;
        v.push_back(pattern(Mode::P, 64, 48));
        return v;
    };
    save_document(p, dir / "a.gif", gif, p_frames);
    SaveChoices webp = choices_for("WEBP");
    webp.webp = {90, true, true};
    rgba.info_set("duration", 50);
    auto rgba_frames = [&] {
        std::vector<Image> v;
        v.push_back(pattern(Mode::RGBA, 64, 48));
        return v;
    };
    save_document(rgba, dir / "a.webp", webp, rgba_frames);
    SaveChoices tiff = choices_for("TIFF");
    tiff.tiff.compression = 1;
    save_document(rgb, dir / "a.tif", tiff);
    SaveChoices ico = choices_for("ICO");
    ico.ico.packed = true;
    ico.ico.all_sizes = false;
    save_document(rgba, dir / "a.ico", ico);
    SaveChoices icns = choices_for("ICNS");
    icns.icns.all_sizes = false;
    save_document(rgba, dir / "a.icns", icns);

    static const char* SCRIPT = R"PY(
import sys
from PIL import Image, JpegImagePlugin
d = sys.argv[1]
im = Image.open(d + "/a.jpg")
print("jpeg", im.size, JpegImagePlugin.get_sampling(im), im.info.get("progressive"),
      im.quantization[0][0])
im = Image.open(d + "/a.png"); im.load()
print("png", im.mode, im.size)
im = Image.open(d + "/a.gif")
print("gif", im.n_frames, im.info.get("duration"), im.tile[0][3][1])
im = Image.open(d + "/a.webp"); im.seek(1); im.load()
print("webp", im.n_frames, im.info.get("duration"), im.mode)
im = Image.open(d + "/a.tif")
print("tiff", im.info.get("compression"), im.mode)
im = Image.open(d + "/a.ico")
print("ico", sorted(im.info["sizes"]))
im = Image.open(d + "/a.icns")
print("icns", sorted(im.info["sizes"]))
)PY";
    write_bytes(dir / "check.py", imaging::Bytes(SCRIPT, SCRIPT + std::strlen(SCRIPT)));
    const std::string out =
        run("/usr/bin/python3 " + (dir / "check.py").string() + " " + dir.string() + " 2>&1");
    // libjpeg's luminance table at quality 90 starts with (16 * 20 + 50) / 100 = 3.
    EXPECT_NE(out.find("jpeg (64, 48) 0 1 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("png RGBA (64, 48)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("gif 2 120 True\n"), std::string::npos) << out;
    EXPECT_NE(out.find("webp 2 50 RGBA\n"), std::string::npos) << out;
    EXPECT_NE(out.find("tiff tiff_lzw RGB\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ico [(64, 64)]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("icns [(64, 64, 1)]\n"), std::string::npos) << out;

    Image webp_rgba = pattern(Mode::RGBA, 64, 48);
    Image png_rgba = smooth(Mode::RGBA, 64, 48);
    for (const std::string& line : pillow_results({{dir / "a.png", 0, &png_rgba},
                                                   {dir / "a.webp", 1, &webp_rgba},
                                                   {dir / "a.tif", 0, &rgb},
                                                   {dir / "a.jpg", 0, &rgb, 38}}))
        EXPECT_EQ(line, "OK");
}

// JPEG XL files as the Save command writes them, read by libjxl's own djxl: a lossless save of
// a JPEG opened from its file gives that JPEG back byte for byte, smaller on the way; once the
// picture is edited, its pixels exactly; a lossy one the picture at the chosen quality.
TEST(SaveDocument, DjxlReadsJpegXlSaves) {
#ifdef _WIN32
    GTEST_SKIP() << "djxl runs on the Linux side";
#else
    if (!imaging::has_writer("JXL")) GTEST_SKIP() << "no JPEG XL writer";
    auto dir = temp_dir("save_document_jxl");
    const std::filesystem::path photo = dir / "photo.jpg";
    imaging::save_file(smooth(Mode::RGB, 96, 64), photo, "JPEG", {{"quality", 92}});
    const imaging::Bytes jpeg = imaging::read_file(photo);
    auto djxl = [&](const std::filesystem::path& in, const std::filesystem::path& out) {
        int status = -1;
        velumo_test::run_command(
            "djxl '" + in.string() + "' '" + out.string() + "' >/dev/null 2>&1", &status);
        return status;
    };

    Document doc;
    doc.load(std::make_shared<Image>(imaging::open_file(photo)), photo);
    SaveChoices lossless = choices_for("JXL");
    lossless.jxl.lossless = true;
    save_document(*doc.img, dir / "kept.jxl", lossless, {}, doc.origin);
    ASSERT_EQ(djxl(dir / "kept.jxl", dir / "back.jpg"), 0);
    EXPECT_EQ(imaging::read_file(dir / "back.jpg"), jpeg);
    EXPECT_LT(std::filesystem::file_size(dir / "kept.jxl"), jpeg.size());

    // Edited: the pixels, losslessly.
    doc.edit(std::make_shared<Image>(imaging::convert(*doc.img, Mode::L)));
    save_document(*doc.img, dir / "edited.jxl", lossless, {}, doc.origin);
    ASSERT_EQ(djxl(dir / "edited.jxl", dir / "edited.png"), 0);
    const Image edited = imaging::open_file(dir / "edited.png");
    ASSERT_EQ(edited.mode(), Mode::L);
    EXPECT_EQ(imaging::tobytes(edited), imaging::tobytes(*doc.img));

    // Lossy, quality 75 at effort 3: the same picture, closely.
    SaveChoices lossy = choices_for("JXL");
    lossy.jxl.quality = 75;
    lossy.jxl.effort = 3;
    const Image rgb = smooth(Mode::RGB, 96, 64);
    Image copy = rgb.copy();
    save_document(copy, dir / "lossy.jxl", lossy);
    ASSERT_EQ(djxl(dir / "lossy.jxl", dir / "lossy.png"), 0);
    const Image back = imaging::open_file(dir / "lossy.png");
    ASSERT_EQ(back.width(), 96);
    ASSERT_EQ(back.height(), 64);
    const imaging::Bytes a = imaging::tobytes(imaging::convert(back, Mode::RGB));
    const imaging::Bytes b = imaging::tobytes(rgb);
    double total = 0;
    for (size_t i = 0; i < a.size(); ++i)
        total += std::abs(int(a[i]) - int(b[i]));
    EXPECT_LT(total / static_cast<double>(a.size()), 4.0);
#endif
}

TEST(SaveDocument, PdfResolutionSetsThePageSize) {
    auto dir = temp_dir("save_document_pdf");
    Image doc = smooth(Mode::RGB, 300, 150);
    SaveChoices pdf = choices_for("PDF");
    pdf.pdf.resolution = 150;
    pdf.pdf.title = "Plan";
    save_document(doc, dir / "a.pdf", pdf);
    const imaging::Bytes data = imaging::read_file(dir / "a.pdf");
    const std::string text(data.begin(), data.end());
    EXPECT_NE(text.find("/MediaBox [0 0 144 72]"), std::string::npos);
    EXPECT_NE(text.find("/Title"), std::string::npos);
    if (!have_tool("/usr/bin/gs")) return;
    // Ghostscript renders the page back at 150 dpi: the picture's own size.
    const std::string out =
        run("/usr/bin/gs -q -dNOPAUSE -dBATCH -sDEVICE=bbox " + (dir / "a.pdf").string() + " 2>&1");
    EXPECT_NE(out.find("%%BoundingBox: 0 0 144 72"), std::string::npos) << out;
}

}  // namespace
}  // namespace core

namespace core {
namespace {

TEST(SaveDocument, FramesOfTheFileAndTheFormatAfterwards) {
    const std::filesystem::path gif =
        std::filesystem::path(VELUMO_TEST_DATA_DIR) / "codecs" / "disposal.gif";
    Image img = imaging::open_file(gif);
    ASSERT_GT(img.frame_count(), 1);
    const Image first = img.copy();
    std::vector<Image> rest = following_frames(img, gif);
    EXPECT_EQ(rest.size(), static_cast<size_t>(img.frame_count() - 1));
    EXPECT_EQ(img.frame_index(), 0);
    EXPECT_TRUE(same_pixels(img, first));

    // Frames still read from the GIF keep its name; a single picture takes the written one.
    take_saved_format(img, "PNG");
    EXPECT_EQ(img.format(), "GIF");
    take_saved_format(rest[0], "PNG");
    EXPECT_EQ(rest[0].format(), "PNG");
}

}  // namespace
}  // namespace core
