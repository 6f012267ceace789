// The Netpbm family: PBM, PGM, PPM in their ASCII (P1-P3) and binary (P4-P6) forms, and PFM
// ('Pf' grey, 'PF' colour). Modes read: bitmaps -> '1' (a set bit is black), grey -> 'L' (or
// 'I;16' with the file's values when the maximum is above 255), colour -> 'RGB' (scaled to 8
// bits), 'Pf' -> 'F', 'PF' -> 'RGB' (clamped to 0..1). Written: '1' -> P4, 'L' -> P5,
// 'I;16' and 'I' -> P5 with maximum 65535, 'RGB' -> P6, 'F' -> little-endian 'Pf'.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

// Message for every read past the end of the data, whether in the header tokens, the size check or
// the pixel reads.
constexpr char TRUNCATED[] = "truncated PPM data";

// The six ASCII whitespace bytes; header separators and the byte that ends a binary header both
// use this set.
bool is_space(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Header tokens: whitespace-separated, '#' comments to the end of the line.
class Tokens {
  public:
    // Reads from the start of `d`; a span only refers to the bytes, so they must outlive the
    // tokenizer. Once the header is read, pos() is the offset where binary pixel data begins.
    explicit Tokens(std::span<const uint8_t> d) : d_(d) {}
    size_t pos() const { return pos_; }
    void skip_space() {
        while (pos_ < d_.size()) {
            // A comment runs up to the next CR or LF but leaves that byte, which the next pass of
            // the loop skips as whitespace.
            if (d_[pos_] == '#') {
                while (pos_ < d_.size() && d_[pos_] != '\n' && d_[pos_] != '\r')
                    ++pos_;
            } else if (is_space(d_[pos_])) {
                ++pos_;
            } else {
                break;
            }
        }
    }
    std::string word() {
        skip_space();
        std::string w;
        // A token ends at whitespace, at a '#' that starts a comment, or after 64 bytes, which
        // bounds the string however long the field is.
        while (pos_ < d_.size() && !is_space(d_[pos_]) && d_[pos_] != '#' && w.size() < 64)
            w.push_back(static_cast<char>(d_[pos_++]));
        // skip_space stops only at end of data or at a byte that starts a token, so an empty token
        // means the data ended inside the header.
        if (w.empty()) throw Error(TRUNCATED);
        return w;
    }
    int64_t number() {
        std::string w = word();
        int64_t v = 0;
        for (char c : w) {
            // Only decimal digits, no sign: '-5' and '12a' throw. The bound is tested before each
            // digit is added, so v stays below about 1.1e13 and cannot overflow.
            if (c < '0' || c > '9' || v > (int64_t{1} << 40)) throw Error("bad PPM header");
            v = v * 10 + (c - '0');
        }
        return v;
    }
    // ASCII bitmaps may run their digits together.
    int bit() {
        skip_space();
        if (pos_ >= d_.size()) throw Error(TRUNCATED);
        // One byte, not a token, is read, so the text '0110' yields the four bits 0, 1, 1, 0.
        const uint8_t c = d_[pos_++];
        if (c != '0' && c != '1') throw Error("bad PBM data");
        return c - '0';
    }
    // The single whitespace byte that ends a binary header.
    void end_of_header() {
        // Exactly one byte is consumed: the next byte is pixel data even if it equals a space or
        // '#'.
        if (pos_ >= d_.size() || !is_space(d_[pos_])) throw Error("bad PPM header");
        ++pos_;
    }

  private:
    std::span<const uint8_t> d_;
    size_t pos_ = 0;
};

// After the magic come width, height and a scale whose sign gives the byte order (negative means
// little-endian); the scale's size is not applied to the samples. Rows are stored bottom row
// first.
Image read_pfm(std::span<const uint8_t> data, Tokens& t, bool colour) {
    const int64_t w = t.number(), h = t.number();
    const std::string scale_text = t.word();
    char* end = nullptr;
    const double scale = std::strtod(scale_text.c_str(), &end);
    // The whole token must parse as a finite non-zero number, so '1.0x', '0' and 'inf' throw.
    if (end != scale_text.c_str() + scale_text.size() || scale == 0 || !std::isfinite(scale))
        throw Error("bad PFM scale");
    t.end_of_header();
    // Dimensions are checked before the pixel block is taken or the image is allocated.
    check_pixel_budget(w, h);
    const bool little = scale < 0;
    const int bands = colour ? 3 : 1;
    const size_t row_floats = checked_mul(w, bands);
    ByteReader r(data, TRUNCATED);
    r.seek(t.pos());
    // Four bytes per float, taken as one block: a 2×2 colour file needs 2 * 3 * 2 * 4 = 48 bytes
    // after the header.
    auto raw = r.take(checked_mul(row_floats, h, 4));
    Image image(colour ? Mode::RGB : Mode::F, static_cast<int>(w), static_cast<int>(h));
    for (int64_t y = 0; y < h; ++y) {
        // File row h-1-y becomes image row y, undoing the bottom-up order.
        const uint8_t* src = raw.data() + 4 * row_floats * static_cast<size_t>(h - 1 - y);
        for (size_t i = 0; i < row_floats; ++i) {
            const uint8_t* p = src + 4 * i;
            const uint32_t bits =
                little ? (p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24) : load_u32be(p);
            const float v = std::bit_cast<float>(bits);
            if (colour) {
                // Colour samples are clamped to 0..1, with NaN and infinities set to 0, then
                // rounded to 8 bits: 0.5 gives lround(127.5) = 128.
                const float c = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
                image.row(static_cast<int>(y))[i] = static_cast<uint8_t>(std::lround(c * 255));
            } else {
                // Grey samples keep their float value, unclamped.
                image.row_as<float>(static_cast<int>(y))[i] = v;
            }
        }
    }
    return image;
}

// Needs 'P', a kind digit 1-6 or 'F'/'f', and whitespace as the third byte, so the magic token
// open_ppm reads after a match is two characters long.
bool accept_ppm(std::span<const uint8_t> head) {
    return head.size() >= 3 && head[0] == 'P' &&
           ((head[1] >= '1' && head[1] <= '6') || head[1] == 'F' || head[1] == 'f') &&
           is_space(head[2]);
}

Image open_ppm(std::shared_ptr<const Bytes> file) {
    std::span<const uint8_t> data(*file);
    Tokens t(data);
    const std::string magic = t.word();
    if (magic == "Pf" || magic == "PF") return read_pfm(data, t, magic == "PF");
    // Kinds 1-3 are text and 4-6 binary; 1 and 4 are bitmaps, 2 and 5 grey, 3 and 6 colour.
    const int kind = magic[1] - '0';
    const bool bitmap = kind == 1 || kind == 4, colour = kind == 3 || kind == 6;
    const bool ascii = kind <= 3;
    const int64_t w = t.number(), h = t.number();
    // Bitmaps have no maximum field and count as maximum 1.
    const int64_t maxval = bitmap ? 1 : t.number();
    if (maxval < 1 || maxval > 65535) throw Error("bad PPM maximum value");
    check_pixel_budget(w, h);
    const int width = static_cast<int>(w), height = static_cast<int>(h);
    // A maximum above 255 makes binary samples two bytes, big-endian; grey then keeps raw values
    // in I16, while colour is still scaled to 8 bits.
    const bool wide = maxval > 255;
    const Mode mode = bitmap ? Mode::One : colour ? Mode::RGB : wide ? Mode::I16 : Mode::L;
    const int bands = colour ? 3 : 1;
    const size_t samples = checked_mul(width, bands);
    // Text samples take a digit and a separator each (bits may run together); binary ones
    // their packed size.
    const size_t needed = ascii    ? checked_mul(samples, height, bitmap ? 1 : 2) - 1
                          : bitmap ? checked_mul((static_cast<size_t>(width) + 7) / 8, height)
                                   : checked_mul(samples, height, wide ? 2 : 1);
    // This lower bound on the encoded bytes is checked against what follows the header before the
    // image is allocated: a 3×2 P2 file has 6 samples, so it needs at least 11 bytes.
    check_encoded_size(needed, data.size() - std::min(t.pos(), data.size()), TRUNCATED);
    Image image(mode, width, height);

    // Clamps to the maximum, then stores the raw value for I16 or rescales to 0..255 with
    // rounding: maximum 15 and value 7 give (1785 + 7) / 15 = 119.
    auto store = [&](int y, size_t i, unsigned v) {
        if (v > maxval) v = static_cast<unsigned>(maxval);
        if (mode == Mode::I16)
            image.row_as<uint16_t>(y)[i] = static_cast<uint16_t>(v);
        else
            image.row(y)[i] = static_cast<uint8_t>(
                maxval == 255 ? v : (v * 255 + static_cast<unsigned>(maxval) / 2) / maxval);
    };

    if (ascii) {
        for (int y = 0; y < height; ++y)
            for (size_t i = 0; i < samples; ++i) {
                if (bitmap) {
                    // In text bitmaps 1 is black (stored 0) and 0 is white (255).
                    image.row(y)[i] = t.bit() ? 0 : 255;
                } else {
                    const int64_t v = t.number();
                    // Values above 65535 are cut to 65535 first so the unsigned cast cannot wrap;
                    // store then clamps to the file's maximum.
                    store(y, i, static_cast<unsigned>(std::min<int64_t>(v, 65535)));
                }
            }
        return image;
    }
    // Text files return above, so only binary kinds check the single terminating byte.
    t.end_of_header();
    ByteReader r(data, TRUNCATED);
    r.seek(t.pos());
    if (bitmap) {
        // Rows are padded to whole bytes, so width 10 takes 2 bytes per row.
        const size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
        auto raw = r.take(checked_mul(row_bytes, height));
        for (int y = 0; y < height; ++y) {
            const uint8_t* src = raw.data() + row_bytes * y;
            uint8_t* __restrict dst = image.row(y);
            // Most significant bit first: x = 9 reads bit 6 of byte 1, and a set bit is black.
            for (int x = 0; x < width; ++x)
                dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        }
        return image;
    }
    // Wide samples are two bytes, big-endian.
    const size_t unit = wide ? 2 : 1;
    auto raw = r.take(checked_mul(samples, height, unit));
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = raw.data() + samples * unit * y;
        for (size_t i = 0; i < samples; ++i)
            store(y, i, wide ? load_u16be(src + 2 * i) : src[i]);
    }
    return image;
}

// Options are ignored. The header puts the magic, then width and height, then the maximum or scale
// on lines of their own, and binary samples follow.
void write_ppm(const Image& image, Bytes& out, const SaveOptions&) {
    require_mode(image, {Mode::One, Mode::L, Mode::I16, Mode::I, Mode::RGB, Mode::F}, "PPM");
    const int w = image.width(), h = image.height();
    const Mode mode = image.mode();
    const char* magic = mode == Mode::One   ? "P4"
                        : mode == Mode::RGB ? "P6"
                        : mode == Mode::F   ? "Pf"
                                            : "P5";
    std::string header =
        std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    // '1' has no maximum line, and PFM gets a scale of -1.0 to declare the little-endian floats
    // written below.
    if (mode == Mode::L || mode == Mode::RGB) header += "255\n";
    if (mode == Mode::I16 || mode == Mode::I) header += "65535\n";
    if (mode == Mode::F) header += "-1.0\n";
    put_text(out, header);
    if (mode == Mode::One) {
        const size_t row_bytes = (static_cast<size_t>(w) + 7) / 8;
        for (int y = 0; y < h; ++y) {
            Bytes row(row_bytes, 0);
            for (int x = 0; x < w; ++x)
                if (!image.row(y)[x]) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            put_bytes(out, row);
        }
    } else if (mode == Mode::L || mode == Mode::RGB) {
        for (int y = 0; y < h; ++y)
            put_bytes(out, std::span(image.row(y), static_cast<size_t>(w) * image.pixel_size()));
    } else if (mode == Mode::F) {
        // Bottom row first, the order read_pfm flips back.
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x)
                put_u32le(out, std::bit_cast<uint32_t>(image.row_as<float>(y)[x]));
    } else {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int64_t v =
                    mode == Mode::I16 ? image.row_as<uint16_t>(y)[x] : image.row_as<int32_t>(y)[x];
                put_u16be(out, static_cast<unsigned>(std::clamp<int64_t>(v, 0, 65535)));
            }
    }
}

}  // namespace

// Adds the reader, the writer and five extensions under the name 'PPM'; registering 'PPM' again
// replaces these entries.
void register_ppm() {
    register_reader({"PPM", accept_ppm, open_ppm});
    register_writer("PPM", write_ppm);
    register_extensions("PPM", {".pbm", ".pgm", ".ppm", ".pnm", ".pfm"});
}

}  // namespace imaging::codec
