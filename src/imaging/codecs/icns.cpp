// ICNS: macOS icon families. Entries read: PNG and JPEG 2000 payloads of every size type, the
// classic 16/32/48/128-pixel RLE-packed RGB entries with their 8-bit masks, and the ARGB
// entries of 16 and 32 pixels. `sizes` lists (width, height, scale) triples, largest first;
// the image shows the first, decoded at width x scale pixels, and selecting another triple
// decodes that variant into the same image.
//
// Writing makes PNG entries: the standard sizes no larger than the image (each from an
// `append_images` image of that size when given, else resized), or with the option `size`
// (16, 32, 64, 128, 256, 512 or 1024) that one size only.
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

constexpr char TRUNCATED[] = "truncated ICNS data";

enum class Kind { Encoded, Rgb, Argb, Mask };

struct TypeInfo {
    char code[5];
    int size, scale;
    Kind kind;
};

// The types this reader knows; `size` is in points, pixels are size x scale.
constexpr TypeInfo TYPES[] = {
    {"icp4", 16, 1, Kind::Encoded},  {"icp5", 32, 1, Kind::Encoded},
    {"icp6", 64, 1, Kind::Encoded},  {"ic07", 128, 1, Kind::Encoded},
    {"ic08", 256, 1, Kind::Encoded}, {"ic09", 512, 1, Kind::Encoded},
    {"ic10", 512, 2, Kind::Encoded}, {"ic11", 16, 2, Kind::Encoded},
    {"ic12", 32, 2, Kind::Encoded},  {"ic13", 128, 2, Kind::Encoded},
    {"ic14", 256, 2, Kind::Encoded}, {"ic04", 16, 1, Kind::Argb},
    {"ic05", 32, 1, Kind::Argb},     {"is32", 16, 1, Kind::Rgb},
    {"il32", 32, 1, Kind::Rgb},      {"ih32", 48, 1, Kind::Rgb},
    {"it32", 128, 1, Kind::Rgb},     {"s8mk", 16, 1, Kind::Mask},
    {"l8mk", 32, 1, Kind::Mask},     {"h8mk", 48, 1, Kind::Mask},
    {"t8mk", 128, 1, Kind::Mask},
};

const TypeInfo* type_of(std::span<const uint8_t> code) {
    for (const TypeInfo& t : TYPES)
        if (std::memcmp(t.code, code.data(), 4) == 0) return &t;
    return nullptr;
}

struct IcnsEntry {
    const TypeInfo* type;
    std::span<const uint8_t> data;
};

// The RLE of classic entries: a byte c < 128 copies c + 1 bytes, c >= 128 repeats the next
// byte c - 125 times. Fills `channels` planes of n bytes each, one after the other.
void unpack_rle(ByteReader& r, uint8_t* out, size_t n, int channels) {
    for (int c = 0; c < channels; ++c) {
        uint8_t* plane = out + n * c;
        size_t i = 0;
        while (i < n) {
            const unsigned control = r.u8();
            if (control < 128) {
                const size_t count = std::min<size_t>(control + 1, n - i);
                auto src = r.take(control + 1);
                std::memcpy(plane + i, src.data(), count);
                i += count;
            } else {
                const size_t count = std::min<size_t>(control - 125, n - i);
                std::memset(plane + i, r.u8(), count);
                i += count;
            }
        }
    }
}

bool is_png(std::span<const uint8_t> d) {
    static const uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    return d.size() >= 8 && std::memcmp(d.data(), sig, 8) == 0;
}

Image decode_encoded(std::span<const uint8_t> data) {
    static const std::vector<std::string> png{"PNG"}, j2k{"JPEG2000"};
    Image decoded = open_memory(data, is_png(data) ? png : j2k);
    if (decoded.mode() != Mode::RGBA && decoded.mode() != Mode::RGB)
        decoded = convert(decoded, Mode::RGBA);
    Image plain;
    plain.swap_pixels(decoded);
    return plain;
}

class IcnsSizes : public FrameSource {
  public:
    IcnsSizes(std::shared_ptr<const Bytes> data, std::vector<IcnsEntry> entries)
        : data_(std::move(data)), entries_(std::move(entries)) {}

    int frame_count() const override { return 1; }
    void seek(Image&, int) override {}
    bool select_size(Image& image, int width, int height, int scale) override {
        if (width != height) return false;
        std::optional<Image> decoded = decode(width, scale);
        if (!decoded) return false;
        image.swap_pixels(*decoded);
        return true;
    }

    // The variant of `size` points at `scale`: an encoded entry of that type first, then a
    // classic one of the same pixel size with its mask.
    std::optional<Image> decode(int size, int scale) const {
        for (const IcnsEntry& e : entries_)
            if (e.type->kind == Kind::Encoded && e.type->size == size && e.type->scale == scale)
                return decode_encoded(e.data);
        if (scale != 1) return std::nullopt;
        for (const IcnsEntry& e : entries_) {
            if (e.type->size != size || (e.type->kind != Kind::Rgb && e.type->kind != Kind::Argb))
                continue;
            if (e.type->kind == Kind::Argb && is_png(e.data)) return decode_encoded(e.data);
            return decode_classic(e);
        }
        return std::nullopt;
    }

  private:
    Image decode_classic(const IcnsEntry& e) const {
        const int n = e.type->size;
        const size_t plane = static_cast<size_t>(n) * n;
        Bytes planes(4 * plane);
        ByteReader r(e.data, TRUNCATED);
        bool alpha = false;
        if (e.type->kind == Kind::Argb) {
            if (e.data.size() < 4 || std::memcmp(e.data.data(), "ARGB", 4) != 0)
                throw Error("unsupported ICNS entry");
            r.skip(4);
            unpack_rle(r, planes.data() + 3 * plane, plane, 1);  // alpha plane last
            unpack_rle(r, planes.data(), plane, 3);
            alpha = true;
        } else {
            // 128-pixel entries begin with four zero bytes; an entry of exactly 3 n n bytes
            // holds the planes unpacked.
            if (std::memcmp(e.type->code, "it32", 4) == 0) r.skip(4);
            if (e.data.size() == 3 * plane)
                std::memcpy(planes.data(), e.data.data(), 3 * plane);
            else
                unpack_rle(r, planes.data(), plane, 3);
            for (const IcnsEntry& m : entries_)
                if (m.type->kind == Kind::Mask && m.type->size == n) {
                    if (m.data.size() < plane) throw Error(TRUNCATED);
                    std::memcpy(planes.data() + 3 * plane, m.data.data(), plane);
                    alpha = true;
                    break;
                }
        }
        Image image(alpha ? Mode::RGBA : Mode::RGB, n, n);
        const int bands = alpha ? 4 : 3;
        for (int y = 0; y < n; ++y) {
            uint8_t* __restrict dst = image.row(y);
            for (int x = 0; x < n; ++x)
                for (int c = 0; c < bands; ++c)
                    dst[bands * x + c] = planes[plane * c + static_cast<size_t>(y) * n + x];
        }
        return image;
    }

    std::shared_ptr<const Bytes> data_;
    std::vector<IcnsEntry> entries_;
};

bool accept_icns(std::span<const uint8_t> head) {
    return head.size() >= 4 && std::memcmp(head.data(), "icns", 4) == 0;
}

Image open_icns(std::shared_ptr<const Bytes> data) {
    std::span<const uint8_t> bytes(*data);
    ByteReader r(bytes, TRUNCATED);
    r.skip(4);
    const size_t total = std::min<size_t>(r.u32be(), bytes.size());
    std::vector<IcnsEntry> entries;
    std::vector<std::array<int, 3>> triples;
    while (r.pos() + 8 <= total) {
        auto code = r.take(4);
        const uint32_t length = r.u32be();
        if (length < 8) throw Error("bad ICNS entry length");
        auto body = r.take(length - 8);
        const TypeInfo* type = type_of(code);
        if (!type) continue;  // TOC, icnV, name, info and the old 1- to 8-bit types
        entries.push_back({type, body});
        if (type->kind == Kind::Mask) continue;
        std::array<int, 3> t{type->size, type->size, type->scale};
        if (std::find(triples.begin(), triples.end(), t) == triples.end()) triples.push_back(t);
    }
    if (triples.empty()) throw Error("ICNS file without images");
    std::sort(triples.begin(), triples.end(), std::greater<>());

    auto source = std::make_shared<IcnsSizes>(std::move(data), std::move(entries));
    std::optional<Image> first = source->decode(triples[0][0], triples[0][2]);
    if (!first) throw Error("ICNS file without images");
    Image image = std::move(*first);
    InfoList sizes;
    for (const auto& t : triples)
        sizes.push_back(InfoValue::ints({t[0], t[1], t[2]}));
    image.info_set("sizes", std::move(sizes));
    image.set_frame_source(source);
    return image;
}

// --- Writing -------------------------------------------------------------------------------

struct OutType {
    char code[5];
    int pixels;
};
// Standard PNG types by pixel size; the @2x types share the data of the 1x type of their pixel
// size.
constexpr OutType OUT_TYPES[] = {
    {"icp4", 16},  {"icp5", 32},  {"ic11", 32},  {"icp6", 64},  {"ic12", 64},   {"ic07", 128},
    {"ic08", 256}, {"ic13", 256}, {"ic09", 512}, {"ic14", 512}, {"ic10", 1024},
};

Image variant(const Image& image, const SaveOptions& options, int n) {
    if (image.width() == n && image.height() == n) return image.copy();
    for (const Image* extra : options.append_images)
        if (extra && extra->width() == n && extra->height() == n) return extra->copy();
    const Mode m = image.mode();
    const bool smooth = m == Mode::L || m == Mode::LA || m == Mode::RGB || m == Mode::RGBA;
    return resize(smooth ? image.copy() : convert(image, Mode::RGBA), n, n, Resample::Lanczos);
}

Bytes png_of(Image image) {
    const Mode m = image.mode();
    if (m != Mode::RGB && m != Mode::RGBA && m != Mode::L && m != Mode::LA && m != Mode::P &&
        m != Mode::One)
        image = convert(image, Mode::RGBA);
    return save_memory(image, "PNG");
}

void write_icns(const Image& image, Bytes& out, const SaveOptions& options) {
    require_pixels(image, "ICNS");
    std::vector<int> pixel_sizes;
    if (options.has("size")) {
        const int64_t n = options.get_int("size", 0);
        if (n != 16 && n != 32 && n != 64 && n != 128 && n != 256 && n != 512 && n != 1024)
            throw Error("option size: 16, 32, 64, 128, 256, 512 or 1024 expected");
        pixel_sizes.push_back(static_cast<int>(n));
    } else {
        const int largest = std::max(image.width(), image.height());
        for (int n : {16, 32, 64, 128, 256, 512, 1024})
            if (n <= largest) pixel_sizes.push_back(n);
        if (pixel_sizes.empty()) pixel_sizes.push_back(16);
    }
    const bool one_size = pixel_sizes.size() == 1;
    Bytes body;
    for (int n : pixel_sizes) {
        const Bytes png = png_of(variant(image, options, n));
        for (const OutType& t : OUT_TYPES) {
            if (t.pixels != n) continue;
            put_text(body, std::string_view(t.code, 4));
            put_u32be(body, static_cast<uint32_t>(checked_add(png.size(), 8)));
            put_bytes(body, png);
            if (one_size) break;  // one entry is the one size asked for
        }
    }
    put_text(out, "icns");
    put_u32be(out, static_cast<uint32_t>(checked_add(body.size(), 8)));
    put_bytes(out, body);
}

}  // namespace

void register_icns() {
    register_reader({"ICNS", accept_icns, open_icns});
    register_writer("ICNS", write_icns);
    register_extensions("ICNS", {".icns"});
}

}  // namespace imaging::codec
