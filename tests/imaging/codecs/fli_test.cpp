// FLI/FLC: animations put together here, one chunk kind per frame, checked frame by frame
// (forwards and backwards), against Pillow's reading of the same files, and damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "pattern_image.h"

namespace imaging {
namespace {

using namespace testing_pattern;
using codec::put_u16le;
using codec::put_u32le;

constexpr int W = 8, H = 4;

Bytes chunk(unsigned type, const Bytes& body) {
    Bytes out;
    put_u32le(out, static_cast<uint32_t>(6 + body.size()));
    put_u16le(out, type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes frame(const std::vector<Bytes>& chunks) {
    Bytes body;
    put_u16le(body, static_cast<unsigned>(chunks.size()));
    for (int i = 0; i < 4; ++i)
        put_u16le(body, 0);  // delay, reserved, width and height overrides
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    return chunk(0xF1FA, body);
}

Bytes fli_file(unsigned magic, unsigned speed, const std::vector<Bytes>& frames,
               bool prefix = true) {
    Bytes out;
    put_u32le(out, 0);  // file size, patched below
    put_u16le(out, magic);
    put_u16le(out, static_cast<unsigned>(frames.size()));
    put_u16le(out, W);
    put_u16le(out, H);
    put_u16le(out, 8);
    put_u16le(out, 3);
    if (magic == 0xAF11) {
        put_u16le(out, speed);
    } else {
        put_u32le(out, speed);
    }
    out.resize(128, 0);
    if (magic == 0xAF12 && prefix) {
        // A prefix chunk before the first frame, which readers skip.
        Bytes skipped = chunk(0xF100, Bytes(10, 0));
        out.insert(out.end(), skipped.begin(), skipped.end());
    }
    for (const Bytes& f : frames)
        out.insert(out.end(), f.begin(), f.end());
    const uint32_t size = static_cast<uint32_t>(out.size());
    std::memcpy(out.data(), &size, 4);  // the test machines are little-endian
    return out;
}

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

Bytes colour_256() {
    Bytes body = bytes({1, 0, 0, 0});  // one packet: skip 0, count 0 = all 256 entries
    for (int i = 0; i < 256; ++i) {
        body.push_back(static_cast<uint8_t>(i));
        body.push_back(static_cast<uint8_t>(255 - i));
        body.push_back(static_cast<uint8_t>(i / 2));
    }
    return chunk(4, body);
}

// Every row: a run of three (row + 1), then five literal bytes 10..14.
Bytes byte_run() {
    Bytes body;
    for (int y = 0; y < H; ++y) {
        Bytes row = bytes({2, 3, y + 1, -5, 10, 11, 12, 13, 14});
        body.insert(body.end(), row.begin(), row.end());
    }
    return chunk(15, body);
}

// Rows 1 and 2: row 0 skipped, two copied bytes at column 2 of row 1; in row 2 the last
// pixel set to 77 and the word (60, 61) repeated twice from column 0.
Bytes ss2() {
    return chunk(7, bytes({2, 0, 0xFF, 0xFF, 1, 0, 2, 1, 50, 51, 77, 0x80, 1, 0, 0, -2, 60, 61}));
}

// Six-bit palette entries 5 and 6, then row 3: two copied bytes at column 1, three bytes of
// 92 after one more skipped column.
Bytes colour_64() {
    return chunk(11, bytes({1, 0, 5, 2, 63, 0, 0, 0, 63, 0}));
}
Bytes lc() {
    return chunk(12, bytes({3, 0, 1, 0, 2, 1, 2, 90, 91, 1, -3, 92}));
}

Bytes copy_chunk() {
    Bytes body;
    for (int i = 0; i < W * H; ++i)
        body.push_back(static_cast<uint8_t>(3 * i));
    return chunk(16, body);
}

// Five frames, one kind of pixel chunk each; the fourth also has a stamp chunk, which readers
// skip (and without which Pillow 9.4 fails on a frame that ends in an empty BLACK chunk).
Bytes animation(bool prefix = true) {
    return fli_file(0xAF12, 40,
                    {frame({colour_256(), byte_run()}), frame({ss2()}), frame({colour_64(), lc()}),
                     frame({chunk(13, {}), chunk(18, Bytes(20, 9))}), frame({copy_chunk()})},
                    prefix);
}

// The expected pixels after each frame of `animation`.
std::vector<Image> expected_frames() {
    std::vector<Image> frames;
    Image canvas(Mode::P, W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            canvas.row(y)[x] = static_cast<uint8_t>(x < 3 ? y + 1 : 10 + x - 3);
    frames.push_back(canvas.copy());
    canvas.row(1)[2] = 50;
    canvas.row(1)[3] = 51;
    canvas.row(2)[7] = 77;
    for (int x = 0; x < 4; ++x)
        canvas.row(2)[x] = static_cast<uint8_t>(x % 2 ? 61 : 60);
    frames.push_back(canvas.copy());
    canvas.row(3)[1] = 90;
    canvas.row(3)[2] = 91;
    for (int x = 4; x < 7; ++x)
        canvas.row(3)[x] = 92;
    frames.push_back(canvas.copy());
    frames.push_back(Image(Mode::P, W, H));
    for (int i = 0; i < W * H; ++i)
        canvas.row(i / W)[i % W] = static_cast<uint8_t>(3 * i);
    frames.push_back(canvas.copy());
    return frames;
}

TEST(Fli, DecodesEveryChunkKindFrameByFrame) {
    const Bytes file = animation();
    Image image = open_memory(std::span<const uint8_t>(file));
    EXPECT_EQ(image.format(), "FLI");
    ASSERT_EQ(image.frame_count(), 5);
    const std::vector<Image> expected = expected_frames();
    // Forwards, then backwards, which decodes again from the first frame.
    for (int i : {0, 1, 2, 3, 4, 3, 1, 2, 0}) {
        SCOPED_TRACE(i);
        image.seek(i);
        EXPECT_TRUE(same_pixels(image, expected[static_cast<size_t>(i)]));
        EXPECT_EQ(image.info_get("duration")->as_int(), 40);
        EXPECT_EQ(image.palette().at(200), (std::array<uint8_t, 3>{200, 55, 100}));
        // The six-bit entries of the third frame are in force from then on.
        const auto five = image.palette().at(5);
        if (i >= 2)
            EXPECT_EQ(five, (std::array<uint8_t, 3>{252, 0, 0}));
        else
            EXPECT_EQ(five, (std::array<uint8_t, 3>{5, 250, 2}));
    }
}

// The frames of `animation` (with a prefix chunk), to be laid out as writers do.
std::vector<Bytes> animation_frames() {
    return {frame({colour_256(), byte_run()}), frame({ss2()}), frame({colour_64(), lc()}),
            frame({chunk(13, {}), chunk(18, Bytes(20, 9))}), frame({copy_chunk()})};
}

void set_u32(Bytes& data, size_t at, uint32_t v) {
    std::memcpy(data.data() + at, &v, 4);  // little-endian test machines
}

TEST(Fli, LayoutsOfOtherWriters) {
    std::vector<Bytes> padded_last = animation_frames();
    set_u32(padded_last[4], 0, static_cast<uint32_t>(padded_last[4].size() + 1));
    std::vector<Bytes> short_last = animation_frames();
    set_u32(short_last[4], 0, 16);
    std::vector<Bytes> padded_sub_chunk = animation_frames();
    set_u32(padded_sub_chunk[1], 16, static_cast<uint32_t>(padded_sub_chunk[1].size() - 16 + 1));
    std::vector<Bytes> fewer_chunks = animation_frames();
    fewer_chunks[1][6] = 2;  // two sub-chunks promised, one there, then a pad byte
    fewer_chunks[1].push_back(0);
    set_u32(fewer_chunks[1], 0, static_cast<uint32_t>(fewer_chunks[1].size()));
    // Data that is no chunk between the header and the first frame, which the header's
    // offset of the first frame passes over.
    Bytes gap = fli_file(0xAF12, 40, animation_frames(), false);
    gap.insert(gap.begin() + 128, 10, 0xEE);
    set_u32(gap, 80, 138);
    Bytes prefix_and_offset = animation();
    set_u32(prefix_and_offset, 80, 128 + 16);
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"last frame's size counts a pad byte the file lacks", fli_file(0xAF12, 40, padded_last)},
        {"last frame's size short of its chunks", fli_file(0xAF12, 40, short_last)},
        {"sub-chunk size counts a pad byte past its frame", fli_file(0xAF12, 40, padded_sub_chunk)},
        {"frame ends before its chunk count", fli_file(0xAF12, 40, fewer_chunks)},
        {"first frame after other data", gap},
        {"prefix chunk and the first frame's offset", prefix_and_offset},
    };
    const std::vector<Image> expected = expected_frames();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image image = open_memory(std::span<const uint8_t>(c.file));
        ASSERT_EQ(image.frame_count(), 5);
        for (int i = 0; i < 5; ++i) {
            image.seek(i);
            EXPECT_TRUE(same_pixels(image, expected[static_cast<size_t>(i)])) << i;
        }
    }
}

TEST(Fli, FliSpeedIsInSeventiethsOfASecond) {
    const Bytes file = fli_file(0xAF11, 7, {frame({colour_64(), byte_run()}), frame({lc()})});
    Image image = open_memory(std::span<const uint8_t>(file));
    ASSERT_EQ(image.frame_count(), 2);
    EXPECT_EQ(image.info_get("duration")->as_int(), 100);
    EXPECT_EQ(image.palette().at(6), (std::array<uint8_t, 3>{0, 252, 0}));
    image.seek(1);
    EXPECT_EQ(image.row(3)[5], 92);
    EXPECT_EQ(format_for_extension(".flc"), "FLI");
}

TEST(Fli, PillowReadsTheSameIndices) {
    if (!have_tool("/usr/bin/python3")) GTEST_SKIP();
    auto dir = temp_dir("fli");
    // Pillow 9.4 cannot read FLC files with a prefix chunk before the first frame.
    write_bytes(dir / "a.flc", animation(false));
    const std::vector<Image> expected = expected_frames();
    std::vector<PillowCheck> checks;
    for (int i = 0; i < 5; ++i)
        checks.push_back({dir / "a.flc", i, &expected[static_cast<size_t>(i)]});
    for (const std::string& line : pillow_results(checks))
        EXPECT_EQ(line, "OK");
}

TEST(Fli, DamagedFilesAreErrors) {
    const Bytes good = animation();
    auto one_frame = [](std::vector<Bytes> chunks) {
        return fli_file(0xAF12, 40, {frame(std::move(chunks))});
    };
    Bytes more_declared = good;
    more_declared[6] = 6;
    Bytes no_frames = good;
    no_frames[6] = 0;
    Bytes zero_width = good;
    zero_width[8] = 0;
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"cut in a frame", Bytes(good.begin(), good.end() - 5)},
        {"cut in the header", Bytes(good.begin(), good.begin() + 60)},
        {"more frames declared than present", more_declared},
        {"no frames", no_frames},
        {"zero width", zero_width},
        {"run past the row", one_frame({chunk(15, bytes({1, 9, 1}))})},
        {"literal past the row", one_frame({chunk(15, bytes({1, -9, 1, 2, 3, 4, 5, 6, 7, 8, 9}))})},
        {"BRUN data cut", one_frame({chunk(15, bytes({1, 3, 1}))})},
        {"LC rows past the bottom", one_frame({chunk(12, bytes({3, 0, 2, 0, 0, 0}))})},
        {"LC copy past the row", one_frame({chunk(12, bytes({0, 0, 1, 0, 1, 7, 2, 1, 2}))})},
        {"SS2 skip past the bottom", one_frame({chunk(7, bytes({1, 0, 0xF0, 0xFF, 0, 0}))})},
        {"SS2 words past the row", one_frame({chunk(7, bytes({1, 0, 1, 0, 6, 2, 1, 2, 3, 4}))})},
        {"SS2 undefined word", one_frame({chunk(7, bytes({1, 0, 0, 0x40}))})},
        {"palette past 256 entries",
         one_frame({chunk(4, bytes({1, 0, 255, 2, 1, 2, 3, 4, 5, 6}))})},
        {"copy too short", one_frame({chunk(16, Bytes(10, 0))})},
        {"sub-chunk larger than its frame", one_frame({bytes({100, 0, 0, 0, 13, 0})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(
            {
                Image image = open_memory(std::span<const uint8_t>(c.file));
                for (int i = 0; i < image.frame_count(); ++i)
                    image.seek(i);
            },
            Error);
    }
}

}  // namespace
}  // namespace imaging
