// IM (the IFUNC image format): a text header of "Key: value" lines ended by Ctrl-Z (0x1A) and
// padded to a 512-byte block, a 768-byte palette ("Lut", one plane of 256 values per colour)
// for palette images, then the pixels. Rows are stored bottom row first, and images of several
// bands keep each row as consecutive planes (all red values of the row, then green, ...).
// 'I', 'F' and 'I;16' samples are little-endian ("L 16B" is big-endian 16-bit). A file may hold
// several images of one size one after another ("File size (no of images)"); they are frames.
// Every mode but 'HSV' and 'LAB' is written.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated IM data";
constexpr size_t BLOCK = 512;
constexpr size_t LUT_SIZE = 768;
// A header larger than this is not an IM header (real ones are one block).
constexpr size_t MAX_HEADER = 64 * 1024;

enum class Layout { Bits, Planes, Int32, Float32, U16Le, U16Be };

struct ImType {
    std::string_view name;  // the "Image type" value
    Mode mode;
    Layout layout;
};

// Types written by this codec come first, so that writing finds them; later rows are
// spellings other IFUNC writers use.
constexpr ImType TYPES[] = {
    {"0 1 image", Mode::One, Layout::Bits},     {"Greyscale image", Mode::L, Layout::Planes},
    {"LA image", Mode::LA, Layout::Planes},     {"RGB image", Mode::RGB, Layout::Planes},
    {"RGBA image", Mode::RGBA, Layout::Planes}, {"RGBX image", Mode::RGBX, Layout::Planes},
    {"CMYK image", Mode::CMYK, Layout::Planes}, {"YCC image", Mode::YCbCr, Layout::Planes},
    {"L 32S image", Mode::I, Layout::Int32},    {"L 32F image", Mode::F, Layout::Float32},
    {"L 16 image", Mode::I16, Layout::U16Le},   {"L 16B image", Mode::I16, Layout::U16Be},
    {"1 image", Mode::One, Layout::Bits},       {"Grayscale image", Mode::L, Layout::Planes},
    {"L image", Mode::L, Layout::Planes},       {"P image", Mode::P, Layout::Planes},
    {"PA image", Mode::PA, Layout::Planes},     {"I 32S image", Mode::I, Layout::Int32},
    {"F 32F image", Mode::F, Layout::Float32},  {"L 16L image", Mode::I16, Layout::U16Le},
};

constexpr std::string_view KEYS[] = {
    "Image type:", "Name:", "Image size (x*y):", "File size (no of images):"};

bool accept_im(std::span<const uint8_t> h) {
    std::string_view text(reinterpret_cast<const char*>(h.data()), std::min<size_t>(h.size(), 64));
    for (std::string_view key : KEYS)
        if (text.starts_with(key)) return true;
    return false;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool parse_int(std::string_view s, int64_t& out) {
    s = trim(s);
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

struct ImHeader {
    const ImType* type = nullptr;
    int width = 0, height = 0;
    int64_t images = 1;
    bool lut = false;
    std::string name;
    size_t data_offset = 0;
};

ImHeader parse_header(std::span<const uint8_t> data) {
    const size_t limit = std::min(data.size(), MAX_HEADER);
    const auto* begin = data.data();
    const auto* end_mark = std::find(begin, begin + limit, uint8_t{0x1A});
    if (end_mark == begin + limit) throw Error("bad IM header");
    const size_t mark = static_cast<size_t>(end_mark - begin);
    ImHeader h;
    h.data_offset = (mark / BLOCK + 1) * BLOCK;
    std::string_view text(reinterpret_cast<const char*>(begin), mark);
    text = text.substr(0, text.find('\0'));  // the padding before Ctrl-Z
    bool have_size = false;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (key == "Image type") {
            h.type = nullptr;
            for (const ImType& t : TYPES)
                if (t.name == value) h.type = &t;
            if (!h.type) throw Error("unsupported IM image type: " + std::string(value));
        } else if (key == "Image size (x*y)") {
            const size_t star = value.find('*');
            int64_t w = 0, ht = 0;
            if (star == std::string_view::npos || !parse_int(value.substr(0, star), w) ||
                !parse_int(value.substr(star + 1), ht) || w <= 0 || ht <= 0 || w > INT32_MAX ||
                ht > INT32_MAX)
                throw Error("bad IM image size");
            h.width = static_cast<int>(w);
            h.height = static_cast<int>(ht);
            have_size = true;
        } else if (key == "File size (no of images)") {
            if (!parse_int(value, h.images) || h.images < 1) throw Error("bad IM image count");
        } else if (key == "Lut") {
            h.lut = true;
        } else if (key == "Name") {
            h.name = std::string(value);
        }
    }
    if (!h.type) throw Error("IM header has no image type");
    if (!have_size) throw Error("IM header has no image size");
    return h;
}

Mode mode_of(const ImHeader& h) {
    // A palette turns grey images into palette images.
    if (h.lut && h.type->mode == Mode::L) return Mode::P;
    if (h.lut && h.type->mode == Mode::LA) return Mode::PA;
    return h.type->mode;
}

size_t row_bytes(Layout layout, Mode mode, int width) {
    const size_t w = static_cast<size_t>(width);
    switch (layout) {
        case Layout::Bits:
            return (w + 7) / 8;
        case Layout::Planes:
            return checked_mul(w, static_cast<size_t>(band_count(mode)));
        case Layout::Int32:
        case Layout::Float32:
            return checked_mul(w, 4);
        case Layout::U16Le:
        case Layout::U16Be:
            return checked_mul(w, 2);
    }
    return 0;
}

// One stored row into one image row.
void unpack_row(Layout layout, int bands, const uint8_t* __restrict src, uint8_t* __restrict dst,
                int width) {
    const size_t w = static_cast<size_t>(width);
    switch (layout) {
        case Layout::Bits:
            for (size_t x = 0; x < w; ++x)
                dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            break;
        case Layout::Planes:
            for (int b = 0; b < bands; ++b) {
                const uint8_t* plane = src + static_cast<size_t>(b) * w;
                for (size_t x = 0; x < w; ++x)
                    dst[x * static_cast<size_t>(bands) + static_cast<size_t>(b)] = plane[x];
            }
            break;
        case Layout::Int32:
        case Layout::Float32:
            for (size_t x = 0; x < 4 * w; x += 4) {
                const uint32_t v = static_cast<uint32_t>(src[x]) |
                                   static_cast<uint32_t>(src[x + 1]) << 8 |
                                   static_cast<uint32_t>(src[x + 2]) << 16 |
                                   static_cast<uint32_t>(src[x + 3]) << 24;
                std::memcpy(dst + x, &v, 4);
            }
            break;
        case Layout::U16Le:
        case Layout::U16Be: {
            const bool big = layout == Layout::U16Be;
            for (size_t x = 0; x < 2 * w; x += 2) {
                const uint16_t v = big ? static_cast<uint16_t>(src[x] << 8 | src[x + 1])
                                       : static_cast<uint16_t>(src[x + 1] << 8 | src[x]);
                std::memcpy(dst + x, &v, 2);
            }
            break;
        }
    }
}

class ImFrames : public FrameSource {
  public:
    ImFrames(std::shared_ptr<const Bytes> data, ImHeader header, Palette palette,
             size_t pixels_offset, size_t frame_bytes)
        : data_(std::move(data)),
          header_(std::move(header)),
          palette_(std::move(palette)),
          pixels_offset_(pixels_offset),
          frame_bytes_(frame_bytes) {}

    int frame_count() const override { return static_cast<int>(header_.images); }

    void seek(Image& image, int index) override {
        if (!data_) throw Error("image file is closed");
        const Mode mode = mode_of(header_);
        Image frame(mode, header_.width, header_.height);
        if (mode == Mode::P || mode == Mode::PA) frame.set_palette(palette_);
        const Layout layout = header_.type->layout;
        const size_t stored_row = row_bytes(layout, mode, header_.width);
        const uint8_t* src =
            data_->data() + pixels_offset_ + frame_bytes_ * static_cast<size_t>(index);
        for (int y = header_.height - 1; y >= 0; --y, src += stored_row)
            unpack_row(layout, frame.bands(), src, frame.row(y), header_.width);
        image.swap_pixels(frame);
    }

    void close() override { data_.reset(); }

  private:
    std::shared_ptr<const Bytes> data_;
    ImHeader header_;
    Palette palette_;
    size_t pixels_offset_;
    size_t frame_bytes_;
};

Image open_im(std::shared_ptr<const Bytes> file) {
    std::span<const uint8_t> data(*file);
    ImHeader header = parse_header(data);
    const Mode mode = mode_of(header);
    check_pixel_budget(header.width, header.height);
    if (header.images > INT32_MAX) throw Error("bad IM image count");
    ByteReader r(data, TRUNCATED);
    r.seek(header.data_offset);
    Palette palette;
    if (header.lut) {
        auto lut = r.take(LUT_SIZE);
        palette.rgb.resize(LUT_SIZE);
        for (size_t i = 0; i < 256; ++i)
            for (size_t c = 0; c < 3; ++c)
                palette.rgb[3 * i + c] = lut[256 * c + i];
    }
    const size_t frame_bytes = checked_mul(row_bytes(header.type->layout, mode, header.width),
                                           static_cast<size_t>(header.height));
    if (checked_mul(frame_bytes, static_cast<size_t>(header.images)) > r.remaining()) r.fail();
    const bool frames = header.images > 1;
    const std::string name = header.name;
    auto source = std::make_shared<ImFrames>(file, std::move(header), std::move(palette), r.pos(),
                                             frame_bytes);
    Image image;
    source->seek(image, 0);
    if (!name.empty()) image.info_set("name", name);
    if (frames) image.set_frame_source(source, 0);
    return image;
}

void pack_row(Layout layout, int bands, const uint8_t* __restrict src, uint8_t* __restrict dst,
              int width) {
    const size_t w = static_cast<size_t>(width);
    switch (layout) {
        case Layout::Bits:
            std::memset(dst, 0, (w + 7) / 8);
            for (size_t x = 0; x < w; ++x)
                if (src[x]) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            break;
        case Layout::Planes:
            for (int b = 0; b < bands; ++b) {
                uint8_t* plane = dst + static_cast<size_t>(b) * w;
                for (size_t x = 0; x < w; ++x)
                    plane[x] = src[x * static_cast<size_t>(bands) + static_cast<size_t>(b)];
            }
            break;
        case Layout::Int32:
        case Layout::Float32:
            for (size_t x = 0; x < 4 * w; x += 4) {
                uint32_t v;
                std::memcpy(&v, src + x, 4);
                for (int k = 0; k < 4; ++k)
                    dst[x + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
            }
            break;
        case Layout::U16Le:
        case Layout::U16Be:
            for (size_t x = 0; x < 2 * w; x += 2) {
                uint16_t v;
                std::memcpy(&v, src + x, 2);
                dst[x] = static_cast<uint8_t>(v);
                dst[x + 1] = static_cast<uint8_t>(v >> 8);
            }
            break;
    }
}

void write_im(const Image& image, Bytes& out, const SaveOptions& options) {
    require_mode(image,
                 {Mode::One, Mode::L, Mode::P, Mode::LA, Mode::PA, Mode::RGB, Mode::RGBA,
                  Mode::RGBX, Mode::CMYK, Mode::YCbCr, Mode::I, Mode::F, Mode::I16},
                 "IM");
    const bool lut = image.mode() == Mode::P || image.mode() == Mode::PA;
    const Mode stored = image.mode() == Mode::P    ? Mode::L
                        : image.mode() == Mode::PA ? Mode::LA
                                                   : image.mode();
    const ImType* type = nullptr;
    for (const ImType& t : TYPES)
        if (!type && t.mode == stored) type = &t;

    std::string header = "Image type: " + std::string(type->name) + "\r\n";
    // The name is the file's own name in other writers; keep it short enough for one block.
    std::string name = options.get_text("name");
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return c == '\r' || c == '\n' || c == 0x1A; }),
               name.end());
    if (!name.empty()) header += "Name: " + name.substr(0, 100) + "\r\n";
    header += "Image size (x*y): " + std::to_string(image.width()) + "*" +
              std::to_string(image.height()) + "\r\n";
    header += "File size (no of images): 1\r\n";
    if (lut) header += "Lut: 1\r\n";
    const size_t start = out.size();
    put_text(out, header);
    out.resize(start + BLOCK - 1, 0);
    out.push_back(0x1A);
    if (lut) {
        const Palette& p = image.palette();
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i)
                out.push_back(i < p.size() ? p.rgb[3 * static_cast<size_t>(i) + c] : 0);
    }
    const size_t stored_row = row_bytes(type->layout, stored, image.width());
    const size_t pixels = out.size();
    out.resize(checked_add(pixels, checked_mul(stored_row, static_cast<size_t>(image.height()))));
    uint8_t* dst = out.data() + pixels;
    for (int y = image.height() - 1; y >= 0; --y, dst += stored_row)
        pack_row(type->layout, image.bands(), image.row(y), dst, image.width());
}

}  // namespace

void register_im() {
    register_reader({"IM", accept_im, open_im});
    register_writer("IM", write_im);
    register_extensions("IM", {".im"});
}

}  // namespace imaging::codec
