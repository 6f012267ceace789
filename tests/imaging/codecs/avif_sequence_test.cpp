// AVIF image sequences: round trips (frames, durations, loop, alpha, subsampling), seeking in
// any order, files from avifenc read, our files read by avifdec and ImageMagick, damaged and
// cut files refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/versions.h"
#include "imaging/ops/convert.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;

// Frame `i` of a moving gradient (a triangle wave, smooth everywhere): each frame differs
// from the others everywhere.
Image moving(Mode mode, int i, int w = 64, int h = 48) {
    // A triangle wave with period 510 that maps any non-negative input to 0..255. For example, v =
    // 100 gives 255 - |100 - 255| = 100, and v = 300 gives 255 - |300 - 255| = 210. The inputs
    // here are never negative, so % never yields a negative remainder.
    auto wave = [](int v) { return 255.0 - std::abs(v % 510 - 255); };
    Image img(mode, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each channel moves by its own per-frame step (90, 60, 130, 70). Frame i therefore
            // differs from frame i+1 in every channel. Alpha is computed in every mode but used
            // only for RGBA.
            const double r = wave(3 * x + 90 * i), g = wave(4 * y + 60 * i + 100),
                         b = wave(2 * x + 2 * y + 130 * i + 50), a = wave(40 + 3 * y + 70 * i);
            img.put_pixel(x, y,
                          mode == Mode::RGBA ? Pixel::of({r, g, b, a}) : Pixel::of({r, g, b}));
        }
    return img;
}

// Returns frames 0 .. count-1 of the moving gradient at the default 64x48 size.
std::vector<Image> moving_frames(Mode mode, int count) {
    std::vector<Image> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(moving(mode, i));
    return frames;
}

// `options` is taken by value, so the caller's set is left unchanged. The first frame is the image
// that is saved, and the others go in as pointers into `frames`, so `frames` must hold at least
// one image and must outlive the call.
Bytes save_sequence(const std::vector<Image>& frames, SaveOptions options) {
    options.set("save_all", 1);
    for (size_t i = 1; i < frames.size(); ++i)
        options.append_images.push_back(&frames[i]);
    return save_memory(frames[0], "AVIF", options);
}

// Seeks each frame in turn and collects its "duration" entry, so the image is left on its last
// frame. Every frame must carry a duration, because the result of info_get is dereferenced.
std::vector<int64_t> durations_of(Image& img) {
    std::vector<int64_t> out;
    for (int i = 0; i < img.frame_count(); ++i) {
        img.seek(i);
        out.push_back(img.info_get("duration")->as_int());
    }
    return out;
}

class AvifSequence : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips instead of failing when libheif can only encode or only decode AV1, because every
        // test here writes and reads.
        if (!avif_can_encode() || !avif_can_decode()) GTEST_SKIP() << "libheif without AV1";
        codec::register_avif();
    }
};

struct RoundTrip {
    Mode mode;
    const char* subsampling;
    int64_t loop;
    double min_psnr;
};

class AvifSequenceRoundTrip : public ::testing::TestWithParam<RoundTrip> {
  protected:
    void SetUp() override { codec::register_avif(); }
};

TEST_P(AvifSequenceRoundTrip, KeepsFramesDurationsAndLoop) {
    const RoundTrip& c = GetParam();
    const std::vector<Image> frames = moving_frames(c.mode, 4);
    // Passes one duration per frame as a list, so the four frames get 40, 90, 90 and 250.
    const Bytes file = save_sequence(frames, {{"quality", 90},
                                              {"subsampling", c.subsampling},
                                              {"loop", c.loop},
                                              {"duration", InfoValue::ints({40, 90, 90, 250})}});
    Image back = open_memory(file);
    EXPECT_EQ(back.format(), "AVIF");
    ASSERT_EQ(back.frame_count(), 4);
    ASSERT_EQ(back.mode(), c.mode);
    // A loop count of 1 means the sequence plays once and reads back with no "loop" entry. Any
    // other value, including 0, must come back unchanged.
    if (c.loop == 1)
        EXPECT_EQ(back.info_get("loop"), nullptr);  // plays once: no repeating edit
    else
        EXPECT_EQ(back.info_get("loop")->as_int(), c.loop);
    for (int i = 0; i < 4; ++i) {
        back.seek(i);
        // Together with the next check, this shows the frames come back in their own order: each
        // frame is at least min_psnr from its source but below that bound against the following
        // frame.
        EXPECT_GE(psnr(back, frames[static_cast<size_t>(i)]), c.min_psnr) << "frame " << i;
        // The frame is nearer its own source than the other frames.
        EXPECT_LT(psnr(back, frames[static_cast<size_t>((i + 1) % 4)]), c.min_psnr) << i;
    }
    EXPECT_EQ(durations_of(back), (std::vector<int64_t>{40, 90, 90, 250}));
}

// The 4:4:4 cases get a higher PSNR floor (36) than 4:2:0 (32) because their chroma is not halved.
// The loop values cover 0, 1 (no edit) and a count above 1.
INSTANTIATE_TEST_SUITE_P(Modes, AvifSequenceRoundTrip,
                         ::testing::Values(RoundTrip{Mode::RGB, "4:2:0", 0, 32},
                                           RoundTrip{Mode::RGB, "4:4:4", 3, 36},
                                           RoundTrip{Mode::RGBA, "4:2:0", 1, 32},
                                           RoundTrip{Mode::RGBA, "4:4:4", 0, 36}),
                         [](const auto& param_info) {
                             const RoundTrip& p = param_info.param;
                             // Builds the test name, for example "<mode>_4_2_0_loop0". Colons are
                             // replaced because gtest accepts only letters, digits and underscores
                             // in parameter names.
                             std::string name = std::string(mode_name(p.mode)) + "_" +
                                                p.subsampling + "_loop" + std::to_string(p.loop);
                             for (char& ch : name)
                                 if (ch == ':') ch = '_';
                             return name;
                         });

// First stores a copy of each frame decoded in order, so later seeks can't alter the reference. A
// second image opened from the same bytes then jumps backward, forward and to the same frame
// twice. The pixels must match exactly, which shows a frame's decode does not depend on the frame
// decoded before it.
TEST_F(AvifSequence, SeeksInAnyOrderToTheSamePixels) {
    const Bytes file = save_sequence(moving_frames(Mode::RGBA, 5), {{"quality", 60}});
    Image forward = open_memory(file);
    std::vector<Image> in_order;
    for (int i = 0; i < 5; ++i) {
        forward.seek(i);
        in_order.push_back(forward.copy());
    }
    Image jumping = open_memory(file);
    for (int i : {3, 1, 4, 4, 0, 2, 1}) {
        jumping.seek(i);
        EXPECT_TRUE(same_pixels(jumping, in_order[static_cast<size_t>(i)])) << "frame " << i;
    }
}

TEST_F(AvifSequence, GreyAndPaletteFramesAreWritten) {
    // Frames of other modes go through the same conversion as stills; a grey frame among
    // colour ones, and 4:0:0 for all of them.
    Image grey = convert(moving(Mode::RGB, 1), Mode::L);
    std::vector<Image> frames;
    frames.push_back(moving(Mode::RGB, 0));
    frames.push_back(grey.copy());
    // 4:0:0 applies to both frames here, the colour one as well as the grey one.
    Image back = open_memory(save_sequence(frames, {{"quality", 90}, {"subsampling", "4:0:0"}}));
    ASSERT_EQ(back.frame_count(), 2);
    back.seek(1);
    // The grey frame is widened to RGB for the comparison, matching the colour mode the sequence
    // reads back in.
    EXPECT_GE(psnr(back, convert(grey, Mode::RGB)), 32);
}

// The second frame is 32x32 against a first frame of 64x48. After that, each bad option (quality
// above 100, speed 10, 4:1:1, negative loop) is tried on its own with valid frames.
TEST_F(AvifSequence, RefusesFramesOfOtherSizesAndBadOptions) {
    std::vector<Image> sizes;
    sizes.push_back(moving(Mode::RGB, 0));
    sizes.push_back(moving(Mode::RGB, 1, 32, 32));
    EXPECT_THROW(save_sequence(sizes, {}), Error);
    const std::vector<Image> frames = moving_frames(Mode::RGB, 2);
    EXPECT_THROW(save_sequence(frames, {{"quality", 101}}), Error);
    EXPECT_THROW(save_sequence(frames, {{"speed", 10}}), Error);
    EXPECT_THROW(save_sequence(frames, {{"subsampling", "4:1:1"}}), Error);
    EXPECT_THROW(save_sequence(frames, {{"loop", -1}}), Error);
}

TEST_F(AvifSequence, DamagedAndCutFilesGiveErrors) {
    const Bytes file = save_sequence(moving_frames(Mode::RGBA, 3), {{"quality", 50}});
    // Cut anywhere: an Error, never a crash (a cut inside the last alpha sample may also be
    // read as long as the first frame decodes; every frame seek must then fail cleanly).
    for (size_t n = 0; n < file.size(); n += 7) {
        const Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
        try {
            Image img = open_memory(cut);
            for (int i = 0; i < img.frame_count(); ++i)
                img.seek(i);
            ADD_FAILURE() << "a file cut at " << n << " of " << file.size() << " opened";
        } catch (const Error&) {
        }
    }
    // Bytes all over the boxes before the data changed in turn: an Error or a picture.
    const size_t mdat = [&] {
        // Walks the top-level boxes by reading each box's 32-bit big-endian size at its start and
        // jumping by that size. It stops at the box whose type is "mdat". If there is none, the
        // whole file counts as header.
        for (size_t at = 0; at + 8 <= file.size(); at += codec::load_u32be(file.data() + at))
            if (std::memcmp(file.data() + at + 4, "mdat", 4) == 0) return at;
        return file.size();
    }();
    // Flips bits in every third header byte, one copy at a time. Because the XOR mask is non-zero,
    // the byte always changes. Either an Error or a decoded picture passes; only a crash or
    // another exception type fails.
    for (size_t at = 0; at < mdat; at += 3) {
        Bytes damaged = file;
        damaged[at] ^= 0xA5;
        try {
            Image img = open_memory(damaged);
            for (int i = 0; i < img.frame_count(); ++i)
                img.seek(i);
        } catch (const Error&) {
        }
    }
}

TEST_F(AvifSequence, FramesBeyondThePixelBudgetAreRefused) {
    const Bytes file = save_sequence(moving_frames(Mode::RGB, 2), {});
    const uint64_t budget = pixel_budget();
    // 64 * 47 = 3008 pixels, one row short of a 64x48 frame (3072), so opening must be refused.
    set_pixel_budget(64 * 47);
    EXPECT_THROW(open_memory(file), Error);
    // Because EXPECT_THROW does not return early, the old budget is restored even when the check
    // fails, so later tests keep the normal limit.
    set_pixel_budget(budget);
}

// --- Other tools ---------------------------------------------------------------------------

bool have_avif_tools() {
    // Both tools are looked up at fixed paths, and the avifenc tests need both.
    return have_tool("/usr/bin/avifenc") && have_tool("/usr/bin/avifdec");
}

// Returns the path so the call can sit inside the avifenc command string.
std::filesystem::path write_png(const Image& img, const std::filesystem::path& path) {
    write_bytes(path, save_memory(img, "PNG"));
    return path;
}

struct AvifencCase {
    Mode mode;
    const char* args;
    double min_psnr;
};

class AvifSequenceFromAvifenc : public ::testing::TestWithParam<AvifencCase> {
  protected:
    void SetUp() override {
        if (!have_avif_tools()) GTEST_SKIP() << "no avifenc";
        codec::register_avif();
        codec::register_png();
    }
};

TEST_P(AvifSequenceFromAvifenc, OpensWithItsFramesAndDurations) {
    const AvifencCase& c = GetParam();
    const auto dir = temp_dir("avifenc_sequence");
    const std::vector<Image> frames = moving_frames(c.mode, 3);
    std::string command =
        std::string("/usr/bin/avifenc -s 8 --min 0 --max 10 --timescale 1000 ") + c.args;
    const int durations[] = {120, 40, 300};
    for (size_t i = 0; i < frames.size(); ++i)
        command += " --duration " + std::to_string(durations[i]) + " " +
                   write_png(frames[i], dir / ("f" + std::to_string(i) + ".png")).string();
    // Output is discarded; only the exit status is checked.
    command += " -o " + (dir / "seq.avif").string() + " >/dev/null 2>&1";
    int status = 0;
    run(command, &status);
    ASSERT_EQ(status, 0) << command;
    Image img = open_file(dir / "seq.avif");
    ASSERT_EQ(img.frame_count(), 3);
    // avifenc writes an alpha track for opaque frames too.
    ASSERT_EQ(img.mode(), Mode::RGBA);
    EXPECT_EQ(durations_of(img), (std::vector<int64_t>{120, 40, 300}));
    for (int i = 0; i < 3; ++i) {
        img.seek(i);
        // The source is widened to RGBA to match the mode avifenc's files read back in.
        EXPECT_GE(psnr(img, convert(frames[static_cast<size_t>(i)], Mode::RGBA)), c.min_psnr)
            << "frame " << i;
        // avifdec's own frame: the same decoded planes, converted with other rounding.
        const auto png = dir / ("avifdec" + std::to_string(i) + ".png");
        run("/usr/bin/avifdec --index " + std::to_string(i) + " " + (dir / "seq.avif").string() +
                " " + png.string() + " >/dev/null 2>&1",
            &status);
        ASSERT_EQ(status, 0);
        // The bar against avifdec's own decode (38) is higher than against the source, because
        // both start from the same decoded planes.
        EXPECT_GE(psnr(img, convert(open_file(png), Mode::RGBA)), 38) << "frame " << i;
    }
    // No edit list: avifenc of this version says nothing of repeating.
    EXPECT_EQ(img.info_get("loop"), nullptr);
    std::filesystem::remove_all(dir);
}

// The last two cases use 10-bit and 12-bit files (the second also in limited range). These must
// still compare against 8-bit sources.
INSTANTIATE_TEST_SUITE_P(Files, AvifSequenceFromAvifenc,
                         ::testing::Values(AvifencCase{Mode::RGB, "-y 420", 33},
                                           AvifencCase{Mode::RGBA, "-y 444", 36},
                                           AvifencCase{Mode::RGB, "-y 422 -d 10", 33},
                                           AvifencCase{Mode::RGB, "-y 420 -d 12 -r limited", 32}));

TEST_F(AvifSequence, AvifdecAndImageMagickReadOurFiles) {
    if (!have_avif_tools()) GTEST_SKIP() << "no avifdec";
    codec::register_png();
    const auto dir = temp_dir("avifdec_sequence");
    const std::vector<Image> frames = moving_frames(Mode::RGBA, 3);
    write_bytes(
        dir / "seq.avif",
        save_sequence(frames, {{"quality", 90}, {"duration", InfoValue::ints({70, 30, 200})}}));
    int status = 0;
    const std::string info = run("/usr/bin/avifdec --info " + (dir / "seq.avif").string(), &status);
    ASSERT_EQ(status, 0) << info;
    // Captures each frame's index (one digit) and its duration in timescale units, and requires
    // the size 64x48 on the same line.
    const std::regex frame(
        R"(Decoded frame \[(\d)\] \[pts [0-9.]+ \(\d+ timescales\)\] \[duration [0-9.]+ \((\d+) timescales\)\] \[64x48\])");
    std::vector<std::string> seen;
    for (auto it = std::sregex_iterator(info.begin(), info.end(), frame);
         it != std::sregex_iterator(); ++it)
        seen.push_back((*it)[1].str() + ":" + (*it)[2].str());
    // Durations must come out in frame order. With 1000 timescales per second (checked next),
    // units equal milliseconds.
    EXPECT_EQ(seen, (std::vector<std::string>{"0:70", "1:30", "2:200"})) << info;
    EXPECT_NE(info.find("1000 timescales per second"), std::string::npos) << info;

    // avifdec's first frame, and ImageMagick's (through libheif, which reads the still item).
    run("/usr/bin/avifdec " + (dir / "seq.avif").string() + " " + (dir / "avifdec.png").string() +
            " >/dev/null 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    // Only the first frame is compared, because avifdec writes frame 0 when no index is given.
    EXPECT_GE(psnr(open_file(dir / "avifdec.png"), frames[0]), 32);
    if (have_tool("/usr/bin/convert")) {
        // "[0]" selects the first image, and "-alpha on PNG32:" forces 8-bit RGBA output whatever
        // ImageMagick decides about alpha.
        run("/usr/bin/convert " + (dir / "seq.avif").string() +
                "[0] -alpha on PNG32:" + (dir / "magick.png").string() + " 2>&1",
            &status);
        ASSERT_EQ(status, 0);
        // Both sides are reduced to RGB, so only colour is compared against ImageMagick.
        Image magick = convert(open_file(dir / "magick.png"), Mode::RGB);
        EXPECT_GE(psnr(magick, convert(frames[0], Mode::RGB)), 30);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace imaging
