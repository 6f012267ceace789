// The PNG deflate writer: zlib inflates every stream back to the input, at every level, for
// data that exercises literals, matches up to the longest and farthest, block limits and the
// stored fallback.
#include "imaging/codecs/png_deflate.h"

#include "imaging/error.h"
#include "imaging/pool.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

namespace imaging::codec {
namespace {

Bytes inflate_all(const Bytes& z, size_t expected) {
    Bytes out(expected + 16);
    uLongf n = static_cast<uLongf>(out.size());
    int rc = uncompress(out.data(), &n, z.data(), static_cast<uLong>(z.size()));
    EXPECT_EQ(rc, Z_OK);
    out.resize(rc == Z_OK ? n : 0);
    return out;
}

struct Input {
    std::string name;
    Bytes data;
};

std::vector<Input> inputs() {
    std::mt19937 rng(7);
    std::vector<Input> in;
    in.push_back({"empty", {}});
    in.push_back({"one byte", {42}});
    in.push_back({"seven bytes", {1, 2, 3, 1, 2, 3, 1}});
    in.push_back({"zeros", Bytes(200000, 0)});
    Bytes noise(300000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(rng());
    in.push_back({"noise (stored blocks)", noise});
    // Small residuals with repeats at every distance up to the window, as filtered photos are.
    Bytes residuals(400000);
    for (size_t i = 0; i < residuals.size(); ++i)
        residuals[i] = static_cast<uint8_t>(static_cast<int>(rng() % 7) - 3);
    for (size_t i = 40000; i + 300 < residuals.size(); i += 9000)
        std::copy_n(residuals.begin() + static_cast<ptrdiff_t>(i - 32767 + (i % 5000)), 300,
                    residuals.begin() + static_cast<ptrdiff_t>(i));
    in.push_back({"residuals", residuals});
    // More symbols than one block holds, all literals, then a long run.
    Bytes mixed;
    for (int i = 0; i < 70000; ++i)
        mixed.push_back(static_cast<uint8_t>(i * 7 + (i >> 8)));
    mixed.insert(mixed.end(), 5000, 9);
    in.push_back({"mixed", mixed});
    Bytes text;
    for (int i = 0; i < 3000; ++i) {
        std::string line = "row " + std::to_string(i % 97) + " of the picture\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    in.push_back({"text", text});
    return in;
}

TEST(PngDeflate, InflatesBackAtEveryLevel) {
    for (const Input& input : inputs()) {
        for (int level = 0; level <= 9; ++level) {
            for (bool filtered : {false, true}) {
                SCOPED_TRACE(input.name + ", level " + std::to_string(level) +
                             (filtered ? ", filtered" : ""));
                Bytes z{0xAA};  // appended after what is there
                deflate_png_data(input.data, level, filtered, z);
                ASSERT_EQ(z[0], 0xAA);
                z.erase(z.begin());
                EXPECT_EQ(inflate_all(z, input.data.size()), input.data);
            }
        }
    }
}

TEST(PngDeflate, CompressesRepetitiveDataAndBoundsIncompressibleData) {
    const auto in = inputs();
    const Bytes& zeros = in[3].data;
    const Bytes& noise = in[4].data;
    Bytes z, s;
    deflate_png_data(zeros, 6, true, z);
    EXPECT_LT(z.size(), zeros.size() / 100);
    deflate_png_data(noise, 6, true, s);
    EXPECT_LT(s.size(), noise.size() + noise.size() / 1000 + 64);
}

// Data of several megabytes is deflated in pieces on the worker pool and joined into one stream.
TEST(PngDeflate, LargeDataInPiecesIsOneStreamTheSameAtAnyThreadCount) {
    std::mt19937 rng(11);
    Bytes residuals(3500000);
    for (auto& b : residuals)
        b = static_cast<uint8_t>(static_cast<int>(rng() % 5) - 2);
    // Repeats just after each megabyte, from just before it.
    for (size_t cut = size_t{1} << 20; cut + 500 < residuals.size(); cut += size_t{1} << 20)
        std::copy_n(residuals.begin() + static_cast<ptrdiff_t>(cut - 20000), 500,
                    residuals.begin() + static_cast<ptrdiff_t>(cut + 3));
    for (int level : {0, 1, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Bytes one, eight;
        set_thread_count(1);
        deflate_png_data(residuals, level, true, one);
        set_thread_count(8);
        deflate_png_data(residuals, level, true, eight);
        set_thread_count(0);
        EXPECT_EQ(one, eight);
        EXPECT_EQ(inflate_all(eight, residuals.size()), residuals);
    }
    // A piece's matches reach back into the one before: one random block repeated all along
    // costs the block once and its matches (some 27,000 bytes), not the block once per piece
    // (four pieces: 120,000 bytes of literals alone).
    Bytes block(30000);
    for (auto& b : block)
        b = static_cast<uint8_t>(rng());
    Bytes repeated;
    while (repeated.size() < 3500000)
        repeated.insert(repeated.end(), block.begin(), block.end());
    Bytes z;
    deflate_png_data(repeated, 6, false, z);
    EXPECT_EQ(inflate_all(z, repeated.size()), repeated);
    EXPECT_LT(z.size(), 2 * block.size() + block.size() / 2);
}

TEST(PngDeflate, RejectsLevelsOutOfRange) {
    Bytes out;
    EXPECT_THROW(deflate_png_data(Bytes{1, 2}, 10, true, out), imaging::Error);
    EXPECT_THROW(deflate_png_data(Bytes{1, 2}, -1, true, out), imaging::Error);
}

}  // namespace
}  // namespace imaging::codec
