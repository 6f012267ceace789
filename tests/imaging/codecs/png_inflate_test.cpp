// PNG image data inflated in one call and unfiltered by our own code: pixels of every colour
// type at 8 and 16 bits, plain and interlaced, against the rows the files were made from; and
// damaged files, which must fail or decode exactly as libpng alone makes them.
//
// The files are built here, row filters and all. A zlib stream that declares a 16 KiB window
// is left to libpng alone by the reader, so the same file with the usual 32 KiB window is the
// other reading of the same data: on data under 16 KiB zlib writes the same deflate bytes
// with either window.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging {
namespace {

using codec::put_u32be;

struct Adam7Pass {
    int x0, y0, dx, dy;
};
constexpr Adam7Pass ADAM7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

int channels_of(int color_type) {
    static const int CHANNELS[] = {1, 0, 3, 1, 2, 0, 4};
    return CHANNELS[color_type];
}

// A PNG's raw samples: rows of width x channels x depth/8 bytes, big-endian at 16 bits.
struct RawPicture {
    int width, height, color_type, depth;
    std::vector<uint8_t> bytes;
    size_t pixel_bytes() const { return static_cast<size_t>(channels_of(color_type) * depth / 8); }
    size_t row_bytes() const { return pixel_bytes() * static_cast<size_t>(width); }
};

// Noise with some flat and repeated runs, so that every filter and long matches both occur.
RawPicture make_raw(int width, int height, int color_type, int depth, unsigned seed) {
    RawPicture raw{width, height, color_type, depth, {}};
    raw.bytes.resize(raw.row_bytes() * static_cast<size_t>(height));
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < raw.bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const size_t x = i % raw.row_bytes();
        raw.bytes[i] = (x / 7) % 3 == 0 ? static_cast<uint8_t>(x * 5 + i / raw.row_bytes())
                                        : static_cast<uint8_t>(state >> 24);
    }
    return raw;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Filters `rows` rows of `row_bytes` at `src`, the row filter type cycling through 0..4.
void filter_rows(const uint8_t* src, size_t rows, size_t row_bytes, size_t bpp,
                 std::vector<uint8_t>& out) {
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* row = src + y * row_bytes;
        const uint8_t* up = y ? row - row_bytes : nullptr;
        const int type = static_cast<int>(y % 5);
        out.push_back(static_cast<uint8_t>(type));
        for (size_t i = 0; i < row_bytes; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = up ? up[i] : 0,
                      c = up && i >= bpp ? up[i - bpp] : 0;
            const int predicted = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? paeth(a, b, c)
                                              : 0;
            out.push_back(static_cast<uint8_t>(row[i] - predicted));
        }
    }
}

// The filtered image data: one block of rows, or the seven Adam7 passes one after the other.
std::vector<uint8_t> filtered_data(const RawPicture& raw, bool interlaced) {
    std::vector<uint8_t> out;
    const size_t bpp = raw.pixel_bytes();
    if (!interlaced) {
        filter_rows(raw.bytes.data(), static_cast<size_t>(raw.height), raw.row_bytes(), bpp, out);
        return out;
    }
    for (const Adam7Pass& p : ADAM7) {
        std::vector<uint8_t> pass;
        size_t pw = 0, ph = 0;
        for (int y = p.y0; y < raw.height; y += p.dy, ++ph) {
            pw = 0;
            for (int x = p.x0; x < raw.width; x += p.dx, ++pw) {
                const uint8_t* px = raw.bytes.data() + static_cast<size_t>(y) * raw.row_bytes() +
                                    static_cast<size_t>(x) * bpp;
                pass.insert(pass.end(), px, px + bpp);
            }
        }
        if (pw > 0 && ph > 0) filter_rows(pass.data(), ph, pw * bpp, bpp, out);
    }
    return out;
}

std::vector<uint8_t> zlib_stream(const std::vector<uint8_t>& data, int window_bits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, data.size()));
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void put_chunk(Bytes& file, const char* type, const std::vector<uint8_t>& body) {
    put_u32be(file, static_cast<uint32_t>(body.size()));
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body.begin(), body.end());
    put_u32be(file, static_cast<uint32_t>(
                        crc32(0, file.data() + start, static_cast<uInt>(file.size() - start))));
}

// A whole file: IHDR, a palette for colour type 3, the stream in IDAT chunks of `idat_size`.
Bytes png_file(const RawPicture& raw, bool interlaced, const std::vector<uint8_t>& stream,
               size_t idat_size = 1000) {
    Bytes file = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes ihdr;
    put_u32be(ihdr, static_cast<uint32_t>(raw.width));
    put_u32be(ihdr, static_cast<uint32_t>(raw.height));
    ihdr.insert(ihdr.end(), {static_cast<uint8_t>(raw.depth), static_cast<uint8_t>(raw.color_type),
                             0, 0, static_cast<uint8_t>(interlaced)});
    put_chunk(file, "IHDR", ihdr);
    if (raw.color_type == 3) {
        std::vector<uint8_t> plte(768);
        for (size_t i = 0; i < plte.size(); ++i)
            plte[i] = static_cast<uint8_t>(i * 7);
        put_chunk(file, "PLTE", plte);
    }
    for (size_t at = 0; at < stream.size(); at += idat_size)
        put_chunk(file, "IDAT",
                  std::vector<uint8_t>(stream.begin() + static_cast<ptrdiff_t>(at),
                                       stream.begin() + static_cast<ptrdiff_t>(std::min(
                                                            stream.size(), at + idat_size))));
    put_chunk(file, "IEND", {});
    return file;
}

// The image's rows as the reader stores them: 8-bit samples as they are; 16-bit grey in native
// byte order ('I;16'); other 16-bit samples by their high byte.
std::vector<uint8_t> expected_rows(const RawPicture& raw) {
    if (raw.depth == 8) return raw.bytes;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < raw.bytes.size(); i += 2) {
        if (raw.color_type == 0) {
            const uint16_t v = static_cast<uint16_t>(raw.bytes[i] << 8 | raw.bytes[i + 1]);
            uint8_t b[2];
            std::memcpy(b, &v, 2);
            out.insert(out.end(), b, b + 2);
        } else {
            out.push_back(raw.bytes[i]);
        }
    }
    return out;
}

std::vector<uint8_t> pixel_bytes(const Image& image) {
    std::vector<uint8_t> out;
    for (int y = 0; y < image.height(); ++y)
        out.insert(out.end(), image.row(y), image.row(y) + image.stride());
    return out;
}

struct Case {
    int color_type, depth, width, height;
    bool interlaced;
    Mode mode;
};

TEST(PngInflate, EveryLayoutDecodesToItsRows) {
    const Case cases[] = {
        {2, 8, 97, 61, false, Mode::RGB},     {6, 8, 97, 61, false, Mode::RGBA},
        {0, 8, 97, 61, false, Mode::L},       {4, 8, 97, 61, false, Mode::LA},
        {3, 8, 97, 61, false, Mode::P},       {0, 16, 45, 30, false, Mode::I16},
        {2, 16, 45, 30, false, Mode::RGB},    {4, 16, 45, 30, false, Mode::LA},
        {6, 16, 45, 30, false, Mode::RGBA},   {2, 8, 1500, 400, false, Mode::RGB},
        {6, 8, 1200, 300, false, Mode::RGBA}, {2, 8, 1, 1, false, Mode::RGB},
        {2, 8, 33, 19, true, Mode::RGB},      {6, 8, 33, 19, true, Mode::RGBA},
        {3, 8, 33, 19, true, Mode::P},        {0, 16, 33, 19, true, Mode::I16},
        {6, 16, 33, 19, true, Mode::RGBA},    {0, 8, 3, 5, true, Mode::L},
        {4, 8, 1, 1, true, Mode::LA},         {2, 8, 700, 500, true, Mode::RGB},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        const RawPicture raw = make_raw(c.width, c.height, c.color_type, c.depth, seed++);
        const Bytes file =
            png_file(raw, c.interlaced, zlib_stream(filtered_data(raw, c.interlaced), 15));
        const std::string what = "colour type " + std::to_string(c.color_type) + ", " +
                                 std::to_string(c.depth) + " bits, " + std::to_string(c.width) +
                                 " x " + std::to_string(c.height) +
                                 (c.interlaced ? ", interlaced" : "");
        const Image image = open_memory(file);
        EXPECT_EQ(image.mode(), c.mode) << what;
        EXPECT_EQ(image.width(), c.width) << what;
        EXPECT_EQ(image.height(), c.height) << what;
        EXPECT_TRUE(pixel_bytes(image) == expected_rows(raw)) << what;
    }
}

// What reading a file gives: its error, or its mode and pixels.
std::string outcome(const Bytes& file) {
    try {
        const Image image = open_memory(file);
        const std::vector<uint8_t> pixels = pixel_bytes(image);
        return std::string(image.mode_name()) + " " + std::to_string(image.width()) + "x" +
               std::to_string(image.height()) + " " +
               std::to_string(crc32(0, pixels.data(), static_cast<uInt>(pixels.size())));
    } catch (const Error& e) {
        return std::string("error: ") + e.what();
    }
}

// The stream with a zlib header declaring a 16 KiB window, its check bits recomputed.
std::vector<uint8_t> with_small_window(std::vector<uint8_t> stream) {
    stream[0] = 0x68;
    stream[1] = static_cast<uint8_t>(stream[1] & 0xe0);
    stream[1] = static_cast<uint8_t>(stream[1] + (31 - (stream[0] * 256 + stream[1]) % 31) % 31);
    return stream;
}

TEST(PngInflate, DamagedDataGivesLibpngsOutcome) {
    const RawPicture raw = make_raw(40, 30, 2, 8, 7);
    const std::vector<uint8_t> filtered = filtered_data(raw, false);
    const std::vector<uint8_t> stream = zlib_stream(filtered, 15);
    const std::vector<uint8_t> small = zlib_stream(filtered, 14);
    ASSERT_EQ(with_small_window(stream), small) << "zlib wrote other deflate bytes";

    // Each damage is done to the stream, or to the file made from it.
    using StreamDamage = void (*)(std::vector<uint8_t>&);
    using FileDamage = void (*)(Bytes&);
    struct Damage {
        const char* name;
        StreamDamage stream;
        FileDamage file;
    };
    const Damage damages[] = {
        {"a flipped bit early in the stream", [](std::vector<uint8_t>& s) { s[40] ^= 0x10; },
         nullptr},
        {"a flipped bit late in the stream",
         [](std::vector<uint8_t>& s) { s[s.size() - 30] ^= 0x04; }, nullptr},
        {"a wrong Adler-32", [](std::vector<uint8_t>& s) { s.back() ^= 1; }, nullptr},
        {"no Adler-32", [](std::vector<uint8_t>& s) { s.resize(s.size() - 4); }, nullptr},
        {"half the stream", [](std::vector<uint8_t>& s) { s.resize(s.size() / 2); }, nullptr},
        {"junk after the stream",
         [](std::vector<uint8_t>& s) {
             s.insert(s.end(), {1, 2, 3, 4, 5});
         },
         nullptr},
        {"a wrong IDAT CRC", nullptr,
         [](Bytes& f) { f[8 + 25 + 8 + 1000 + 2] ^= 0x40; }},  // the first IDAT's CRC
        {"the file cut inside the image data", nullptr, [](Bytes& f) { f.resize(f.size() / 2); }},
        {"the file cut before IEND", nullptr, [](Bytes& f) { f.resize(f.size() - 12); }},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> s = stream, s_small = small;
        if (d.stream) d.stream(s), d.stream(s_small);
        Bytes file = png_file(raw, false, s), file_small = png_file(raw, false, s_small);
        if (d.file) d.file(file), d.file(file_small);
        EXPECT_EQ(outcome(file), outcome(file_small)) << d.name;
    }

    // Rows of image data too many, too few, and a filter type that does not exist.
    std::vector<uint8_t> more = filtered, fewer = filtered, bad_filter = filtered;
    more.insert(more.end(), filtered.begin(), filtered.begin() + 121);
    fewer.resize(fewer.size() - 121);
    bad_filter[121 * 17] = 5;
    for (const auto& [name, data] :
         {std::pair{"a row too many", &more}, std::pair{"a row too few", &fewer},
          std::pair{"filter type 5", &bad_filter}}) {
        EXPECT_EQ(outcome(png_file(raw, false, zlib_stream(*data, 15))),
                  outcome(png_file(raw, false, zlib_stream(*data, 14))))
            << name;
    }
}

TEST(PngInflate, MetadataAfterTheImageDataIsRead) {
    const RawPicture raw = make_raw(20, 10, 6, 8, 3);
    Bytes file = png_file(raw, false, zlib_stream(filtered_data(raw, false), 15));
    file.resize(file.size() - 12);  // IEND comes after the text
    const std::string text = std::string("Comment") + '\0' + "after the pixels";
    put_chunk(file, "tEXt", std::vector<uint8_t>(text.begin(), text.end()));
    const uint8_t exif[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    put_chunk(file, "eXIf", std::vector<uint8_t>(std::begin(exif), std::end(exif)));
    put_chunk(file, "IEND", {});
    const Image image = open_memory(file);
    ASSERT_NE(image.info_get("Comment"), nullptr);
    EXPECT_EQ(image.info_get("Comment")->as_text(), "after the pixels");
    ASSERT_NE(image.info_get("exif"), nullptr);
    EXPECT_EQ(image.info_get("exif")->as_bytes().size(), 6 + sizeof exif);
    EXPECT_TRUE(pixel_bytes(image) == raw.bytes);
}

}  // namespace
}  // namespace imaging
