// Raw pixel bytes: parsing a raw mode into per-channel steps, then reading or writing rows.
#include "imaging/ops/raw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "imaging/checked.h"

namespace imaging {
namespace {

enum class Sample : uint8_t { U8, U8Inverted, U16LE, U16BE, F32LE, F32BE, I32LE, I32BE };

enum class Kind : uint8_t {
    Packed,          // '1', 8 pixels per byte, set bit white
    PackedInverted,  // '1', set bit black
    Bytes,           // 8-bit bands (also '1' one byte per pixel)
    Deep,            // one sample per pixel into 'I', 'F' or 'I;16'
};

struct Layout {
    Kind kind = Kind::Bytes;
    Sample sample = Sample::U8;
    int sample_bytes = 1;
    // Per channel in the raw pixel: the band of the image it fills, -1 for a skipped byte.
    std::vector<int> channels;
    bool identity = false;  // the image's own storage: rows copy as they are

    size_t row_bytes(int width) const {
        if (kind == Kind::Packed || kind == Kind::PackedInverted)
            return (static_cast<size_t>(width) + 7) / 8;
        return checked_mul(static_cast<size_t>(width), channels.size(),
                           static_cast<size_t>(sample_bytes));
    }
};

[[noreturn]] void misfit(Mode mode, std::string_view raw) {
    throw Error("raw mode " + std::string(raw) + " does not fit mode " +
                std::string(mode_name(mode)));
}

int sample_size(Sample s) {
    switch (s) {
        case Sample::U8:
        case Sample::U8Inverted:
            return 1;
        case Sample::U16LE:
        case Sample::U16BE:
            return 2;
        default:
            return 4;
    }
}

// Band letters of the 8-bit modes that take letter layouts.
std::string_view band_letters(Mode mode) {
    switch (mode) {
        case Mode::L:
            return "L";
        case Mode::P:
            return "P";
        case Mode::LA:
            return "LA";
        case Mode::PA:
            return "PA";
        case Mode::RGB:
            return "RGB";
        case Mode::RGBA:
            return "RGBA";
        case Mode::RGBX:
            return "RGB";  // the fourth byte is padding, written as X
        case Mode::CMYK:
            return "CMYK";
        default:
            return "";
    }
}

Layout parse_deep(Mode mode, std::string_view raw) {
    Layout l;
    l.kind = Kind::Deep;
    l.channels = {0};
    struct Name {
        Mode mode;
        std::string_view name;
        Sample sample;
    };
    static constexpr Name NAMES[] = {
        {Mode::I16, "I;16", Sample::U16LE},  {Mode::I16, "I;16L", Sample::U16LE},
        {Mode::I16, "I;16B", Sample::U16BE}, {Mode::I, "I", Sample::I32LE},
        {Mode::I, "I;32", Sample::I32LE},    {Mode::I, "I;32L", Sample::I32LE},
        {Mode::I, "I;32B", Sample::I32BE},   {Mode::I, "I;16", Sample::U16LE},
        {Mode::I, "I;16B", Sample::U16BE},   {Mode::F, "F", Sample::F32LE},
        {Mode::F, "F;32F", Sample::F32LE},   {Mode::F, "F;32BF", Sample::F32BE},
    };
    if (raw.empty()) raw = mode_name(mode);
    for (const Name& n : NAMES) {
        if (n.mode == mode && n.name == raw) {
            l.sample = n.sample;
            l.sample_bytes = sample_size(n.sample);
            return l;
        }
    }
    misfit(mode, raw);
}

Layout parse(Mode mode, std::string_view raw) {
    if (mode == Mode::I || mode == Mode::F || mode == Mode::I16) return parse_deep(mode, raw);
    Layout l;
    if (mode == Mode::One) {
        if (raw.empty() || raw == "1") {
            l.kind = Kind::Packed;
        } else if (raw == "1;I") {
            l.kind = Kind::PackedInverted;
        } else if (raw == "1;8") {
            l.channels = {0};
            l.identity = true;  // any non-zero byte reads as white, see read_row
        } else {
            misfit(mode, raw);
        }
        return l;
    }
    if (raw.empty()) raw = mode_name(mode);
    if (mode == Mode::YCbCr || mode == Mode::HSV || mode == Mode::LAB) {
        if (raw != mode_name(mode)) misfit(mode, raw);
        l.channels = {0, 1, 2};
        l.identity = true;
        return l;
    }
    const std::string_view letters = raw.substr(0, raw.find(';'));
    const std::string_view suffix =
        raw.size() > letters.size() ? raw.substr(letters.size() + 1) : std::string_view{};
    if (suffix.empty())
        l.sample = Sample::U8;
    else if (suffix == "I")
        l.sample = Sample::U8Inverted;
    else if (suffix == "16L" || suffix == "16")
        l.sample = Sample::U16LE;
    else if (suffix == "16B")
        l.sample = Sample::U16BE;
    else if (suffix == "32F")
        l.sample = Sample::F32LE;
    else if (suffix == "32BF")
        l.sample = Sample::F32BE;
    else
        misfit(mode, raw);
    l.sample_bytes = sample_size(l.sample);
    const std::string_view bands = band_letters(mode);
    if (letters.empty() || letters.size() > 8) misfit(mode, raw);
    unsigned seen = 0;
    for (char c : letters) {
        if (c == 'X') {
            l.channels.push_back(-1);
            continue;
        }
        const size_t band = bands.find(c);
        if (band == std::string_view::npos || (seen & (1u << band))) misfit(mode, raw);
        seen |= 1u << band;
        l.channels.push_back(static_cast<int>(band));
    }
    // The image's own storage (not 'RGBX', whose padding byte is never read): rows copy as is.
    l.identity =
        l.sample == Sample::U8 && static_cast<int>(l.channels.size()) == bytes_per_pixel(mode);
    for (size_t i = 0; l.identity && i < l.channels.size(); ++i)
        l.identity = l.channels[i] == static_cast<int>(i);
    return l;
}

uint32_t read_u16(const uint8_t* p, bool big) {
    return big ? (uint32_t{p[0]} << 8) | p[1] : (uint32_t{p[1]} << 8) | p[0];
}

uint32_t read_u32(const uint8_t* p, bool big) {
    return big ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
               : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

void write_u16(uint8_t* p, uint32_t v, bool big) {
    p[big ? 0 : 1] = static_cast<uint8_t>(v >> 8);
    p[big ? 1 : 0] = static_cast<uint8_t>(v);
}

void write_u32(uint8_t* p, uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i)
        p[big ? 3 - i : i] = static_cast<uint8_t>(v >> (8 * i));
}

float as_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t float_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// One raw sample as an 8-bit band value.
uint8_t read_byte_sample(const uint8_t* p, Sample s) {
    switch (s) {
        case Sample::U8:
            return p[0];
        case Sample::U8Inverted:
            return static_cast<uint8_t>(255 - p[0]);
        case Sample::U16LE:
            return p[1];
        case Sample::U16BE:
            return p[0];
        default: {
            const float f = as_float(read_u32(p, s == Sample::F32BE));
            if (!std::isfinite(f)) throw Error("raw data: a sample is not a finite number");
            // Round half to even (the default rounding mode), keep the low 8 bits.
            double v = std::fmod(std::nearbyint(static_cast<double>(f) * 255.0), 256.0);
            if (v < 0) v += 256.0;
            return static_cast<uint8_t>(v);
        }
    }
}

void write_byte_sample(uint8_t* p, uint8_t v, Sample s) {
    switch (s) {
        case Sample::U8:
            p[0] = v;
            break;
        case Sample::U8Inverted:
            p[0] = static_cast<uint8_t>(255 - v);
            break;
        case Sample::U16LE:
        case Sample::U16BE:
            write_u16(p, v * 257u, s == Sample::U16BE);
            break;
        default:
            write_u32(p, float_bits(v / 255.0f), s == Sample::F32BE);
            break;
    }
}

void read_row(const Layout& l, Mode mode, const uint8_t* __restrict in, uint8_t* __restrict out,
              int width) {
    const int bpp = bytes_per_pixel(mode);
    switch (l.kind) {
        case Kind::Packed:
        case Kind::PackedInverted: {
            const uint8_t on = l.kind == Kind::Packed ? 255 : 0;
            for (int x = 0; x < width; ++x)
                out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1 ? on : static_cast<uint8_t>(255 - on);
            return;
        }
        case Kind::Deep:
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = in + static_cast<size_t>(x) * l.sample_bytes;
                uint8_t* o = out + static_cast<size_t>(x) * bpp;
                if (mode == Mode::I16) {
                    const auto v = static_cast<uint16_t>(read_u16(p, l.sample == Sample::U16BE));
                    std::memcpy(o, &v, 2);
                } else if (mode == Mode::I) {
                    const int32_t v =
                        l.sample_bytes == 2
                            ? static_cast<int32_t>(read_u16(p, l.sample == Sample::U16BE))
                            : static_cast<int32_t>(read_u32(p, l.sample == Sample::I32BE));
                    std::memcpy(o, &v, 4);
                } else {
                    const float v = as_float(read_u32(p, l.sample == Sample::F32BE));
                    std::memcpy(o, &v, 4);
                }
            }
            return;
        case Kind::Bytes:
            break;
    }
    if (mode == Mode::One) {  // "1;8"
        for (int x = 0; x < width; ++x)
            out[x] = in[x] ? 255 : 0;
        return;
    }
    if (l.identity) {
        std::memcpy(out, in, static_cast<size_t>(width) * bpp);
        return;
    }
    const size_t step = l.channels.size() * l.sample_bytes;
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = in + x * step;
        uint8_t* o = out + static_cast<size_t>(x) * bpp;
        for (size_t c = 0; c < l.channels.size(); ++c)
            if (l.channels[c] >= 0)
                o[l.channels[c]] = read_byte_sample(p + c * l.sample_bytes, l.sample);
    }
}

void write_row(const Layout& l, Mode mode, const uint8_t* __restrict in, uint8_t* __restrict out,
               int width) {
    const int bpp = bytes_per_pixel(mode);
    switch (l.kind) {
        case Kind::Packed:
        case Kind::PackedInverted: {
            const bool white_set = l.kind == Kind::Packed;
            std::memset(out, 0, l.row_bytes(width));
            for (int x = 0; x < width; ++x)
                if ((in[x] != 0) == white_set)
                    out[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            return;
        }
        case Kind::Deep:
            for (int x = 0; x < width; ++x) {
                uint8_t* p = out + static_cast<size_t>(x) * l.sample_bytes;
                const uint8_t* i = in + static_cast<size_t>(x) * bpp;
                if (mode == Mode::I16) {
                    uint16_t v;
                    std::memcpy(&v, i, 2);
                    write_u16(p, v, l.sample == Sample::U16BE);
                } else if (mode == Mode::I) {
                    int32_t v;
                    std::memcpy(&v, i, 4);
                    if (l.sample_bytes == 2)
                        write_u16(p, static_cast<uint32_t>(std::clamp(v, 0, 65535)),
                                  l.sample == Sample::U16BE);
                    else
                        write_u32(p, static_cast<uint32_t>(v), l.sample == Sample::I32BE);
                } else {
                    uint32_t bits;
                    std::memcpy(&bits, i, 4);
                    write_u32(p, bits, l.sample == Sample::F32BE);
                }
            }
            return;
        case Kind::Bytes:
            break;
    }
    if (l.identity) {
        std::memcpy(out, in, static_cast<size_t>(width) * bpp);
        return;
    }
    const size_t step = l.channels.size() * l.sample_bytes;
    for (int x = 0; x < width; ++x) {
        uint8_t* p = out + x * step;
        const uint8_t* i = in + static_cast<size_t>(x) * bpp;
        for (size_t c = 0; c < l.channels.size(); ++c)
            write_byte_sample(p + c * l.sample_bytes, l.channels[c] >= 0 ? i[l.channels[c]] : 255,
                              l.sample);
    }
}

}  // namespace

size_t raw_size(Mode mode, int width, int height, std::string_view raw_mode) {
    check_pixel_budget(width, height, /*allow_empty=*/true);
    return checked_mul(parse(mode, raw_mode).row_bytes(width), static_cast<size_t>(height));
}

Image frombytes(Mode mode, int width, int height, std::span<const uint8_t> data,
                std::string_view raw_mode, size_t stride) {
    const Layout l = parse(mode, raw_mode);
    check_pixel_budget(width, height, /*allow_empty=*/true);
    const size_t row = l.row_bytes(width);
    if (stride == 0) stride = row;
    if (stride < row) throw Error("raw data: stride shorter than a row");
    const size_t need =
        height == 0 ? 0 : checked_add(checked_mul(stride, static_cast<size_t>(height - 1)), row);
    if (data.size() < need) throw Error("not enough image data");
    Image out(mode, width, height);
    if (mode == Mode::RGBA || mode == Mode::LA || mode == Mode::PA || mode == Mode::RGBX) {
        // Bands the layout lacks: alpha (and padding) opaque, the rest stays 0.
        bool alpha_given = false;
        const int last = out.bands() - 1;
        for (int c : l.channels)
            alpha_given |= c == last;
        if (!alpha_given)
            for (int y = 0; y < height; ++y) {
                uint8_t* o = out.row(y);
                for (int x = 0; x < width; ++x)
                    o[static_cast<size_t>(x) * out.pixel_size() + last] = 255;
            }
    }
    for (int y = 0; y < height; ++y)
        read_row(l, mode, data.data() + stride * static_cast<size_t>(y), out.row(y), width);
    return out;
}

std::vector<uint8_t> tobytes(const Image& image, std::string_view raw_mode) {
    const Layout l = parse(image.mode(), raw_mode);
    const size_t row = l.row_bytes(image.width());
    std::vector<uint8_t> out(checked_mul(row, static_cast<size_t>(image.height())));
    for (int y = 0; y < image.height(); ++y)
        write_row(l, image.mode(), image.row(y), out.data() + row * static_cast<size_t>(y),
                  image.width());
    return out;
}

}  // namespace imaging
