// Pictures on the clipboard: the format Paste takes, and packed DIBs with alpha.
#include "core/formats/clipboard_image.h"

#include <cstring>

#include "imaging/checked.h"
#include "imaging/error.h"
#include "imaging/ops/convert.h"

namespace core {

namespace {

constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t V4_HEADER_SIZE = 108;
constexpr uint32_t V5_HEADER_SIZE = 124;
constexpr uint32_t BI_RGB_ = 0;
constexpr uint32_t BI_BITFIELDS_ = 3;
// 'sRGB' as a little-endian colour-space tag (LCS_sRGB).
constexpr uint32_t LCS_SRGB = 0x73524742;
constexpr uint32_t LCS_GM_IMAGES = 4;

uint32_t u32(std::span<const uint8_t> d, size_t at) {
    return uint32_t{d[at]} | uint32_t{d[at + 1]} << 8 | uint32_t{d[at + 2]} << 16 |
           uint32_t{d[at + 3]} << 24;
}
uint16_t u16(std::span<const uint8_t> d, size_t at) {
    return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// A channel mask's shift and width; only whole bytes are taken (what every writer uses).
struct Channel {
    int byte = -1;  // -1: absent
};
Channel channel(uint32_t mask) {
    for (int b = 0; b < 4; ++b)
        if (mask == (0xFFu << (8 * b))) return {b};
    if (mask == 0) return {};
    throw imaging::Error("clipboard bitmap: unsupported colour masks");
}

}  // namespace

PasteFormat choose_paste_format(const ClipboardOffer& offer) {
    if (offer.png) return PasteFormat::png;
    if (offer.dibv5) return PasteFormat::dibv5;
    if (offer.bitmap) return PasteFormat::bitmap;
    if (offer.files) return PasteFormat::files;
    if (offer.text) return PasteFormat::text;
    return PasteFormat::none;
}

imaging::Image image_from_dib(std::span<const uint8_t> dib) {
    if (dib.size() < INFO_HEADER_SIZE) throw imaging::Error("clipboard bitmap: data too short");
    const uint32_t header = u32(dib, 0);
    if (header < INFO_HEADER_SIZE || header > dib.size())
        throw imaging::Error("clipboard bitmap: damaged header");
    const int32_t width = static_cast<int32_t>(u32(dib, 4));
    const int32_t raw_height = static_cast<int32_t>(u32(dib, 8));
    const uint16_t bits = u16(dib, 14);
    const uint32_t compression = u32(dib, 16);
    const uint32_t used_colours = u32(dib, 32);
    if (raw_height == INT32_MIN) throw imaging::Error("clipboard bitmap: damaged header");
    const bool top_down = raw_height < 0;
    const int64_t height = top_down ? -int64_t{raw_height} : raw_height;
    if ((bits != 24 && bits != 32) || (compression != BI_RGB_ && compression != BI_BITFIELDS_) ||
        (compression == BI_BITFIELDS_ && bits != 32))
        throw imaging::Error("clipboard bitmap: unsupported depth or compression");
    imaging::check_pixel_budget(width, height);

    // Masks: in the header from V4 on, else (bit fields only) the three words after it.
    size_t offset = header;
    uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF, alpha = 0;
    if (compression == BI_BITFIELDS_) {
        if (header >= V4_HEADER_SIZE) {
            red = u32(dib, 40);
            green = u32(dib, 44);
            blue = u32(dib, 48);
            alpha = u32(dib, 52);
        } else {
            if (dib.size() < size_t{header} + 12)
                throw imaging::Error("clipboard bitmap: data too short");
            red = u32(dib, header);
            green = u32(dib, header + 4);
            blue = u32(dib, header + 8);
            offset += 12;
        }
    } else if (header >= V4_HEADER_SIZE && bits == 32) {
        alpha = u32(dib, 52);
    }
    // A colour table is only used below 16 bits, but a writer may still include one.
    offset = imaging::checked_add(offset, imaging::checked_mul(used_colours, 4));
    const size_t stride =
        imaging::checked_mul((imaging::checked_mul(static_cast<size_t>(width), bits) + 31) / 32, 4);
    const size_t pixels = imaging::checked_mul(stride, static_cast<size_t>(height));
    // Some writers put the three masks after a V5 header too: the size tells.
    if (compression == BI_BITFIELDS_ && header >= V4_HEADER_SIZE &&
        dib.size() == imaging::checked_add(offset + 12, pixels))
        offset += 12;
    if (dib.size() < imaging::checked_add(offset, pixels))
        throw imaging::Error("clipboard bitmap: data too short for its size");

    const Channel r = channel(red), g = channel(green), b = channel(blue), a = channel(alpha);
    if (r.byte < 0 || g.byte < 0 || b.byte < 0)
        throw imaging::Error("clipboard bitmap: unsupported colour masks");
    const int bytes = bits / 8;
    const uint8_t* base = dib.data() + offset;
    auto source_row = [&](int64_t y) {
        return base + stride * static_cast<size_t>(top_down ? y : height - 1 - y);
    };

    bool uses_alpha = false;
    if (a.byte >= 0) {
        for (int64_t y = 0; y < height && !uses_alpha; ++y) {
            const uint8_t* s = source_row(y);
            for (int32_t x = 0; x < width; ++x)
                if (s[size_t(x) * 4 + a.byte] != 0) {
                    uses_alpha = true;
                    break;
                }
        }
    }
    imaging::Image out = imaging::Image::uninitialized(
        uses_alpha ? imaging::Mode::RGBA : imaging::Mode::RGB, width, static_cast<int>(height));
    const int out_bytes = out.pixel_size();
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* __restrict s = source_row(y);
        uint8_t* __restrict d = out.row(static_cast<int>(y));
        if (bytes == 3) {
            for (int32_t x = 0; x < width; ++x, s += 3, d += out_bytes) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        } else {
            for (int32_t x = 0; x < width; ++x, s += 4, d += out_bytes) {
                d[0] = s[r.byte];
                d[1] = s[g.byte];
                d[2] = s[b.byte];
                if (uses_alpha) d[3] = s[a.byte];
            }
        }
    }
    return out;
}

imaging::Bytes dibv5_from_image(const imaging::Image& image) {
    if (image.empty()) throw imaging::Error("clipboard bitmap: empty picture");
    imaging::Image converted;
    const imaging::Image* rgba = &image;
    if (image.mode() != imaging::Mode::RGBA) {
        converted = imaging::convert(image, imaging::Mode::RGBA);
        rgba = &converted;
    }
    const int width = rgba->width();
    const int height = rgba->height();
    const size_t stride = imaging::checked_mul(static_cast<size_t>(width), 4);
    const size_t pixels = imaging::checked_mul(stride, static_cast<size_t>(height));
    if (pixels > 0xFFFFFFFFu) throw imaging::Error("clipboard bitmap: picture too large");
    imaging::Bytes out(imaging::checked_add(V5_HEADER_SIZE, pixels), 0);
    uint8_t* h = out.data();
    put32(h + 0, V5_HEADER_SIZE);
    put32(h + 4, static_cast<uint32_t>(width));
    put32(h + 8, static_cast<uint32_t>(height));  // positive: bottom-up
    h[12] = 1;                                    // planes
    h[14] = 32;                                   // bits per pixel
    put32(h + 16, BI_BITFIELDS_);
    put32(h + 20, static_cast<uint32_t>(pixels));
    put32(h + 24, 2835);  // 72 DPI in pixels per metre
    put32(h + 28, 2835);
    put32(h + 40, 0x00FF0000);
    put32(h + 44, 0x0000FF00);
    put32(h + 48, 0x000000FF);
    put32(h + 52, 0xFF000000);
    put32(h + 56, LCS_SRGB);
    put32(h + 108, LCS_GM_IMAGES);
    for (int y = 0; y < height; ++y) {
        const uint8_t* __restrict s = rgba->row(y);
        uint8_t* __restrict d =
            out.data() + V5_HEADER_SIZE + stride * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    }
    return out;
}

}  // namespace core
