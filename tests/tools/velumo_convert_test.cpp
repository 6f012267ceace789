// velumo-convert run as a program: info output, files opened as the viewer opens them,
// conversion by extension with the Save command's mode rules, all frames, options, and exit
// codes. Runs natively only (the tool is
// found beside the test's own build folder).
#include <gtest/gtest.h>
#include "run_command.h"
#include "temp_path.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "core/document/open_document.h"
#include "core/formats/bilevel_bmp_fixture.h"
#include "core/formats/cursor_fixture.h"
#include "core/formats/program_codecs.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/gaussian_blur.h"
#include "imaging/ops/resize.h"
#include "imaging/ops/unsharp_mask.h"

namespace {

namespace fs = std::filesystem;
const std::string DATA = VELUMO_TEST_DATA_DIR "/codecs/";

#ifndef _WIN32
fs::path tool() {
    // build/tests/velumo_tools_tests -> build/tools/velumo-convert
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" /
           "velumo-convert";
}

struct Result {
    int code;
    std::string out;
};

Result run(const std::string& args) {
    std::string command = tool().string() + " " + args + " 2>&1";
    int code = -1;
    std::string out = velumo_test::run_command(command, &code);
    return {code, std::move(out)};
}

class VelumoConvert : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(tool())) GTEST_SKIP() << "velumo-convert not built";
        dir = velumo_test::temp_path("velumo_convert_test");
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(VelumoConvert, InfoListsFormatModeSizeFramesAndEntries) {
    Result r = run("info " + DATA + "anim.png");
    EXPECT_EQ(r.code, 0);
    for (const char* line : {"format: PNG\n", "mode: RGBA\n", "size: 9 x 7\n", "frames: 3\n",
                             "duration: 70\n", "loop: 3\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
}

TEST_F(VelumoConvert, ConvertsByExtensionWithTheSaveModeRules) {
    // RGBA written as JPEG loses its alpha, as the Save command does.
    const fs::path out = dir / "out.JPG";
    Result r = run(DATA + "rgba.png " + out.string() + " --option quality=90");
    ASSERT_EQ(r.code, 0) << r.out;
    imaging::Image image = imaging::open_file(out);
    EXPECT_EQ(image.format(), "JPEG");
    EXPECT_EQ(image.mode(), imaging::Mode::RGB);

    // --mode forces a mode; --frame picks one.
    ASSERT_EQ(run(DATA + "anim.png " + (dir / "l.bmp").string() + " --mode L --frame 2").code, 0);
    EXPECT_EQ(imaging::open_file(dir / "l.bmp").mode(), imaging::Mode::L);
}

TEST_F(VelumoConvert, PicturesStandUprightUnlessTold) {
    const std::string photo = VELUMO_TEST_DATA_DIR "/orientation/portrait6.jpg";
    Result r = run("info " + photo);
    EXPECT_NE(r.out.find("size: 30 x 40\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("orientation: 6\n"), std::string::npos) << r.out;
    EXPECT_NE(run("info " + photo + " --no-auto-rotate").out.find("size: 40 x 30\n"),
              std::string::npos);

    ASSERT_EQ(run(photo + " " + (dir / "up.png").string()).code, 0);
    EXPECT_EQ(imaging::open_file(dir / "up.png").width(), 30);
    ASSERT_EQ(run(photo + " " + (dir / "stored.png").string() + " --no-auto-rotate").code, 0);
    EXPECT_EQ(imaging::open_file(dir / "stored.png").width(), 40);
}

TEST_F(VelumoConvert, AllFramesKeepTheirDurations) {
    const fs::path out = dir / "anim.gif";
    ASSERT_EQ(run(DATA + "anim_rgb.png " + out.string() + " --all-frames").code, 0);
    imaging::Image image = imaging::open_file(out);
    EXPECT_EQ(image.frame_count(), 3);
    EXPECT_EQ(image.info_get("duration")->as_int(), 50);
}

TEST_F(VelumoConvert, BlurAndSharpenComeBeforeTheResizeAsTheLibraryDoesThem) {
    const imaging::Image source = imaging::open_file(DATA + "rgb.png");
    struct Case {
        std::string args;
        imaging::Image want;
    };
    const Case cases[] = {
        {"--resize 5x3 --filter lanczos",
         imaging::resize(source, 5, 3, imaging::Resample::Lanczos)},
        {"--blur 1.5", imaging::gaussian_blur(source, 1.5)},
        {"--sharpen 2,200,0", imaging::unsharp_mask(source, 2, 200, 0)},
        {"--resize 4x4 --sharpen 1 --filter lanczos",
         imaging::resize(imaging::unsharp_mask(source, 1), 4, 4, imaging::Resample::Lanczos)},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / "out.png";
        const Result r = run(DATA + "rgb.png " + out.string() + " " + c.args);
        ASSERT_EQ(r.code, 0) << c.args << ": " << r.out;
        const imaging::Image got = imaging::open_file(out);
        ASSERT_EQ(got.width(), c.want.width()) << c.args;
        ASSERT_EQ(got.height(), c.want.height()) << c.args;
        EXPECT_TRUE(std::equal(got.data(), got.data() + got.byte_size(), c.want.data())) << c.args;
    }
    for (const char* bad : {"--resize 5", "--resize 0x3", "--blur -1", "--sharpen 1,2,3,4"})
        EXPECT_EQ(run(DATA + "rgb.png " + (dir / "bad.png").string() + " " + bad).code, 2) << bad;
    EXPECT_FALSE(fs::exists(dir / "bad.png"));
}

TEST_F(VelumoConvert, HeicPhotoBecomesAnUprightPngAndACollectionKeepsItsFrames) {
    const fs::path png = dir / "photo.png";
    Result r = run(DATA + "heif/rotated.heic " + png.string());
    ASSERT_EQ(r.code, 0) << r.out;
    const imaging::Image photo = imaging::open_file(png);
    EXPECT_EQ(photo.width(), 48);
    EXPECT_EQ(photo.height(), 64);
    Result info = run("info " + DATA + "heif/collection.heic");
    ASSERT_EQ(info.code, 0) << info.out;
    for (const char* line : {"format: HEIF\n", "frames: 2\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;
    // No HEIC writer.
    EXPECT_NE(run(DATA + "rgb.png " + (dir / "out.heic").string()).code, 0);
    EXPECT_FALSE(fs::exists(dir / "out.heic"));
}

// A camera's DNG becomes a PNG and a JPEG that Pillow reads as the picture we developed,
// upright, with the camera's EXIF carried into the JPEG.
TEST_F(VelumoConvert, CameraRawBecomesPngAndJpeg) {
    const std::string dng = DATA + "camera_raw/bayer14.dng";
    Result info = run("info " + dng);
    ASSERT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find("format: CAMERA RAW\n"), std::string::npos) << info.out;
    const imaging::Image ours = imaging::open_file(dng);
    const fs::path png = dir / "photo.png", jpg = dir / "photo.jpg";
    ASSERT_EQ(run(dng + " " + png.string()).code, 0);
    ASSERT_EQ(run(dng + " " + jpg.string()).code, 0);
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no Python here";
    int code = -1;
    const std::string pillow = velumo_test::run_command(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "a = Image.open(sys.argv[1]); b = Image.open(sys.argv[2]); "
        "print(a.mode, a.size, b.size, b.getexif().get(271), b.getexif().get(274), "
        "a.tobytes().hex())\" " +
            png.string() + " " + jpg.string(),
        &code);
    ASSERT_EQ(code, 0) << pillow;
    std::string hex;
    static const char* DIGITS = "0123456789abcdef";
    for (size_t i = 0; i < ours.byte_size(); ++i)
        hex += {DIGITS[ours.data()[i] >> 4], DIGITS[ours.data()[i] & 15]};
    EXPECT_EQ(pillow, "RGB (48, 64) (48, 64) Velumo Test 1 " + hex + "\n");
}

TEST_F(VelumoConvert, OpensWalCursorAndTextFilesAsTheViewerDoes) {
    core::register_program_codecs();
    // A WAL texture has no signature: it is found by its name, as in the viewer.
    const std::string wal = DATA + "wal/floor.wal";
    Result info = run("info " + wal);
    ASSERT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find("format: WAL\n"), std::string::npos) << info.out;
    ASSERT_EQ(run(wal + " " + (dir / "floor.png").string()).code, 0);
    const imaging::Image floor = imaging::open_file(dir / "floor.png");
    const imaging::Image viewer = core::open_document(wal, {});
    ASSERT_EQ(floor.mode(), imaging::Mode::P);
    EXPECT_EQ(floor.palette(), viewer.palette());
    EXPECT_TRUE(std::equal(floor.data(), floor.data() + floor.byte_size(), viewer.data()));

    // A cursor keeps its mask as alpha.
    const imaging::Bytes cursor = velumo_test::cursor_file({{32, 32}});
    const fs::path cur = dir / "arrow.cur";
    imaging::replace_file(cur, cursor);
    Result converted = run(cur.string() + " " + (dir / "arrow.png").string());
    ASSERT_EQ(converted.code, 0) << converted.out;
    const imaging::Image arrow = imaging::open_file(dir / "arrow.png");
    ASSERT_EQ(arrow.mode(), imaging::Mode::LA);
    EXPECT_EQ(arrow.get_pixel(0, 5), imaging::Pixel::of({0, 0}));
    EXPECT_EQ(arrow.get_pixel(5, 5), imaging::Pixel::of({255, 255}));

    // A text file is drawn, in grey.
    const fs::path txt = dir / "notes.txt";
    imaging::replace_file(txt, imaging::Bytes{'h', 'i', '\r', '\n', '\t', 'x'});
    Result text = run(txt.string() + " " + (dir / "notes.png").string());
    ASSERT_EQ(text.code, 0) << text.out;
    EXPECT_EQ(imaging::open_file(dir / "notes.png").mode(), imaging::Mode::L);
}

// What an outside command writes to its standard output.
std::string output_of(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST_F(VelumoConvert, OneBitBmpConvertsAsItsPaletteSaysAndOtherProgramsAgree) {
    using velumo_test::BmpColour;
    const bool have_pillow = fs::exists("/usr/bin/python3");
    const bool have_magick = fs::exists("/usr/bin/convert-im6.q16");
    const std::pair<BmpColour, BmpColour> palettes[] = {
        {{0, 0, 0}, {255, 255, 255}}, {{255, 255, 255}, {0, 0, 0}}, {{0, 0, 128}, {255, 230, 0}}};
    for (const auto& [entry0, entry1] : palettes) {
        SCOPED_TRACE(int(entry0[0]));
        const fs::path source = dir / "scan.bmp";
        imaging::replace_file(source, velumo_test::bilevel_bmp(entry0, entry1));
        // The picture as R, G, B bytes: each index in its palette entry's colour.
        std::string expected;
        for (int y = 0; y < velumo_test::BILEVEL_BMP_HEIGHT; ++y)
            for (int x = 0; x < velumo_test::BILEVEL_BMP_WIDTH; ++x)
                for (uint8_t v : velumo_test::bilevel_bmp_index(x, y) ? entry1 : entry0)
                    expected += static_cast<char>(v);
        for (const char* name : {"out.bmp", "out.png"}) {
            SCOPED_TRACE(name);
            const fs::path out = dir / name;
            const Result converted = run(source.string() + " " + out.string());
            ASSERT_EQ(converted.code, 0) << converted.out;
            const imaging::Image ours =
                imaging::convert(imaging::open_file(out), imaging::Mode::RGB);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(ours.data()), ours.byte_size()),
                      expected);
            if (have_pillow)
                EXPECT_EQ(output_of("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                    "sys.stdout.buffer.write(Image.open(sys.argv[1])"
                                    ".convert('RGB').tobytes())\" " +
                                    out.string()),
                          expected);
            if (have_magick)
                EXPECT_EQ(output_of("/usr/bin/convert-im6.q16 " + out.string() + " -depth 8 rgb:-"),
                          expected);
        }
    }
}

TEST_F(VelumoConvert, FailuresLeaveNoFileAndUseExitCodes) {
    const fs::path out = dir / "never.png";
    EXPECT_EQ(run(DATA + "missing.png " + out.string()).code, 1);
    EXPECT_EQ(run(DATA + "rgb.png " + (dir / "x.unknown").string()).code, 1);
    EXPECT_EQ(run(DATA + "rgb.png " + out.string() + " --option compress_level=12").code, 1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(run(DATA + "rgb.png " + out.string() + " --bogus").code, 2);
    EXPECT_EQ(run("").code, 2);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(VelumoConvert, BatchConvertsWildcardsIntoAFolderAndGoesOnAfterAFailure) {
    const fs::path in = dir / "in";
    fs::create_directories(in);
    for (const char* name : {"rgb.png", "rgba.png", "l.png"})
        fs::copy_file(DATA + name, in / name);
    imaging::replace_file(in / "broken.png", imaging::Bytes{0x89, 'P', 'N', 'G'});
    const fs::path out = dir / "out";
    Result r = run("'" + (in / "*.png").string() + "' -o " + out.string() +
                   " --format JPEG --name 'web-{n:2}-{name}.{ext}' --quality 80");
    EXPECT_EQ(r.code, 1) << r.out;  // one file failed
    // Name order: broken, l, rgb, rgba; the broken one is numbered and reported.
    EXPECT_NE(r.out.find("[1/4] "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("broken.png: error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 converted, 1 failed"), std::string::npos) << r.out;
    for (const char* name : {"web-02-l.jpg", "web-03-rgb.jpg", "web-04-rgba.jpg"})
        EXPECT_EQ(imaging::open_file(out / name).format(), "JPEG") << name;
    EXPECT_FALSE(fs::exists(out / "web-01-broken.jpg"));

    // Without --format each file keeps its own; a pattern that matches nothing fails the run.
    const fs::path same = dir / "same";
    r = run("'" + (in / "rgb*.png").string() + "' '" + (in / "*.gif").string() + "' -o " +
            same.string());
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("no file matches"), std::string::npos) << r.out;
    EXPECT_EQ(imaging::open_file(same / "rgba.png").format(), "PNG");
    EXPECT_TRUE(fs::exists(same / "rgb.png"));
}

TEST_F(VelumoConvert, ResizesFitsAndHandlesMetadata) {
    struct Case {
        const char* options;
        int width, height;
    } cases[] = {
        {"--resize 50%", 0, 0},  // half of the file's size, checked below
        {"--resize 10x", 10, 0},
        {"--fit 8x8 --filter lanczos", 8, 8},
        {"--resize 5x3 --filter nearest", 5, 3},
    };
    const imaging::Image source = imaging::open_file(DATA + "meta.jpg");
    for (const Case& c : cases) {
        const fs::path out = dir / "out.png";
        Result r = run(DATA + "meta.jpg " + out.string() + " " + c.options);
        ASSERT_EQ(r.code, 0) << c.options << "\n" << r.out;
        const imaging::Image image = imaging::open_file(out);
        const int w = c.width ? c.width : (source.width() + 1) / 2;
        EXPECT_EQ(image.width(), std::max(1, w)) << c.options;
        if (c.height && std::string(c.options).find("--fit") != std::string::npos) {
            EXPECT_LE(image.height(), c.height) << c.options;  // inside the box
        } else if (c.height) {
            EXPECT_EQ(image.height(), c.height) << c.options;
        }
    }
    // EXIF data goes along by default and stays behind with --strip-metadata.
    ASSERT_NE(source.info_get("exif"), nullptr);
    ASSERT_EQ(run(DATA + "meta.jpg " + (dir / "kept.jpg").string() + " --resize 50%").code, 0);
    EXPECT_NE(imaging::open_file(dir / "kept.jpg").info_get("exif"), nullptr);
    ASSERT_EQ(run(DATA + "meta.jpg " + (dir / "bare.jpg").string() + " --strip-metadata").code, 0);
    const imaging::Image bare = imaging::open_file(dir / "bare.jpg");
    for (const char* key : {"exif", "xmp", "icc_profile"})
        EXPECT_EQ(bare.info_get(key), nullptr) << key;
}

TEST_F(VelumoConvert, WrongOptionsAreUsageErrors) {
    for (const char* options : {"--resize 0x5", "--fit 50%", "--filter sinc", "--quality 101",
                                "--name '{bad}'", "--resize", "--auto-rotate --bogus"})
        EXPECT_EQ(run(DATA + "rgb.png " + (dir / "x.png").string() + " " + options).code, 2)
            << options;
    EXPECT_EQ(run("-o " + dir.string()).code, 2);  // no inputs
    EXPECT_TRUE(fs::is_empty(dir));
    Result v = run("--version");
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out.rfind("velumo-convert ", 0), 0u) << v.out;
}
#endif

}  // namespace
