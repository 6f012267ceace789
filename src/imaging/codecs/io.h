// Byte-level helpers shared by the codecs: a bounds-checked reader over a buffer, little- and
// big-endian writers, and ASCII case folding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "imaging/error.h"
#include "imaging/file_io.h"
#include "imaging/info.h"

namespace imaging::codec {

// Throws Error(`message`) unless `available` bytes can hold `needed`, the least that any valid
// encoding of the declared picture takes. Readers call it before they allocate, so a tiny file
// declaring a huge picture is refused without the memory being taken.
inline void check_encoded_size(uint64_t needed, uint64_t available, const char* message) {
    if (needed > available) throw Error(message);
}

// The least a Huffman-coded JPEG scan of a width x height picture takes: one bit for each
// 8 x 8 block of the full-resolution component.
inline uint64_t least_jpeg_scan_bytes(uint64_t width, uint64_t height) {
    return (width + 7) / 8 * ((height + 7) / 8) / 8;
}

// Some codings can describe a picture of any size in a few bytes: arithmetic coding (JPEG's
// QM coder, AV1, the MQ coder of JPEG 2000) spends a vanishing fraction of a bit on a certain
// decision, a prefix code of one symbol spends none (lossless WebP), a fill or a background
// none at all (FLI, a GIF screen). No least size follows from such a coding, so it is a rule
// of this library instead: pictures up to FREE_PIXELS are taken whatever the file's size;
// beyond them, the file must hold a byte for every `pixels_per_byte` further pixels, so a file
// of a few hundred bytes cannot make a reader take a gigabyte. Each reader picks
// `pixels_per_byte` above what common encoders reach on a picture of a single colour where it
// can; where they reach any ratio (arithmetic-coded JPEG), such a picture beyond FREE_PIXELS
// is refused, a picture with any detail is not. Throws "too little <format> data for W x H
// pixels".
inline constexpr uint64_t FREE_PIXELS = uint64_t{1} << 24;  // 4096 x 4096, 64 MiB in RGBA

inline void check_unbounded_coding(int64_t width, int64_t height, uint64_t available,
                                   uint64_t pixels_per_byte, std::string_view format) {
    if (width <= 0 || height <= 0) return;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixels <= FREE_PIXELS || (pixels - FREE_PIXELS) / pixels_per_byte <= available) return;
    throw Error("too little " + std::string(format) + " data for " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels");
}

// Reads integers from a buffer; running past the end throws Error(`truncated`).
class ByteReader {
  public:
    ByteReader(std::span<const uint8_t> data, std::string truncated)
        : data_(data), truncated_(std::move(truncated)) {}

    size_t pos() const { return pos_; }
    size_t size() const { return data_.size(); }
    size_t remaining() const { return data_.size() - pos_; }
    void seek(size_t pos) {
        if (pos > data_.size()) fail();
        pos_ = pos;
    }
    void skip(size_t n) {
        if (n > remaining()) fail();
        pos_ += n;
    }
    std::span<const uint8_t> take(size_t n) {
        if (n > remaining()) fail();
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    uint8_t u8() { return take(1)[0]; }
    uint16_t u16le() {
        auto s = take(2);
        return static_cast<uint16_t>(s[0] | s[1] << 8);
    }
    uint32_t u32le() {
        auto s = take(4);
        return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
               static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(s[3]) << 24;
    }
    int32_t i32le() { return static_cast<int32_t>(u32le()); }
    uint16_t u16be() {
        auto s = take(2);
        return static_cast<uint16_t>(s[0] << 8 | s[1]);
    }
    uint32_t u32be() {
        auto s = take(4);
        return static_cast<uint32_t>(s[0]) << 24 | static_cast<uint32_t>(s[1]) << 16 |
               static_cast<uint32_t>(s[2]) << 8 | static_cast<uint32_t>(s[3]);
    }
    [[noreturn]] void fail() const { throw Error(truncated_); }

  private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    std::string truncated_;
};

inline uint32_t load_u32be(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline uint16_t load_u16be(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline void put_u8(Bytes& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
}
inline void put_u16le(Bytes& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_u32le(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void put_u16be(Bytes& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
inline void put_u32be(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void put_bytes(Bytes& out, std::span<const uint8_t> data) {
    out.insert(out.end(), data.begin(), data.end());
}
inline void put_text(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Lower-cased ASCII copy (format names and extensions).
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace imaging::codec
