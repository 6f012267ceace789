// PCX (ZSoft Paintbrush): RLE-packed scan lines, one plane after the other in each line.
// Modes read: 1 bit, 1 plane -> '1'; 1 bit x 4 planes and 2/4 bits -> 'P' with the header's
// 16-colour palette; 8 bits, 1 plane -> 'P' with the 256-colour palette at the end of the file
// ('L' when that palette is the grey ramp); 8 bits x 3 planes -> 'RGB'; x 4 -> 'RGBA'.
// Written: '1', 'L', 'P' and 'RGB', version 5, with `dpi`.
#include <algorithm>
#include <cstring>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated PCX data";

// The 128-byte minimum is the fixed header size; byte 0 must be 10, the version at most 5, the
// encoding 0 or 1, and the bits per plane 1, 2, 4 or 8.
bool accept_pcx(std::span<const uint8_t> h) {
    return h.size() >= 128 && h[0] == 10 && h[1] <= 5 && h[2] <= 1 &&
           (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8);
}

// Reads the header, settles the mode and palette from bits and planes, checks the size budget,
// then unpacks one scan line at a time into raw and spreads its planes into the image row.
Image open_pcx(std::shared_ptr<const Bytes> file) {
    std::span<const uint8_t> data(*file);
    ByteReader r(data, TRUNCATED);
    // Skips the manufacturer and version bytes that accept_pcx has already checked.
    r.skip(2);
    const bool rle = r.u8() == 1;
    const int bits = r.u8();
    const int xmin = r.u16le(), ymin = r.u16le(), xmax = r.u16le(), ymax = r.u16le();
    const int hdpi = r.u16le(), vdpi = r.u16le();
    // The 48 bytes hold the header's 16-colour palette, three bytes per entry.
    auto ega = r.take(48);
    r.skip(1);
    const int planes = r.u8();
    const size_t line = r.u16le();
    if (xmax < xmin || ymax < ymin) throw Error("bad PCX size");
    // Bounds are inclusive, so xmin 0 and xmax 99 give a width of 100.
    const int width = xmax - xmin + 1, height = ymax - ymin + 1;
    check_pixel_budget(width, height);
    // Bytes one plane needs per line; for example, width 100 at 1 bit needs 13. The stored line
    // length may be larger because of padding.
    const size_t needed = (static_cast<size_t>(width) * bits + 7) / 8;
    if (line < needed || planes < 1 || planes > 4) throw Error("bad PCX header");
    if (bits == 8 && planes == 2) throw Error("unsupported PCX layout");
    if (bits != 1 && bits != 8 && planes != 1) throw Error("unsupported PCX layout");
    r.seek(128);
    // A run packs at most 63 bytes into two, so the file must hold at least this much before
    // the image is allocated; lines are then unpacked one at a time.
    const size_t scan = checked_mul(line, planes);
    const uint64_t unpacked = checked_mul(scan, static_cast<size_t>(height));
    check_encoded_size(rle ? unpacked / 63 * 2 : unpacked, r.remaining(), TRUNCATED);

    Mode mode = Mode::P;
    Palette palette;
    if (bits == 8 && planes >= 3) {
        mode = planes == 3 ? Mode::RGB : Mode::RGBA;
    } else if (bits == 1 && planes == 1) {
        mode = Mode::One;
    } else if (bits == 8) {
        // The 256-colour palette is the last 768 bytes of the file, preceded by a marker byte 12,
        // so the file must hold at least 769 bytes.
        if (data.size() < 769 || data[data.size() - 769] != 12) throw Error("PCX palette missing");
        palette.rgb.assign(data.end() - 768, data.end());
        bool grey = true;
        // The loop stops at the first entry i that is not (i, i, i).
        for (int i = 0; i < 256 && grey; ++i)
            grey = palette.rgb[3 * i] == i && palette.rgb[3 * i + 1] == i &&
                   palette.rgb[3 * i + 2] == i;
        if (grey) mode = Mode::L;
    } else {
        // This covers 1 bit with 2 to 4 planes and 2 or 4 bits with one plane, all indexed through
        // the header palette.
        palette.rgb.assign(ega.begin(), ega.end());
    }

    Image image(mode, width, height);
    if (mode == Mode::P) image.set_palette(std::move(palette));
    const int bands = image.pixel_size();
    Bytes raw(scan);
    // A run may continue into the next line.
    unsigned run_value = 0;
    size_t run_left = 0;
    for (int y = 0; y < height; ++y) {
        if (rle) {
            size_t i = 0;
            while (i < scan) {
                if (run_left == 0) {
                    run_value = r.u8();
                    run_left = 1;
                    // A byte with both top bits set holds a count in its low six bits, and the
                    // next byte is the value. Any other byte is one literal. A count of 0 fills
                    // nothing, and the loop reads again.
                    if ((run_value & 0xC0) == 0xC0) {
                        run_left = run_value & 0x3F;
                        run_value = r.u8();
                    }
                }
                // The run is clipped to what is left of this line, and the rest stays in run_left.
                const size_t count = std::min(run_left, scan - i);
                std::memset(raw.data() + i, static_cast<int>(run_value), count);
                i += count;
                run_left -= count;
            }
        } else {
            auto s = r.take(scan);
            std::memcpy(raw.data(), s.data(), scan);
        }
        const uint8_t* src = raw.data();
        uint8_t* __restrict dst = image.row(y);
        if (bits == 8) {
            // Plane p of pixel x sits at line * p + x in the unpacked line and goes to band p of
            // that pixel.
            for (int p = 0; p < planes; ++p)
                for (int x = 0; x < width; ++x)
                    dst[static_cast<size_t>(x) * bands + p] = src[line * p + x];
        } else {
            for (int x = 0; x < width; ++x) {
                unsigned v = 0;
                for (int p = 0; p < planes; ++p) {
                    // Each plane supplies bits of the index from plane p at bit p * bits. With 1
                    // bit, x = 10 reads byte 1 shifted by 5. With 4 bits, x = 3 reads byte 1
                    // shifted by 0 and masked with 15.
                    const size_t bit = static_cast<size_t>(x) * bits;
                    const unsigned s =
                        (src[line * p + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                    v |= s << (p * bits);
                }
                // In '1' mode any set bit becomes 255.
                dst[x] = mode == Mode::One ? (v ? 255 : 0) : static_cast<uint8_t>(v);
            }
        }
    }
    // dpi is recorded only when both values are positive.
    if (hdpi > 0 && vdpi > 0) image.info_set("dpi", InfoValue::ints({hdpi, vdpi}));
    return image;
}

// Packs runs of up to 63 equal bytes. A lone byte with both top bits set is still written as a run
// of one, so that it is not read back as a count; for example, 0xC5 becomes 0xC1 0xC5.
void put_rle_line(Bytes& out, const uint8_t* line, size_t n) {
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 63 && line[i + run] == line[i])
            ++run;
        if (run > 1 || (line[i] & 0xC0) == 0xC0) put_u8(out, 0xC0 | static_cast<unsigned>(run));
        put_u8(out, line[i]);
        i += run;
    }
}

void write_pcx(const Image& image, Bytes& out, const SaveOptions& options) {
    require_mode(image, {Mode::One, Mode::L, Mode::P, Mode::RGB}, "PCX");
    if (image.width() > 65535 || image.height() > 65535) throw Error("PCX: image too large");
    const Mode mode = image.mode();
    const int bits = mode == Mode::One ? 1 : 8;
    const int planes = mode == Mode::RGB ? 3 : 1;
    // Width 13 at 1 bit gives 2 bytes. Width 101 at 8 bits gives 101, which is rounded up to 102.
    size_t line = (static_cast<size_t>(image.width()) * bits + 7) / 8;
    line += line & 1;  // lines are an even number of bytes
    int dpi_x = 100, dpi_y = 100;
    if (const std::optional<Dpi> dpi = options.get_dpi()) {
        // DPI is rounded to the nearest integer and clamped to fit the header's 16-bit fields.
        dpi_x = static_cast<int>(std::clamp(dpi->x + 0.5, 1.0, 65535.0));
        dpi_y = static_cast<int>(std::clamp(dpi->y + 0.5, 1.0, 65535.0));
    }

    put_u8(out, 10);
    put_u8(out, 5);
    put_u8(out, 1);
    put_u8(out, static_cast<unsigned>(bits));
    put_u16le(out, 0);
    put_u16le(out, 0);
    put_u16le(out, static_cast<unsigned>(image.width() - 1));
    put_u16le(out, static_cast<unsigned>(image.height() - 1));
    put_u16le(out, static_cast<unsigned>(dpi_x));
    put_u16le(out, static_cast<unsigned>(dpi_y));
    Bytes ega(48, 0);
    // In '1' mode, palette entry 0 stays black and entry 1, bytes 3 to 5, is white.
    if (mode == Mode::One) std::fill(ega.begin() + 3, ega.begin() + 6, 255);
    put_bytes(out, ega);
    put_u8(out, 0);
    put_u8(out, static_cast<unsigned>(planes));
    put_u16le(out, static_cast<unsigned>(line));
    // The header's palette type is 2 for grey and 1 otherwise.
    put_u16le(out, mode == Mode::L ? 2 : 1);
    // The fields so far fill 70 bytes, and 58 zero bytes complete the 128-byte header.
    out.resize(out.size() + 58, 0);

    Bytes scan(line * planes);
    for (int y = 0; y < image.height(); ++y) {
        // The line is cleared each time so that padding bytes and unset bits are written as 0.
        std::fill(scan.begin(), scan.end(), 0);
        const uint8_t* src = image.row(y);
        for (int x = 0; x < image.width(); ++x) {
            if (mode == Mode::One) {
                if (src[x]) scan[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                for (int p = 0; p < planes; ++p)
                    scan[line * p + x] = src[static_cast<size_t>(x) * planes + p];
            }
        }
        // Each plane's line is packed on its own so no run crosses planes.
        for (int p = 0; p < planes; ++p)
            put_rle_line(out, scan.data() + line * p, line);
    }
    // The palette is appended after marker 12, where the reader looks 769 bytes from the end; 'L'
    // writes the grey ramp, which reads back as 'L'.
    if (mode == Mode::L || mode == Mode::P) {
        put_u8(out, 12);
        Bytes pal(768, 0);
        if (mode == Mode::L) {
            for (int i = 0; i < 256; ++i)
                std::fill_n(pal.begin() + 3 * i, 3, static_cast<uint8_t>(i));
        } else {
            std::copy(image.palette().rgb.begin(), image.palette().rgb.end(), pal.begin());
        }
        put_bytes(out, pal);
    }
}

}  // namespace

void register_pcx() {
    register_reader({"PCX", accept_pcx, open_pcx});
    register_writer("PCX", write_pcx);
    register_extensions("PCX", {".pcx"});
}

}  // namespace imaging::codec
