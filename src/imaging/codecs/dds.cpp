// DDS (DirectDraw Surface): the first surface of block-compressed and uncompressed textures.
// Read: DXT1/BC1, DXT3/BC2, DXT5/BC3, BC7 -> 'RGBA'; BC4/ATI1 (unsigned or signed) -> 'L';
// BC5/ATI2 (unsigned or signed) -> 'RGB' (blue 0); BC6H -> 'RGB' (half floats clamped to
// 0..1); uncompressed layouts by their bit masks (8 to 32 bits) -> 'L', 'LA', 'RGB' or 'RGBA',
// one channel alone (luminance, red or alpha) -> 'L'; the same formats under a DX10 header,
// and R8 and A8 there. Written with the option `pixel_format` ("DXT1", "DXT3", "DXT5", "BC2",
// "BC3", "BC5") by our own block encoders, or without it uncompressed ('L', 'RGB', 'RGBA'; 'LA'
// as 'RGBA'). BC2 and BC3 are DXT3 and DXT5 under their later names and are written with those
// four-character codes, which every reader knows; BC5 as "ATI2".
#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/dxt.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated DDS data";
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                   DDPF_LUMINANCE = 0x20000;

enum class Block { None, BC1, BC2, BC3, BC4, BC5, BC4S, BC5S, BC6U, BC6S, BC7 };

uint32_t fourcc(const char* s) {
    return static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
           static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(s[3]) << 24;
}

bool accept_dds(std::span<const uint8_t> h) {
    return h.size() >= 4 && std::memcmp(h.data(), "DDS ", 4) == 0;
}

// Value of the field under `mask` scaled to 8 bits.
inline uint8_t field(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t max = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

Image decode_blocks(ByteReader& r, Block kind, int width, int height) {
    const size_t bw = (static_cast<size_t>(width) + 3) / 4,
                 bh = (static_cast<size_t>(height) + 3) / 4;
    const int block_bytes =
        (kind == Block::BC1 || kind == Block::BC4 || kind == Block::BC4S) ? 8 : 16;
    auto data = r.take(checked_mul(bw, bh, block_bytes));
    const Mode mode =
        kind == Block::BC4 || kind == Block::BC4S ? Mode::L
        : kind == Block::BC5 || kind == Block::BC5S || kind == Block::BC6U || kind == Block::BC6S
            ? Mode::RGB
            : Mode::RGBA;
    Image image(mode, width, height);
    const int px = image.pixel_size();
    uint8_t rgba[64];
    for (size_t by = 0; by < bh; ++by)
        for (size_t bx = 0; bx < bw; ++bx) {
            const uint8_t* block = data.data() + (by * bw + bx) * block_bytes;
            std::memset(rgba, 0, sizeof rgba);
            switch (kind) {
                case Block::BC1:
                    dxt::decode_bc1(block, rgba);
                    break;
                case Block::BC2:
                    dxt::decode_bc2(block, rgba);
                    break;
                case Block::BC3:
                    dxt::decode_bc3(block, rgba);
                    break;
                case Block::BC4:
                    dxt::decode_bc4(block, rgba, 4);
                    break;
                case Block::BC4S:
                    dxt::decode_bc4_signed(block, rgba, 4);
                    break;
                case Block::BC5S:
                    dxt::decode_bc4_signed(block, rgba, 4);
                    dxt::decode_bc4_signed(block + 8, rgba + 1, 4);
                    break;
                case Block::BC6U:
                case Block::BC6S:
                    dxt::decode_bc6h(block, rgba, kind == Block::BC6S);
                    break;
                case Block::BC7:
                    dxt::decode_bc7(block, rgba);
                    break;
                default:
                    dxt::decode_bc4(block, rgba, 4);
                    dxt::decode_bc4(block + 8, rgba + 1, 4);
                    break;
            }
            for (int y = 0; y < 4; ++y) {
                const size_t iy = by * 4 + y;
                if (iy >= static_cast<size_t>(height)) break;
                uint8_t* dst = image.row(static_cast<int>(iy));
                for (int x = 0; x < 4; ++x) {
                    const size_t ix = bx * 4 + x;
                    if (ix >= static_cast<size_t>(width)) break;
                    std::memcpy(dst + ix * px, rgba + 4 * (4 * y + x), px);
                }
            }
        }
    return image;
}

Image open_dds(std::shared_ptr<const Bytes> file) {
    ByteReader r(*file, TRUNCATED);
    r.skip(4);
    if (r.u32le() != 124) throw Error("bad DDS header");
    r.skip(4);  // flags
    const uint32_t height = r.u32le(), width = r.u32le();
    r.skip(4 + 4 + 4 + 44);  // pitch, depth, mipmaps, reserved
    if (r.u32le() != 32) throw Error("bad DDS pixel format");
    const uint32_t pf_flags = r.u32le();
    const uint32_t code = r.u32le();
    uint32_t bits = r.u32le();
    uint32_t masks[4];
    for (auto& m : masks)
        m = r.u32le();
    r.skip(20);  // caps
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        throw Error("bad DDS size");
    check_pixel_budget(width, height);
    const int w = static_cast<int>(width), h = static_cast<int>(height);

    if (pf_flags & DDPF_FOURCC) {
        Block kind = Block::None;
        if (code == fourcc("DXT1"))
            kind = Block::BC1;
        else if (code == fourcc("DXT2") || code == fourcc("DXT3"))
            kind = Block::BC2;
        else if (code == fourcc("DXT4") || code == fourcc("DXT5"))
            kind = Block::BC3;
        else if (code == fourcc("ATI1") || code == fourcc("BC4U"))
            kind = Block::BC4;
        else if (code == fourcc("ATI2") || code == fourcc("BC5U"))
            kind = Block::BC5;
        else if (code == fourcc("BC4S"))
            kind = Block::BC4S;
        else if (code == fourcc("BC5S"))
            kind = Block::BC5S;
        else if (code == fourcc("DX10")) {
            const uint32_t dxgi = r.u32le();
            r.skip(16);
            if (dxgi >= 70 && dxgi <= 72)
                kind = Block::BC1;
            else if (dxgi >= 73 && dxgi <= 75)
                kind = Block::BC2;
            else if (dxgi >= 76 && dxgi <= 78)
                kind = Block::BC3;
            else if (dxgi >= 79 && dxgi <= 80)
                kind = Block::BC4;
            else if (dxgi == 81)
                kind = Block::BC4S;
            else if (dxgi >= 82 && dxgi <= 83)
                kind = Block::BC5;
            else if (dxgi == 84)
                kind = Block::BC5S;
            else if (dxgi == 94 || dxgi == 95)
                kind = Block::BC6U;
            else if (dxgi == 96)
                kind = Block::BC6S;
            else if (dxgi >= 97 && dxgi <= 99)
                kind = Block::BC7;
            else if (dxgi == 61 || dxgi == 62 || dxgi == 65) {  // R8 and A8: one byte a pixel
                auto px = r.take(checked_mul(w, h));
                Image image = Image::uninitialized(Mode::L, w, h);
                for (int y = 0; y < h; ++y)
                    std::memcpy(image.row(y), px.data() + static_cast<size_t>(y) * w,
                                static_cast<size_t>(w));
                return image;
            } else if (dxgi >= 27 && dxgi <= 29) {
                auto px = r.take(checked_mul(w, h, 4));
                Image image(Mode::RGBA, w, h);
                for (int y = 0; y < h; ++y)
                    std::memcpy(image.row(y), px.data() + static_cast<size_t>(y) * w * 4,
                                static_cast<size_t>(w) * 4);
                return image;
            } else if (dxgi == 87 || dxgi == 88 || dxgi == 90 || dxgi == 91) {
                masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
                masks[3] = (dxgi == 87 || dxgi == 90) ? 0xFF000000 : 0;
                return [&] {
                    auto px = r.take(checked_mul(w, h, 4));
                    Image image(masks[3] ? Mode::RGBA : Mode::RGB, w, h);
                    const int n = image.pixel_size();
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
                            uint8_t* d = image.row(y) + static_cast<size_t>(x) * n;
                            d[0] = p[2], d[1] = p[1], d[2] = p[0];
                            if (n == 4) d[3] = p[3];
                        }
                    return image;
                }();
            }
            if (kind == Block::None)
                throw Error("unsupported DDS DXGI format " + std::to_string(dxgi));
        }
        if (kind == Block::None) throw Error("unsupported DDS pixel format");
        return decode_blocks(r, kind, w, h);
    }

    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        throw Error("unsupported DDS bit count");
    const bool alpha = (pf_flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) && masks[3];
    // One channel: luminance, red alone (R8, R16) or alpha alone (A8) -> 'L'.
    const bool red_only = (pf_flags & DDPF_RGB) && masks[0] && !masks[1] && !masks[2] && !alpha;
    const bool alpha_only = (pf_flags & DDPF_ALPHA) && !(pf_flags & (DDPF_RGB | DDPF_LUMINANCE));
    const bool luminance = (pf_flags & DDPF_LUMINANCE) || red_only || alpha_only;
    if (!luminance && !(pf_flags & DDPF_RGB) && !alpha) throw Error("unsupported DDS pixel format");
    if (alpha_only) masks[0] = masks[3];
    if (luminance && !masks[0]) masks[0] = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    // Pillow 9 wrote its 'L' and 'LA' files with the bit count and masks of RGB(A) over one or
    // two bytes a pixel: the size of the data tells.
    if ((pf_flags & DDPF_LUMINANCE) && bits == (alpha ? 32u : 24u) &&
        r.remaining() < checked_mul(w, h, bits / 8) &&
        r.remaining() >= checked_mul(w, h, alpha ? 2 : 1)) {
        bits = alpha ? 16 : 8;
        masks[0] = 0xFF, masks[3] = alpha ? 0xFF00 : 0;
    }
    const Mode mode = luminance && !alpha_only ? (alpha ? Mode::LA : Mode::L)
                      : alpha_only             ? Mode::L
                                               : (alpha ? Mode::RGBA : Mode::RGB);
    const int in_px = static_cast<int>(bits / 8);
    auto px = r.take(checked_mul(w, h, in_px));
    Image image(mode, w, h);
    const int n = image.pixel_size();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * in_px;
            uint32_t v = 0;
            for (int k = 0; k < in_px; ++k)
                v |= static_cast<uint32_t>(p[k]) << (8 * k);
            uint8_t* d = image.row(y) + static_cast<size_t>(x) * n;
            if (luminance) {
                d[0] = field(v, masks[0]);
                if (n == 2) d[1] = field(v, masks[3]);
            } else {
                d[0] = field(v, masks[0]);
                d[1] = field(v, masks[1]);
                d[2] = field(v, masks[2]);
                if (alpha) d[3] = field(v, masks[3]);
            }
        }
    return image;
}

// --- Writing -------------------------------------------------------------------------------

void put_header(Bytes& out, int w, int h, uint32_t flags, uint32_t pitch, uint32_t pf_flags,
                uint32_t code, uint32_t bits, const uint32_t masks[4]) {
    put_text(out, "DDS ");
    put_u32le(out, 124);
    put_u32le(out, 0x1 | 0x2 | 0x4 | 0x1000 | flags);
    put_u32le(out, static_cast<uint32_t>(h));
    put_u32le(out, static_cast<uint32_t>(w));
    put_u32le(out, pitch);
    put_u32le(out, 0);
    put_u32le(out, 0);
    out.resize(out.size() + 44, 0);
    put_u32le(out, 32);
    put_u32le(out, pf_flags);
    put_u32le(out, code);
    put_u32le(out, bits);
    for (int i = 0; i < 4; ++i)
        put_u32le(out, masks[i]);
    put_u32le(out, 0x1000);  // DDSCAPS_TEXTURE
    out.resize(out.size() + 16, 0);
}

void write_dds(const Image& image, Bytes& out, const SaveOptions& options) {
    require_mode(image, {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA}, "DDS");
    const std::string name = ascii_upper(options.get_text("pixel_format", ""));
    const int w = image.width(), h = image.height();
    if (name.empty()) {
        if (image.mode() == Mode::LA) {
            write_dds(convert(image, Mode::RGBA), out, options);
            return;
        }
        const int n = image.pixel_size();
        const uint32_t rgb_masks[4] = {0xFF0000, 0xFF00, 0xFF, n == 4 ? 0xFF000000u : 0};
        const uint32_t l_masks[4] = {0xFF, 0, 0, 0};
        const bool grey = image.mode() == Mode::L;
        const uint32_t pf = grey ? DDPF_LUMINANCE : DDPF_RGB | (n == 4 ? DDPF_ALPHAPIXELS : 0);
        put_header(out, w, h, 0x8, static_cast<uint32_t>(checked_mul(w, n)), pf, 0, 8 * n,
                   grey ? l_masks : rgb_masks);
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = image.row(y);
            for (int x = 0; x < w; ++x, src += n) {
                if (grey) {
                    out.push_back(src[0]);
                    continue;
                }
                out.push_back(src[2]);
                out.push_back(src[1]);
                out.push_back(src[0]);
                if (n == 4) out.push_back(src[3]);
            }
        }
        return;
    }
    Block kind;
    const char* code;
    if (name == "DXT1")
        kind = Block::BC1, code = "DXT1";
    else if (name == "DXT3" || name == "BC2")
        kind = Block::BC2, code = "DXT3";
    else if (name == "DXT5" || name == "BC3")
        kind = Block::BC3, code = "DXT5";
    else if (name == "BC5")
        kind = Block::BC5, code = "ATI2";
    else
        throw Error("unsupported DDS pixel format " + name);

    const Image rgba_image = image.mode() == Mode::RGBA ? image.copy() : convert(image, Mode::RGBA);
    const bool has_alpha = image.mode() == Mode::RGBA || image.mode() == Mode::LA;
    const size_t bw = (static_cast<size_t>(w) + 3) / 4, bh = (static_cast<size_t>(h) + 3) / 4;
    const int block_bytes = kind == Block::BC1 ? 8 : 16;
    const uint32_t none[4] = {0, 0, 0, 0};
    put_header(out, w, h, 0x80000, static_cast<uint32_t>(checked_mul(bw, bh, block_bytes)),
               DDPF_FOURCC, fourcc(code), 0, none);
    const size_t at = out.size();
    out.resize(at + bw * bh * block_bytes);
    uint8_t rgba[64];
    for (size_t by = 0; by < bh; ++by)
        for (size_t bx = 0; bx < bw; ++bx) {
            // Edge blocks repeat the last row and column.
            for (int y = 0; y < 4; ++y) {
                const int iy = static_cast<int>(std::min(by * 4 + y, static_cast<size_t>(h) - 1));
                for (int x = 0; x < 4; ++x) {
                    const size_t ix = std::min(bx * 4 + x, static_cast<size_t>(w) - 1);
                    std::memcpy(rgba + 4 * (4 * y + x), rgba_image.row(iy) + 4 * ix, 4);
                }
            }
            uint8_t* block = out.data() + at + (by * bw + bx) * block_bytes;
            switch (kind) {
                case Block::BC1:
                    dxt::encode_bc1(rgba, block, has_alpha);
                    break;
                case Block::BC2:
                    dxt::encode_bc2(rgba, block);
                    break;
                case Block::BC3:
                    dxt::encode_bc3(rgba, block);
                    break;
                default:
                    dxt::encode_bc4(rgba, 4, block);
                    dxt::encode_bc4(rgba + 1, 4, block + 8);
                    break;
            }
        }
}

}  // namespace

void register_dds() {
    register_reader({"DDS", accept_dds, open_dds});
    register_writer("DDS", write_dds);
    register_extensions("DDS", {".dds"});
}

}  // namespace imaging::codec
