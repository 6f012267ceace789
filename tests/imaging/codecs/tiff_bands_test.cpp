// TIFF strips and tiles encoded and decoded in bands on the worker pool: the same file and the
// same pixels at 1, 2 and 8 threads, for every compression the bands take, in contiguous,
// planar and tiled files (libtiff's tiffcp makes the latter from ours); what we write read by
// libtiff's tiffinfo and by Pillow.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"
#include "imaging/pool.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

constexpr int THREADS[] = {1, 2, 8};

class TiffBands : public ::testing::Test {
  protected:
    void SetUp() override { codec::register_tiff(); }
    void TearDown() override { set_thread_count(0); }
};

// Large enough for dozens of strips at libtiff's default strip size of about 8 KiB.
Image picture(Mode mode) {
    return pattern(mode, 301, 203);
}

const char* const COMPRESSIONS[] = {"raw", "tiff_lzw", "tiff_adobe_deflate", "tiff_deflate",
                                    "packbits"};
const Mode MODES[] = {Mode::One, Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::I16, Mode::F};

TEST_F(TiffBands, TheFileAndItsPixelsDoNotDependOnTheThreadCount) {
    for (const Mode mode : MODES) {
        const Image src = picture(mode);
        for (const char* compression : COMPRESSIONS) {
            const std::string what = std::string(mode_name(mode)) + " " + compression;
            set_thread_count(1);
            const Bytes one = save_memory(src, "TIFF", {{"compression", compression}});
            for (const int threads : THREADS) {
                set_thread_count(threads);
                const Bytes file = save_memory(src, "TIFF", {{"compression", compression}});
                EXPECT_TRUE(file == one) << what << " at " << threads << " threads";
                EXPECT_TRUE(same_pixels(open_memory(one), src)) << what << " at " << threads;
            }
        }
    }
}

TEST_F(TiffBands, PagesOfOneFileAreEncodedAlike) {
    const Image first = picture(Mode::RGB), second = picture(Mode::L);
    SaveOptions options{{"save_all", 1}, {"compression", "tiff_lzw"}};
    options.append_images = {&second};
    set_thread_count(1);
    const Bytes one = save_memory(first, "TIFF", options);
    set_thread_count(8);
    EXPECT_TRUE(save_memory(first, "TIFF", options) == one);
    Image back = open_memory(one);
    EXPECT_TRUE(same_pixels(back, first));
    back.seek(1);
    EXPECT_TRUE(same_pixels(back, second));
}

// Layouts of other writers, made by tiffcp from a file of ours: planar, tiled, with the
// horizontal predictor, JPEG.
TEST_F(TiffBands, OtherLayoutsDecodeAlikeAtEveryThreadCount) {
    if (!have_tool("/usr/bin/tiffcp")) GTEST_SKIP() << "no tiffcp here";
    const auto dir = temp_dir("tiff_bands_layouts");
    struct Layout {
        const char* name;
        const char* options;
        bool planar;    // tiffcp separates 8-bit samples only
        bool lossless;  // JPEG: RGB and L alone
    };
    const Layout layouts[] = {
        {"planar", "-p separate", true, true},
        {"planar_lzw", "-p separate -c lzw -r 7", true, true},
        {"tiled", "-t -w 32 -l 16", false, true},
        {"tiled_deflate", "-t -w 64 -l 32 -c zip", false, true},
        {"tiled_planar", "-t -w 32 -l 32 -p separate -c packbits", true, true},
        {"lzw_predictor", "-c lzw:2 -r 5", false, true},
        {"deflate_predictor", "-c zip:2 -r 3", false, true},
        {"one_strip", "-c lzw -r 1000", false, true},
        {"jpeg", "-c jpeg:90 -r 16", false, false},
    };
    for (const Mode mode : {Mode::RGB, Mode::RGBA, Mode::LA, Mode::L, Mode::I16}) {
        // Smooth ramps: JPEG keeps them well.
        const Image src = mode == Mode::I16 ? picture(mode) : smooth(mode, 301, 203);
        const auto ours = dir / (std::string(mode_name(mode)) + ".tif");
        write_bytes(ours, save_memory(src, "TIFF"));
        for (const Layout& l : layouts) {
            if (!l.lossless && mode != Mode::RGB && mode != Mode::L) continue;
            if (l.planar && mode == Mode::I16) continue;
            const std::string what = std::string(mode_name(mode)) + " " + l.name;
            const auto theirs = dir / (std::string(mode_name(mode)) + "_" + l.name + ".tif");
            int status = -1;
            run("/usr/bin/tiffcp " + std::string(l.options) + " '" + ours.string() + "' '" +
                    theirs.string() + "' 2>&1",
                &status);
            ASSERT_EQ(status, 0) << what;
            const Bytes file = read_file(theirs.string());
            set_thread_count(1);
            const Image one = open_memory(file);
            if (l.lossless) {
                EXPECT_TRUE(same_pixels(one, src)) << what;
            } else {
                EXPECT_GE(psnr(one, src), 30) << what;
            }
            for (const int threads : THREADS) {
                set_thread_count(threads);
                EXPECT_TRUE(same_pixels(open_memory(file), one)) << what << " at " << threads;
            }
        }
    }
}

// A strip that libtiff cannot decode fails the page, with the same error, or decodes as far as
// it goes, as on one thread.
TEST_F(TiffBands, DamagedStripsGiveTheSameOutcome) {
    const Image src = picture(Mode::RGB);
    const Bytes file = save_memory(src, "TIFF", {{"compression", "tiff_lzw"}});
    auto outcome = [](const Bytes& data) {
        try {
            const Image image = open_memory(data);
            std::string pixels;
            for (int y = 0; y < image.height(); ++y)
                pixels.append(reinterpret_cast<const char*>(image.row(y)), image.stride());
            return std::to_string(std::hash<std::string>{}(pixels));
        } catch (const Error& e) {
            return std::string("error: ") + e.what();
        }
    };
    for (const size_t at : {size_t{200}, file.size() / 3, file.size() / 2}) {
        Bytes damaged = file;
        for (size_t i = at; i < at + 64; ++i)
            damaged[i] = static_cast<uint8_t>(damaged[i] * 31 + 7);  // garbage codes
        set_thread_count(1);
        const std::string one = outcome(damaged);
        for (const int threads : THREADS) {
            set_thread_count(threads);
            EXPECT_EQ(outcome(damaged), one) << "damage at " << at << ", " << threads << " threads";
        }
    }
}

TEST_F(TiffBands, TiffinfoAndPillowReadWhatTheBandsWrite) {
    const bool tiffinfo = have_tool("/usr/bin/tiffinfo"), pillow = have_tool("/usr/bin/python3");
    if (!tiffinfo && !pillow) GTEST_SKIP() << "neither tiffinfo nor Pillow here";
    const auto dir = temp_dir("tiff_bands_readers");
    set_thread_count(8);
    std::vector<Image> images;
    std::vector<std::filesystem::path> paths;
    for (const Mode mode : {Mode::RGB, Mode::RGBA, Mode::L, Mode::One, Mode::I16})
        for (const char* compression : COMPRESSIONS) {
            images.push_back(picture(mode));
            paths.push_back(dir / (std::string(mode_name(mode)) + "_" + compression + ".tif"));
            write_bytes(paths.back(),
                        save_memory(images.back(), "TIFF", {{"compression", compression}}));
        }
    if (tiffinfo) {
        for (const auto& path : paths) {
            int status = -1;
            // -D reads every strip; libtiff's errors and warnings are what is captured.
            const std::string out =
                run("/usr/bin/tiffinfo -D '" + path.string() + "' 2>&1 >/dev/null", &status);
            EXPECT_EQ(status, 0) << path;
            EXPECT_EQ(out, "") << path;
        }
    }
    if (pillow) {
        std::vector<PillowCheck> checks;
        for (size_t i = 0; i < paths.size(); ++i)
            checks.push_back({paths[i], 0, &images[i], 0});
        const auto results = pillow_results(checks);
        ASSERT_EQ(results.size(), checks.size());
        for (size_t i = 0; i < checks.size(); ++i)
            EXPECT_EQ(results[i], "OK") << paths[i];
    }
}

}  // namespace
}  // namespace imaging
