// QOI ("Quite OK Image"): 'RGB' and 'RGBA', read and written, following the format's published
// description (index of 64 recent colours, runs, small differences, literals).
#include <cstring>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated QOI data";
// Two-bit tags sit in the top bits; OP_RGB and OP_RGBA are whole bytes that share the run tag
// 0xC0, so both are tested before the tags.
constexpr uint8_t OP_INDEX = 0x00, OP_DIFF = 0x40, OP_LUMA = 0x80, OP_RUN = 0xC0;
constexpr uint8_t OP_RGB = 0xFE, OP_RGBA = 0xFF;
// Seven zero bytes and a one end every stream written here; the reader stops after the last pixel
// and never looks for them.
constexpr uint8_t END_MARKER[8] = {0, 0, 0, 0, 0, 0, 0, 1};

// Alpha defaults to 255, so a default Rgba is opaque black, the previous pixel both reader and
// writer start from.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// Slot among 64 for a colour: opaque white gives (255 * 3 + 255 * 5 + 255 * 7 + 255 * 11) % 64 =
// 6630 % 64 = 38.
inline int hash_of(const Rgba& c) {
    return (c.r * 3 + c.g * 5 + c.b * 7 + c.a * 11) % 64;
}

bool accept_qoi(std::span<const uint8_t> h) {
    return h.size() >= 4 && std::memcmp(h.data(), "qoif", 4) == 0;
}

Image open_qoi(std::shared_ptr<const Bytes> file) {
    ByteReader r(*file, TRUNCATED);
    r.skip(4);
    const uint32_t width = r.u32be(), height = r.u32be();
    const int channels = r.u8();
    r.skip(1);  // colour space: informative only
    if (channels != 3 && channels != 4) throw Error("bad QOI channel count");
    if (width > INT32_MAX || height > INT32_MAX) throw Error("QOI image too large");
    check_pixel_budget(width, height);
    // One byte gives at most a run of 62 pixels.
    check_encoded_size((uint64_t{width} * height + 61) / 62, r.remaining(), TRUNCATED);
    Image image(channels == 4 ? Mode::RGBA : Mode::RGB, static_cast<int>(width),
                static_cast<int>(height));
    Rgba index[64] = {};
    Rgba px;
    px.a = 255;
    // Pixels still to repeat from the last run byte; each one emits px unchanged without reading
    // data.
    int run = 0;
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* __restrict dst = image.row(y);
        for (int x = 0; x < image.width(); ++x, dst += channels) {
            if (run > 0) {
                --run;
            } else {
                const uint8_t b = r.u8();
                if (b == OP_RGB) {
                    auto s = r.take(3);
                    px.r = s[0], px.g = s[1], px.b = s[2];
                } else if (b == OP_RGBA) {
                    auto s = r.take(4);
                    px.r = s[0], px.g = s[1], px.b = s[2], px.a = s[3];
                } else if ((b & 0xC0) == OP_INDEX) {
                    // Tag 00: the byte itself is the slot, 0..63.
                    px = index[b];
                } else if ((b & 0xC0) == OP_DIFF) {
                    // Tag 01: three 2-bit fields with bias 2, each -2..1, wrapping modulo 256;
                    // 0x7F adds 1 to every channel.
                    px.r = static_cast<uint8_t>(px.r + ((b >> 4) & 3) - 2);
                    px.g = static_cast<uint8_t>(px.g + ((b >> 2) & 3) - 2);
                    px.b = static_cast<uint8_t>(px.b + (b & 3) - 2);
                } else if ((b & 0xC0) == OP_LUMA) {
                    const uint8_t b2 = r.u8();
                    // Tag 10: green moves by -32..31, red and blue by that plus -8..7 taken from
                    // the second byte.
                    const int dg = (b & 0x3F) - 32;
                    px.r = static_cast<uint8_t>(px.r + dg - 8 + ((b2 >> 4) & 15));
                    px.g = static_cast<uint8_t>(px.g + dg);
                    px.b = static_cast<uint8_t>(px.b + dg - 8 + (b2 & 15));
                } else {
                    // Tag 11: the stored value is the run length minus one and this pixel is the
                    // run's first, so 0xC2 emits px three times.
                    run = b & 0x3F;
                }
                // Every decoded pixel, run starts included, goes into its slot, matching the
                // writer's index.
                index[hash_of(px)] = px;
            }
            dst[0] = px.r;
            dst[1] = px.g;
            dst[2] = px.b;
            // RGB images drop alpha even though px tracks it.
            if (channels == 4) dst[3] = px.a;
        }
    }
    return image;
}

// Options are ignored. Each pixel becomes a run, an index hit, a small or luma difference, or a
// literal, tried in that order.
void write_qoi(const Image& image, Bytes& out, const SaveOptions&) {
    require_mode(image, {Mode::RGB, Mode::RGBA}, "QOI");
    const int channels = image.mode() == Mode::RGBA ? 4 : 3;
    put_text(out, "qoif");
    put_u32be(out, static_cast<uint32_t>(image.width()));
    put_u32be(out, static_cast<uint32_t>(image.height()));
    put_u8(out, static_cast<unsigned>(channels));
    put_u8(out, 0);  // sRGB with linear alpha
    Rgba index[64] = {};
    Rgba prev;
    int run = 0;
    const size_t total = checked_mul(image.width(), image.height());
    size_t n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* src = image.row(y);
        for (int x = 0; x < image.width(); ++x, src += channels) {
            ++n;
            Rgba px{src[0], src[1], src[2], channels == 4 ? src[3] : uint8_t{255}};
            if (px == prev) {
                ++run;
                // Runs stop at 62 because 0xC0 | 62 and 0xC0 | 63 are OP_RGB and OP_RGBA; n ==
                // total flushes a run that reaches the last pixel, where no later pixel would end
                // it.
                if (run == 62 || n == total) {
                    put_u8(out, OP_RUN | (run - 1));
                    run = 0;
                }
                continue;
            }
            if (run > 0) {
                put_u8(out, OP_RUN | (run - 1));
                run = 0;
            }
            const int h = hash_of(px);
            if (index[h] == px) {
                put_u8(out, OP_INDEX | h);
            } else {
                // Stored before the op is chosen, as the reader stores every decoded pixel.
                index[h] = px;
                if (px.a == prev.a) {
                    // Differences wrap into -128..127, so red going from 255 to 1 gives +2.
                    const int dr = static_cast<int8_t>(px.r - prev.r);
                    const int dg = static_cast<int8_t>(px.g - prev.g);
                    const int db = static_cast<int8_t>(px.b - prev.b);
                    const int dr_dg = dr - dg, db_dg = db - dg;
                    if (dr >= -2 && dr <= 1 && dg >= -2 && dg <= 1 && db >= -2 && db <= 1) {
                        put_u8(out, OP_DIFF | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2));
                    } else if (dg >= -32 && dg <= 31 && dr_dg >= -8 && dr_dg <= 7 && db_dg >= -8 &&
                               db_dg <= 7) {
                        // E.g. dg = 10, dr = 13, db = 4 give the bytes 0x80 | 42 and (3 + 8) << 4
                        // | (-6 + 8) = 0xB2.
                        put_u8(out, OP_LUMA | (dg + 32));
                        put_u8(out, static_cast<unsigned>((dr_dg + 8) << 4 | (db_dg + 8)));
                    } else {
                        put_u8(out, OP_RGB);
                        put_u8(out, px.r);
                        put_u8(out, px.g);
                        put_u8(out, px.b);
                    }
                } else {
                    // Any change in alpha takes the five-byte literal.
                    put_u8(out, OP_RGBA);
                    put_u8(out, px.r);
                    put_u8(out, px.g);
                    put_u8(out, px.b);
                    put_u8(out, px.a);
                }
            }
            prev = px;
        }
    }
    put_bytes(out, END_MARKER);
}

}  // namespace

// Registers 'QOI' for reading and writing, with the '.qoi' extension.
void register_qoi() {
    register_reader({"QOI", accept_qoi, open_qoi});
    register_writer("QOI", write_qoi);
    register_extensions("QOI", {".qoi"});
}

}  // namespace imaging::codec
