// SGI (Silicon Graphics image): planar channels, rows bottom to top, verbatim or RLE, 8 or 16
// bits a sample. Modes read: 1 channel -> 'L' ('I;16' at 16 bits), 2 -> 'LA', 3 -> 'RGB',
// 4 -> 'RGBA' (16-bit colour keeps the high byte). Written verbatim: 'L', 'RGB', 'RGBA' at 8
// bits and 'I;16' at 16 bits.
#include <algorithm>
#include <cstring>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

// Each error this reader raises for data that ends too soon uses this text.
constexpr char TRUNCATED[] = "truncated SGI data";

// Bytes 0 and 1 are the magic number that write_sgi emits as 474 (0x01DA). Byte 2 is the storage
// flag, 0 for verbatim and 1 for RLE. Byte 3 is the bytes per sample, 1 or 2, and open_sgi reads
// it as bpc.
bool accept_sgi(std::span<const uint8_t> h) {
    return h.size() >= 4 && h[0] == 0x01 && h[1] == 0xDA && h[2] <= 1 && (h[3] == 1 || h[3] == 2);
}

// One RLE row of `count` samples of `bpc` bytes; a control of 0 ends the row early.
void unpack_row(std::span<const uint8_t> data, size_t at, int bpc, uint16_t* out, size_t count) {
    ByteReader r(data, TRUNCATED);
    r.seek(at);
    size_t i = 0;
    // Control bytes and samples are both one sample wide, so at 16 bits each control is a
    // big-endian u16.
    auto next = [&]() -> unsigned { return bpc == 2 ? r.u16be() : r.u8(); };
    while (i < count) {
        const unsigned control = next();
        size_t n = control & 0x7F;
        if (n == 0) break;
        // A packet's count is cut to the room left in the row, so an overlong packet cannot write
        // past `count` samples.
        n = std::min(n, count - i);
        // With bit 7 set, the next n samples are copied literally; for example, 0x83 at 8 bits
        // copies the next three bytes. Otherwise one sample fills n places; for example, 0x05
        // followed by v writes v five times.
        if (control & 0x80) {
            for (size_t k = 0; k < n; ++k)
                out[i + k] = static_cast<uint16_t>(next());
        } else {
            const uint16_t v = static_cast<uint16_t>(next());
            std::fill_n(out + i, n, v);
        }
        i += n;
    }
}

Image open_sgi(std::shared_ptr<const Bytes> file) {
    std::span<const uint8_t> data(*file);
    ByteReader r(data, TRUNCATED);
    r.skip(2);
    const bool rle = r.u8() == 1;
    const int bpc = r.u8();
    const int dimension = r.u16be();
    const int width = r.u16be();
    // A one-dimensional image has a single row, and the height field is still skipped so the
    // channel count is read at its fixed offset.
    const int height = dimension >= 2 ? r.u16be() : (r.skip(2), 1);
    int channels = r.u16be();
    // With fewer than three dimensions there is one channel, whatever the field says.
    if (dimension < 3) channels = 1;
    if (channels < 1 || channels > 4) throw Error("unsupported SGI channel count");
    check_pixel_budget(width, height);
    // The table is indexed by channels - 1, so only single-channel 16-bit data becomes 'I;16'.
    // Every other layout is 8 bits a sample.
    const Mode modes[] = {bpc == 2 ? Mode::I16 : Mode::L, Mode::LA, Mode::RGB, Mode::RGBA};
    // Packed files hold a start and a length for every row of every channel (rows may share
    // their data); plain ones every sample.
    const size_t rows = checked_mul(height, channels);
    // The file must be at least this long before anything is allocated. That is the 512-byte
    // header plus, for RLE, a 4-byte start and a 4-byte length for every row of every channel, or
    // otherwise every sample. For example, RLE at 100 rows and 3 channels needs 512 + 2400 bytes.
    check_encoded_size(checked_add(512, rle ? checked_mul(rows, 8) : checked_mul(rows, width, bpc)),
                       data.size(), TRUNCATED);
    Image image(modes[channels - 1], width, height);

    std::vector<uint16_t> row(static_cast<size_t>(width));
    std::vector<uint32_t> starts;
    if (rle) {
        r.seek(512);
        const size_t tables = checked_mul(height, channels);
        starts.resize(tables);
        for (auto& s : starts)
            s = r.u32be();
    }
    const size_t plane = checked_mul(width, height, bpc);
    for (int c = 0; c < channels; ++c)
        for (int file_row = 0; file_row < height; ++file_row) {
            if (rle) {
                // Zeroing first means a row whose packets end early is padded with zeros, not with
                // the previous row's samples.
                std::fill(row.begin(), row.end(), 0);
                unpack_row(data, starts[static_cast<size_t>(c) * height + file_row], bpc,
                           row.data(), row.size());
            } else {
                ByteReader v(data, TRUNCATED);
                v.seek(512);
                // Each channel is a whole plane after the header, so a sample lies at 512 + c *
                // plane + file_row * width * bpc.
                v.skip(checked_add(checked_mul(plane, c),
                                   static_cast<size_t>(file_row) * width * bpc));
                auto s = v.take(static_cast<size_t>(width) * bpc);
                for (int x = 0; x < width; ++x)
                    row[x] = bpc == 2 ? load_u16be(s.data() + 2 * x) : s[x];
            }
            // Rows are stored bottom to top, so file row 0 is the image's last row.
            const int y = height - 1 - file_row;
            if (image.mode() == Mode::I16) {
                std::copy(row.begin(), row.end(), image.row_as<uint16_t>(y));
            } else {
                // Channel c is spread across pixels with a stride of `channels`. At 16 bits only
                // the high byte is kept, so 0xABCD becomes 0xAB.
                uint8_t* dst = image.row(y) + c;
                for (int x = 0; x < width; ++x)
                    dst[static_cast<size_t>(x) * channels] =
                        static_cast<uint8_t>(bpc == 2 ? row[x] >> 8 : row[x]);
            }
        }
    return image;
}

void write_sgi(const Image& image, Bytes& out, const SaveOptions&) {
    require_mode(image, {Mode::L, Mode::RGB, Mode::RGBA, Mode::I16}, "SGI");
    // Width and height are 16-bit header fields.
    if (image.width() > 65535 || image.height() > 65535) throw Error("SGI: image too large");
    const int channels = image.mode() == Mode::I16 ? 1 : image.bands();
    const int bpc = image.mode() == Mode::I16 ? 2 : 1;
    put_u16be(out, 474);
    put_u8(out, 0);
    put_u8(out, static_cast<unsigned>(bpc));
    // A dimension of 2 gives one channel on open, and 3 makes the channel field count.
    put_u16be(out, channels == 1 ? 2 : 3);
    put_u16be(out, static_cast<unsigned>(image.width()));
    put_u16be(out, static_cast<unsigned>(image.height()));
    put_u16be(out, static_cast<unsigned>(channels));
    // These are the minimum and maximum pixel values.
    put_u32be(out, 0);
    put_u32be(out, bpc == 2 ? 65535 : 255);
    // The rest of the 512-byte header is zero, and pixel planes follow it.
    out.resize(512, 0);  // dummy, name, colour map 0 (normal) and padding
    for (int c = 0; c < channels; ++c)
        for (int y = image.height() - 1; y >= 0; --y) {
            if (bpc == 2) {
                for (int x = 0; x < image.width(); ++x)
                    put_u16be(out, image.row_as<uint16_t>(y)[x]);
            } else {
                const uint8_t* src = image.row(y) + c;
                for (int x = 0; x < image.width(); ++x)
                    out.push_back(src[static_cast<size_t>(x) * channels]);
            }
        }
}

}  // namespace

void register_sgi() {
    register_reader({"SGI", accept_sgi, open_sgi});
    register_writer("SGI", write_sgi);
    register_extensions("SGI", {".bw", ".rgb", ".rgba", ".sgi"});
}

}  // namespace imaging::codec
