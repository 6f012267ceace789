// Cursor reading. The directory's first entry is chosen unless a later one is larger in both
// width and height; the chosen entry's image data is a BITMAPINFOHEADER and a two-colour
// table (skipped), then the XOR and AND masks, 1 bit per pixel, bottom row first, each row
// padded to whole 32-bit words.
//
// A width or height byte of 0 means 256 pixels in the cursor format: the entry choice compares
// the bytes as they are, the decoding uses 256. Colour entries (4, 8, 16, 24 and 32 bits with
// their AND mask) and PNG entries are the same as an icon's: the image library's icon reader
// decodes them to 'RGBA', the mask as alpha (a 32-bit entry's own alpha when it has one).
#include "core/formats/cur.h"

#include <algorithm>
#include <cstring>

#include "imaging/checked.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"

namespace core::cur {
namespace {

using imaging::Bytes;
using imaging::Error;
using imaging::Image;

constexpr char TRUNCATED[] = "truncated cursor data";
constexpr uint8_t PNG_SIGNATURE[4] = {0x89, 'P', 'N', 'G'};

// One mask, bottom-up 1-bit rows, into a '1' image; `set_value` is what a set bit becomes.
void read_mask(std::span<const uint8_t> bits, size_t row_bytes, uint8_t set_value, Image& out) {
    const uint8_t clear_value = static_cast<uint8_t>(255 - set_value);
    const int h = out.height();
    for (int y = 0; y < h; ++y) {
        const uint8_t* __restrict src = bits.data() + row_bytes * static_cast<size_t>(h - 1 - y);
        uint8_t* __restrict dst = out.row(y);
        for (int x = 0; x < out.width(); ++x)
            dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? set_value : clear_value;
    }
}

Bytes mask_bytes_of(const Image& mask) {
    Bytes out;
    out.reserve(imaging::checked_mul(mask.width(), mask.height()));
    for (int y = 0; y < mask.height(); ++y)
        out.insert(out.end(), mask.row(y), mask.row(y) + mask.width());
    return out;
}

}  // namespace

bool _accept(std::span<const uint8_t> head) {
    return head.size() >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 2 && head[3] == 0;
}

Image _open(std::span<const uint8_t> data) {
    imaging::codec::ByteReader r(data, TRUNCATED);
    const size_t base = 0;
    if (data.size() < 6 || !_accept(data)) throw Error("not a CUR file");
    r.skip(4);
    const int count = r.u16le();

    struct Entry {
        int width = 0, height = 0, hot_x = 0, hot_y = 0;
        uint32_t size = 0, offset = 0;
    };
    std::optional<Entry> chosen;
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.width = r.u8();
        e.height = r.u8();
        r.skip(2);  // colour count, reserved
        e.hot_x = r.u16le();
        e.hot_y = r.u16le();
        e.size = r.u32le();
        e.offset = r.u32le();
        if (!chosen || (e.width > chosen->width && e.height > chosen->height)) chosen = e;
    }
    if (!chosen) throw Error("No cursors were found");

    const int width = chosen->width ? chosen->width : 256;
    const int height = chosen->height ? chosen->height : 256;
    const size_t at = imaging::checked_add(base, chosen->offset);
    r.seek(at);
    const bool png = r.remaining() >= 4 && std::memcmp(data.data() + at, PNG_SIGNATURE, 4) == 0;
    bool colour = false;
    int bit_count = 0;
    if (!png && r.remaining() >= 16) {
        // biSize 40 and biBitCount at offset 14: anything but 1 bit is a colour cursor.
        const uint8_t* h = data.data() + at;
        const uint32_t header_size = h[0] | h[1] << 8 | h[2] << 16 | uint32_t{h[3]} << 24;
        bit_count = h[14] | h[15] << 8;
        colour = header_size == 40 && bit_count != 1;
    }
    if (png || colour) {
        // The entry as the one image of an icon file, for the library's icon reader.
        const size_t size =
            std::min<size_t>(chosen->size ? chosen->size : r.remaining(), r.remaining());
        Bytes icon;
        for (unsigned v : {0u, 1u, 1u})
            imaging::codec::put_u16le(icon, v);
        icon.push_back(static_cast<uint8_t>(chosen->width));
        icon.push_back(static_cast<uint8_t>(chosen->height));
        icon.insert(icon.end(), {0, 0});
        imaging::codec::put_u16le(icon, 1);
        imaging::codec::put_u16le(icon, static_cast<unsigned>(bit_count));
        imaging::codec::put_u32le(icon, static_cast<uint32_t>(size));
        imaging::codec::put_u32le(icon, 22);
        icon.insert(icon.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                    data.begin() + static_cast<std::ptrdiff_t>(at + size));
        Image decoded = imaging::open_memory(icon, std::vector<std::string>{"ICO"});
        Image image;
        image.swap_pixels(decoded);  // the pixels alone: no icon sizes
        if (image.mode() != imaging::Mode::RGBA)
            image = imaging::convert(image, imaging::Mode::RGBA);
        image.info_set("Hotspot", imaging::InfoValue::ints({chosen->hot_x, chosen->hot_y}));
        return image;
    }
    r.skip(48);  // BITMAPINFOHEADER and the two-entry colour table

    imaging::check_pixel_budget(width, height);
    const size_t row_bytes = static_cast<size_t>((width + 31) / 32) * 4;
    const size_t mask_bytes = imaging::checked_mul(row_bytes, height);
    auto xor_bits = r.take(mask_bytes);
    auto and_bits = r.take(mask_bytes);

    Image image(imaging::Mode::One, width, height);
    read_mask(xor_bits, row_bytes, 255, image);
    Image and_mask(imaging::Mode::One, width, height);
    read_mask(and_bits, row_bytes, 0, and_mask);
    // The info map holds values, not images: the mask travels as a nested map that the
    // program turns back into an image (see and_bitmap_from_info).
    image.info_set("ANDbitmap", imaging::InfoMap{
                                    {"mode", "1"},
                                    {"size", imaging::InfoValue::ints({width, height})},
                                    {"data", mask_bytes_of(and_mask)},
                                });
    image.info_set("Hotspot", imaging::InfoValue::ints({chosen->hot_x, chosen->hot_y}));
    return image;
}

std::optional<Image> and_bitmap_from_info(const Image& cursor) {
    const imaging::InfoValue* entry = cursor.info_get("ANDbitmap");
    if (!entry || !entry->is_map()) return std::nullopt;
    const imaging::InfoMap& map = entry->as_map();
    auto size = map.find("size");
    auto bits = map.find("data");
    if (size == map.end() || bits == map.end() || !size->second.is_list() ||
        !bits->second.is_bytes())
        return std::nullopt;
    const std::vector<int64_t> wh = size->second.as_ints();
    if (wh.size() != 2 || wh[0] <= 0 || wh[1] <= 0 || wh[0] > 256 || wh[1] > 256)
        return std::nullopt;
    const Bytes& pixels = bits->second.as_bytes();
    Image mask(imaging::Mode::One, static_cast<int>(wh[0]), static_cast<int>(wh[1]));
    if (pixels.size() != mask.byte_size()) return std::nullopt;
    for (int y = 0; y < mask.height(); ++y)
        std::memcpy(mask.row(y), pixels.data() + static_cast<size_t>(y) * mask.width(),
                    static_cast<size_t>(mask.width()));
    return mask;
}

void register_cur() {
    imaging::register_reader({"CUR", _accept,
                              [](std::shared_ptr<const Bytes> data) { return _open(*data); },
                              /*detect=*/true, /*names_format=*/false});
    imaging::register_extensions("CUR", {".cur"});
}

}  // namespace core::cur
