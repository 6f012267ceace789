// MSP (Microsoft Paint 1.x/2.x): bilevel images. Version 1 ("DanM") stores plain rows, version
// 2 ("LinS") a table of row lengths and RLE rows (a 0 byte introduces a run: count, value;
// any other byte n copies n literal bytes). A set bit is white. Written as version 1.
#include <algorithm>
#include <cstring>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated MSP data";

bool accept_msp(std::span<const uint8_t> h) {
    return h.size() >= 4 &&
           (std::memcmp(h.data(), "DanM", 4) == 0 || std::memcmp(h.data(), "LinS", 4) == 0);
}

Image open_msp(std::shared_ptr<const Bytes> file) {
    std::span<const uint8_t> data(*file);
    ByteReader r(data, TRUNCATED);
    const bool v2 = std::memcmp(data.data(), "LinS", 4) == 0;
    unsigned check = 0;
    uint16_t words[13];
    for (auto& w : words)
        check ^= (w = r.u16le());
    if (check != 0) throw Error("bad MSP checksum");
    const int width = words[2], height = words[3];
    check_pixel_budget(width, height);
    r.seek(32);
    const size_t row_bytes = (static_cast<size_t>(width) + 7) / 8;
    // Packed files have a length per row and may leave rows empty; plain ones store every row.
    check_encoded_size(v2 ? 2 * static_cast<uint64_t>(height) : checked_mul(row_bytes, height),
                       r.remaining(), TRUNCATED);
    Image image(Mode::One, width, height);
    Bytes row(row_bytes);
    std::vector<uint16_t> lengths;
    if (v2)
        for (int y = 0; y < height; ++y)
            lengths.push_back(r.u16le());
    for (int y = 0; y < height; ++y) {
        if (!v2) {
            auto s = r.take(row_bytes);
            std::memcpy(row.data(), s.data(), row_bytes);
        } else {
            auto packed = r.take(lengths[y]);
            ByteReader p(packed, TRUNCATED);
            std::fill(row.begin(), row.end(), 0xFF);  // an empty row is white
            size_t i = 0;
            while (i < row_bytes && p.remaining() > 0) {
                const size_t n = p.u8();
                if (n == 0) {
                    const size_t count = std::min<size_t>(p.u8(), row_bytes - i);
                    std::memset(row.data() + i, p.u8(), count);
                    i += count;
                } else {
                    auto lit = p.take(n);
                    const size_t count = std::min(n, row_bytes - i);
                    std::memcpy(row.data() + i, lit.data(), count);
                    i += count;
                }
            }
        }
        uint8_t* __restrict dst = image.row(y);
        for (int x = 0; x < width; ++x)
            dst[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
    }
    return image;
}

void write_msp(const Image& image, Bytes& out, const SaveOptions&) {
    require_mode(image, {Mode::One}, "MSP");
    if (image.width() > 65535 || image.height() > 65535) throw Error("MSP: image too large");
    uint16_t words[16] = {};
    words[0] = 'D' | 'a' << 8;  // the ASCII key as little-endian words
    words[1] = 'n' | 'M' << 8;
    words[2] = static_cast<uint16_t>(image.width());
    words[3] = static_cast<uint16_t>(image.height());
    words[4] = words[5] = 1;
    words[6] = words[7] = 1;
    words[8] = words[2];
    words[9] = words[3];
    unsigned check = 0;
    for (int i = 0; i < 12; ++i)
        check ^= words[i];
    words[12] = static_cast<uint16_t>(check);
    for (uint16_t w : words)
        put_u16le(out, w);
    const size_t row_bytes = (static_cast<size_t>(image.width()) + 7) / 8;
    for (int y = 0; y < image.height(); ++y) {
        Bytes row(row_bytes, 0);
        for (int x = 0; x < image.width(); ++x)
            if (image.row(y)[x]) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        put_bytes(out, row);
    }
}

}  // namespace

void register_msp() {
    register_reader({"MSP", accept_msp, open_msp});
    register_writer("MSP", write_msp);
    register_extensions("MSP", {".msp"});
}

}  // namespace imaging::codec
