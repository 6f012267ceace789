// BLP (Blizzard textures). Only the first (largest) mip level is read.
//   BLP1: "BLP1", compression (0 JPEG, 1 palette), alpha bits, width, height, picture type,
//         mip flag, 16 mip offsets, 16 mip sizes; then either a JPEG header shared by all mip
//         levels (its size, then the bytes) or a 256-entry BGRA palette.
//   BLP2: "BLP2", compression (1), encoding (1 palette, 2 DXT, 3 BGRA), alpha depth, alpha
//         encoding (0 DXT1, 1 DXT3, 7 DXT5), mip flag as four bytes, width, height, the mip
//         tables and the 256-entry BGRA palette.
// Palette pixels are indices followed by the alpha values packed at the alpha depth (1, 4 or 8
// bits, the first pixel in the low bits). JPEG pixels are four components holding B, G, R, A
// without any colour transform. Images without alpha are read as 'P' (palette) or 'RGB';
// with alpha as 'RGBA'. Only 'P' is written: BLP2 (or BLP1 with blp_version "BLP1"), palette
// encoding, no alpha.
#include <algorithm>
#include <cstring>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/dxt.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated BLP data";
constexpr size_t BLP1_TABLES = 28;  // offset of the mip tables
constexpr size_t BLP2_TABLES = 20;
constexpr size_t PALETTE_BYTES = 1024;

bool accept_blp(std::span<const uint8_t> h) {
    return h.size() >= 4 &&
           (std::memcmp(h.data(), "BLP1", 4) == 0 || std::memcmp(h.data(), "BLP2", 4) == 0);
}

struct BlpHeader {
    bool v2 = false;
    uint32_t compression = 0;
    unsigned encoding = 1;  // BLP2 only
    unsigned alpha_depth = 0;
    unsigned alpha_encoding = 0;
    int width = 0, height = 0;
    uint32_t offset = 0, size = 0;  // mip level 0
};

Palette read_palette(std::span<const uint8_t> bgra) {
    Palette p;
    p.rgb.resize(768);
    for (size_t i = 0; i < 256; ++i) {
        p.rgb[3 * i] = bgra[4 * i + 2];
        p.rgb[3 * i + 1] = bgra[4 * i + 1];
        p.rgb[3 * i + 2] = bgra[4 * i];
    }
    return p;
}

// Indices then packed alpha: 'P' without alpha, 'RGBA' with it.
Image decode_palette(const BlpHeader& h, std::span<const uint8_t> bgra,
                     std::span<const uint8_t> data) {
    const size_t w = static_cast<size_t>(h.width);
    const size_t count = checked_mul(w, static_cast<size_t>(h.height));
    const size_t alpha_bytes = h.alpha_depth == 0 ? 0 : (count * h.alpha_depth + 7) / 8;
    if (checked_add(count, alpha_bytes) > data.size()) throw Error(TRUNCATED);
    const Palette palette = read_palette(bgra);
    if (h.alpha_depth == 0) {
        Image image(Mode::P, h.width, h.height);
        image.set_palette(palette);
        for (int y = 0; y < h.height; ++y)
            std::memcpy(image.row(y), data.data() + static_cast<size_t>(y) * w, w);
        return image;
    }
    Image image(Mode::RGBA, h.width, h.height);
    const uint8_t* alpha = data.data() + count;
    const unsigned depth = h.alpha_depth;
    const unsigned scale = depth == 1 ? 255 : depth == 4 ? 17 : 1;
    const unsigned mask = (1u << depth) - 1;
    for (int y = 0; y < h.height; ++y) {
        const uint8_t* __restrict src = data.data() + static_cast<size_t>(y) * w;
        uint8_t* __restrict dst = image.row(y);
        for (size_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const uint8_t* rgb = palette.rgb.data() + 3 * size_t{src[x]};
            dst[4 * x] = rgb[0];
            dst[4 * x + 1] = rgb[1];
            dst[4 * x + 2] = rgb[2];
            const size_t bit = i * depth;
            dst[4 * x + 3] = static_cast<uint8_t>(((alpha[bit >> 3] >> (bit & 7)) & mask) * scale);
        }
    }
    return image;
}

Image decode_bgra(const BlpHeader& h, std::span<const uint8_t> data) {
    const size_t w = static_cast<size_t>(h.width);
    if (checked_mul(w, static_cast<size_t>(h.height), 4) > data.size()) throw Error(TRUNCATED);
    const bool alpha = h.alpha_depth > 0;
    Image image(alpha ? Mode::RGBA : Mode::RGB, h.width, h.height);
    const size_t n = alpha ? 4 : 3;
    for (int y = 0; y < h.height; ++y) {
        const uint8_t* __restrict src = data.data() + static_cast<size_t>(y) * w * 4;
        uint8_t* __restrict dst = image.row(y);
        for (size_t x = 0; x < w; ++x) {
            dst[n * x] = src[4 * x + 2];
            dst[n * x + 1] = src[4 * x + 1];
            dst[n * x + 2] = src[4 * x];
            if (alpha) dst[n * x + 3] = src[4 * x + 3];
        }
    }
    return image;
}

Image decode_dxt(const BlpHeader& h, std::span<const uint8_t> data) {
    const unsigned kind = h.alpha_encoding;
    if (kind != 0 && kind != 1 && kind != 7) throw Error("unsupported BLP alpha encoding");
    const size_t block_bytes = kind == 0 ? 8 : 16;
    const size_t bw = (static_cast<size_t>(h.width) + 3) / 4;
    const size_t bh = (static_cast<size_t>(h.height) + 3) / 4;
    if (checked_mul(bw, bh, block_bytes) > data.size()) throw Error(TRUNCATED);
    const bool alpha = h.alpha_depth > 0;
    Image image(alpha ? Mode::RGBA : Mode::RGB, h.width, h.height);
    const size_t n = alpha ? 4 : 3;
    uint8_t rgba[64];
    const uint8_t* block = data.data();
    for (size_t by = 0; by < bh; ++by) {
        for (size_t bx = 0; bx < bw; ++bx, block += block_bytes) {
            if (kind == 0)
                dxt::decode_bc1(block, rgba, alpha);
            else if (kind == 1)
                dxt::decode_bc2(block, rgba);
            else
                dxt::decode_bc3(block, rgba);
            for (size_t py = 0; py < 4; ++py) {
                const size_t y = by * 4 + py;
                if (y >= static_cast<size_t>(h.height)) break;
                uint8_t* row = image.row(static_cast<int>(y));
                for (size_t px = 0; px < 4; ++px) {
                    const size_t x = bx * 4 + px;
                    if (x >= static_cast<size_t>(h.width)) break;
                    std::memcpy(row + n * x, rgba + 4 * (py * 4 + px), n);
                }
            }
        }
    }
    return image;
}

// The shared header and the mip level's data make one JPEG file of B, G, R, A components.
Image decode_jpeg(const BlpHeader& h, std::span<const uint8_t> header,
                  std::span<const uint8_t> data) {
    auto file = std::make_shared<Bytes>(header.begin(), header.end());
    file->insert(file->end(), data.begin(), data.end());
    const std::string jpeg[] = {"JPEG"};
    Image decoded = open_memory(std::shared_ptr<const Bytes>(std::move(file)), jpeg);
    if (decoded.width() != h.width || decoded.height() != h.height)
        throw Error("BLP JPEG size does not match the header");
    const Mode mode = decoded.mode();
    if (mode != Mode::CMYK && mode != Mode::RGB) throw Error("unsupported BLP JPEG components");
    const bool alpha = h.alpha_depth > 0 && mode == Mode::CMYK;
    Image image(alpha ? Mode::RGBA : Mode::RGB, h.width, h.height);
    const size_t in = decoded.pixel_size(), n = alpha ? 4 : 3;
    for (int y = 0; y < h.height; ++y) {
        const uint8_t* __restrict src = decoded.row(y);
        uint8_t* __restrict dst = image.row(y);
        for (size_t x = 0; x < static_cast<size_t>(h.width); ++x) {
            dst[n * x] = src[in * x + 2];
            dst[n * x + 1] = src[in * x + 1];
            dst[n * x + 2] = src[in * x];
            if (alpha) dst[n * x + 3] = src[in * x + 3];
        }
    }
    return image;
}

Image open_blp(std::shared_ptr<const Bytes> file) {
    std::span<const uint8_t> data(*file);
    ByteReader r(data, TRUNCATED);
    BlpHeader h;
    h.v2 = std::memcmp(data.data(), "BLP2", 4) == 0;
    r.skip(4);
    h.compression = r.u32le();
    uint32_t width = 0, height = 0;
    if (h.v2) {
        h.encoding = r.u8();
        h.alpha_depth = r.u8();
        h.alpha_encoding = r.u8();
        r.skip(1);
        width = r.u32le();
        height = r.u32le();
    } else {
        const uint32_t alpha_bits = r.u32le();
        width = r.u32le();
        height = r.u32le();
        const uint32_t picture_type = r.u32le();
        // Picture type 5 has no alpha list, whatever the alpha field says (Pillow's writer
        // puts its encoding byte there).
        h.alpha_depth = picture_type == 5 ? 0 : alpha_bits;
    }
    if (h.alpha_depth != 0 && h.alpha_depth != 1 && h.alpha_depth != 4 && h.alpha_depth != 8)
        throw Error("unsupported BLP alpha depth");
    if (width > INT32_MAX || height > INT32_MAX) throw Error("BLP image too large");
    check_pixel_budget(width, height);
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);
    const size_t tables = h.v2 ? BLP2_TABLES : BLP1_TABLES;
    r.seek(tables);
    h.offset = r.u32le();
    r.seek(tables + 64);
    h.size = r.u32le();
    const size_t after_tables = tables + 128;
    auto level = [&](size_t first) {
        // Pillow 9.4 writes BLP1 files with the offset a BLP2 file would have, inside the
        // palette; its pixels follow the palette there.
        const size_t offset = std::max<size_t>(h.offset, first);
        if (offset > data.size() || h.size > data.size() - offset) throw Error(TRUNCATED);
        return data.subspan(offset, h.size);
    };

    r.seek(after_tables);
    if (h.compression == 0) {
        if (h.v2) throw Error("unsupported BLP2 compression");
        if (h.offset < after_tables) throw Error("bad BLP mip offset");
        const uint32_t header_size = r.u32le();
        return decode_jpeg(h, r.take(header_size), level(after_tables));
    }
    if (h.compression != 1) throw Error("unsupported BLP compression");
    const auto palette = r.take(PALETTE_BYTES);
    if (h.offset < after_tables || (h.v2 && h.offset < r.pos())) throw Error("bad BLP mip offset");
    const auto pixels = level(r.pos());
    if (!h.v2 || h.encoding == 1) return decode_palette(h, palette, pixels);
    if (h.encoding == 2) return decode_dxt(h, pixels);
    if (h.encoding == 3) return decode_bgra(h, pixels);
    throw Error("unsupported BLP encoding");
}

void write_blp(const Image& image, Bytes& out, const SaveOptions& options) {
    require_mode(image, {Mode::P}, "BLP");
    const std::string version = options.get_text("blp_version", "BLP2");
    if (version != "BLP1" && version != "BLP2") throw Error("unsupported BLP version " + version);
    const bool v2 = version == "BLP2";
    const uint32_t w = static_cast<uint32_t>(image.width());
    const uint32_t h = static_cast<uint32_t>(image.height());
    const size_t count = checked_mul(w, h);
    if (count > UINT32_MAX - 2048) throw Error("BLP: image too large");
    put_text(out, version);
    put_u32le(out, 1);  // palette compression
    if (v2) {
        put_u8(out, 1);  // palette encoding
        put_u8(out, 0);  // alpha depth
        put_u8(out, 0);  // alpha encoding
        put_u8(out, 0);  // no mip levels
        put_u32le(out, w);
        put_u32le(out, h);
    } else {
        put_u32le(out, 0);  // alpha bits
        put_u32le(out, w);
        put_u32le(out, h);
        put_u32le(out, 5);  // picture type: palette without alpha
        put_u32le(out, 0);  // no mip levels
    }
    const size_t header = out.size() + 128 + PALETTE_BYTES;
    put_u32le(out, static_cast<uint32_t>(header));
    for (int i = 1; i < 16; ++i)
        put_u32le(out, 0);
    put_u32le(out, static_cast<uint32_t>(count));
    for (int i = 1; i < 16; ++i)
        put_u32le(out, 0);
    const Palette& p = image.palette();
    for (int i = 0; i < 256; ++i) {
        const size_t k = 3 * static_cast<size_t>(i);
        const bool have = i < p.size();
        put_u8(out, have ? p.rgb[k + 2] : 0);
        put_u8(out, have ? p.rgb[k + 1] : 0);
        put_u8(out, have ? p.rgb[k] : 0);
        put_u8(out, 255);
    }
    for (int y = 0; y < image.height(); ++y)
        put_bytes(out, std::span<const uint8_t>(image.row(y), w));
}

}  // namespace

void register_blp() {
    register_reader({"BLP", accept_blp, open_blp});
    register_writer("BLP", write_blp);
    register_extensions("BLP", {".blp"});
}

}  // namespace imaging::codec
