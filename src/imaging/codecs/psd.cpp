// PSD (Photoshop): the merged composite image at the end of the file, raw or PackBits RLE,
// channels stored one plane after the other. Modes read: bitmap -> '1' (a set bit is black),
// grey -> 'L' ('LA' with an extra channel), indexed -> 'P', RGB -> 'RGB' ('RGBA' with an extra
// channel), CMYK -> 'CMYK' (the file stores ink complements). 16-bit samples keep the high
// byte. Layers are not read.
#include <algorithm>
#include <cstring>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated PSD data";

bool accept_psd(std::span<const uint8_t> h) {
    return h.size() >= 6 && std::memcmp(h.data(), "8BPS", 4) == 0 && h[4] == 0 && h[5] == 1;
}

// PackBits: n < 128 copies n + 1 bytes, n > 128 repeats the next byte 257 - n times.
void unpack_bits(std::span<const uint8_t> in, uint8_t* out, size_t size) {
    ByteReader r(in, TRUNCATED);
    size_t i = 0;
    while (i < size) {
        const unsigned n = r.u8();
        if (n < 128) {
            auto lit = r.take(n + 1);
            const size_t count = std::min<size_t>(n + 1, size - i);
            std::memcpy(out + i, lit.data(), count);
            i += count;
        } else if (n > 128) {
            const size_t count = std::min<size_t>(257 - n, size - i);
            std::memset(out + i, r.u8(), count);
            i += count;
        }
    }
}

Image open_psd(std::shared_ptr<const Bytes> file) {
    std::span<const uint8_t> data(*file);
    ByteReader r(data, TRUNCATED);
    r.skip(12);
    const int channels = r.u16be();
    const uint32_t height = r.u32be(), width = r.u32be();
    const int depth = r.u16be();
    const int colour = r.u16be();
    if (channels < 1 || channels > 56) throw Error("bad PSD channel count");
    if (depth != 1 && depth != 8 && depth != 16) throw Error("unsupported PSD depth");
    if (width > INT32_MAX || height > INT32_MAX) throw Error("PSD image too large");
    check_pixel_budget(width, height);
    const int w = static_cast<int>(width), h = static_cast<int>(height);

    auto colour_data = r.take(r.u32be());
    r.skip(r.u32be());  // image resources
    r.skip(r.u32be());  // layers and masks
    const int compression = r.u16be();
    if (compression > 1) throw Error("unsupported PSD compression");

    Mode mode;
    int planes;
    switch (colour) {
        case 0:
            mode = Mode::One, planes = 1;
            break;
        case 1:
            mode = channels >= 2 ? Mode::LA : Mode::L, planes = mode == Mode::LA ? 2 : 1;
            break;
        case 2:
            mode = Mode::P, planes = 1;
            break;
        case 3:
            mode = channels >= 4 ? Mode::RGBA : Mode::RGB, planes = mode == Mode::RGBA ? 4 : 3;
            break;
        case 4:
            mode = Mode::CMYK, planes = 4;
            break;
        default:
            throw Error("unsupported PSD colour mode " + std::to_string(colour));
    }
    if (channels < planes) throw Error("bad PSD channel count");
    const size_t row_bytes =
        depth == 1 ? (static_cast<size_t>(w) + 7) / 8 : checked_mul(w, depth / 8);
    const size_t rows = checked_mul(channels, h);
    // PackBits turns two bytes into at most 128, after a two-byte length for every row.
    const size_t plane_rows = checked_mul(planes, h);
    check_encoded_size(
        compression == 0
            ? checked_mul(row_bytes, plane_rows)
            : checked_add(2 * rows, checked_mul(plane_rows, (row_bytes + 127) / 128 * 2)),
        r.remaining(), TRUNCATED);
    Bytes plane_data(checked_mul(row_bytes, h, planes));
    if (compression == 0) {
        auto raw = r.take(checked_mul(row_bytes, h, planes));
        std::memcpy(plane_data.data(), raw.data(), raw.size());
    } else {
        std::vector<uint16_t> counts(rows);
        for (auto& c : counts)
            c = r.u16be();
        for (size_t i = 0; i < static_cast<size_t>(planes) * h; ++i)
            unpack_bits(r.take(counts[i]), plane_data.data() + row_bytes * i, row_bytes);
    }

    Image image(mode, w, h);
    if (mode == Mode::P) {
        if (colour_data.size() < 768) throw Error("PSD palette missing");
        Palette palette;
        palette.rgb.resize(768);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                palette.rgb[3 * i + c] = colour_data[256 * c + i];
        image.set_palette(std::move(palette));
    }
    const int n = image.pixel_size();
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = plane_data.data() + row_bytes * (static_cast<size_t>(p) * h + y);
            uint8_t* dst = image.row(y) + p;
            for (int x = 0; x < w; ++x) {
                uint8_t v;
                if (depth == 1)
                    v = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
                else
                    v = src[static_cast<size_t>(x) * (depth / 8)];
                dst[static_cast<size_t>(x) * n] =
                    mode == Mode::CMYK ? static_cast<uint8_t>(255 - v) : v;
            }
        }
    return image;
}

}  // namespace

void register_psd() {
    register_reader({"PSD", accept_psd, open_psd});
    register_extensions("PSD", {".psd"});
}

}  // namespace imaging::codec
