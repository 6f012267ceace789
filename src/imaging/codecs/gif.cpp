// GIF: our own block parser, LZW decoder (frames are found on open and decoded when sought) and
// writer.
//
// Reading: a single image is 'P' with the palette it uses (global or local, as long as the
// file has it), `transparency` and `background` indices. Animations are composed frame by
// frame with their disposal (keep, restore to background, restore to previous); they stay 'P'
// when every frame uses the global palette and one transparent index, so playback and saving
// keep the file's colours. Otherwise (local palettes or changing transparent indices) every
// frame is composed in 'RGBA', which shows each frame's own colours exactly. Restoring to the
// background clears to the transparent index ('P' with one) or to fully transparent ('RGBA'),
// as browsers and ImageMagick do; animations that restore to the background without having a
// transparent index are therefore composed in 'RGBA'. Indices past the palette read as 0.
// `duration` is the frame delay in ms, `loop` the NETSCAPE count.
//
// Writing: 'P' as it is, 'L' and '1' with grey palettes, colour images through an adaptive
// palette (alpha below 128 becomes one transparent entry); options interlace, transparency,
// background, and with save_all the extra frames with duration, disposal and loop.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/compose.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated GIF data";

struct GifFrame {
    Rect rect;
    bool interlaced = false;
    Palette local;  // empty: the global palette
    int transparency = -1;
    int disposal = 0;
    int delay_ms = -1;  // -1: no graphic control extension
    int min_code_size = 0;
    size_t data_offset = 0;  // first sub-block of the LZW data
    size_t data_size = 0;    // of all its sub-blocks
};

struct GifFile {
    int width = 0, height = 0;
    Palette global;
    int background = 0;
    int loop = -1;  // -1: no NETSCAPE extension
    std::vector<GifFrame> frames;
};

// Offset after a chain of data sub-blocks starting at `pos`, or npos when it runs off the end.
size_t skip_sub_blocks(std::span<const uint8_t> data, size_t pos) {
    while (pos < data.size()) {
        size_t n = data[pos];
        if (n == 0) return pos + 1;
        pos += 1 + n;
    }
    return std::string::npos;
}

Palette read_palette(ByteReader& r, int bits) {
    Palette p;
    auto bytes = r.take(3 * (size_t{1} << bits));
    p.rgb.assign(bytes.begin(), bytes.end());
    return p;
}

GifFile parse_gif(std::span<const uint8_t> data) {
    ByteReader r(data, TRUNCATED);
    r.skip(6);
    GifFile gif;
    gif.width = r.u16le();
    gif.height = r.u16le();
    const uint8_t flags = r.u8();
    gif.background = r.u8();
    r.skip(1);
    if (flags & 0x80) gif.global = read_palette(r, (flags & 7) + 1);

    GifFrame pending;  // graphic control values waiting for their image
    bool ended = false;
    while (r.remaining() > 0) {
        const uint8_t kind = r.u8();
        if (kind == 0x3b) {  // trailer
            ended = true;
            break;
        }
        if (kind == 0x21) {
            const uint8_t label = r.u8();
            const size_t start = r.pos();
            if (label == 0xf9 && r.remaining() >= 6 && data[start] >= 4) {
                const uint8_t packed = data[start + 1];
                pending.disposal = (packed >> 2) & 7;
                pending.delay_ms = 10 * (data[start + 2] | data[start + 3] << 8);
                pending.transparency = (packed & 1) ? data[start + 4] : -1;
            } else if (label == 0xff && r.remaining() >= 16 && data[start] == 11 &&
                       (std::memcmp(&data[start + 1], "NETSCAPE2.0", 11) == 0 ||
                        std::memcmp(&data[start + 1], "ANIMEXTS1.0", 11) == 0) &&
                       data[start + 12] >= 3 && data[start + 13] == 1) {
                gif.loop = data[start + 14] | data[start + 15] << 8;
            }
            size_t end = skip_sub_blocks(data, start);
            if (end == std::string::npos) break;  // a cut extension: keep what came before
            r.seek(end);
        } else if (kind == 0x2c) {
            GifFrame f = pending;
            pending = GifFrame{};
            const int x = r.u16le(), y = r.u16le(), w = r.u16le(), h = r.u16le();
            f.rect = {x, y, w, h};
            const uint8_t packed = r.u8();
            f.interlaced = packed & 0x40;
            if (packed & 0x80) f.local = read_palette(r, (packed & 7) + 1);
            f.min_code_size = r.u8();
            f.data_offset = r.pos();
            size_t end = skip_sub_blocks(data, r.pos());
            if (end == std::string::npos) {
                // The file ends inside this image: later frames are lost, a first one is not
                // enough to show anything.
                if (gif.frames.empty()) throw Error(TRUNCATED);
                break;
            }
            f.data_size = end - f.data_offset;
            if (w > 0 && h > 0) gif.frames.push_back(std::move(f));
            r.seek(end);
        } else {
            // Stray bytes: some encoders pad; stop at what we have.
            break;
        }
    }
    if (gif.frames.empty()) throw Error(ended ? "GIF file has no image" : TRUNCATED);
    if (gif.width == 0 || gif.height == 0) {
        // A zero logical screen: take the first frame's extent.
        gif.width = gif.frames[0].rect.x + gif.frames[0].rect.width;
        gif.height = gif.frames[0].rect.y + gif.frames[0].rect.height;
    }
    return gif;
}

// LZW-decodes one frame's indices into `out` (width x height, already sized), de-interlacing.
// Pixels the data does not reach keep the value they have. Returns how many pixels were
// written, in the order the data gives them.
size_t decode_lzw(std::span<const uint8_t> data, const GifFrame& f, Image& out) {
    const int w = f.rect.width, h = f.rect.height;
    const int min_bits = f.min_code_size;
    if (min_bits < 1 || min_bits > 11) throw Error("broken GIF data: bad code size");
    const int clear = 1 << min_bits, end_code = clear + 1;
    // The table: each code's string is its prefix code's string and one more byte. Every
    // entry's prefix is an older entry, so a chain is exactly `length` codes long.
    uint16_t prefix[4096];
    uint8_t suffix[4096];
    uint16_t length[4096];
    uint8_t stack[4097];
    for (int i = 0; i < clear; ++i)
        prefix[i] = 0xffff, suffix[i] = static_cast<uint8_t>(i), length[i] = 1;

    // Interlaced rows come in four passes.
    static const int start_row[4] = {0, 4, 2, 1}, step_row[4] = {8, 8, 4, 2};
    int pass = 0, row = 0, x = 0;
    int written = 0;  // complete rows
    uint8_t* line = out.row(0);
    auto next_row = [&] {
        x = 0;
        ++written;
        if (f.interlaced) {
            row += step_row[pass];
            while (row >= h && pass < 3)
                row = start_row[++pass];
        } else {
            ++row;
        }
        if (row < h) line = out.row(row);
    };
    auto count = [&] { return static_cast<size_t>(written) * static_cast<size_t>(w) + x; };

    int bits = min_bits + 1, next = clear + 2, previous = -1;
    uint32_t buffer = 0;
    int buffered = 0;
    uint8_t first = 0;
    size_t pos = f.data_offset;
    size_t block_left = 0;
    while (written < h) {
        // Refill from the sub-blocks.
        while (buffered < bits) {
            if (block_left == 0) {
                if (pos >= data.size() || data[pos] == 0) return count();
                block_left = data[pos++];
            }
            if (pos >= data.size()) return count();
            buffer |= static_cast<uint32_t>(data[pos++]) << buffered;
            buffered += 8;
            --block_left;
        }
        const int code = static_cast<int>(buffer & ((1u << bits) - 1));
        buffer >>= bits;
        buffered -= bits;
        if (code == clear) {
            bits = min_bits + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end_code) return count();
        if (previous < 0) {
            if (code >= clear) return count();  // broken: data must begin with a literal
            line[x] = static_cast<uint8_t>(code);
            if (++x == w) next_row();
            first = static_cast<uint8_t>(code);
            previous = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096)) return count();  // broken stream
        // A code one past the table is the previous string and its own first byte.
        const bool repeat = code == next;
        const int len = repeat ? length[previous] + 1 : length[code];
        if (len <= w - x) {
            // The whole string fits in the row: written from its end straight into the row.
            uint8_t* p = line + x + len;
            int c = code;
            if (repeat) *--p = first, c = previous;
            while (c >= clear) {
                *--p = suffix[c];
                c = prefix[c];
            }
            *--p = static_cast<uint8_t>(c);
            first = static_cast<uint8_t>(c);
            x += len;
            if (x == w) next_row();
        } else {
            // Across rows: through the stack, a pixel at a time.
            int sp = 0, c = code;
            if (repeat) stack[sp++] = first, c = previous;
            while (c >= clear) {
                stack[sp++] = suffix[c];
                c = prefix[c];
            }
            stack[sp++] = static_cast<uint8_t>(c);
            first = static_cast<uint8_t>(c);
            while (sp > 0 && written < h) {
                line[x] = stack[--sp];
                if (++x == w) next_row();
            }
        }
        if (next < 4096) {
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = first;
            length[next] = static_cast<uint16_t>(length[previous] + 1);
            ++next;
            if (next == (1 << bits) && bits < 12) ++bits;
        }
        previous = code;
    }
    return count();
}

// Indices past the palette read as 0.
void clamp_indices(Image& indices, int palette_size) {
    if (palette_size >= 256) return;
    for (int y = 0; y < indices.height(); ++y) {
        uint8_t* p = indices.row(y);
        for (int x = 0; x < indices.width(); ++x)
            if (p[x] >= palette_size) p[x] = 0;
    }
}

// One frame's indices, out-of-range values mapped to 0.
Image decode_indices(std::span<const uint8_t> data, const GifFrame& f, int palette_size) {
    check_pixel_budget(f.rect.width, f.rect.height);
    Image indices(Mode::P, f.rect.width, f.rect.height);
    decode_lzw(data, f, indices);
    clamp_indices(indices, palette_size);
    return indices;
}

class GifFrames : public FrameSource {
  public:
    GifFrames(std::shared_ptr<const Bytes> data, GifFile gif)
        : data_(std::move(data)), gif_(std::move(gif)) {
        // 'P' composition needs one palette and one transparent index throughout; a single
        // image keeps its own palette, local or global.
        palette_ = gif_.global;
        if (gif_.frames.size() == 1 && gif_.frames[0].local.size() > 0)
            palette_ = gif_.frames[0].local;
        bool one_palette = palette_.size() > 0;
        int transparency = -2;
        for (const GifFrame& f : gif_.frames) {
            if (f.local.size() > 0 && f.local != palette_) one_palette = false;
            if (f.transparency >= 0) {
                if (transparency == -2 || transparency == f.transparency)
                    transparency = f.transparency;
                else
                    one_palette = false;
            }
        }
        // Restoring to the background shows what is behind the image: without a transparent
        // index a 'P' canvas cannot, so such animations are composed in 'RGBA'.
        bool clears = false;
        for (const GifFrame& f : gif_.frames)
            clears = clears || f.disposal == 2;
        if (clears && transparency < 0 && gif_.frames.size() > 1) one_palette = false;
        paletted_ = one_palette;
        transparency_ = transparency >= 0 ? transparency : -1;
    }

    int frame_count() const override { return static_cast<int>(gif_.frames.size()); }

    void seek(Image& image, int index) override {
        if (!data_) throw Error("image file is closed");
        const GifFrame& f = gif_.frames[static_cast<size_t>(index)];
        if (gif_.frames.size() == 1 && paletted_ && f.rect.x == 0 && f.rect.y == 0 &&
            f.rect.width == gif_.width && f.rect.height == gif_.height) {
            // A single image over the whole screen is its indices: decoded straight into the
            // result, no canvas to clear, compose and copy. A transparent pixel shows the
            // canvas's clear index, which is the transparent index itself (or an index past the
            // palette, which reads as 0 either way).
            Image out = Image::uninitialized(Mode::P, f.rect.width, f.rect.height);
            if (f.interlaced) std::memset(out.data(), clear_index(), out.byte_size());
            const size_t done = decode_lzw(*data_, f, out);
            if (!f.interlaced)
                std::memset(out.data() + done, clear_index(), out.byte_size() - done);
            clamp_indices(out, palette_.size());
            out.set_palette(palette_);
            image.swap_pixels(out);
            describe(image, f);
            return;
        }
        if (canvas_index_ < 0 || index < canvas_index_) {
            canvas_ = Image(paletted_ ? Mode::P : Mode::RGBA, gif_.width, gif_.height);
            if (paletted_) {
                canvas_.set_palette(palette_);
                uint8_t fill = clear_index();
                fill_rect(canvas_, {0, 0, gif_.width, gif_.height}, &fill);
            }
            canvas_index_ = -1;
        }
        while (canvas_index_ < index)
            step();
        Image out = canvas_.copy();
        image.swap_pixels(out);
        describe(image, f);
    }

    void close() override { data_.reset(); }

    bool paletted() const { return paletted_; }

    void describe(Image& image, const GifFrame& f) const {
        image.info_erase("transparency");
        if (paletted_ && transparency_ >= 0) image.info_set("transparency", transparency_);
        image.info_set("background", gif_.background);
        if (gif_.loop >= 0) image.info_set("loop", gif_.loop);
        if (f.delay_ms >= 0)
            image.info_set("duration", f.delay_ms);
        else
            image.info_erase("duration");
    }

  private:
    uint8_t clear_index() const {
        int index = transparency_ >= 0 ? transparency_ : gif_.background;
        return static_cast<uint8_t>(index < palette_.size() ? index : 0);
    }

    void step() {
        const int next = canvas_index_ + 1;
        if (canvas_index_ >= 0) {
            const GifFrame& prev = gif_.frames[static_cast<size_t>(canvas_index_)];
            if (prev.disposal == 2) {
                uint8_t clear[4] = {clear_index(), 0, 0, 0};
                if (!paletted_) clear[0] = 0;
                fill_rect(canvas_, prev.rect, clear);
            } else if (prev.disposal == 3) {
                restore_rect(canvas_, saved_, prev.rect);
            }
        }
        const GifFrame& f = gif_.frames[static_cast<size_t>(next)];
        if (f.disposal == 3) saved_ = crop_rect(canvas_, f.rect);
        const Palette& palette = f.local.size() > 0 ? f.local : gif_.global;
        Image indices = decode_indices(*data_, f, palette.size());
        if (paletted_) {
            // Transparent pixels leave the canvas as it is.
            Rect r = clip_rect(canvas_, f.rect);
            for (int y = r.y; y < r.y + r.height; ++y) {
                const uint8_t* s = indices.row(y - f.rect.y) + (r.x - f.rect.x);
                uint8_t* d = canvas_.row(y) + r.x;
                for (int x = 0; x < r.width; ++x)
                    if (s[x] != f.transparency) d[x] = s[x];
            }
        } else {
            if (palette.size() > 0) indices.set_palette(palette);
            if (f.transparency >= 0) indices.info_set("transparency", f.transparency);
            paste(canvas_, to_rgba(indices), f.rect.x, f.rect.y, true);
        }
        canvas_index_ = next;
    }

    std::shared_ptr<const Bytes> data_;
    GifFile gif_;
    Palette palette_;
    bool paletted_ = true;
    int transparency_ = -1;
    Image canvas_;
    Image saved_;
    int canvas_index_ = -1;
};

bool accept_gif(std::span<const uint8_t> head) {
    return head.size() >= 6 && (std::memcmp(head.data(), "GIF87a", 6) == 0 ||
                                std::memcmp(head.data(), "GIF89a", 6) == 0);
}

Image open_gif(std::shared_ptr<const Bytes> data) {
    GifFile gif = parse_gif(*data);
    check_pixel_budget(gif.width, gif.height);
    for (const GifFrame& f : gif.frames) {
        check_pixel_budget(f.rect.width, f.rect.height);
        // A code of at most 12 bits stands for at most 4096 pixels: a frame whose data cannot
        // cover it even so is refused before anything is allocated.
        check_encoded_size(uint64_t{static_cast<uint32_t>(f.rect.width)} *
                               static_cast<uint32_t>(f.rect.height) / 2731,
                           f.data_size, TRUNCATED);
    }
    // The logical screen around the frames shows the background, coded by nothing at all.
    check_unbounded_coding(gif.width, gif.height, data->size(), uint64_t{1} << 16, "GIF");
    const bool animated = gif.frames.size() > 1;
    Image image;
    auto source = std::make_shared<GifFrames>(data, std::move(gif));
    source->seek(image, 0);
    if (animated) image.set_frame_source(source, 0);
    return image;
}

// ---------------------------------------------------------------------------------------
// Writing

// Bits for a colour table of `palette`: tables hold a power of two entries, at least 2.
int table_bits(const Palette& palette) {
    int bits = 1;
    while ((1 << bits) < palette.size())
        ++bits;
    return bits;
}

// The table, padded with black to its power of two.
void put_color_table(Bytes& out, const Palette& palette, int bits) {
    put_bytes(out, palette.rgb);
    out.resize(out.size() + 3 * ((size_t{1} << bits) - static_cast<size_t>(palette.size())), 0);
}

// LZW compression of GIF image data, written in one pass over the indices. The code stream is
// the usual one (and the one giflib writes): a clear code first, then the longest known string
// at each step; codes widen as soon as the next code to assign needs another bit, and a full
// table (4095 codes) is answered with a clear code and a fresh table.
class LzwEncoder {
  public:
    explicit LzwEncoder(int code_size)
        : code_size_(code_size), clear_(1u << code_size), end_(clear_ + 1) {
        restart();
    }

    // Compresses `count` indices, which must fit in the code size; may be called again for the
    // next row. `out` needs room for 2 bytes per index and 16 more per call.
    uint8_t* add(const uint8_t* pixels, size_t count, uint8_t* out) {
        size_t i = 0;
        if (!started_) {
            started_ = true;
            out = emit(clear_, out);
            if (count == 0) return out;
            current_ = pixels[i++];
        }
        uint32_t current = current_;
        for (; i < count; ++i) {
            const uint32_t pixel = pixels[i];
            const uint32_t key = current << 8 | pixel;
            uint32_t slot = hash(key);
            uint32_t entry;
            while ((entry = table_[slot]) != EMPTY && entry >> 12 != key)
                slot = (slot + 1) & (TABLE_SIZE - 1);
            if (entry != EMPTY) {
                current = entry & 0xfffu;
                continue;
            }
            out = emit(current, out);
            current = pixel;
            if (next_ >= MAX_CODE) {
                out = emit(clear_, out);
                restart();
            } else {
                table_[slot] = key << 12 | next_++;
            }
        }
        current_ = current;
        return out;
    }

    // The last string, the end code and the bits left over.
    uint8_t* finish(uint8_t* out) {
        if (started_) out = emit(current_, out);
        out = emit(end_, out);
        while (bits_ > 0) {
            *out++ = static_cast<uint8_t>(buffer_);
            buffer_ >>= 8;
            bits_ -= 8;
        }
        return out;
    }

  private:
    static constexpr uint32_t TABLE_SIZE = 8192;  // twice the codes: short probe chains
    static constexpr uint32_t MAX_CODE = 4095;
    static constexpr uint32_t EMPTY = 0xffffffffu;  // no key (code 4094 at most) makes this

    static uint32_t hash(uint32_t key) { return (key * 2654435761u) >> 19; }  // top 13 bits

    void restart() {
        std::fill(table_.begin(), table_.end(), EMPTY);
        next_ = end_ + 1;
        width_ = code_size_ + 1;
        limit_ = 1u << width_;
    }

    uint8_t* emit(uint32_t code, uint8_t* out) {
        buffer_ |= uint64_t{code} << bits_;
        bits_ += width_;
        while (bits_ >= 8) {
            *out++ = static_cast<uint8_t>(buffer_);
            buffer_ >>= 8;
            bits_ -= 8;
        }
        if (next_ >= limit_) limit_ = 1u << ++width_;
        return out;
    }

    int code_size_;
    uint32_t clear_, end_;
    uint32_t next_ = 0, limit_ = 0;
    int width_ = 0;
    uint64_t buffer_ = 0;
    int bits_ = 0;
    bool started_ = false;
    uint32_t current_ = 0;
    std::array<uint32_t, TABLE_SIZE> table_;
};

// Image data: the code size, the LZW stream in sub-blocks of up to 255 bytes, an empty block.
// Rows go in file order (the interlace passes when interlacing); indices beyond the colour
// table are cut to its bits, as decoders would read them anyway.
void put_image_data(Bytes& out, const Image& px, int table_bits, bool interlace) {
    const int code_size = std::max(table_bits, 2);
    put_u8(out, static_cast<unsigned>(code_size));
    const size_t width = static_cast<size_t>(px.width());
    Bytes stream(checked_add(checked_mul(checked_mul(width, 2), static_cast<size_t>(px.height())),
                             checked_mul(static_cast<size_t>(px.height()) + 2, 16)));
    uint8_t* end = stream.data();
    LzwEncoder lzw(code_size);
    const uint8_t mask = static_cast<uint8_t>((1u << code_size) - 1);
    std::vector<uint8_t> masked(mask == 0xff ? 0 : width);
    static const int start_row[4] = {0, 4, 2, 1}, step_row[4] = {8, 8, 4, 2};
    const int passes = interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = interlace ? start_row[pass] : 0, step = interlace ? step_row[pass] : 1;
        for (int y = first; y < px.height(); y += step) {
            const uint8_t* row = px.row(y);
            if (!masked.empty()) {
                for (size_t x = 0; x < width; ++x)
                    masked[x] = row[x] & mask;
                row = masked.data();
            }
            end = lzw.add(row, width, end);
        }
    }
    end = lzw.finish(end);
    const size_t size = static_cast<size_t>(end - stream.data());
    out.reserve(out.size() + size + size / 255 + 2);
    for (size_t at = 0; at < size; at += 255) {
        const size_t n = std::min<size_t>(255, size - at);
        put_u8(out, static_cast<unsigned>(n));
        out.insert(out.end(), stream.data() + at, stream.data() + at + n);
    }
    put_u8(out, 0);
}

// A frame as palette indices: 'P' as it is, 'L' and '1' with grey palettes, colour images
// through an adaptive palette.
struct IndexedFrame {
    const Image* image;
    Image owned;  // indices made here, used instead of `image` when present
    Palette palette;
    int transparency = -1;

    const Image& pixels() const { return owned.empty() ? *image : owned; }
};

IndexedFrame index_frame(const Image& image, const SaveOptions& options) {
    IndexedFrame f{&image, {}, {}, -1};
    switch (image.mode()) {
        case Mode::P:
            f.palette = image.palette();
            break;
        case Mode::L:
            f.palette = Palette::greyscale(256);
            break;
        case Mode::One: {
            f.palette = Palette::greyscale(2);
            f.owned = Image(Mode::P, image.width(), image.height());
            for (int y = 0; y < image.height(); ++y) {
                const uint8_t* s = image.row(y);
                uint8_t* d = f.owned.row(y);
                for (int x = 0; x < image.width(); ++x)
                    d[x] = s[x] ? 1 : 0;
            }
            break;
        }
        case Mode::RGB:
        case Mode::RGBA:
        case Mode::LA:
        case Mode::PA:
        case Mode::CMYK: {
            // Colour images get an adaptive palette; pixels less than half opaque become one
            // extra, transparent entry.
            const bool alpha = mode_info(image.mode()).has_alpha;
            ConvertOptions adaptive;
            adaptive.palette_kind = PaletteKind::Adaptive;
            adaptive.colors = alpha ? 255 : 256;
            Image rgb = image.mode() == Mode::RGB ? Image{} : convert(image, Mode::RGB);
            f.owned = convert(image.mode() == Mode::RGB ? image : rgb, Mode::P, adaptive);
            f.palette = f.owned.palette();
            if (alpha) {
                const int clear = f.palette.size();
                const int step = image.pixel_size();
                bool any = false;
                for (int y = 0; y < image.height(); ++y) {
                    const uint8_t* s = image.row(y);
                    uint8_t* d = f.owned.row(y);
                    for (int x = 0; x < image.width(); ++x) {
                        if (s[step * x + step - 1] >= 128) continue;
                        d[x] = static_cast<uint8_t>(clear);
                        any = true;
                    }
                }
                if (any) {
                    f.palette.rgb.insert(f.palette.rgb.end(), {0, 0, 0});
                    f.transparency = clear;
                    return f;
                }
            }
            break;
        }
        default:
            throw ModeError("GIF: mode " + std::string(image.mode_name()) + " not supported");
    }
    const InfoValue* t = options.get("transparency");
    if (!t) t = image.info_get("transparency");
    if (t && t->is_int() && t->as_int() >= 0 && t->as_int() < 256)
        f.transparency = static_cast<int>(t->as_int());
    return f;
}

void write_gif(const Image& image, Bytes& out, const SaveOptions& options) {
    require_pixels(image, "GIF");
    std::vector<const Image*> images{&image};
    const bool animate = options.get_bool("save_all", false);
    if (animate)
        images.insert(images.end(), options.append_images.begin(), options.append_images.end());
    std::vector<IndexedFrame> frames;
    for (const Image* im : images) {
        if (im->width() > 65535 || im->height() > 65535) throw Error("image too large for GIF");
        frames.push_back(index_frame(*im, options));
    }
    const bool interlace = options.get_bool("interlace", false);
    int screen_w = 0, screen_h = 0;
    for (const Image* im : images) {
        screen_w = std::max(screen_w, im->width());
        screen_h = std::max(screen_h, im->height());
    }
    int background = static_cast<int>(options.get_int("background", 0));
    if (background < 0 || background > 255) background = 0;
    int default_duration = -1;
    if (const InfoValue* d = image.info_get("duration"); d && d->is_number())
        default_duration = static_cast<int>(d->as_double());

    // Header and logical screen with the first frame's palette as the global table.
    const int global_bits = table_bits(frames[0].palette);
    put_text(out, "GIF89a");
    put_u16le(out, static_cast<unsigned>(screen_w));
    put_u16le(out, static_cast<unsigned>(screen_h));
    put_u8(out, 0x80u | static_cast<unsigned>(global_bits - 1) << 4 |
                    static_cast<unsigned>(global_bits - 1));
    put_u8(out, static_cast<unsigned>(background));
    put_u8(out, 0);  // square pixels
    put_color_table(out, frames[0].palette, global_bits);

    if (animate && frames.size() > 1) {
        const int loop = static_cast<int>(options.get_int("loop", 0));
        put_bytes(out, std::array<uint8_t, 3>{0x21, 0xff, 11});
        put_text(out, "NETSCAPE2.0");
        put_bytes(out, std::array<uint8_t, 5>{3, 1, static_cast<uint8_t>(loop & 0xff),
                                              static_cast<uint8_t>(loop >> 8 & 0xff), 0});
    }

    for (size_t i = 0; i < frames.size(); ++i) {
        const IndexedFrame& f = frames[i];
        const Image& px = f.pixels();
        const int duration = options.get_frame_int("duration", i, default_duration);
        const int disposal = options.get_frame_int("disposal", i, 0);
        if (duration >= 0 || f.transparency >= 0 || disposal > 0) {
            const unsigned delay =
                static_cast<unsigned>(std::clamp((std::max(duration, 0) + 5) / 10, 0, 65535));
            put_bytes(out, std::array<uint8_t, 3>{0x21, 0xf9, 4});
            put_u8(out, static_cast<unsigned>(std::clamp(disposal, 0, 3)) << 2 |
                            (f.transparency >= 0 ? 1u : 0u));
            put_u16le(out, delay);
            put_u8(out, f.transparency >= 0 ? static_cast<unsigned>(f.transparency) : 0xffu);
            put_u8(out, 0);
        }
        // Later frames with another palette carry it as a local table.
        const bool local = i > 0 && f.palette != frames[0].palette;
        const int bits = local ? table_bits(f.palette) : global_bits;
        put_u8(out, 0x2c);
        put_u16le(out, 0);
        put_u16le(out, 0);
        put_u16le(out, static_cast<unsigned>(px.width()));
        put_u16le(out, static_cast<unsigned>(px.height()));
        put_u8(out,
               (local ? 0x80u | static_cast<unsigned>(bits - 1) : 0u) | (interlace ? 0x40u : 0u));
        if (local) put_color_table(out, f.palette, bits);
        put_image_data(out, px, bits, interlace);
    }
    put_u8(out, 0x3b);
}

}  // namespace

void register_gif() {
    register_reader({"GIF", accept_gif, open_gif});
    register_writer("GIF", write_gif);
    register_extensions("GIF", {".gif"});
}

}  // namespace imaging::codec
