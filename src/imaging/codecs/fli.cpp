// FLI/FLC (Autodesk Animator animations): a 128-byte header (magic 0xAF11 for FLI, 0xAF12 for
// FLC), then frame chunks (0xF1FA), each holding sub-chunks that change the palette or the
// pixels of the previous frame:
//   COLOR_256 (4) and COLOR_64 (11, six-bit components) palette packets;
//   SS2 (7, FLC word deltas), LC (12, FLI byte deltas), BLACK (13), BRUN (15, a whole frame
//   run-length coded), COPY (16, a whole frame uncompressed); others are skipped.
// Frames are 'P' images carrying the palette in force at that frame; `duration` is the header
// speed in milliseconds (FLI counts 1/70 s jiffies). Frames are decoded in order, so seeking
// backwards starts again from the first frame.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated FLI data";
constexpr char BAD_DATA[] = "bad FLI frame data";
constexpr uint16_t MAGIC_FLI = 0xAF11, MAGIC_FLC = 0xAF12;
constexpr uint16_t FRAME_CHUNK = 0xF1FA;
constexpr size_t HEADER_SIZE = 128;
constexpr size_t FRAME_HEADER = 16;

enum Chunk : uint16_t {
    COLOR_256 = 4,
    DELTA_FLC = 7,
    COLOR_64 = 11,
    DELTA_FLI = 12,
    BLACK = 13,
    BYTE_RUN = 15,
    FLI_COPY = 16,
};

bool accept_fli(std::span<const uint8_t> h) {
    if (h.size() < 16) return false;
    const unsigned magic = h[4] | h[5] << 8;
    const unsigned depth = h[12] | h[13] << 8;
    return (magic == MAGIC_FLI || magic == MAGIC_FLC) && (depth == 8 || depth == 0);
}

struct FliFile {
    int width = 0, height = 0;
    int duration = 0;
    std::vector<std::span<const uint8_t>> frames;  // frame chunks without their header
};

FliFile parse_fli(std::span<const uint8_t> data) {
    ByteReader r(data, TRUNCATED);
    r.skip(4);
    const uint16_t magic = r.u16le();
    const unsigned count = r.u16le();
    FliFile f;
    f.width = r.u16le();
    f.height = r.u16le();
    r.skip(4);  // depth, flags
    const uint32_t speed = magic == MAGIC_FLI ? r.u16le() : r.u32le();
    // One jiffy is 1/70 s.
    f.duration = static_cast<int>(magic == MAGIC_FLI ? speed * 1000 / 70
                                                     : std::min<uint32_t>(speed, INT32_MAX));
    check_pixel_budget(f.width, f.height);
    // A frame coded as a whole (BRUN) takes at least two bytes for 127 pixels, but a BLACK
    // chunk or an empty frame stands for any number of pixels.
    check_unbounded_coding(f.width, f.height, data.size(), uint64_t{1} << 16, "FLI");
    if (count == 0) throw Error("FLI file has no frames");
    // An FLC header says where its first frame is, past any prefix chunk or other data; when
    // it points at no frame the chunks after the header are read instead.
    size_t first = HEADER_SIZE;
    if (magic == MAGIC_FLC && data.size() >= 84) {
        const size_t at = data[80] | data[81] << 8 | data[82] << 16 | size_t{data[83]} << 24;
        if (at > HEADER_SIZE && at <= data.size() - 6 &&
            (data[at + 4] | data[at + 5] << 8) == FRAME_CHUNK)
            first = at;
    }
    r.seek(first);
    // Frame chunks follow one another; prefix (0xF100) and other chunks between them are
    // skipped. A writer may count a pad byte the file does not have in the size of its last
    // chunk, or end the last frame beyond the size it wrote: the last frame read takes the
    // rest of the file, its sub-chunks still bounded by it.
    while (f.frames.size() < count) {
        const size_t start = r.pos();
        const uint32_t size = r.u32le();
        const uint16_t type = r.u16le();
        if (size < 6) throw Error(TRUNCATED);
        const size_t end =
            size > data.size() - start ? data.size() : start + static_cast<size_t>(size);
        if (type == FRAME_CHUNK) {
            if (end - start < FRAME_HEADER) throw Error(TRUNCATED);
            const bool last = f.frames.size() + 1 == count;
            f.frames.push_back(data.subspan(start + 6, (last ? data.size() : end) - start - 6));
        } else if (end != start + size) {
            throw Error(TRUNCATED);
        }
        r.seek(end);
    }
    return f;
}

// Checks that `n` bytes fit at column `x` of a row of `width`.
void check_span(size_t x, size_t n, size_t width) {
    if (x > width || n > width - x) throw Error(BAD_DATA);
}

void read_palette(ByteReader& r, Palette& palette, bool six_bit) {
    const unsigned packets = r.u16le();
    size_t index = 0;
    for (unsigned p = 0; p < packets; ++p) {
        index += r.u8();
        size_t count = r.u8();
        if (count == 0) count = 256;
        if (index + count > 256) throw Error("bad FLI palette");
        auto rgb = r.take(3 * count);
        for (size_t i = 0; i < 3 * count; ++i) {
            const uint8_t v = rgb[i];
            palette.rgb[3 * index + i] = six_bit ? static_cast<uint8_t>(v << 2) : v;
        }
        index += count;
    }
}

// BRUN: every row is packets of a signed count: positive repeats one byte, negative copies.
void byte_run(ByteReader& r, Image& canvas) {
    const size_t w = static_cast<size_t>(canvas.width());
    for (int y = 0; y < canvas.height(); ++y) {
        uint8_t* row = canvas.row(y);
        r.skip(1);  // the packet count, unreliable for rows wider than 255 packets
        size_t x = 0;
        while (x < w) {
            const int n = static_cast<int8_t>(r.u8());
            if (n >= 0) {
                check_span(x, static_cast<size_t>(n), w);
                std::memset(row + x, r.u8(), static_cast<size_t>(n));
                x += static_cast<size_t>(n);
            } else {
                const size_t len = static_cast<size_t>(-n);
                check_span(x, len, w);
                std::memcpy(row + x, r.take(len).data(), len);
                x += len;
            }
        }
    }
}

// LC: a first row and a row count, then per row packets of column skip and signed count
// (positive copies, negative repeats one byte).
void delta_fli(ByteReader& r, Image& canvas) {
    const size_t w = static_cast<size_t>(canvas.width());
    const unsigned first = r.u16le(), lines = r.u16le();
    if (first + lines > static_cast<unsigned>(canvas.height())) throw Error(BAD_DATA);
    for (unsigned k = 0; k < lines; ++k) {
        uint8_t* row = canvas.row(static_cast<int>(first + k));
        const unsigned packets = r.u8();
        size_t x = 0;
        for (unsigned p = 0; p < packets; ++p) {
            x += r.u8();
            const int n = static_cast<int8_t>(r.u8());
            if (n >= 0) {
                check_span(x, static_cast<size_t>(n), w);
                std::memcpy(row + x, r.take(static_cast<size_t>(n)).data(), static_cast<size_t>(n));
                x += static_cast<size_t>(n);
            } else {
                const size_t len = static_cast<size_t>(-n);
                check_span(x, len, w);
                std::memset(row + x, r.u8(), len);
                x += len;
            }
        }
    }
}

// SS2: a count of coded rows; each starts with words that skip rows (top bits 11) or set the
// row's last pixel (10) before the packet count (00). Packets: column skip, signed count of
// words (positive copies, negative repeats one word).
void delta_flc(ByteReader& r, Image& canvas) {
    const size_t w = static_cast<size_t>(canvas.width());
    const size_t h = static_cast<size_t>(canvas.height());
    const unsigned lines = r.u16le();
    size_t y = 0;
    for (unsigned k = 0; k < lines; ++k) {
        unsigned packets = 0;
        for (;;) {
            const uint16_t word = r.u16le();
            if ((word & 0xC000) == 0xC000) {
                y += 0x10000u - word;  // minus the signed word
            } else if ((word & 0xC000) == 0x8000) {
                if (y >= h) throw Error(BAD_DATA);
                canvas.row(static_cast<int>(y))[w - 1] = static_cast<uint8_t>(word);
            } else if (word & 0x4000) {
                throw Error(BAD_DATA);
            } else {
                packets = word;
                break;
            }
        }
        if (y >= h) throw Error(BAD_DATA);
        uint8_t* row = canvas.row(static_cast<int>(y));
        size_t x = 0;
        for (unsigned p = 0; p < packets; ++p) {
            x += r.u8();
            const int n = static_cast<int8_t>(r.u8());
            if (n >= 0) {
                const size_t len = 2 * static_cast<size_t>(n);
                check_span(x, len, w);
                std::memcpy(row + x, r.take(len).data(), len);
                x += len;
            } else {
                const size_t len = 2 * static_cast<size_t>(-n);
                check_span(x, len, w);
                const uint8_t a = r.u8(), b = r.u8();
                for (size_t i = 0; i < len; i += 2) {
                    row[x + i] = a;
                    row[x + i + 1] = b;
                }
                x += len;
            }
        }
        ++y;
    }
}

void apply_frame(std::span<const uint8_t> frame, Image& canvas, Palette& palette) {
    ByteReader r(frame, TRUNCATED);
    const unsigned chunks = r.u16le();
    r.seek(FRAME_HEADER - 6);
    // A frame may end before the sub-chunks its count promises (or on a pad byte), and its
    // last sub-chunk's size may count a pad byte beyond it.
    for (unsigned c = 0; c < chunks && r.remaining() >= 6; ++c) {
        const size_t start = r.pos();
        const uint32_t size = r.u32le();
        const uint16_t type = r.u16le();
        if (size < 6 || size > frame.size() - start + 1) throw Error(TRUNCATED);
        const size_t end = std::min(start + size, frame.size());
        ByteReader body(frame.subspan(start + 6, end - start - 6), TRUNCATED);
        switch (type) {
            case COLOR_256:
            case COLOR_64:
                read_palette(body, palette, type == COLOR_64);
                break;
            case BYTE_RUN:
                byte_run(body, canvas);
                break;
            case DELTA_FLI:
                delta_fli(body, canvas);
                break;
            case DELTA_FLC:
                delta_flc(body, canvas);
                break;
            case BLACK:
                std::memset(canvas.data(), 0, canvas.byte_size());
                break;
            case FLI_COPY: {
                const size_t w = static_cast<size_t>(canvas.width());
                auto pixels = body.take(checked_mul(w, static_cast<size_t>(canvas.height())));
                for (int y = 0; y < canvas.height(); ++y)
                    std::memcpy(canvas.row(y), pixels.data() + static_cast<size_t>(y) * w, w);
                break;
            }
            default:
                break;  // stamps and chunks of other programs
        }
        r.seek(end);
    }
}

class FliFrames : public FrameSource {
  public:
    FliFrames(std::shared_ptr<const Bytes> data, FliFile fli)
        : data_(std::move(data)), fli_(std::move(fli)) {}

    int frame_count() const override { return static_cast<int>(fli_.frames.size()); }

    void seek(Image& image, int index) override {
        if (!data_) throw Error("image file is closed");
        if (current_ < 0 || index < current_) {
            canvas_ = Image(Mode::P, fli_.width, fli_.height);
            palette_ = Palette::greyscale(256);
            current_ = -1;
        }
        while (current_ < index) {
            apply_frame(fli_.frames[static_cast<size_t>(current_ + 1)], canvas_, palette_);
            ++current_;
        }
        Image out = canvas_.copy();
        out.set_palette(palette_);
        image.swap_pixels(out);
        image.info_set("duration", fli_.duration);
    }

    void close() override { data_.reset(); }

  private:
    std::shared_ptr<const Bytes> data_;
    FliFile fli_;
    Image canvas_;
    Palette palette_;
    int current_ = -1;
};

Image open_fli(std::shared_ptr<const Bytes> data) {
    FliFile fli = parse_fli(*data);
    const bool animated = fli.frames.size() > 1;
    auto source = std::make_shared<FliFrames>(data, std::move(fli));
    Image image;
    source->seek(image, 0);
    if (animated) image.set_frame_source(source, 0);
    return image;
}

}  // namespace

void register_fli() {
    register_reader({"FLI", accept_fli, open_fli});
    register_extensions("FLI", {".fli", ".flc"});
}

}  // namespace imaging::codec
