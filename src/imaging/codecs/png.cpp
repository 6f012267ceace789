// PNG and APNG, read through libpng: every colour type and bit depth, metadata (ICC profile,
// EXIF, resolution, text), animation frames composed with their disposal and blend operations.
// The image data of 8- and 16-bit files is inflated by libdeflate and unfiltered by our own
// code (png_unfilter) instead, whenever nothing in it is damaged (see "Direct decoding").
// Written by our own code: the chunks, row filters (png_filter) and deflate (png_deflate).
//
// Modes read: grey 1-bit -> '1'; grey 2/4/8-bit -> 'L' (scaled to 0..255); grey 16-bit ->
// 'I;16'; grey+alpha -> 'LA'; palette -> 'P' (a tRNS chunk with one fully transparent entry
// and every other entry opaque becomes the `transparency` index; any other tRNS makes the image
// 'RGBA', since partial palette alpha has no 'P' form the program shows); RGB -> 'RGB';
// RGBA -> 'RGBA'. 16-bit colour keeps the high byte. Grey and RGB tRNS become a `transparency`
// value. Animations whose frames can be transparent are composed in 'RGBA', opaque ones keep
// the frame mode.
//
// libpng reports errors by longjmp: every libpng call runs inside small functions that hold
// only plain data (the Png* structs below), so no C++ destructor is ever skipped.
#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/compose.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/png_deflate.h"
#include "imaging/codecs/png_filter.h"
#include "imaging/codecs/png_unfilter.h"
#include "imaging/codecs/registry.h"
#include "imaging/metadata/orientation.h"
#include "imaging/pool.h"

namespace imaging::codec {
namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr char TRUNCATED[] = "truncated PNG data";
// The iTXt keyword under which PNG files carry an XMP packet.
constexpr char XMP_KEYWORD[] = "XML:com.adobe.xmp";

// ---------------------------------------------------------------------------------------
// Decoding

enum class Layout { One, L, I16, LA, P, RGB, RGBA, PaletteRGBA };

struct PngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    char message[200] = {};
    // IHDR and tRNS
    png_uint_32 width = 0, height = 0;
    int depth = 0, color_type = 0, interlace = 0;
    int trns_count = 0;
    png_bytep trns_alpha = nullptr;
    png_color_16p trns_value = nullptr;
    png_colorp palette = nullptr;
    int palette_count = 0;
    size_t rowbytes = 0;
    // Metadata found after the pixels.
    png_bytep exif = nullptr;
    png_uint_32 exif_size = 0;
    png_uint_32 res_x = 0, res_y = 0;
    int res_unit = -1;
    double gamma = 0;
    png_textp text = nullptr;
    int text_count = 0;
};

void on_error(png_structp png, png_const_charp message) {
    auto* d = static_cast<PngDecode*>(png_get_error_ptr(png));
    std::snprintf(d->message, sizeof d->message, "%s", message);
    png_longjmp(png, 1);
}

// libpng only warns when a chunk declares more than the chunk limit set in read_header, and
// then allocates it all the same: such a chunk ends the read.
void on_warning(png_structp png, png_const_charp message) {
    if (std::strstr(message, "chunk data is too large")) on_error(png, message);
}

void on_read(png_structp png, png_bytep out, size_t n) {
    auto* d = static_cast<PngDecode*>(png_get_io_ptr(png));
    if (n > d->size - d->pos) png_error(png, TRUNCATED);
    std::memcpy(out, d->data + d->pos, n);
    d->pos += n;
}

// Phase 1: signature, IHDR, PLTE, tRNS.
bool read_header(PngDecode* d) {
    if (setjmp(png_jmpbuf(d->png))) return false;
    png_set_read_fn(d->png, d, on_read);
    // Our own pixel budget decides; libpng's default caps (1e6 x 1e6) are not the limit.
    png_set_user_limits(d->png, 0x7fffffff, 0x7fffffff);
    // libpng allocates a chunk's whole declared length before reading it (on_warning stops it):
    // no chunk of the file is longer than the file, no metadata it unpacks needs over 64 MiB.
    png_set_chunk_malloc_max(d->png, std::max<size_t>(d->size, size_t{64} << 20));
    png_set_crc_action(d->png, PNG_CRC_WARN_DISCARD, PNG_CRC_WARN_USE);
    png_read_info(d->png, d->info);
    png_get_IHDR(d->png, d->info, &d->width, &d->height, &d->depth, &d->color_type, &d->interlace,
                 nullptr, nullptr);
    if (png_get_valid(d->png, d->info, PNG_INFO_tRNS))
        png_get_tRNS(d->png, d->info, &d->trns_alpha, &d->trns_count, &d->trns_value);
    if (png_get_valid(d->png, d->info, PNG_INFO_PLTE))
        png_get_PLTE(d->png, d->info, &d->palette, &d->palette_count);
    return true;
}

// Phase 2: transforms for the chosen layout.
bool set_transforms(PngDecode* d, Layout layout) {
    if (setjmp(png_jmpbuf(d->png))) return false;
    switch (layout) {
        case Layout::One:
        case Layout::L:
            png_set_expand_gray_1_2_4_to_8(d->png);
            break;
        case Layout::I16:
            if constexpr (std::endian::native == std::endian::little) png_set_swap(d->png);
            break;
        case Layout::P:
            png_set_packing(d->png);
            break;
        case Layout::PaletteRGBA:
            png_set_palette_to_rgb(d->png);
            png_set_tRNS_to_alpha(d->png);
            break;
        case Layout::LA:
        case Layout::RGB:
        case Layout::RGBA:
            break;
    }
    if (d->depth == 16 && layout != Layout::I16) png_set_strip_16(d->png);
    if (d->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(d->png);
    png_read_update_info(d->png, d->info);
    d->rowbytes = png_get_rowbytes(d->png, d->info);
    return true;
}

// Phase 3: the pixels, then whatever metadata follows them.
bool read_pixels(PngDecode* d, png_bytepp rows) {
    if (setjmp(png_jmpbuf(d->png))) return false;
    png_read_image(d->png, rows);
    return true;
}

// Chunks after the image data: a damaged or missing tail does not spoil complete pixels.
void read_tail(PngDecode* d) {
    if (setjmp(png_jmpbuf(d->png))) return;
    png_read_end(d->png, d->info);
}

bool read_metadata(PngDecode* d) {
    if (setjmp(png_jmpbuf(d->png))) return false;
    if (png_get_valid(d->png, d->info, PNG_INFO_eXIf))
        png_get_eXIf_1(d->png, d->info, &d->exif_size, &d->exif);
    if (png_get_valid(d->png, d->info, PNG_INFO_pHYs))
        png_get_pHYs(d->png, d->info, &d->res_x, &d->res_y, &d->res_unit);
    if (png_get_valid(d->png, d->info, PNG_INFO_gAMA)) png_get_gAMA(d->png, d->info, &d->gamma);
    png_get_text(d->png, d->info, &d->text, &d->text_count);
    return true;
}

struct DecodeGuard {
    PngDecode* d;
    ~DecodeGuard() { png_destroy_read_struct(&d->png, &d->info, nullptr); }
};

[[noreturn]] void fail_decode(const PngDecode& d) {
    std::string message = d.message;
    if (message == TRUNCATED || message == "Not enough image data" ||
        message.find("Read Error") != std::string::npos)
        throw Error(TRUNCATED);
    if (message.rfind("image too large", 0) == 0) throw Error(message);
    throw Error("broken PNG data: " + message);
}

bool is_single_transparent_index(const PngDecode& d) {
    int zeros = 0;
    for (int i = 0; i < d.trns_count; ++i) {
        if (d.trns_alpha[i] == 0)
            ++zeros;
        else if (d.trns_alpha[i] != 255)
            return false;
    }
    return zeros == 1;
}

Layout choose_layout(const PngDecode& d) {
    switch (d.color_type) {
        case PNG_COLOR_TYPE_GRAY:
            return d.depth == 1 ? Layout::One : d.depth == 16 ? Layout::I16 : Layout::L;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return Layout::LA;
        case PNG_COLOR_TYPE_PALETTE:
            return d.trns_count > 0 && !is_single_transparent_index(d) ? Layout::PaletteRGBA
                                                                       : Layout::P;
        case PNG_COLOR_TYPE_RGB:
            return Layout::RGB;
        default:
            return Layout::RGBA;
    }
}

Mode layout_mode(Layout layout) {
    switch (layout) {
        case Layout::One:
            return Mode::One;
        case Layout::L:
            return Mode::L;
        case Layout::I16:
            return Mode::I16;
        case Layout::LA:
            return Mode::LA;
        case Layout::P:
            return Mode::P;
        case Layout::RGB:
            return Mode::RGB;
        default:
            return Mode::RGBA;
    }
}

void store_metadata(const PngDecode& d, Layout layout, Image& image) {
    if (layout == Layout::P) {
        Palette palette;
        palette.rgb.reserve(3 * static_cast<size_t>(d.palette_count));
        for (int i = 0; i < d.palette_count; ++i) {
            palette.rgb.push_back(d.palette[i].red);
            palette.rgb.push_back(d.palette[i].green);
            palette.rgb.push_back(d.palette[i].blue);
        }
        if (palette.size() >= 1) image.set_palette(std::move(palette));
        for (int i = 0; i < d.trns_count; ++i)
            if (d.trns_alpha[i] == 0) image.info_set("transparency", i);
    }
    if (d.trns_value && d.trns_count > 0 && d.color_type != PNG_COLOR_TYPE_PALETTE) {
        const png_color_16& v = *d.trns_value;
        if (d.color_type == PNG_COLOR_TYPE_GRAY) {
            int g = v.gray;
            if (layout == Layout::One || layout == Layout::L) g = g * 255 / ((1 << d.depth) - 1);
            image.info_set("transparency", g);
        } else if (d.color_type == PNG_COLOR_TYPE_RGB) {
            int shift = d.depth == 16 ? 8 : 0;
            image.info_set("transparency",
                           InfoValue::ints({v.red >> shift, v.green >> shift, v.blue >> shift}));
        }
    }
    if (d.exif && d.exif_size) {
        // The program expects the block with its APP1-style "Exif\0\0" header.
        Bytes exif;
        if (d.exif_size < 6 || std::memcmp(d.exif, "Exif\0\0", 6) != 0)
            exif = {'E', 'x', 'i', 'f', 0, 0};
        exif.insert(exif.end(), d.exif, d.exif + d.exif_size);
        image.info_set("exif", std::move(exif));
        note_exif_orientation(image);
    }
    if (d.res_unit == PNG_RESOLUTION_METER && d.res_x && d.res_y) {
        InfoList dpi{InfoValue(d.res_x * 0.0254), InfoValue(d.res_y * 0.0254)};
        image.info_set("dpi", std::move(dpi));
    }
    if (d.gamma > 0) image.info_set("gamma", d.gamma);
    for (int i = 0; i < d.text_count; ++i) {
        const png_text& t = d.text[i];
        if (!t.key || !t.text) continue;
        size_t length = t.compression > 0 ? t.itxt_length : t.text_length;
        // The XMP packet goes where every other reader puts it.
        if (std::string_view(t.key) == XMP_KEYWORD)
            image.info_set("xmp", Bytes(t.text, t.text + length));
        else
            image.info_set(t.key, std::string(t.text, length));
    }
}

// ---------------------------------------------------------------------------------------
// Chunk scanning for APNG

struct Chunk {
    uint32_t type = 0;
    size_t offset = 0;  // of the data
    uint32_t length = 0;
};

constexpr uint32_t tag(const char (&s)[5]) {
    return static_cast<uint32_t>(s[0]) << 24 | static_cast<uint32_t>(s[1]) << 16 |
           static_cast<uint32_t>(s[2]) << 8 | static_cast<uint32_t>(s[3]);
}

std::vector<Chunk> scan_chunks(std::span<const uint8_t> data) {
    std::vector<Chunk> chunks;
    size_t pos = 8;
    while (pos + 12 <= data.size()) {
        uint32_t length = load_u32be(&data[pos]);
        uint32_t type = load_u32be(&data[pos + 4]);
        if (length > 0x7fffffff || length > data.size() - pos - 12) break;
        chunks.push_back({type, pos + 8, length});
        pos += 12 + static_cast<size_t>(length);
        if (type == tag("IEND")) break;
    }
    return chunks;
}

// Deflate turns two bits into at most 258 bytes, so the image data must be at least this
// long before the pixels are allocated.
void check_image_data_size(const PngDecode& d, uint64_t idat) {
    static const int CHANNELS[] = {1, 0, 3, 1, 2, 0, 4};
    const uint64_t row_bits = uint64_t{d.width} * static_cast<unsigned>(d.depth) *
                              CHANNELS[std::clamp(d.color_type, 0, 6)];
    check_encoded_size((row_bits + 7) / 8 * d.height / 1032, idat, TRUNCATED);
}

// Starts a libpng read of `bytes`: its read and info structs (the caller's DecodeGuard frees
// them), the header read, the picture's size checked against the pixel budget.
void start_read(PngDecode& d, std::span<const uint8_t> bytes) {
    d.data = bytes.data();
    d.size = bytes.size();
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, on_error, on_warning);
    if (!d.png) throw Error("out of memory");
    d.info = png_create_info_struct(d.png);
    if (!d.info) throw Error("out of memory");
    if (!read_header(&d)) fail_decode(d);
    check_pixel_budget(d.width, d.height);
}

// Decodes one complete PNG stream through libpng alone.
Image decode_png_with_libpng(std::span<const uint8_t> data, bool with_metadata) {
    PngDecode d;
    DecodeGuard guard{&d};
    start_read(d, data);
    uint64_t idat = 0;
    for (const Chunk& c : scan_chunks(data))
        if (c.type == tag("IDAT")) idat += c.length;
    check_image_data_size(d, idat);
    const Layout layout = choose_layout(d);
    if (layout == Layout::P && d.palette_count == 0) throw Error("broken PNG data: no palette");
    if (!set_transforms(&d, layout)) fail_decode(d);

    Image image(layout_mode(layout), static_cast<int>(d.width), static_cast<int>(d.height));
    if (d.rowbytes != image.stride()) throw Error("broken PNG data: unexpected row size");
    std::vector<png_bytep> rows(d.height);
    for (png_uint_32 y = 0; y < d.height; ++y)
        rows[y] = image.row(static_cast<int>(y));
    if (!read_pixels(&d, rows.data())) fail_decode(d);
    if (with_metadata) {
        read_tail(&d);
        if (!read_metadata(&d)) fail_decode(d);
    }
    store_metadata(d, layout, image);
    return image;
}

struct ApngFrame {
    Rect rect;
    int dispose = 0;  // 0 none, 1 background, 2 previous
    int blend = 0;    // 0 source, 1 over
    double duration = 0;
    bool is_default_image = false;                 // pixels in IDAT
    std::vector<std::pair<size_t, size_t>> parts;  // (offset, length) of the zlib data
};

void append_chunk(Bytes& out, const char (&type)[5], std::span<const uint8_t> body) {
    put_u32be(out, static_cast<uint32_t>(body.size()));
    size_t start = out.size();
    put_text(out, std::string_view(type, 4));
    put_bytes(out, body);
    uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    put_u32be(out, static_cast<uint32_t>(crc));
}

// ---------------------------------------------------------------------------------------
// Direct decoding: the whole image data inflated by libdeflate in one call, several times
// faster than libpng's zlib stream, then unfiltered by png_unfilter.
//
// libpng still reads every other chunk, from a copy of the file whose image data is one empty
// zlib stream, so that header, transforms and metadata are exactly libpng's. The pixels are
// libpng's too whenever this path finishes: it takes only 8- and 16-bit samples, an unbroken
// run of IDAT chunks with good CRCs, and a zlib stream that inflates to exactly the size the
// header gives. Anything else (a damaged file above all) goes through libpng alone, as before,
// so a file that decoded partly or failed in a certain way still does.

// One pass of the Adam7 interlace: first column and row, and the steps between them.
struct Adam7Pass {
    int x0, y0, dx, dy;
};
constexpr Adam7Pass ADAM7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

int pass_extent(int size, int first, int step) {
    return size > first ? (size - first + step - 1) / step : 0;
}

// The IDAT chunks of a stream when they form one unbroken run (as the format requires).
struct IdatRun {
    std::vector<Chunk> chunks;
    size_t begin = 0, end = 0;  // the run's bytes, chunk headers and CRCs included
};

std::optional<IdatRun> find_idat_run(const std::vector<Chunk>& chunks) {
    IdatRun run;
    bool ended = false;
    for (const Chunk& c : chunks) {
        if (c.type != tag("IDAT")) {
            ended = !run.chunks.empty();
            continue;
        }
        if (ended) return std::nullopt;
        run.chunks.push_back(c);
    }
    if (run.chunks.empty()) return std::nullopt;
    run.begin = run.chunks.front().offset - 8;
    run.end = run.chunks.back().offset + run.chunks.back().length + 4;
    return run;
}

// The stream libpng reads for everything but the pixels: the IDAT run replaced by one IDAT
// holding an empty zlib stream (a final fixed-code block with only its end code).
Bytes without_image_data(std::span<const uint8_t> data, const IdatRun& run) {
    static constexpr uint8_t EMPTY_ZLIB[] = {0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    Bytes out;
    out.reserve(data.size() - (run.end - run.begin) + 20);
    out.insert(out.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(run.begin));
    append_chunk(out, "IDAT", EMPTY_ZLIB);
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(run.end), data.end());
    return out;
}

struct DeflateDecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Inflates the run's zlib stream into exactly `size` bytes at `out`; false when a CRC is
// wrong, the stream declares a window smaller than 32 KiB or a preset dictionary, is damaged,
// or inflates to another size.
bool inflate_image_data(std::span<const uint8_t> data, const IdatRun& run, uint8_t* out,
                        size_t size) {
    size_t total = 0;
    for (const Chunk& c : run.chunks) {
        const uint32_t crc = libdeflate_crc32(0, &data[c.offset - 4], size_t{c.length} + 4);
        if (crc != load_u32be(&data[c.offset + c.length])) return false;
        total += c.length;
    }
    Bytes joined;
    std::span<const uint8_t> stream = data.subspan(run.chunks.front().offset, total);
    if (run.chunks.size() > 1) {
        joined.reserve(total);
        for (const Chunk& c : run.chunks)
            joined.insert(joined.end(), &data[c.offset], &data[c.offset] + c.length);
        stream = joined;
    }
    // zlib (and so libpng) refuses distances beyond a smaller declared window; libdeflate
    // does not look.
    if (stream.size() < 2 || stream[0] != 0x78 || (stream[1] & 0x20)) return false;
    std::unique_ptr<libdeflate_decompressor, DeflateDecompressorFree> inflater(
        libdeflate_alloc_decompressor());
    if (!inflater) throw Error("out of memory");
    return libdeflate_zlib_decompress(inflater.get(), stream.data(), stream.size(), out, size,
                                      nullptr) == LIBDEFLATE_SUCCESS;
}

// Raw pixels (unfiltered samples of `depth` bits, big-endian when 16) into the image's storage:
// 8-bit samples as they are, 16-bit ones in native byte order for 'I;16', else their high byte
// (libpng's strip).
void store_pixels(const uint8_t* __restrict raw, size_t count, size_t channels, int depth,
                  bool keep_16, uint8_t* __restrict out, size_t out_step) {
    if (depth == 8) {
        if (out_step == channels) {
            std::memcpy(out, raw, count * channels);
            return;
        }
        for (size_t i = 0; i < count; ++i)
            std::memcpy(out + i * out_step, raw + i * channels, channels);
    } else if (keep_16) {
        for (size_t i = 0; i < count; ++i) {
            uint16_t v = load_u16be(raw + 2 * i);
            std::memcpy(out + i * out_step, &v, 2);
        }
    } else {
        for (size_t i = 0; i < count; ++i)
            for (size_t c = 0; c < channels; ++c)
                out[i * out_step + c] = raw[2 * (i * channels + c)];
    }
}

// The pixels from the stream's image data; nothing when libpng must decode them.
std::optional<Image> read_pixels_direct(std::span<const uint8_t> data, const IdatRun& run,
                                        const PngDecode& d, Layout layout) {
    static const size_t CHANNELS[] = {1, 0, 3, 1, 2, 0, 4};
    const size_t channels = CHANNELS[d.color_type];
    const size_t bpp = channels * static_cast<size_t>(d.depth) / 8;
    const Mode mode = layout_mode(layout);
    const int w = static_cast<int>(d.width), h = static_cast<int>(d.height);
    const bool keep_16 = layout == Layout::I16;
    const auto out_pixel = static_cast<size_t>(bytes_per_pixel(mode));

    if (d.interlace == PNG_INTERLACE_NONE) {
        const size_t row_bytes = checked_mul(static_cast<size_t>(w), bpp);
        const size_t size = checked_mul(row_bytes + 1, static_cast<size_t>(h));
        if (d.depth == 8) {
            // In place: the filtered rows are one byte a row longer than the pixel rows, so
            // the image is made that many bytes taller and cut back once unfiltered.
            const int64_t extra =
                (h + static_cast<int64_t>(row_bytes) - 1) / static_cast<int64_t>(row_bytes);
            if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h + extra) <= pixel_budget() &&
                h + extra <= std::numeric_limits<int>::max()) {
                Image image = Image::uninitialized(mode, w, static_cast<int>(h + extra));
                if (!inflate_image_data(data, run, image.data(), size) ||
                    !unfilter_png_rows(image.data(), image.data(), static_cast<size_t>(h),
                                       row_bytes, bpp))
                    return std::nullopt;
                image.drop_rows_below(h);
                return image;
            }
        }
        Bytes raw(size);
        if (!inflate_image_data(data, run, raw.data(), size) ||
            !unfilter_png_rows(raw.data(), raw.data(), static_cast<size_t>(h), row_bytes, bpp))
            return std::nullopt;
        Image image = Image::uninitialized(mode, w, h);
        for (int y = 0; y < h; ++y)
            store_pixels(raw.data() + static_cast<size_t>(y) * row_bytes, static_cast<size_t>(w),
                         channels, d.depth, keep_16, image.row(y), out_pixel);
        return image;
    }

    // Adam7: the passes follow each other in the stream, each filtered on its own.
    size_t size = 0;
    for (const Adam7Pass& p : ADAM7) {
        const int pw = pass_extent(w, p.x0, p.dx), ph = pass_extent(h, p.y0, p.dy);
        if (pw > 0 && ph > 0)
            size = checked_add(
                size, checked_mul(static_cast<size_t>(pw) * bpp + 1, static_cast<size_t>(ph)));
    }
    Bytes raw(size);
    if (!inflate_image_data(data, run, raw.data(), size)) return std::nullopt;
    Image image = Image::uninitialized(mode, w, h);  // the passes cover every pixel
    size_t at = 0;
    for (const Adam7Pass& p : ADAM7) {
        const int pw = pass_extent(w, p.x0, p.dx), ph = pass_extent(h, p.y0, p.dy);
        if (pw == 0 || ph == 0) continue;
        const size_t row_bytes = static_cast<size_t>(pw) * bpp;
        uint8_t* pass = raw.data() + at;
        if (!unfilter_png_rows(pass, pass, static_cast<size_t>(ph), row_bytes, bpp))
            return std::nullopt;
        for (int r = 0; r < ph; ++r)
            store_pixels(pass + static_cast<size_t>(r) * row_bytes, static_cast<size_t>(pw),
                         channels, d.depth, keep_16,
                         image.row(p.y0 + r * p.dy) + static_cast<size_t>(p.x0) * out_pixel,
                         out_pixel * static_cast<size_t>(p.dx));
        at += (row_bytes + 1) * static_cast<size_t>(ph);
    }
    return image;
}

// The image decoded the direct way, or nothing when libpng must decode the stream.
std::optional<Image> decode_png_direct(std::span<const uint8_t> data, bool with_metadata) {
    const std::vector<Chunk> chunks = scan_chunks(data);
    if (chunks.empty() || chunks.front().type != tag("IHDR") || chunks.front().length != 13)
        return std::nullopt;
    const uint8_t* ihdr = &data[chunks.front().offset];
    const int depth = ihdr[8], color_type = ihdr[9];
    if (depth != 8 && !(depth == 16 && color_type != PNG_COLOR_TYPE_PALETTE)) return std::nullopt;
    const std::optional<IdatRun> run = find_idat_run(chunks);
    if (!run) return std::nullopt;
    for (const Chunk& c : chunks)  // palette alpha: 'RGBA' through libpng's expansion
        if (color_type == PNG_COLOR_TYPE_PALETTE && c.type == tag("tRNS")) return std::nullopt;
    const Bytes rest = without_image_data(data, *run);

    PngDecode d;
    DecodeGuard guard{&d};
    start_read(d, rest);
    uint64_t idat = 0;
    for (const Chunk& c : run->chunks)
        idat += c.length;
    check_image_data_size(d, idat);
    const Layout layout = choose_layout(d);
    if (layout == Layout::P && d.palette_count == 0) throw Error("broken PNG data: no palette");
    if (layout == Layout::PaletteRGBA || layout == Layout::One) return std::nullopt;
    if (!set_transforms(&d, layout)) fail_decode(d);

    if (d.rowbytes !=
        checked_mul(d.width, static_cast<size_t>(bytes_per_pixel(layout_mode(layout)))))
        throw Error("broken PNG data: unexpected row size");
    std::optional<Image> pixels = read_pixels_direct(data, *run, d, layout);
    if (!pixels) return std::nullopt;
    Image& image = *pixels;
    if (with_metadata) {
        read_tail(&d);
        if (!read_metadata(&d)) fail_decode(d);
    }
    store_metadata(d, layout, image);
    return pixels;
}

// Decodes one complete PNG stream (a file, or a frame rebuilt as a stream).
Image decode_png(std::span<const uint8_t> data, bool with_metadata) {
    if (std::optional<Image> image = decode_png_direct(data, with_metadata))
        return std::move(*image);
    return decode_png_with_libpng(data, with_metadata);
}

class ApngFrames : public FrameSource {
  public:
    ApngFrames(std::shared_ptr<const Bytes> data, std::vector<ApngFrame> frames,
               std::vector<Chunk> header_chunks, const Image& first_frame, int loop)
        : data_(std::move(data)),
          frames_(std::move(frames)),
          header_chunks_(std::move(header_chunks)),
          loop_(loop) {
        const Chunk& ihdr = header_chunks_.front();
        width_ = static_cast<int>(load_u32be(&(*data_)[ihdr.offset]));
        height_ = static_cast<int>(load_u32be(&(*data_)[ihdr.offset + 4]));
        // Transparent frames need an alpha canvas; opaque ones compose in their own mode.
        Mode m = first_frame.mode();
        bool transparent = m == Mode::LA || m == Mode::RGBA || m == Mode::PA ||
                           first_frame.info_get("transparency") != nullptr;
        canvas_mode_ = transparent ? Mode::RGBA : m;
        palette_ = first_frame.palette();
        for (const char* key : {"icc_profile", "exif", "dpi", "gamma"})
            if (const InfoValue* v = first_frame.info_get(key)) shared_info_[key] = *v;
    }

    int frame_count() const override { return static_cast<int>(frames_.size()); }

    void seek(Image& image, int index) override {
        if (!data_) throw Error("image file is closed");
        if (canvas_index_ < 0 || index < canvas_index_) {
            canvas_ = Image(canvas_mode_, width_, height_);
            if (canvas_mode_ == Mode::P) canvas_.set_palette(palette_);
            canvas_index_ = -1;
        }
        while (canvas_index_ < index)
            step();
        Image out = canvas_.copy();
        image.swap_pixels(out);
        for (const auto& [key, value] : shared_info_)
            image.info_set(key, value);
        if (canvas_mode_ == Mode::RGBA) image.info_erase("transparency");
        const ApngFrame& f = frames_[static_cast<size_t>(index)];
        set_duration(image, f.duration);
        image.info_set("loop", loop_);
        image.info_set("disposal", f.dispose);
        image.info_set("blend", f.blend);
    }

    void close() override { data_.reset(); }

    static void set_duration(Image& image, double ms) {
        if (ms == static_cast<double>(static_cast<int64_t>(ms)))
            image.info_set("duration", static_cast<int64_t>(ms));
        else
            image.info_set("duration", ms);
    }

  private:
    // Applies the previous frame's disposal, then draws the next frame.
    void step() {
        int next = canvas_index_ + 1;
        if (canvas_index_ >= 0) {
            const ApngFrame& prev = frames_[static_cast<size_t>(canvas_index_)];
            if (prev.dispose == 1) {
                const uint8_t zero[4] = {0, 0, 0, 0};
                fill_rect(canvas_, prev.rect, zero);
            } else if (prev.dispose == 2) {
                restore_rect(canvas_, saved_, prev.rect);
            }
        }
        const ApngFrame& f = frames_[static_cast<size_t>(next)];
        if (f.dispose == 2) saved_ = crop_rect(canvas_, f.rect);
        Image pixels = decode_frame(f);
        if (canvas_mode_ == Mode::RGBA && pixels.mode() != Mode::RGBA) pixels = to_rgba(pixels);
        if (pixels.mode() != canvas_mode_) throw Error("broken PNG data: frame mode differs");
        paste(canvas_, pixels, f.rect.x, f.rect.y, f.blend == 1);
        canvas_index_ = next;
    }

    // A frame's zlib data rebuilt as a stand-alone PNG stream, then decoded by libpng.
    Image decode_frame(const ApngFrame& f) {
        const Bytes& data = *data_;
        Bytes png(PNG_SIGNATURE, PNG_SIGNATURE + 8);
        Bytes ihdr(&data[header_chunks_[0].offset], &data[header_chunks_[0].offset] + 13);
        for (int i = 0; i < 4; ++i) {
            ihdr[i] = static_cast<uint8_t>(static_cast<uint32_t>(f.rect.width) >> (24 - 8 * i));
            ihdr[4 + i] =
                static_cast<uint8_t>(static_cast<uint32_t>(f.rect.height) >> (24 - 8 * i));
        }
        append_chunk(png, "IHDR", ihdr);
        for (size_t i = 1; i < header_chunks_.size(); ++i) {
            const Chunk& c = header_chunks_[i];
            std::span<const uint8_t> body(&data[c.offset], c.length);
            append_chunk(png, c.type == tag("PLTE") ? "PLTE" : "tRNS", body);
        }
        Bytes idat;
        for (auto [offset, length] : f.parts)
            idat.insert(idat.end(), &data[offset], &data[offset] + length);
        append_chunk(png, "IDAT", idat);
        append_chunk(png, "IEND", {});
        return decode_png(png, false);
    }

    std::shared_ptr<const Bytes> data_;
    std::vector<ApngFrame> frames_;
    std::vector<Chunk> header_chunks_;  // IHDR first, then PLTE and tRNS
    int loop_ = 0;
    int width_ = 0, height_ = 0;
    Mode canvas_mode_ = Mode::RGBA;
    Palette palette_;
    InfoMap shared_info_;
    Image canvas_;
    Image saved_;
    int canvas_index_ = -1;
};

// The animation's frames when the file is an APNG with more than one frame; empty otherwise.
std::vector<ApngFrame> parse_apng(std::span<const uint8_t> data, std::vector<Chunk>& header,
                                  int& loop) {
    std::vector<Chunk> chunks = scan_chunks(data);
    std::vector<ApngFrame> frames;
    bool seen_actl = false, seen_idat = false;
    int declared = 0;
    for (const Chunk& c : chunks) {
        const uint8_t* p = &data[c.offset];
        if (c.type == tag("IHDR") || c.type == tag("PLTE") || c.type == tag("tRNS")) {
            if (!seen_idat) header.push_back(c);
        } else if (c.type == tag("acTL") && c.length >= 8 && !seen_idat) {
            seen_actl = true;
            declared = static_cast<int>(std::min<uint32_t>(load_u32be(p), 1 << 20));
            loop = static_cast<int>(std::min<uint32_t>(load_u32be(p + 4), 0x7fffffff));
        } else if (c.type == tag("fcTL") && c.length >= 26 && seen_actl) {
            ApngFrame f;
            uint32_t w = load_u32be(p + 4), h = load_u32be(p + 8);
            uint32_t x = load_u32be(p + 12), y = load_u32be(p + 16);
            if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff || x > 0x7fffffff ||
                y > 0x7fffffff)
                throw Error("broken PNG data: bad frame size");
            f.rect = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w),
                      static_cast<int>(h)};
            unsigned num = load_u16be(p + 20), den = load_u16be(p + 22);
            f.duration = 1000.0 * num / (den == 0 ? 100 : den);
            f.dispose = std::min<int>(p[24], 2);
            f.blend = std::min<int>(p[25], 1);
            f.is_default_image = !seen_idat;
            frames.push_back(std::move(f));
        } else if (c.type == tag("IDAT")) {
            seen_idat = true;
            if (!frames.empty() && frames.back().is_default_image)
                frames.back().parts.emplace_back(c.offset, c.length);
        } else if (c.type == tag("fdAT") && c.length > 4 && !frames.empty() &&
                   !frames.back().is_default_image) {
            frames.back().parts.emplace_back(c.offset + 4, c.length - 4);
        }
    }
    // Frames without data (a cut file) are dropped; fewer than two is no animation.
    std::erase_if(frames, [](const ApngFrame& f) { return f.parts.empty(); });
    if (declared > 0 && static_cast<int>(frames.size()) > declared) frames.resize(declared);
    if (!seen_actl || frames.size() < 2 || header.empty() || header.front().length < 13)
        frames.clear();
    return frames;
}

// zlib data up to 16 MiB (a colour profile is far smaller); empty when damaged or larger.
Bytes inflate_limited(std::span<const uint8_t> in) {
    constexpr size_t LIMIT = size_t{16} << 20;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    Bytes out;
    z.next_in = const_cast<Bytes::value_type*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    while (rc == Z_OK && out.size() < LIMIT) {
        size_t old = out.size();
        out.resize(old + 65536);
        z.next_out = out.data() + old;
        z.avail_out = 65536;
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(old + 65536 - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : Bytes{};
}

bool accept_png(std::span<const uint8_t> head) {
    return head.size() >= 8 && std::memcmp(head.data(), PNG_SIGNATURE, 8) == 0;
}

// The embedded profile, as stored: libpng drops profiles its checks reject, but the program
// carries them along unchanged, as every other reader does.
void read_icc_profile(std::span<const uint8_t> data, Image& image) {
    for (const Chunk& c : scan_chunks(data)) {
        if (c.type == tag("IDAT")) return;
        if (c.type != tag("iCCP")) continue;
        std::span<const uint8_t> body = data.subspan(c.offset, c.length);
        auto nul = std::find(body.begin(), body.end(), uint8_t{0});
        size_t start = static_cast<size_t>(nul - body.begin()) + 2;  // name, NUL, method
        if (nul == body.end() || start > body.size()) return;
        Bytes profile = inflate_limited(body.subspan(start));
        if (!profile.empty()) image.info_set("icc_profile", std::move(profile));
        return;
    }
}

Image open_png(std::shared_ptr<const Bytes> data) {
    std::span<const uint8_t> bytes(*data);
    Image image = decode_png(bytes, true);
    read_icc_profile(bytes, image);
    std::vector<Chunk> header;
    int loop = 0;
    std::vector<ApngFrame> frames = parse_apng(bytes, header, loop);
    if (frames.empty()) return image;
    for (const ApngFrame& f : frames) {
        // Frames must lie inside the canvas (the format requires it).
        if (int64_t{f.rect.x} + f.rect.width > image.width() ||
            int64_t{f.rect.y} + f.rect.height > image.height())
            throw Error("broken PNG data: frame outside the image");
    }
    auto source =
        std::make_shared<ApngFrames>(data, std::move(frames), std::move(header), image, loop);
    source->seek(image, 0);
    image.set_frame_source(source, 0);
    return image;
}

// ---------------------------------------------------------------------------------------
// Encoding

// The stream is written here, not by libpng: the image data goes through our own filtering
// and deflate (png_filter, png_deflate), several times faster than libpng with zlib at the
// same or smaller size, and the few chunks around it are simple to write.

struct PngHeader {
    uint8_t depth = 8, color_type = 0;
    size_t channels = 1;
    size_t bpp = 1;  // filter distance in bytes
    Bytes palette;   // PLTE body
    Bytes trns;      // tRNS body
};

// One row as the file stores it: packed below 8 bits, big-endian at 16.
class RowSource {
  public:
    RowSource(const Image& image, const PngHeader& h, size_t row_bytes)
        : image_(image), depth_(h.depth), packed_(h.depth < 8 || h.depth == 16) {
        if (packed_) buffer_.resize(row_bytes);
        if (image.mode() == Mode::P) top_ = std::max(0, image.palette().size() - 1);
    }

    const uint8_t* row(int y) {
        const uint8_t* s = image_.row(y);
        if (!packed_) return s;
        const int w = image_.width();
        uint8_t* d = buffer_.data();
        if (depth_ == 16) {
            for (int x = 0; x < w; ++x) {
                uint16_t v;
                std::memcpy(&v, s + 2 * x, 2);
                d[2 * x] = static_cast<uint8_t>(v >> 8);
                d[2 * x + 1] = static_cast<uint8_t>(v);
            }
            return d;
        }
        std::fill(buffer_.begin(), buffer_.end(), uint8_t{0});
        const bool bilevel = image_.mode() == Mode::One;
        const int per_byte = 8 / depth_;
        for (int x = 0; x < w; ++x) {
            // '1' pixels are 0 or 255; palette indices past the palette would not fit the
            // bit depth and are clamped to the last entry.
            const unsigned v =
                bilevel ? (s[x] ? 1u : 0u) : static_cast<unsigned>(std::min(int{s[x]}, top_));
            const int shift = 8 - depth_ * (x % per_byte + 1);
            d[x / per_byte] = static_cast<uint8_t>(d[x / per_byte] | v << shift);
        }
        return d;
    }

  private:
    const Image& image_;
    int depth_;
    bool packed_;
    int top_ = 255;
    Bytes buffer_;
};

PngHeader describe(const Image& image, const SaveOptions& options) {
    PngHeader h;
    switch (image.mode()) {
        case Mode::One:
            h.color_type = 0;
            h.depth = 1;
            break;
        case Mode::L:
            h.color_type = 0;
            break;
        case Mode::LA:
            h.color_type = 4;
            h.channels = h.bpp = 2;
            break;
        case Mode::I16:
            h.color_type = 0;
            h.depth = 16;
            h.bpp = 2;
            break;
        case Mode::RGB:
            h.color_type = 2;
            h.channels = h.bpp = 3;
            break;
        case Mode::RGBA:
            h.color_type = 6;
            h.channels = h.bpp = 4;
            break;
        default: {  // P
            h.color_type = 3;
            const Palette& pal = image.palette();
            const int count = std::min(pal.size(), 256);
            if (count == 0) throw Error("PNG: a palette image needs a palette");
            h.palette.assign(pal.rgb.begin(), pal.rgb.begin() + 3 * count);
            // The smallest depth that holds every palette index.
            h.depth = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
            break;
        }
    }

    // Transparency: the option, else the image's own entry.
    const InfoValue* t = options.get("transparency");
    if (!t) t = image.info_get("transparency");
    if (!t) return h;
    const int palette_count = static_cast<int>(h.palette.size() / 3);
    if (image.mode() == Mode::P) {
        if (t->is_int()) {
            int64_t index = t->as_int();
            if (index >= 0 && index < palette_count) {
                h.trns.assign(static_cast<size_t>(index) + 1, 255);
                h.trns[static_cast<size_t>(index)] = 0;
            }
        } else if (t->is_bytes()) {
            const Bytes& alpha = t->as_bytes();
            h.trns.assign(alpha.begin(),
                          alpha.begin() + static_cast<ptrdiff_t>(std::min<size_t>(
                                              alpha.size(), static_cast<size_t>(palette_count))));
        }
    } else if (t->is_int() && (image.mode() == Mode::L || image.mode() == Mode::I16 ||
                               image.mode() == Mode::One)) {
        int64_t v = t->as_int();
        if (image.mode() == Mode::One) v = v ? 1 : 0;
        // A grey value the bit depth cannot hold matches no pixel: no chunk.
        if (v >= 0 && v < (int64_t{1} << h.depth)) put_u16be(h.trns, static_cast<unsigned>(v));
    } else if (t->is_list() && image.mode() == Mode::RGB && t->as_list().size() == 3) {
        for (int64_t v : t->as_ints())
            put_u16be(h.trns, static_cast<unsigned>(std::clamp<int64_t>(v, 0, 255)));
    }
    return h;
}

// The image data: every row filtered, then deflated into IDAT chunks.
void write_image_data(const Image& image, const PngHeader& h, int level, Bytes& out) {
    const size_t width = static_cast<size_t>(image.width());
    const size_t row_bytes = checked_add(checked_mul(width, h.depth, h.channels), 7) / 8;
    const size_t height = static_cast<size_t>(image.height());
    Bytes filtered(checked_mul(height, checked_add(row_bytes, 1)));
    // Palette and sub-byte images compress best unfiltered; the rest choose per row.
    const bool adaptive = h.color_type != 3 && h.depth >= 8;
    if (h.depth == 8) {
        // The image's own rows are the PNG's rows: bands of them are filtered on the worker
        // pool, each row against the one above it as the image holds it.
        parallel_rows(
            static_cast<int64_t>(height), rows_per_band(static_cast<int64_t>(row_bytes) * 8),
            [&](int64_t y0, int64_t y1) {
                PngFilterScratch band_scratch(row_bytes);
                for (auto y = static_cast<size_t>(y0); y < static_cast<size_t>(y1); ++y) {
                    const uint8_t* prev_row =
                        adaptive && y > 0 ? image.row(static_cast<int>(y - 1)) : nullptr;
                    filter_png_row(image.row(static_cast<int>(y)), prev_row, h.bpp, adaptive,
                                   band_scratch, &filtered[y * (row_bytes + 1)]);
                }
            });
    }
    RowSource source(image, h, row_bytes);
    PngFilterScratch scratch(row_bytes);
    Bytes above;
    if (adaptive && h.depth == 16) above.resize(row_bytes);
    const uint8_t* prev = nullptr;
    for (size_t y = 0; h.depth != 8 && y < height; ++y) {
        const uint8_t* row = source.row(static_cast<int>(y));
        filter_png_row(row, prev, h.bpp, adaptive, scratch, &filtered[y * (row_bytes + 1)]);
        if (adaptive) {
            // A converted row lives in the source's buffer, which the next row overwrites.
            if (!above.empty()) {
                std::memcpy(above.data(), row, row_bytes);
                row = above.data();
            }
            prev = row;
        }
    }
    Bytes compressed;
    deflate_png_data(filtered, level, adaptive, compressed);
    filtered = Bytes();
    // Chunks of 256 KiB: few chunk headers, and no reader needs to buffer much.
    constexpr size_t IDAT_MAX = size_t{1} << 18;
    out.reserve(out.size() + compressed.size() + 12 * (compressed.size() / IDAT_MAX + 2));
    for (size_t off = 0; off < compressed.size(); off += IDAT_MAX) {
        const size_t n = std::min(IDAT_MAX, compressed.size() - off);
        append_chunk(out, "IDAT", std::span<const uint8_t>(compressed.data() + off, n));
    }
}

// Encodes one frame as a complete PNG stream.
void encode_png(const Image& image, Bytes& out, const SaveOptions& options) {
    require_mode(image, {Mode::One, Mode::L, Mode::LA, Mode::P, Mode::I16, Mode::RGB, Mode::RGBA},
                 "PNG");
    require_pixels(image, "PNG");
    const bool optimize = options.get_bool("optimize", false);
    int64_t level = options.get_int("compress_level", optimize ? 9 : 6);
    if (level < 0 || level > 9) throw Error("PNG: compress_level must be 0 to 9");
    const PngHeader h = describe(image, options);

    Bytes icc = options.get_bytes("icc_profile");
    // The image's own profile unless the option says which (an empty one: none).
    if (!options.has("icc_profile"))
        if (const InfoValue* v = image.info_get("icc_profile"); v && v->is_bytes())
            icc = v->as_bytes();
    Bytes exif = options.get_bytes("exif");
    // The eXIf chunk holds the TIFF structure alone, without the "Exif\0\0" header.
    size_t skip = exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0 ? 6 : 0;
    uint32_t ppm_x = 0, ppm_y = 0;  // pixels per metre; no pHYs chunk without them
    if (const std::optional<Dpi> dpi = options.get_dpi()) {
        constexpr double MAX = std::numeric_limits<int32_t>::max();  // the chunk's limit
        ppm_x = static_cast<uint32_t>(std::clamp(dpi->x / 0.0254 + 0.5, 1.0, MAX));
        ppm_y = static_cast<uint32_t>(std::clamp(dpi->y / 0.0254 + 0.5, 1.0, MAX));
    }

    put_bytes(out, PNG_SIGNATURE);
    Bytes ihdr;
    put_u32be(ihdr, static_cast<uint32_t>(image.width()));
    put_u32be(ihdr, static_cast<uint32_t>(image.height()));
    ihdr.insert(ihdr.end(), {h.depth, h.color_type, 0, 0, 0});  // deflate, adaptive, no interlace
    append_chunk(out, "IHDR", ihdr);
    if (!icc.empty()) {
        uLongf bound = compressBound(static_cast<uLong>(icc.size()));
        Bytes body{'I', 'C', 'C', ' ', 'P', 'r', 'o', 'f', 'i', 'l', 'e', 0, 0};
        const size_t head = body.size();
        body.resize(head + bound);
        if (compress2(body.data() + head, &bound, icc.data(), static_cast<uLong>(icc.size()), 9) !=
            Z_OK)
            throw Error("PNG encoding failed: cannot compress the colour profile");
        body.resize(head + bound);
        append_chunk(out, "iCCP", body);
    }
    if (!h.palette.empty()) append_chunk(out, "PLTE", h.palette);
    if (!h.trns.empty()) append_chunk(out, "tRNS", h.trns);
    if (ppm_x) {
        Bytes phys;
        put_u32be(phys, ppm_x);
        put_u32be(phys, ppm_y);
        put_u8(phys, 1);  // per metre
        append_chunk(out, "pHYs", phys);
    }
    if (exif.size() > skip)
        append_chunk(out, "eXIf", std::span<const uint8_t>(exif.data() + skip, exif.size() - skip));
    if (const Bytes xmp = options.get_bytes("xmp"); !xmp.empty()) {
        // iTXt: keyword, NUL, uncompressed, no language, no translated keyword, the packet.
        Bytes body(XMP_KEYWORD, XMP_KEYWORD + sizeof XMP_KEYWORD);
        body.insert(body.end(), {0, 0, 0, 0});
        body.insert(body.end(), xmp.begin(), xmp.end());
        append_chunk(out, "iTXt", body);
    }
    write_image_data(image, h, static_cast<int>(level), out);
    append_chunk(out, "IEND", {});
}
// The chunks of an encoded stream, for reassembling frames into an APNG.
struct EncodedParts {
    Bytes before_idat;  // chunks between IHDR and the first IDAT, as they are
    Bytes ihdr;         // IHDR chunk, whole
    std::vector<std::pair<size_t, size_t>> idat;  // data spans inside `stream`
    Bytes stream;
};

EncodedParts split_stream(Bytes stream) {
    EncodedParts parts;
    for (const Chunk& c : scan_chunks(stream)) {
        auto whole_begin = stream.begin() + static_cast<ptrdiff_t>(c.offset - 8);
        auto whole_end = stream.begin() + static_cast<ptrdiff_t>(c.offset + c.length + 4);
        if (c.type == tag("IHDR"))
            parts.ihdr.assign(whole_begin, whole_end);
        else if (c.type == tag("IDAT"))
            parts.idat.emplace_back(c.offset, c.length);
        else if (c.type != tag("IEND") && parts.idat.empty())
            parts.before_idat.insert(parts.before_idat.end(), whole_begin, whole_end);
    }
    parts.stream = std::move(stream);
    return parts;
}

void write_fctl(Bytes& out, uint32_t& sequence, const Image& frame, int duration_ms, int dispose,
                int blend) {
    Bytes body;
    put_u32be(body, sequence++);
    put_u32be(body, static_cast<uint32_t>(frame.width()));
    put_u32be(body, static_cast<uint32_t>(frame.height()));
    put_u32be(body, 0);
    put_u32be(body, 0);
    // Delays in milliseconds over 1000 fit in 16 bits up to 65.5 s.
    put_u16be(body, static_cast<unsigned>(std::clamp(duration_ms, 0, 65535)));
    put_u16be(body, 1000);
    put_u8(body, static_cast<unsigned>(dispose));
    put_u8(body, static_cast<unsigned>(blend));
    append_chunk(out, "fcTL", body);
}

void write_png(const Image& image, Bytes& out, const SaveOptions& options) {
    const bool animate = options.get_bool("save_all", false) && !options.append_images.empty();
    if (!animate) {
        encode_png(image, out, options);
        return;
    }
    std::vector<const Image*> frames{&image};
    frames.insert(frames.end(), options.append_images.begin(), options.append_images.end());
    for (const Image* f : frames) {
        if (f->mode() != image.mode() || f->width() != image.width() ||
            f->height() != image.height())
            throw Error("PNG: animation frames must share the first frame's mode and size");
        if (image.mode() == Mode::P && f->palette() != image.palette())
            throw Error("PNG: animation frames must share one palette");
    }
    int default_duration = 100;
    if (const InfoValue* d = image.info_get("duration"); d && d->is_number())
        default_duration = static_cast<int>(d->as_double());
    const int loop = static_cast<int>(options.get_int("loop", 0));

    uint32_t sequence = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        SaveOptions frame_options = options;
        frame_options.append_images.clear();
        if (i > 0) {  // metadata once, in the first frame's header chunks
            frame_options.erase("icc_profile");
            frame_options.erase("exif");
            frame_options.erase("xmp");
        }
        Bytes stream;
        encode_png(*frames[i], stream, frame_options);
        EncodedParts parts = split_stream(std::move(stream));
        if (i == 0) {
            put_bytes(out, PNG_SIGNATURE);
            put_bytes(out, parts.ihdr);
            put_bytes(out, parts.before_idat);
            Bytes actl;
            put_u32be(actl, static_cast<uint32_t>(frames.size()));
            put_u32be(actl, static_cast<uint32_t>(std::max(loop, 0)));
            append_chunk(out, "acTL", actl);
        }
        write_fctl(out, sequence, *frames[i],
                   options.get_frame_int("duration", i, default_duration),
                   options.get_frame_int("disposal", i, 0), options.get_frame_int("blend", i, 0));
        for (auto [offset, length] : parts.idat) {
            std::span<const uint8_t> data(&parts.stream[offset], length);
            if (i == 0) {
                append_chunk(out, "IDAT", data);
            } else {
                Bytes fdat;
                put_u32be(fdat, sequence++);
                put_bytes(fdat, data);
                append_chunk(out, "fdAT", fdat);
            }
        }
    }
    append_chunk(out, "IEND", {});
}

}  // namespace

void register_png() {
    register_reader({"PNG", accept_png, open_png});
    register_writer("PNG", write_png);
    register_extensions("PNG", {".png", ".apng"});
}

}  // namespace imaging::codec
