// TGA (Truevision Targa): colour-mapped, true-colour and grey images, plain or RLE, either
// origin. Modes read: grey 8 -> 'L', grey 16 -> 'LA', mapped -> 'P' (map entries of 15, 16,
// 24 or 32 bits; map alpha is dropped), 15/16-bit -> 'RGB', 24 -> 'RGB', 32 -> 'RGBA'.
// Written: 'L', 'LA', 'P', 'RGB', 'RGBA'; options `compression` ("tga_rle" for RLE) and
// `orientation` (1 top-down, -1 bottom-up, the default).
//
// The format has no signature: the content test checks that the header's fields are
// plausible, and the reader is registered after every codec with a real signature.
#include <algorithm>
#include <cstring>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

// Each error this reader raises for data that ends too soon uses this text.
constexpr char TRUNCATED[] = "truncated TGA data";

// Type & 7 gives the kind whether or not RLE is set (+8). For example, type 10 with depth 24 is
// true colour and passes. A mapped image needs a colour map and 8-bit indices, and grey needs
// depth 8 or 16. Bytes 12 to 15 are width and height, both nonzero. Descriptor bits 6 and 7 must
// be clear.
bool accept_tga(std::span<const uint8_t> h) {
    if (h.size() < 18) return false;
    const int map_type = h[1], type = h[2], depth = h[16];
    if (map_type > 1) return false;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    if ((type & 7) == 1 && (map_type != 1 || depth != 8)) return false;
    if ((type & 7) == 3 && depth != 8 && depth != 16) return false;
    if ((type & 7) == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
    const int map_depth = h[7];
    if (map_type == 1 && map_depth != 15 && map_depth != 16 && map_depth != 24 && map_depth != 32)
        return false;
    return (h[12] | h[13]) != 0 && (h[14] | h[15]) != 0 && (h[17] & 0xC0) == 0;
}

// Unpacks RLE packets (a header byte: bit 7 run, low 7 bits count - 1) into `out`.
void unpack_rle(ByteReader& r, uint8_t* out, size_t size, int pixel) {
    size_t i = 0;
    while (i < size) {
        const unsigned header = r.u8();
        // `size` and `i` count bytes, so the run is cut to the whole pixels left in the buffer.
        const size_t count = std::min<size_t>((header & 0x7F) + 1, (size - i) / pixel);
        if (header & 0x80) {
            auto value = r.take(pixel);
            for (size_t k = 0; k < count; ++k)
                std::memcpy(out + i + k * pixel, value.data(), pixel);
        } else {
            // A literal packet consumes all the pixels it declares, even when only `count` of them
            // fit, so the reader stays aligned with the packet stream.
            auto values = r.take(((header & 0x7F) + 1) * static_cast<size_t>(pixel));
            std::memcpy(out + i, values.data(), count * pixel);
        }
        i += count * pixel;
        if (count == 0) break;
    }
}

// Bits 10-14 are red, 5-9 green and 0-4 blue, and bit 15 is ignored. Each field is scaled as v *
// 255 / 31, so 31 gives 255 and 16 gives 131.
std::array<uint8_t, 3> rgb555(unsigned v) {
    return {static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31),
            static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31),
            static_cast<uint8_t>((v & 31) * 255 / 31)};
}

Image open_tga(std::shared_ptr<const Bytes> file) {
    std::span<const uint8_t> data(*file);
    ByteReader r(data, TRUNCATED);
    const int id_length = r.u8();
    const int map_type = r.u8();
    const int type = r.u8();
    const int map_first = r.u16le();
    const int map_length = r.u16le();
    const int map_depth = r.u8();
    // The x and y origin are ignored, because placement comes from descriptor bits 4 and 5.
    r.skip(4);  // origin
    const int width = r.u16le();
    const int height = r.u16le();
    const int depth = r.u8();
    const int descriptor = r.u8();
    r.skip(id_length);
    check_pixel_budget(width, height);

    Palette palette;
    if (map_type == 1) {
        // Entry size in bytes is rounded up, so 15 bits takes 2 bytes and 24 bits takes 3.
        const int entry = (map_depth + 7) / 8;
        auto map = r.take(static_cast<size_t>(map_length) * entry);
        // Indices count from map_first; the palette starts at index 0.
        const int colours = std::clamp(map_first + map_length, 1, 256);
        palette.rgb.assign(3 * static_cast<size_t>(colours), 0);
        // Map entries that would land past index 255 are dropped.
        for (int i = 0; i < map_length && map_first + i < 256; ++i) {
            const uint8_t* p = map.data() + static_cast<size_t>(i) * entry;
            std::array<uint8_t, 3> c =
                entry == 2 ? rgb555(p[0] | p[1] << 8) : std::array<uint8_t, 3>{p[2], p[1], p[0]};
            std::memcpy(&palette.rgb[3 * static_cast<size_t>(map_first + i)], c.data(), 3);
        }
    }

    const int pixel = (depth + 7) / 8;
    const size_t size = checked_mul(width, height, pixel);
    // A packet of one header byte and one pixel repeats that pixel at most 128 times.
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // RLE data can be as short as one run packet per 128 pixels. For example, 1000 pixels at 24
    // bits needs at least 8 packets of 4 bytes, which is 32 bytes.
    check_encoded_size(type >= 9 ? (pixels + 127) / 128 * (1 + pixel) : size, r.remaining(),
                       TRUNCATED);
    Bytes raw;
    if (type >= 9) {
        raw.resize(size);
        unpack_rle(r, raw.data(), size, pixel);
    } else {
        auto s = r.take(size);
        raw.assign(s.begin(), s.end());
    }

    Mode mode;
    switch (type & 7) {
        case 1:
            mode = Mode::P;
            break;
        case 3:
            mode = depth == 16 ? Mode::LA : Mode::L;
            break;
        default:
            mode = depth == 32 ? Mode::RGBA : Mode::RGB;
            break;
    }
    Image image(mode, width, height);
    if (mode == Mode::P) image.set_palette(std::move(palette));
    // Descriptor bit 5 means the first stored row is the top; without it rows run bottom-up, the
    // format's default. Bit 4 means columns are stored right to left.
    const bool top_down = descriptor & 0x20;
    const bool right_to_left = descriptor & 0x10;
    const int out_px = image.pixel_size();
    for (int y = 0; y < height; ++y) {
        const uint8_t* src =
            raw.data() + static_cast<size_t>(top_down ? y : height - 1 - y) * width * pixel;
        uint8_t* __restrict dst = image.row(y);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = src + static_cast<size_t>(right_to_left ? width - 1 - x : x) * pixel;
            uint8_t* d = dst + static_cast<size_t>(x) * out_px;
            // One-byte indices or grey, and 16-bit grey that becomes grey plus alpha, are copied
            // unchanged.
            if (pixel == 1 || (mode == Mode::LA)) {
                std::memcpy(d, p, pixel);
            } else if (pixel == 2) {
                auto c = rgb555(p[0] | p[1] << 8);
                std::memcpy(d, c.data(), 3);
            } else {
                d[0] = p[2];
                d[1] = p[1];
                d[2] = p[0];
                if (pixel == 4) d[3] = p[3];
            }
        }
    }
    return image;
}

void write_tga(const Image& image, Bytes& out, const SaveOptions& options) {
    require_mode(image, {Mode::L, Mode::LA, Mode::P, Mode::RGB, Mode::RGBA}, "TGA");
    // Either name turns on RLE, in any letter case, and anything else writes plain data.
    const std::string compression = ascii_lower(options.get_text("compression", ""));
    const bool rle = compression == "tga_rle" || compression == "rle";
    // Only a positive orientation gives top-down rows; 0 and any negative value write bottom-up.
    const int64_t orientation = options.get_int("orientation", -1);
    if (image.width() > 65535 || image.height() > 65535) throw Error("TGA: image too large");
    const Mode mode = image.mode();
    const bool mapped = mode == Mode::P;
    const int pixel = image.pixel_size();
    const int colours = mapped ? image.palette().size() : 0;

    put_u8(out, 0);
    put_u8(out, mapped ? 1 : 0);
    // The type is mapped 1, grey 3 or true colour 2, plus 8 for RLE, matching the reader's type &
    // 7 test.
    const int type = mapped ? 1 : (mode == Mode::L || mode == Mode::LA) ? 3 : 2;
    put_u8(out, static_cast<unsigned>(rle ? type + 8 : type));
    put_u16le(out, 0);
    put_u16le(out, static_cast<unsigned>(colours));
    put_u8(out, mapped ? 24 : 0);
    // The x and y origin are both zero.
    put_u32le(out, 0);
    put_u16le(out, static_cast<unsigned>(image.width()));
    put_u16le(out, static_cast<unsigned>(image.height()));
    put_u8(out, static_cast<unsigned>(8 * pixel));
    // The low descriptor bits count the alpha bits, and 0x20 marks top-down rows as the reader
    // expects.
    const unsigned alpha_bits = (mode == Mode::RGBA || mode == Mode::LA) ? 8 : 0;
    put_u8(out, alpha_bits | (orientation > 0 ? 0x20 : 0));
    for (int i = 0; i < colours; ++i) {
        auto c = image.palette().at(i);
        put_u8(out, c[2]);
        put_u8(out, c[1]);
        put_u8(out, c[0]);
    }

    const size_t row_bytes = static_cast<size_t>(image.width()) * pixel;
    Bytes row(row_bytes);
    for (int i = 0; i < image.height(); ++i) {
        const int y = orientation > 0 ? i : image.height() - 1 - i;
        const uint8_t* src = image.row(y);
        for (int x = 0; x < image.width(); ++x) {
            const uint8_t* p = src + static_cast<size_t>(x) * pixel;
            uint8_t* d = row.data() + static_cast<size_t>(x) * pixel;
            // Three- and four-byte pixels are reordered to blue, green, red (alpha), while L, LA
            // and P bytes are written as they are.
            if (pixel >= 3) {
                d[0] = p[2];
                d[1] = p[1];
                d[2] = p[0];
                if (pixel == 4) d[3] = p[3];
            } else {
                std::memcpy(d, p, pixel);
            }
        }
        if (!rle) {
            put_bytes(out, row);
            continue;
        }
        // Packets never cross rows, as the format recommends.
        int x = 0;
        const int w = image.width();
        auto same = [&](int a, int b) {
            return std::memcmp(row.data() + a * pixel, row.data() + b * pixel, pixel) == 0;
        };
        while (x < w) {
            int run = 1;
            // A run grows while the next pixel equals the first, up to 128, the most one packet
            // can repeat.
            while (x + run < w && run < 128 && same(x, x + run))
                ++run;
            // Two or more equal pixels become one run packet, so five equal pixels are written as
            // 0x84 followed by one pixel.
            if (run >= 2) {
                put_u8(out, 0x80 | (run - 1));
                put_bytes(out, std::span(row.data() + x * pixel, pixel));
                x += run;
                continue;
            }
            int lit = 1;
            // A literal grows until the next two pixels are equal, which starts a run, or until
            // 128. For example, A B C C gives a literal A B with header 0x01, then a run C C with
            // header 0x81.
            while (x + lit < w && lit < 128 && !(x + lit + 1 < w && same(x + lit, x + lit + 1)))
                ++lit;
            put_u8(out, static_cast<unsigned>(lit - 1));
            put_bytes(out, std::span(row.data() + x * pixel, static_cast<size_t>(lit) * pixel));
            x += lit;
        }
    }
}

}  // namespace

void register_tga() {
    register_reader({"TGA", accept_tga, open_tga});
    register_writer("TGA", write_tga);
    // These extensions map to TGA for writers chosen by path, but opening still goes by content.
    register_extensions("TGA", {".tga", ".icb", ".vda", ".vst"});
}

}  // namespace imaging::codec
