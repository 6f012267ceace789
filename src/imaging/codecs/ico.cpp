// ICO: Windows icons. Reading keeps every entry: the largest (then deepest) is decoded first
// and `sizes` lists the (width, height) pairs of the directory; selecting another size decodes
// that entry into the same image. BMP entries (1, 4, 8, 16, 24 and 32 bits with their AND mask)
// read as 'RGBA' (a 32-bit entry with an all-zero alpha channel takes its alpha from the mask);
// PNG entries read as the PNG reader gives them.
//
// Writing takes `sizes` (a list of (width, height); default 16, 24, 32, 48, 64, 128 and 256
// squares no larger than the image), `bitmap_format` ("png", the default, or "bmp") and
// `append_images`: an image of exactly a wanted size is used as it is, other sizes are resized
// from the main image. BMP entries keep '1', 'L', 'P', 'RGB' and 'RGBA'; other modes are
// written as 'RGBA'.
#include <algorithm>
#include <cstring>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/resize.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated ICO data";
constexpr uint8_t PNG_SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};

struct IcoEntry {
    int width = 0, height = 0;  // as the directory (or a PNG entry's header) says
    int bpp = 0;
    std::span<const uint8_t> data;
    bool png = false;
};

bool is_png(std::span<const uint8_t> d) {
    return d.size() >= 8 && std::memcmp(d.data(), PNG_SIGNATURE, 8) == 0;
}

// --- BMP entries ---------------------------------------------------------------------------

Image decode_dib_entry(std::span<const uint8_t> data) {
    ByteReader r(data, TRUNCATED);
    const uint32_t header_size = r.u32le();
    if (header_size < 40 || header_size > data.size()) throw Error("bad ICO bitmap header");
    const int32_t width = r.i32le();
    const int32_t double_height = r.i32le();
    r.skip(2);  // planes
    const int bpp = r.u16le();
    const uint32_t compression = r.u32le();
    r.skip(12);  // image size, resolution
    uint32_t colours = r.u32le();
    r.seek(header_size);
    if (width <= 0 || double_height <= 0 || width > 4096 || double_height > 8192)
        throw Error("bad ICO bitmap size");
    const int height = double_height / 2;
    if (height == 0) throw Error("bad ICO bitmap size");
    if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32)))
        throw Error("unsupported ICO bitmap compression");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        throw Error("unsupported ICO bitmap depth " + std::to_string(bpp));
    check_pixel_budget(width, height);

    uint8_t palette[256][3] = {};
    if (bpp <= 8) {
        if (colours == 0 || colours > (1u << bpp)) colours = 1u << bpp;
        for (uint32_t i = 0; i < colours; ++i) {
            auto bgrx = r.take(4);
            palette[i][0] = bgrx[2];
            palette[i][1] = bgrx[1];
            palette[i][2] = bgrx[0];
        }
    } else if (compression == 3) {
        r.skip(12);  // bit field masks: icons only use the standard layouts
    }

    const size_t row_bytes = checked_mul((checked_mul(width, bpp) + 31) / 32, 4);
    auto pixels = r.take(checked_mul(row_bytes, height));
    const size_t mask_row = static_cast<size_t>((width + 31) / 32) * 4;
    const size_t mask_size = checked_mul(mask_row, height);
    // A few writers leave the mask out of 32-bit entries, whose alpha says it all anyway.
    std::span<const uint8_t> mask;
    if (r.remaining() >= mask_size)
        mask = r.take(mask_size);
    else if (bpp != 32)
        r.fail();

    Image image(Mode::RGBA, width, height);
    bool any_alpha = false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = pixels.data() + row_bytes * static_cast<size_t>(height - 1 - y);
        uint8_t* __restrict dst = image.row(y);
        for (int x = 0; x < width; ++x, dst += 4) {
            switch (bpp) {
                case 1:
                case 4:
                case 8: {
                    const int bit = x * bpp;
                    const unsigned index =
                        (src[bit >> 3] >> (8 - bpp - (bit & 7))) & ((1u << bpp) - 1);
                    std::memcpy(dst, palette[index], 3);
                    dst[3] = 255;
                    break;
                }
                case 16: {
                    const unsigned v = src[2 * x] | src[2 * x + 1] << 8;
                    dst[0] = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
                    dst[1] = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
                    dst[2] = static_cast<uint8_t>((v & 31) * 255 / 31);
                    dst[3] = 255;
                    break;
                }
                case 24:
                    dst[0] = src[3 * x + 2];
                    dst[1] = src[3 * x + 1];
                    dst[2] = src[3 * x];
                    dst[3] = 255;
                    break;
                default:
                    dst[0] = src[4 * x + 2];
                    dst[1] = src[4 * x + 1];
                    dst[2] = src[4 * x];
                    dst[3] = src[4 * x + 3];
                    any_alpha |= dst[3] != 0;
                    break;
            }
        }
    }
    if ((bpp != 32 || !any_alpha) && !mask.empty()) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* m = mask.data() + mask_row * static_cast<size_t>(height - 1 - y);
            uint8_t* dst = image.row(y);
            for (int x = 0; x < width; ++x)
                dst[4 * x + 3] = (m[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
        }
    }
    return image;
}

Image decode_entry(const IcoEntry& entry) {
    if (entry.png) {
        Image image = open_memory(entry.data, std::vector<std::string>{"PNG"});
        Image plain;
        plain.swap_pixels(image);  // only the pixels: no PNG frames or metadata
        return plain;
    }
    return decode_dib_entry(entry.data);
}

// Every size of the file; the image holds one of them at a time.
class IcoSizes : public FrameSource {
  public:
    IcoSizes(std::shared_ptr<const Bytes> data, std::vector<IcoEntry> entries)
        : data_(std::move(data)), entries_(std::move(entries)) {}

    int frame_count() const override { return 1; }
    void seek(Image&, int) override {}
    bool select_size(Image& image, int width, int height, int) override {
        const IcoEntry* best = nullptr;
        for (const IcoEntry& e : entries_)
            if (e.width == width && e.height == height && (!best || e.bpp > best->bpp)) best = &e;
        if (!best) return false;
        Image decoded = decode_entry(*best);
        image.swap_pixels(decoded);
        return true;
    }

  private:
    std::shared_ptr<const Bytes> data_;  // keeps the entries' spans valid
    std::vector<IcoEntry> entries_;
};

bool accept_ico(std::span<const uint8_t> head) {
    return head.size() >= 6 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0 &&
           (head[4] | head[5]) != 0;
}

Image open_ico(std::shared_ptr<const Bytes> data) {
    std::span<const uint8_t> bytes(*data);
    ByteReader r(bytes, TRUNCATED);
    r.skip(4);
    const int count = r.u16le();
    if (count == 0) throw Error("ICO file without images");
    std::vector<IcoEntry> entries;
    for (int i = 0; i < count; ++i) {
        IcoEntry e;
        e.width = r.u8();
        e.height = r.u8();
        if (e.width == 0) e.width = 256;
        if (e.height == 0) e.height = 256;
        r.skip(4);  // colour count, reserved, planes
        e.bpp = r.u16le();
        const uint32_t size = r.u32le();
        const uint32_t offset = r.u32le();
        if (offset > bytes.size() || size > bytes.size() - offset) throw Error(TRUNCATED);
        e.data = bytes.subspan(offset, size);
        e.png = is_png(e.data);
        if (e.png && e.data.size() >= 24) {
            // The PNG header is the truth; directory bytes cannot say more than 256.
            e.width = static_cast<int>(load_u32be(e.data.data() + 16));
            e.height = static_cast<int>(load_u32be(e.data.data() + 20));
            if (e.data.size() >= 26 && e.bpp == 0) e.bpp = e.data[24] * 4;
        } else if (!e.png && e.data.size() >= 16 && e.bpp == 0) {
            e.bpp = e.data[14] | e.data[15] << 8;
        }
        entries.push_back(e);
    }
    // Largest area first, then the deepest colour.
    const IcoEntry* best = &entries[0];
    for (const IcoEntry& e : entries) {
        const int64_t area = int64_t{e.width} * e.height,
                      best_area = int64_t{best->width} * best->height;
        if (area > best_area || (area == best_area && e.bpp > best->bpp)) best = &e;
    }
    Image image = decode_entry(*best);

    InfoList sizes;
    std::vector<std::pair<int, int>> seen;
    for (const IcoEntry& e : entries) {
        if (std::find(seen.begin(), seen.end(), std::pair{e.width, e.height}) != seen.end())
            continue;
        seen.emplace_back(e.width, e.height);
        sizes.push_back(InfoValue::ints({e.width, e.height}));
    }
    image.info_set("sizes", std::move(sizes));
    image.set_frame_source(std::make_shared<IcoSizes>(std::move(data), std::move(entries)));
    return image;
}

// --- Writing -------------------------------------------------------------------------------

std::vector<std::pair<int, int>> wanted_sizes(const Image& image, const SaveOptions& options) {
    std::vector<std::pair<int, int>> sizes;
    if (const InfoValue* v = options.get("sizes")) {
        if (!v->is_list()) throw Error("option sizes: list of (width, height) expected");
        for (const InfoValue& item : v->as_list()) {
            std::vector<int64_t> wh;
            if (item.is_list())
                wh = item.as_ints();
            else if (item.is_int())
                wh = {item.as_int(), item.as_int()};
            if (wh.size() != 2 || wh[0] < 1 || wh[1] < 1 || wh[0] > 256 || wh[1] > 256)
                throw Error("option sizes: sizes from 1 to 256 expected");
            sizes.emplace_back(static_cast<int>(wh[0]), static_cast<int>(wh[1]));
        }
    } else {
        for (int s : {16, 24, 32, 48, 64, 128, 256})
            if (s <= image.width() && s <= image.height()) sizes.emplace_back(s, s);
        if (sizes.empty())
            sizes.emplace_back(std::min(image.width(), 256), std::min(image.height(), 256));
    }
    std::vector<std::pair<int, int>> unique;
    for (const auto& s : sizes)
        if (std::find(unique.begin(), unique.end(), s) == unique.end()) unique.push_back(s);
    return unique;
}

// The image of one entry: a given image of that size, else the main image resized.
Image entry_image(const Image& image, const SaveOptions& options, int w, int h) {
    if (image.width() == w && image.height() == h) return image.copy();
    for (const Image* extra : options.append_images)
        if (extra && extra->width() == w && extra->height() == h) return extra->copy();
    const Mode m = image.mode();
    const bool smooth = m == Mode::L || m == Mode::LA || m == Mode::RGB || m == Mode::RGBA;
    if (smooth) return resize(image, w, h, Resample::Lanczos);
    return resize(convert(image, Mode::RGBA), w, h, Resample::Lanczos);
}

void put_palette_bgrx(Bytes& out, const Palette& palette, int entries) {
    for (int i = 0; i < entries; ++i) {
        const auto c = i < palette.size() ? palette.at(i) : std::array<uint8_t, 3>{0, 0, 0};
        put_u8(out, c[2]);
        put_u8(out, c[1]);
        put_u8(out, c[0]);
        put_u8(out, 0);
    }
}

// A BMP entry: BITMAPINFOHEADER with the doubled height, colour table, XOR rows, AND mask.
Bytes encode_dib_entry(Image image, int* bpp_out) {
    if (image.mode() != Mode::One && image.mode() != Mode::L && image.mode() != Mode::P &&
        image.mode() != Mode::RGB && image.mode() != Mode::RGBA)
        image = convert(image, Mode::RGBA);
    const Mode mode = image.mode();
    const int bpp = mode == Mode::One ? 1 : mode == Mode::RGB ? 24 : mode == Mode::RGBA ? 32 : 8;
    *bpp_out = bpp;
    const int w = image.width(), h = image.height();
    const int colours = bpp == 1 ? 2 : bpp == 8 ? 256 : 0;
    const size_t row_bytes = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    const size_t mask_row = static_cast<size_t>((w + 31) / 32) * 4;

    Bytes out;
    put_u32le(out, 40);
    put_u32le(out, static_cast<uint32_t>(w));
    put_u32le(out, static_cast<uint32_t>(2 * h));
    put_u16le(out, 1);
    put_u16le(out, static_cast<unsigned>(bpp));
    put_u32le(out, 0);
    put_u32le(out, static_cast<uint32_t>(checked_mul(row_bytes + mask_row, h)));
    put_u32le(out, 0);
    put_u32le(out, 0);
    put_u32le(out, static_cast<uint32_t>(colours));
    put_u32le(out, 0);
    if (mode == Mode::One) put_palette_bgrx(out, Palette{{0, 0, 0, 255, 255, 255}}, 2);
    if (mode == Mode::L) put_palette_bgrx(out, Palette::greyscale(256), 256);
    if (mode == Mode::P) put_palette_bgrx(out, image.palette(), 256);

    const size_t xor_at = out.size();
    out.resize(xor_at + checked_mul(row_bytes + mask_row, h), 0);
    uint8_t* xor_bits = out.data() + xor_at;
    uint8_t* and_bits = xor_bits + row_bytes * h;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = image.row(y);
        uint8_t* dst = xor_bits + row_bytes * static_cast<size_t>(h - 1 - y);
        uint8_t* m = and_bits + mask_row * static_cast<size_t>(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            switch (bpp) {
                case 1:
                    if (src[x]) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                    break;
                case 8:
                    dst[x] = src[x];
                    break;
                case 24:
                    dst[3 * x] = src[3 * x + 2];
                    dst[3 * x + 1] = src[3 * x + 1];
                    dst[3 * x + 2] = src[3 * x];
                    break;
                default:
                    dst[4 * x] = src[4 * x + 2];
                    dst[4 * x + 1] = src[4 * x + 1];
                    dst[4 * x + 2] = src[4 * x];
                    dst[4 * x + 3] = src[4 * x + 3];
                    if (src[4 * x + 3] == 0) m[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                    break;
            }
        }
    }
    return out;
}

void write_ico(const Image& image, Bytes& out, const SaveOptions& options) {
    require_pixels(image, "ICO");
    const std::string format = ascii_lower(options.get_text("bitmap_format", "png"));
    if (format != "png" && format != "bmp")
        throw Error("option bitmap_format: png or bmp expected");
    const auto sizes = wanted_sizes(image, options);

    std::vector<Bytes> blobs;
    std::vector<int> depths;
    for (const auto& [w, h] : sizes) {
        Image frame = entry_image(image, options, w, h);
        int bpp = 32;
        if (format == "bmp") {
            blobs.push_back(encode_dib_entry(std::move(frame), &bpp));
        } else {
            const Mode m = frame.mode();
            if (m != Mode::One && m != Mode::L && m != Mode::LA && m != Mode::P && m != Mode::RGB &&
                m != Mode::RGBA)
                frame = convert(frame, Mode::RGBA);
            bpp = frame.mode() == Mode::RGBA ? 32 : frame.mode() == Mode::RGB ? 24 : 8;
            blobs.push_back(save_memory(frame, "PNG"));
        }
        depths.push_back(bpp);
    }

    put_u16le(out, 0);
    put_u16le(out, 1);
    put_u16le(out, static_cast<unsigned>(sizes.size()));
    size_t offset = 6 + 16 * sizes.size();
    for (size_t i = 0; i < sizes.size(); ++i) {
        put_u8(out, sizes[i].first >= 256 ? 0 : sizes[i].first);
        put_u8(out, sizes[i].second >= 256 ? 0 : sizes[i].second);
        put_u8(out, depths[i] == 1 ? 2 : 0);
        put_u8(out, 0);
        put_u16le(out, 1);
        put_u16le(out, static_cast<unsigned>(depths[i]));
        if (blobs[i].size() > UINT32_MAX || offset > UINT32_MAX) throw Error("ICO too large");
        put_u32le(out, static_cast<uint32_t>(blobs[i].size()));
        put_u32le(out, static_cast<uint32_t>(offset));
        offset += blobs[i].size();
    }
    for (const Bytes& b : blobs)
        put_bytes(out, b);
}

}  // namespace

void register_ico() {
    register_reader({"ICO", accept_ico, open_ico});
    register_writer("ICO", write_ico);
    register_extensions("ICO", {".ico"});
}

}  // namespace imaging::codec
