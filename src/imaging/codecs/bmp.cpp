// BMP and DIB (a BMP without its 14-byte file header, as on the clipboard, known by its
// header's fields): every header version (OS/2 1.x core, Windows 3.x/NT, V2, V3, V4, V5,
// OS/2 2.x), 1/4/8/16/24/32 bits, RLE4/RLE8 and bit fields with or without alpha, bottom-up and
// top-down.
//
// Modes read: a 1-bit file whose palette is black then white -> '1'; a palette that is a grey
// ramp (entry i = i * 255 / (n - 1)) -> 'L'; other palettes -> 'P' with the file's entries
// (indices past the palette read as 0); 16/24-bit and 32-bit bit fields without alpha ->
// 'RGB'; 32-bit pixels otherwise -> 'RGBA' with the fourth byte as alpha (the program decides
// what a constant alpha means). Written: '1' (1 bit), 'L' and 'P' (8 bits with palette),
// 'RGB' (24 bits), 'RGBA' (32 bits, V4 header with an alpha mask), with `dpi`.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated BMP data";

enum Compression : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_ALPHABITFIELDS = 6,
};

struct Header {
    uint32_t size = 0;
    int64_t width = 0, height = 0;
    bool top_down = false;
    unsigned bpp = 0;
    uint32_t compression = BI_RGB;
    uint32_t colors = 0;
    uint32_t masks[4] = {};  // R, G, B, A
    bool has_masks = false;
    int32_t ppm_x = 0, ppm_y = 0;
};

bool known_header_size(uint32_t size) {
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124 ||
           (size >= 16 && size <= 64);
}

// Reads the info header at `r`'s position; leaves `r` after it (and after any mask block).
Header read_header(ByteReader& r) {
    Header h;
    h.size = r.u32le();
    if (!known_header_size(h.size)) throw Error("unsupported BMP header size");
    const size_t start = r.pos() - 4;
    if (h.size == 12) {
        h.width = r.u16le();
        h.height = static_cast<int16_t>(r.u16le());
        r.skip(2);
        h.bpp = r.u16le();
    } else {
        // OS/2 2.x headers may stop after any field; missing ones are zero.
        Bytes raw(64, 0);
        auto body = r.take(h.size - 4);
        std::copy_n(body.begin(), std::min<size_t>(body.size(), 60), raw.begin() + 4);
        ByteReader f(raw, TRUNCATED);
        f.seek(4);
        h.width = f.i32le();
        h.height = f.i32le();
        f.skip(2);
        h.bpp = f.u16le();
        h.compression = f.u32le();
        f.skip(4);  // image size
        h.ppm_x = f.i32le();
        h.ppm_y = f.i32le();
        h.colors = f.u32le();
        f.skip(4);  // important colours
        const bool os2 =
            h.size != 40 && h.size != 52 && h.size != 56 && h.size != 108 && h.size != 124;
        if (os2 && (h.compression == 3 || h.compression == 4))
            throw Error("unsupported BMP compression");
        // The header's mask fields count only when the compression says bit fields: writers
        // fill them in for every depth (ImageMagick's version-5 headers of palette images).
        const bool bit_fields = h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS;
        if (h.size >= 52 && !os2 && bit_fields) {
            ByteReader m(raw, TRUNCATED);
            m.seek(40);
            for (int i = 0; i < (h.size >= 56 ? 4 : 3); ++i)
                h.masks[i] = m.u32le();
            h.has_masks = true;
        }
    }
    r.seek(start + h.size);
    if (h.height < 0) {
        h.top_down = true;
        h.height = -h.height;
    }
    if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
        if (!h.has_masks) {
            int n = h.compression == BI_ALPHABITFIELDS ? 4 : 3;
            for (int i = 0; i < n; ++i)
                h.masks[i] = r.u32le();
            h.has_masks = true;
        }
    } else if (h.compression != BI_RGB && h.compression != BI_RLE8 && h.compression != BI_RLE4) {
        throw Error("unsupported BMP compression");
    }
    return h;
}

struct Field {
    unsigned shift = 0;
    uint32_t max = 0;  // mask >> shift
};

Field field_of(uint32_t mask) {
    if (mask == 0) return {};
    unsigned shift = static_cast<unsigned>(std::countr_zero(mask));
    return {shift, mask >> shift};
}

// Value of a bit field scaled to 0..255, truncating as Pillow and most viewers do, so 5-bit
// channels give the same values everywhere.
inline uint8_t scale_field(uint32_t pixel, const Field& f) {
    if (f.max == 0) return 0;
    uint32_t v = (pixel >> f.shift) & f.max;
    return static_cast<uint8_t>(uint64_t{v} * 255 / f.max);
}

// Swaps the first and third byte of each 3-byte pixel: BGR <-> RGB, the same both ways.
// Each pixel is moved as one 4-byte word (a byte swap and a shift), the word's fourth byte
// landing where the next pixel is written after it; the last pixel goes byte by byte so nothing
// is read or written past the row.
void swap_bgr(const uint8_t* __restrict s, uint8_t* __restrict d, int width) {
    if (width <= 0) return;
    for (int x = 0; x + 1 < width; ++x, s += 3, d += 3) {
        uint32_t v;
        std::memcpy(&v, s, 4);
        v = __builtin_bswap32(v) >> 8;
        std::memcpy(d, &v, 4);
    }
    d[0] = s[2], d[1] = s[1], d[2] = s[0];
}

void decode_rle(std::span<const uint8_t> src, const Header& h, Image& indices) {
    const int w = indices.width(), ht = indices.height();
    const bool rle4 = h.compression == BI_RLE4;
    int x = 0, y = 0;
    size_t p = 0;
    auto put = [&](uint8_t v) {
        if (x < w && y < ht) indices.row(h.top_down ? y : ht - 1 - y)[x] = v;
        ++x;
    };
    while (true) {
        if (p + 2 > src.size()) {
            if (y >= ht) return;  // complete image without its end marker
            throw Error(TRUNCATED);
        }
        uint8_t count = src[p], value = src[p + 1];
        p += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(rle4 ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 15) : value);
        } else if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            return;
        } else if (value == 2) {  // delta
            if (p + 2 > src.size()) throw Error(TRUNCATED);
            x += src[p];
            y += src[p + 1];
            p += 2;
        } else {  // absolute run of `value` pixels, padded to 16 bits
            size_t bytes = rle4 ? (value + 1u) / 2 : value;
            if (p + bytes > src.size()) throw Error(TRUNCATED);
            for (int i = 0; i < value; ++i)
                put(rle4 ? static_cast<uint8_t>(i % 2 == 0 ? src[p + i / 2] >> 4
                                                           : src[p + i / 2] & 15)
                         : src[p + i]);
            p += bytes + (bytes & 1);
        }
    }
}

Image decode_bmp(std::span<const uint8_t> data, size_t header_at, size_t pixel_offset,
                 bool has_offset) {
    ByteReader r(data, TRUNCATED);
    r.seek(header_at);
    Header h = read_header(r);
    check_pixel_budget(h.width, h.height);
    const int w = static_cast<int>(h.width), ht = static_cast<int>(h.height);
    const bool rle = h.compression == BI_RLE8 || h.compression == BI_RLE4;
    if (rle && h.bpp != (h.compression == BI_RLE8 ? 8u : 4u))
        throw Error("unsupported BMP compression");
    if (h.bpp != 1 && h.bpp != 2 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 &&
        h.bpp != 32)
        throw Error("unsupported BMP bit depth " + std::to_string(h.bpp));
    if (h.has_masks && h.bpp != 16 && h.bpp != 32) throw Error("unsupported BMP compression");

    // Palette: entries of 3 bytes after a core header, 4 otherwise; capped to 256 and to the
    // bytes before the pixels.
    Palette palette;
    // An offset that points into the headers (0, or the end of the info header when the file
    // has a palette) is a writer's slip: the pixels follow the palette, as Pillow reads them.
    if (has_offset && pixel_offset <= r.pos() && (h.bpp <= 8 || pixel_offset < r.pos()))
        has_offset = false;
    if (h.bpp <= 8) {
        const size_t entry = h.size == 12 ? 3 : 4;
        size_t count = h.colors ? std::min<size_t>(h.colors, 256) : size_t{1} << h.bpp;
        if (has_offset && pixel_offset > r.pos())
            count = std::min(count, (pixel_offset - r.pos()) / entry);
        count = std::min(count, r.remaining() / entry);
        if (count == 0) throw Error("BMP palette missing");
        for (size_t i = 0; i < count; ++i) {
            auto e = r.take(entry);
            palette.rgb.insert(palette.rgb.end(), {e[2], e[1], e[0]});
        }
    }
    if (!has_offset) pixel_offset = r.pos();
    if (pixel_offset > data.size()) throw Error(TRUNCATED);
    std::span<const uint8_t> pixels = data.subspan(pixel_offset);

    Image image;
    if (h.bpp <= 8) {
        // Decode indices first, then decide the mode from the palette. Run-length data may
        // skip pixels, which stay 0; unpacked rows write every one. Encoders end every
        // run-length row with a code of two bytes at least, so the data must have that much.
        const size_t stride = checked_mul((checked_mul(w, h.bpp) + 31) / 32, 4);
        check_encoded_size(rle ? checked_mul(ht, 2) : checked_mul(stride, ht), pixels.size(),
                           TRUNCATED);
        // A row may end early, its remaining pixels skipped: nothing bounds the width.
        if (rle) check_unbounded_coding(w, ht, pixels.size(), uint64_t{1} << 16, "BMP");
        Image indices = rle ? Image(Mode::P, w, ht) : Image::uninitialized(Mode::P, w, ht);
        if (rle) {
            decode_rle(pixels, h, indices);
        } else {
            const unsigned per_byte = 8 / h.bpp, mask = (1u << h.bpp) - 1;
            for (int y = 0; y < ht; ++y) {
                const uint8_t* s =
                    pixels.data() + stride * static_cast<size_t>(h.top_down ? y : ht - 1 - y);
                uint8_t* d = indices.row(y);
                if (h.bpp == 8) {
                    std::memcpy(d, s, static_cast<size_t>(w));
                } else {
                    for (int x = 0; x < w; ++x) {
                        unsigned shift = 8 - h.bpp * (1 + x % per_byte);
                        d[x] = static_cast<uint8_t>((s[x / per_byte] >> shift) & mask);
                    }
                }
            }
        }
        const int n = palette.size();
        bool grey = n >= 2;
        for (int i = 0; i < n && grey; ++i) {
            auto v = static_cast<uint8_t>(i * 255 / (n - 1));
            grey = palette.rgb[3 * i] == v && palette.rgb[3 * i + 1] == v &&
                   palette.rgb[3 * i + 2] == v;
        }
        uint8_t lut[256] = {};
        for (int i = 0; i < n; ++i)
            lut[i] = static_cast<uint8_t>(grey ? i * 255 / (n - 1) : i);
        const Mode mode = !grey ? Mode::P : (n == 2 && h.bpp == 1) ? Mode::One : Mode::L;
        image = Image::uninitialized(mode, w, ht);
        for (int y = 0; y < ht; ++y) {
            const uint8_t* s = indices.row(y);
            uint8_t* d = image.row(y);
            for (int x = 0; x < w; ++x)
                d[x] = lut[s[x]];
        }
        if (mode == Mode::P) image.set_palette(std::move(palette));
    } else {
        const size_t stride = checked_mul((checked_mul(w, h.bpp) + 31) / 32, 4);
        if (checked_mul(stride, ht) > pixels.size()) throw Error(TRUNCATED);
        uint32_t masks[4];
        std::copy_n(h.masks, 4, masks);
        if (!h.has_masks) {
            if (h.bpp == 16) {
                masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f, masks[3] = 0;
            } else {  // 24 and 32: B, G, R (and the fourth byte as alpha)
                masks[0] = 0xff0000, masks[1] = 0xff00, masks[2] = 0xff;
                masks[3] = h.bpp == 32 ? 0xff000000u : 0;
            }
        }
        const bool alpha = masks[3] != 0;
        // Every pixel byte is written below.
        image = Image::uninitialized(alpha ? Mode::RGBA : Mode::RGB, w, ht);
        const int out_bpp = alpha ? 4 : 3;
        const Field f[4] = {field_of(masks[0]), field_of(masks[1]), field_of(masks[2]),
                            field_of(masks[3])};
        for (int y = 0; y < ht; ++y) {
            const uint8_t* s =
                pixels.data() + stride * static_cast<size_t>(h.top_down ? y : ht - 1 - y);
            uint8_t* d = image.row(y);
            if (h.bpp == 24 && !h.has_masks) {
                swap_bgr(s, d, w);
                continue;
            }
            const unsigned bytes = h.bpp / 8;
            for (int x = 0; x < w; ++x, s += bytes, d += out_bpp) {
                uint32_t v = s[0] | static_cast<uint32_t>(s[1]) << 8;
                if (bytes >= 3) v |= static_cast<uint32_t>(s[2]) << 16;
                if (bytes == 4) v |= static_cast<uint32_t>(s[3]) << 24;
                d[0] = scale_field(v, f[0]);
                d[1] = scale_field(v, f[1]);
                d[2] = scale_field(v, f[2]);
                if (alpha) d[3] = scale_field(v, f[3]);
            }
        }
    }
    if (h.ppm_x > 0 && h.ppm_y > 0)
        image.info_set("dpi", InfoList{InfoValue(h.ppm_x * 0.0254), InfoValue(h.ppm_y * 0.0254)});
    image.info_set("compression", static_cast<int64_t>(h.compression));
    return image;
}

bool accept_bmp(std::span<const uint8_t> head) {
    return head.size() >= 2 && head[0] == 'B' && head[1] == 'M';
}

Image open_bmp(std::shared_ptr<const Bytes> data) {
    ByteReader r(*data, TRUNCATED);
    r.skip(10);
    uint32_t offset = r.u32le();
    return decode_bmp(*data, 14, offset, true);
}

// A DIB has no signature: it is known by an info header whose fields all make sense (a known
// size, one plane, a depth and compression that go together, a width and height), which the
// first bytes of other formats do not give by chance.
bool accept_dib(std::span<const uint8_t> head) {
    if (head.size() < 12) return false;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(head[at] | head[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const uint32_t size = u32(0);
    if (!known_header_size(size)) return false;
    if (size == 12)
        return u16(4) > 0 && u16(6) > 0 && u16(8) == 1 &&
               (u16(10) == 1 || u16(10) == 4 || u16(10) == 8 || u16(10) == 24);
    if (head.size() < 20) return false;
    const auto width = static_cast<int32_t>(u32(4)), height = static_cast<int32_t>(u32(8));
    const uint32_t planes = u16(12), bpp = u16(14);
    const uint32_t compression = size >= 20 ? u32(16) : BI_RGB;
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min() || planes != 1)
        return false;
    switch (compression) {
        case BI_RGB:
            return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 ||
                   bpp == 32;
        case BI_RLE8:
            return bpp == 8 && height > 0;
        case BI_RLE4:
            return bpp == 4 && height > 0;
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS:
            return bpp == 16 || bpp == 32;
        default:
            return false;
    }
}

Image open_dib(std::shared_ptr<const Bytes> data) {
    return decode_bmp(*data, 0, 0, false);
}

// --- Writing ------------------------------------------------------------------------------

void write_dib(const Image& image, Bytes& out, const SaveOptions& options, bool file_header) {
    require_mode(image, {Mode::One, Mode::L, Mode::P, Mode::RGB, Mode::RGBA}, "BMP");
    const int w = image.width(), ht = image.height();
    const Mode mode = image.mode();
    const unsigned bpp = mode == Mode::One    ? 1
                         : mode == Mode::RGB  ? 24
                         : mode == Mode::RGBA ? 32
                                              : 8;
    const size_t stride = checked_mul((checked_mul(w, bpp) + 31) / 32, 4);
    const size_t pixel_bytes = checked_mul(stride, ht);
    Palette palette = mode == Mode::One ? Palette::greyscale(2)
                      : mode == Mode::L ? Palette::greyscale(256)
                      : mode == Mode::P ? image.palette()
                                        : Palette{};
    const uint32_t header_size = mode == Mode::RGBA ? 108 : 40;
    const size_t offset =
        (file_header ? 14 : 0) + header_size + 4 * static_cast<size_t>(palette.size());
    const size_t total = checked_add(offset, pixel_bytes);
    if (total > 0xffffffffu) throw Error("image too large for BMP");

    int32_t ppm_x = 0, ppm_y = 0;  // pixels per metre; 0 for unknown
    if (const std::optional<Dpi> dpi = options.get_dpi()) {
        constexpr double MAX = std::numeric_limits<int32_t>::max();
        ppm_x = static_cast<int32_t>(std::clamp(dpi->x / 0.0254 + 0.5, 1.0, MAX));
        ppm_y = static_cast<int32_t>(std::clamp(dpi->y / 0.0254 + 0.5, 1.0, MAX));
    }

    out.reserve(out.size() + total);
    if (file_header) {
        put_text(out, "BM");
        put_u32le(out, static_cast<uint32_t>(total));
        put_u32le(out, 0);
        put_u32le(out, static_cast<uint32_t>(offset));
    }
    put_u32le(out, header_size);
    put_u32le(out, static_cast<uint32_t>(w));
    put_u32le(out, static_cast<uint32_t>(ht));
    put_u16le(out, 1);
    put_u16le(out, bpp);
    put_u32le(out, mode == Mode::RGBA ? BI_BITFIELDS : BI_RGB);
    put_u32le(out, static_cast<uint32_t>(pixel_bytes));
    put_u32le(out, static_cast<uint32_t>(ppm_x));
    put_u32le(out, static_cast<uint32_t>(ppm_y));
    put_u32le(out, static_cast<uint32_t>(palette.size()));
    put_u32le(out, 0);
    if (mode == Mode::RGBA) {
        for (uint32_t m : {0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u})
            put_u32le(out, m);
        put_text(out, "BGRs");              // LCS_sRGB, stored little-endian
        out.insert(out.end(), 36 + 12, 0);  // endpoints and gamma, unused for sRGB
    }
    for (int i = 0; i < palette.size(); ++i) {
        auto c = palette.at(i);
        out.insert(out.end(), {c[2], c[1], c[0], 0});
    }
    const size_t start = out.size();
    out.resize(start + pixel_bytes, 0);
    for (int y = 0; y < ht; ++y) {
        const uint8_t* __restrict s = image.row(y);
        uint8_t* __restrict d = out.data() + start + stride * static_cast<size_t>(ht - 1 - y);
        switch (bpp) {
            case 1:
                for (int x = 0; x < w; ++x)
                    if (s[x]) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                break;
            case 8:
                std::memcpy(d, s, static_cast<size_t>(w));
                break;
            case 24:
                swap_bgr(s, d, w);
                break;
            default:
                for (int x = 0; x < w; ++x, s += 4, d += 4)
                    d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
                break;
        }
    }
}

}  // namespace

void register_bmp() {
    register_reader({"BMP", accept_bmp, open_bmp});
    register_reader({"DIB", accept_dib, open_dib});
    register_writer("BMP", [](const Image& image, Bytes& out, const SaveOptions& options) {
        write_dib(image, out, options, true);
    });
    register_writer("DIB", [](const Image& image, Bytes& out, const SaveOptions& options) {
        write_dib(image, out, options, false);
    });
    register_extensions("BMP", {".bmp"});
    register_extensions("DIB", {".dib"});
}

}  // namespace imaging::codec
