// TIFF through libtiff, read from and written to memory: every page as a frame, stripped and
// tiled, contiguous and planar layouts, and the usual compressions. Compressed strips and tiles
// are decoded, and LZW, deflate and PackBits strips encoded, in bands on the worker pool, one
// libtiff handle a band, into the same pixels and files as one handle makes.
//
// Modes read: bilevel (either photometric sense) -> '1'; grey 2/4/8-bit -> 'L' (scaled to
// 0..255), 12-bit -> 'L' (its high 8 bits), 16-bit -> 'I;16', 32-bit float -> 'F', 32-bit
// integer -> 'I'; grey with alpha -> 'LA'; palette -> 'P' ('PA' with an alpha sample), the
// 16-bit colour map scaled to 8 bits; RGB -> 'RGB', with an alpha sample -> 'RGBA' (associated
// alpha unpremultiplied), 12- and 16-bit colour reduced to their high 8 bits, 32-bit
// floating-point colour scaled from 0..1; CMYK -> 'CMYK'; YCbCr in JPEG -> 'RGB' (libjpeg
// converts). Everything else that libtiff's RGBA interface understands (LAB, LogLuv, other
// YCbCr, odd bit depths) -> 'RGBA'.
//
// libtiff reports through per-handle error and warning callbacks: warnings are dropped, the
// first error becomes the text of our Error. Nothing reaches stderr.
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/orientation.h"
#include "imaging/pool.h"

namespace imaging::codec {
namespace {

// ---------------------------------------------------------------------------------------
// Memory file shared by reading and writing

struct MemFile {
    const uint8_t* data = nullptr;  // reading
    size_t size = 0;
    Bytes* out = nullptr;  // writing: the file occupies out[base..]
    size_t base = 0;
    uint64_t pos = 0;
    std::string error;
    bool out_of_memory = false;
};

MemFile* mem(thandle_t h) {
    return static_cast<MemFile*>(h);
}

uint64_t file_size(const MemFile* f) {
    return f->out ? f->out->size() - f->base : f->size;
}

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
    MemFile* f = mem(h);
    const uint8_t* src = f->out ? f->out->data() + f->base : f->data;
    const uint64_t size = file_size(f);
    if (n <= 0 || f->pos >= size) return 0;
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), size - f->pos);
    std::memcpy(buf, src + f->pos, count);
    f->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t mem_write(thandle_t h, void* buf, tmsize_t n) {
    MemFile* f = mem(h);
    if (!f->out || n < 0) return -1;
    try {
        const uint64_t end = f->pos + static_cast<uint64_t>(n);
        if (end > std::numeric_limits<size_t>::max() - f->base) return -1;
        // Overwrite what is there, append the rest (appending writes each byte once, where
        // growing first would zero it before the copy).
        Bytes& out = *f->out;
        const size_t at = f->base + static_cast<size_t>(f->pos);
        if (at > out.size()) out.resize(at);
        const size_t inside = std::min(static_cast<size_t>(n), out.size() - at);
        const auto* src = static_cast<const uint8_t*>(buf);
        std::memcpy(out.data() + at, src, inside);
        out.insert(out.end(), src + inside, src + n);
        f->pos = end;
    } catch (const std::bad_alloc&) {
        f->out_of_memory = true;
        return -1;
    }
    return n;
}

toff_t mem_seek(thandle_t h, toff_t offset, int whence) {
    MemFile* f = mem(h);
    uint64_t origin = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? file_size(f) : 0;
    if (offset > std::numeric_limits<uint64_t>::max() - origin) return static_cast<toff_t>(-1);
    f->pos = origin + offset;
    return f->pos;
}

int mem_close(thandle_t) {
    return 0;
}

toff_t mem_size(thandle_t h) {
    return file_size(mem(h));
}

// Reading maps the buffer directly, so uncompressed strips are not copied twice.
int mem_map(thandle_t h, void** base, toff_t* size) {
    MemFile* f = mem(h);
    if (f->out) return 0;
    *base = const_cast<uint8_t*>(f->data);
    *size = f->size;
    return 1;
}

void mem_unmap(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    MemFile* f = static_cast<MemFile*>(user);
    if (f && f->error.empty()) {
        char buf[300];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        f->error = buf;
        (void)module;
    }
    return 1;  // handled: libtiff's global handler (stderr) is not called
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// libtiff's allocations for one strip, tile or tag, beyond which it refuses a file.
constexpr tmsize_t MAX_SINGLE_ALLOC = tmsize_t{1} << 30;

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr open_tiff(MemFile* f, const char* mode) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) throw Error("out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(opts, on_error, f);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, on_warning, f);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, MAX_SINGLE_ALLOC);
    TIFF* t = TIFFClientOpenExt("memory", mode, f, mem_read, mem_write, mem_seek, mem_close,
                                mem_size, mem_map, mem_unmap, opts);
    TIFFOpenOptionsFree(opts);
    return TiffPtr(t);
}

[[noreturn]] void fail(const MemFile& f, std::string_view what) {
    if (f.out_of_memory) throw Error("out of memory");
    throw Error(std::string(what) + (f.error.empty() ? std::string() : ": " + f.error));
}

// ---------------------------------------------------------------------------------------
// Decoding

constexpr char BROKEN[] = "broken TIFF data";
constexpr char TRUNCATED[] = "truncated TIFF data";

bool accept_tiff(std::span<const uint8_t> head) {
    if (head.size() < 4) return false;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
           (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

std::string compression_name(uint16_t c) {
    switch (c) {
        case COMPRESSION_NONE:
            return "raw";
        case COMPRESSION_CCITTRLE:
            return "tiff_ccitt";
        case COMPRESSION_CCITTFAX3:
            return "group3";
        case COMPRESSION_CCITTFAX4:
            return "group4";
        case COMPRESSION_LZW:
            return "tiff_lzw";
        case COMPRESSION_OJPEG:
            return "tiff_jpeg";
        case COMPRESSION_JPEG:
            return "jpeg";
        case COMPRESSION_ADOBE_DEFLATE:
            return "tiff_adobe_deflate";
        case COMPRESSION_DEFLATE:
            return "tiff_deflate";
        case COMPRESSION_PACKBITS:
            return "packbits";
        case COMPRESSION_THUNDERSCAN:
            return "tiff_thunderscan";
        case COMPRESSION_SGILOG:
            return "tiff_sgilog";
        case COMPRESSION_SGILOG24:
            return "tiff_sgilog24";
        case COMPRESSION_LZMA:
            return "lzma";
        case COMPRESSION_ZSTD:
            return "tiff_zstd";
        case COMPRESSION_WEBP:
            return "webp";
        default:
            return "tiff_" + std::to_string(c);
    }
}

// What a directory's samples become.
enum class Kind { Bilevel, Grey, GreyAlpha, Palette, PaletteAlpha, Rgb, Rgba, Cmyk, Fallback };

struct Directory {
    uint32_t width = 0, height = 0;
    uint16_t spp = 1, bps = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    uint16_t inkset = INKSET_CMYK;
    bool associated_alpha = false;
    bool has_alpha = false;
    Kind kind = Kind::Fallback;
    Mode mode = Mode::RGBA;
};

Directory read_directory(TIFF* t) {
    Directory d;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &d.spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &d.bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &d.format);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &d.planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &d.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &d.inkset);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &d.photometric))
        d.photometric = d.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) && extra_count > 0) {
        d.has_alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
        d.associated_alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }

    const bool uint = d.format == SAMPLEFORMAT_UINT;
    const bool float32 = d.format == SAMPLEFORMAT_IEEEFP && d.bps == 32;
    const bool grey =
        d.photometric == PHOTOMETRIC_MINISBLACK || d.photometric == PHOTOMETRIC_MINISWHITE;
    // A fourth sample of RGB without an extra-samples tag is taken as alpha, as writers that
    // omit the tag mean it; a second grey sample likewise.
    const bool alpha_sample = d.has_alpha || extra_count == 0;
    if (grey && d.spp == 1 && uint && d.bps == 1) {
        d.kind = Kind::Bilevel, d.mode = Mode::One;
    } else if (grey && d.spp == 1 && uint &&
               (d.bps == 2 || d.bps == 4 || d.bps == 8 || d.bps == 12)) {
        d.kind = Kind::Grey, d.mode = Mode::L;
    } else if (grey && d.spp == 1 && uint && d.bps == 16) {
        d.kind = Kind::Grey, d.mode = Mode::I16;
    } else if (grey && d.spp == 1 && d.bps == 32 && d.format == SAMPLEFORMAT_IEEEFP) {
        d.kind = Kind::Grey, d.mode = Mode::F;
    } else if (grey && d.spp == 1 && d.bps == 32 && (uint || d.format == SAMPLEFORMAT_INT)) {
        d.kind = Kind::Grey, d.mode = Mode::I;
    } else if (grey && d.spp == 2 && uint && d.bps == 8 && alpha_sample) {
        d.kind = Kind::GreyAlpha, d.mode = Mode::LA;
    } else if (d.photometric == PHOTOMETRIC_PALETTE && d.spp == 1 && uint &&
               (d.bps == 1 || d.bps == 2 || d.bps == 4 || d.bps == 8)) {
        d.kind = Kind::Palette, d.mode = Mode::P;
    } else if (d.photometric == PHOTOMETRIC_PALETTE && d.spp == 2 && uint && d.bps == 8) {
        d.kind = Kind::PaletteAlpha, d.mode = Mode::PA;
    } else if (d.photometric == PHOTOMETRIC_RGB && d.spp >= 3 &&
               ((uint && (d.bps == 8 || d.bps == 12 || d.bps == 16)) || float32)) {
        const bool alpha = d.spp >= 4 && (d.has_alpha || (extra_count == 0 && d.spp == 4));
        d.kind = alpha ? Kind::Rgba : Kind::Rgb;
        d.mode = alpha ? Mode::RGBA : Mode::RGB;
    } else if (d.photometric == PHOTOMETRIC_SEPARATED && d.inkset == INKSET_CMYK && d.spp >= 4 &&
               uint && (d.bps == 8 || d.bps == 16)) {
        d.kind = Kind::Cmyk, d.mode = Mode::CMYK;
    } else if (d.photometric == PHOTOMETRIC_YCBCR && d.compression == COMPRESSION_JPEG &&
               d.spp == 3 && d.bps == 8 && d.planar == PLANARCONFIG_CONTIG) {
        // libjpeg does the colour conversion and upsampling.
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        d.kind = Kind::Rgb, d.mode = Mode::RGB;
    }
    // Separate planes with sub-byte samples would need bit-level interleaving: rare enough to
    // leave to the RGBA interface.
    if (d.kind != Kind::Fallback && d.planar == PLANARCONFIG_SEPARATE && d.spp > 1 && d.bps < 8)
        d.kind = Kind::Fallback, d.mode = Mode::RGBA;
    return d;
}

// The decoded samples of a page, interleaved: `row_bytes` per row, `spp` samples of `bps` bits
// per pixel, rows padded to whole bytes; 12-bit samples come as bytes, their high 8 bits.
struct Raw {
    Bytes data;
    size_t row_bytes = 0;
};

// Strips and tiles of these compressions decode on their own, so bands of them decode side by
// side on the worker pool, each band through a handle of its own on the same buffer: libtiff's
// own decoding either way, so the pixels are the same bytes at any thread count. A band that
// fails has the whole plane read again on the first handle, so that a damaged file fails, or
// decodes partly, exactly as it does on one thread. Uncompressed strips are a copy from the
// buffer, which bands do not make faster.
bool decodes_in_bands(const Directory& d) {
    switch (d.compression) {
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_PACKBITS:
        case COMPRESSION_JPEG:
            return thread_count() > 1;
        default:
            return false;
    }
}

constexpr int64_t MAX_DECODING_BANDS = 8;

// Runs read(handle, first, last) over [0, count) pieces (strips or tile rows) in bands, each on
// a handle of its own at the page `t` is on; false when a band's read or handle failed.
template <class Read>
bool read_in_bands(TIFF* t, const MemFile& f, uint32_t count, int64_t piece_bytes, Read&& read) {
    const tdir_t page = TIFFCurrentDirectory(t);
    std::atomic<bool> ok{true};
    // Decompressing costs a few units a byte. Each band opens a handle (reading the page's
    // directory again) and wakes a thread: at most MAX_DECODING_BANDS of them.
    const int64_t band_pieces = std::max<int64_t>(
        rows_per_band(piece_bytes * 4), (count + MAX_DECODING_BANDS - 1) / MAX_DECODING_BANDS);
    parallel_rows(count, band_pieces, [&](int64_t first, int64_t last) {
        if (!ok.load(std::memory_order_relaxed)) return;
        MemFile band;
        band.data = f.data;
        band.size = f.size;
        TiffPtr handle = open_tiff(&band, "r");
        if (!handle || !TIFFSetDirectory(handle.get(), page)) {
            ok = false;
            return;
        }
        read_directory(handle.get());  // the same decoding settings as the first handle's
        if (!read(handle.get(), static_cast<uint32_t>(first), static_cast<uint32_t>(last)))
            ok = false;
    });
    return ok;
}

// Reads one plane of `d.height` rows of `row_bytes` into `plane`, every byte written: a strip
// that decodes short leaves zeros.
void read_strips(TIFF* t, const Directory& d, MemFile& f, uint8_t* plane, size_t row_bytes,
                 uint16_t sample) {
    uint32_t rows_per_strip = d.height;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    if (rows_per_strip == 0 || rows_per_strip > d.height) rows_per_strip = d.height;
    const uint32_t strips = (d.height - 1) / rows_per_strip + 1;
    // Strips [first, last) of the plane.
    auto read = [&](TIFF* handle, uint32_t first, uint32_t last) {
        for (uint32_t i = first; i < last; ++i) {
            const uint32_t y = i * rows_per_strip;
            const uint32_t rows = std::min(rows_per_strip, d.height - y);
            const uint32_t strip = TIFFComputeStrip(handle, y, sample);
            const size_t want = row_bytes * rows;
            uint8_t* dst = plane + row_bytes * y;
            const tmsize_t got =
                TIFFReadEncodedStrip(handle, strip, dst, static_cast<tmsize_t>(want));
            if (got < 0) return false;
            if (static_cast<size_t>(got) < want) std::memset(dst + got, 0, want - got);
        }
        return true;
    };
    if (strips > 1 && decodes_in_bands(d) &&
        read_in_bands(t, f, strips, static_cast<int64_t>(row_bytes * rows_per_strip), read))
        return;
    if (!read(t, 0, strips)) fail(f, BROKEN);
}

void read_tiles(TIFF* t, const Directory& d, MemFile& f, uint8_t* plane, size_t row_bytes,
                uint16_t sample, int bits_per_pixel) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    const uint64_t tile_row = TIFFTileRowSize64(t);
    const uint64_t tile_size = TIFFTileSize64(t);
    if (tw == 0 || th == 0 || tile_row == 0 || tile_size < tile_row * th ||
        (uint64_t{tw} * bits_per_pixel) % 8 != 0)
        throw Error("broken TIFF data: bad tile layout");
    const size_t tile_bytes = checked_mul(tile_row, th);
    const uint32_t tile_rows = (d.height - 1) / th + 1;
    // Rows of tiles [first, last) of the plane, through one tile buffer.
    auto read = [&](TIFF* handle, uint32_t first, uint32_t last) {
        Bytes tile(tile_bytes);
        for (uint32_t y = first * th; y < d.height && y < last * th; y += th) {
            for (uint32_t x = 0; x < d.width; x += tw) {
                const uint32_t index = TIFFComputeTile(handle, x, y, 0, sample);
                if (TIFFReadEncodedTile(handle, index, tile.data(),
                                        static_cast<tmsize_t>(tile.size())) < 0)
                    return false;
                const size_t x_bytes = static_cast<size_t>(uint64_t{x} * bits_per_pixel / 8);
                const size_t n = std::min<size_t>(tile_row, row_bytes - x_bytes);
                const uint32_t rows = std::min(th, d.height - y);
                for (uint32_t r = 0; r < rows; ++r)
                    std::memcpy(plane + row_bytes * (y + r) + x_bytes, tile.data() + tile_row * r,
                                n);
            }
        }
        return true;
    };
    if (tile_rows > 1 && decodes_in_bands(d) &&
        read_in_bands(t, f, tile_rows, static_cast<int64_t>(row_bytes * th), read))
        return;
    if (!read(t, 0, tile_rows)) fail(f, BROKEN);
}

void read_plane(TIFF* t, const Directory& d, MemFile& f, uint8_t* plane, size_t row_bytes,
                uint16_t sample, int bits_per_pixel) {
    if (TIFFIsTiled(t))
        read_tiles(t, d, f, plane, row_bytes, sample, bits_per_pixel);
    else
        read_strips(t, d, f, plane, row_bytes, sample);
}

Raw read_samples(TIFF* t, const Directory& d, MemFile& f) {
    const bool separate = d.planar == PLANARCONFIG_SEPARATE && d.spp > 1;
    const int plane_bits = separate ? d.bps : d.bps * d.spp;
    const size_t plane_row = (checked_mul(d.width, static_cast<size_t>(plane_bits)) + 7) / 8;
    const int planes = separate ? d.spp : 1;
    Raw raw;
    raw.row_bytes = (checked_mul(d.width, static_cast<size_t>(d.bps) * d.spp) + 7) / 8;
    std::vector<Bytes> data(static_cast<size_t>(planes));
    for (int s = 0; s < planes; ++s) {
        data[s].assign(checked_mul(plane_row, d.height), 0);
        read_plane(t, d, f, data[s].data(), plane_row, static_cast<uint16_t>(s), plane_bits);
    }
    if (d.bps == 12) {
        // Samples packed most significant bit first, as 16-bit ones are reduced: the high
        // 8 bits. Each plane's samples go to their place among the pixel's.
        const size_t per_row = checked_mul(d.width, static_cast<size_t>(d.spp));
        const size_t plane_samples = separate ? d.width : per_row;
        const size_t step = separate ? d.spp : 1;
        raw.row_bytes = per_row;
        raw.data.assign(checked_mul(per_row, d.height), 0);
        for (int s = 0; s < planes; ++s)
            for (uint32_t y = 0; y < d.height; ++y) {
                const uint8_t* __restrict src = data[s].data() + plane_row * y;
                uint8_t* __restrict dst = raw.data.data() + per_row * y + s;
                for (size_t i = 0; i < plane_samples; ++i) {
                    const uint8_t* b = src + i * 3 / 2;
                    dst[i * step] =
                        static_cast<uint8_t>(i % 2 == 0 ? b[0] : (b[0] << 4 | b[1] >> 4));
                }
            }
        return raw;
    }
    if (!separate) {
        raw.data = std::move(data[0]);
        return raw;
    }
    // Interleave whole-byte samples.
    raw.data.assign(checked_mul(raw.row_bytes, d.height), 0);
    const size_t sample_bytes = d.bps / 8;
    const size_t pixel_bytes = sample_bytes * d.spp;
    const size_t pixels = size_t{d.width} * d.height;
    for (int s = 0; s < planes; ++s) {
        const uint8_t* __restrict src = data[s].data();
        uint8_t* __restrict dst = raw.data.data() + sample_bytes * s;
        for (size_t i = 0; i < pixels; ++i)
            std::memcpy(dst + i * pixel_bytes, src + i * sample_bytes, sample_bytes);
    }
    return raw;
}

// A sample of 0..1 as 0..255, rounded; below 0 (and NaN) gives 0, above 1 gives 255.
inline uint8_t unit_float_to_byte(float v) {
    return !(v > 0.0f) ? 0 : v >= 1.0f ? 255 : static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// Sub-byte samples (one per pixel) to one byte each, most significant bits first.
void unpack_row(const uint8_t* __restrict src, uint8_t* __restrict dst, int width, int bps) {
    const int per_byte = 8 / bps;
    const int mask = (1 << bps) - 1;
    for (int x = 0; x < width; ++x) {
        const int shift = 8 - bps * (x % per_byte + 1);
        dst[x] = static_cast<uint8_t>(src[x / per_byte] >> shift & mask);
    }
}

void unpremultiply(Image& image) {
    const int bands = image.bands();
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x, p += bands) {
            const int a = p[bands - 1];
            if (a == 0 || a == 255) continue;
            for (int c = 0; c < bands - 1; ++c)
                p[c] = static_cast<uint8_t>(std::min(255, (p[c] * 255 + a / 2) / a));
        }
    }
}

Palette read_colormap(TIFF* t, int bps) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b))
        throw Error("broken TIFF data: palette image without colour map");
    const int n = 1 << bps;
    // The map holds 16-bit values; a few writers store 8-bit ones, recognisable by every
    // entry being below 256.
    bool eight_bit = true;
    for (int i = 0; i < n; ++i)
        if (r[i] > 255 || g[i] > 255 || b[i] > 255) eight_bit = false;
    const int shift = eight_bit ? 0 : 8;
    Palette pal;
    pal.rgb.resize(static_cast<size_t>(n) * 3);
    for (int i = 0; i < n; ++i) {
        pal.rgb[3 * i] = static_cast<uint8_t>(r[i] >> shift);
        pal.rgb[3 * i + 1] = static_cast<uint8_t>(g[i] >> shift);
        pal.rgb[3 * i + 2] = static_cast<uint8_t>(b[i] >> shift);
    }
    return pal;
}

Image decode_fallback(TIFF* t, const Directory& d, MemFile& f) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(t, message))
        throw Error(std::string("unsupported TIFF image: ") + message);
    Image image(Mode::RGBA, static_cast<int>(d.width), static_cast<int>(d.height));
    std::vector<uint32_t> raster(checked_mul(d.width, d.height));
    // Asked for in the page's own orientation, libtiff hands the rows back as stored; turning
    // them upright is left to the one step that does it for every reader (orientation.h).
    uint16_t stored = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &stored);
    if (stored < ORIENTATION_TOPLEFT || stored > ORIENTATION_LEFTBOT) stored = ORIENTATION_TOPLEFT;
    if (!TIFFReadRGBAImageOriented(t, d.width, d.height, raster.data(), stored, 0)) fail(f, BROKEN);
    // libtiff hands back associated alpha; the image keeps straight alpha.
    for (uint32_t y = 0; y < d.height; ++y) {
        const uint32_t* __restrict s = raster.data() + size_t{y} * d.width;
        uint8_t* __restrict p = image.row(static_cast<int>(y));
        for (uint32_t x = 0; x < d.width; ++x) {
            p[4 * x] = static_cast<uint8_t>(TIFFGetR(s[x]));
            p[4 * x + 1] = static_cast<uint8_t>(TIFFGetG(s[x]));
            p[4 * x + 2] = static_cast<uint8_t>(TIFFGetB(s[x]));
            p[4 * x + 3] = static_cast<uint8_t>(TIFFGetA(s[x]));
        }
    }
    unpremultiply(image);
    return image;
}

// True when the decoded samples are byte for byte what the image stores: interleaved whole-byte
// samples, as many per pixel as the mode has bands, of the mode's size.
bool stored_as_decoded(const Directory& d) {
    if (d.bps < 8 || d.bps == 12 || (d.planar == PLANARCONFIG_SEPARATE && d.spp > 1)) return false;
    switch (d.kind) {
        case Kind::Grey:
        case Kind::GreyAlpha:
        case Kind::PaletteAlpha:
            return true;
        case Kind::Palette:
            return d.bps == 8;
        case Kind::Rgb:
        case Kind::Rgba:
        case Kind::Cmyk:
            return d.bps == 8 && d.spp == band_count(d.mode);
        default:
            return false;
    }
}

void convert_samples(TIFF* t, const Directory& d, MemFile& f, Image& image) {
    const Raw raw = read_samples(t, d, f);
    const int bps = d.bps == 12 ? 8 : d.bps;  // the bits of each sample in `raw`
    const int w = image.width();
    const bool white_is_zero = d.photometric == PHOTOMETRIC_MINISWHITE;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* __restrict s = raw.data.data() + raw.row_bytes * static_cast<size_t>(y);
        uint8_t* __restrict p = image.row(y);
        switch (d.kind) {
            case Kind::Bilevel:
            case Kind::Palette:
                if (d.bps < 8)
                    unpack_row(s, p, w, d.bps);
                else
                    std::memcpy(p, s, static_cast<size_t>(w));
                if (d.kind == Kind::Bilevel)
                    for (int x = 0; x < w; ++x)
                        p[x] = (p[x] != 0) != white_is_zero ? 255 : 0;
                break;
            case Kind::Grey:
                if (bps < 8) {
                    unpack_row(s, p, w, d.bps);
                    const int scale = 255 / ((1 << d.bps) - 1);
                    for (int x = 0; x < w; ++x)
                        p[x] = static_cast<uint8_t>(p[x] * scale);
                } else {
                    std::memcpy(p, s, image.stride());
                }
                if (white_is_zero && d.mode == Mode::L)
                    for (int x = 0; x < w; ++x)
                        p[x] = static_cast<uint8_t>(255 - p[x]);
                if (white_is_zero && d.mode == Mode::I16) {
                    uint16_t* q = image.row_as<uint16_t>(y);
                    for (int x = 0; x < w; ++x)
                        q[x] = static_cast<uint16_t>(65535 - q[x]);
                }
                break;
            case Kind::GreyAlpha:
            case Kind::PaletteAlpha:
                std::memcpy(p, s, image.stride());
                if (white_is_zero)
                    for (int x = 0; x < w; ++x)
                        p[2 * x] = static_cast<uint8_t>(255 - p[2 * x]);
                break;
            default: {  // Rgb, Rgba, Cmyk: the first bands of each pixel, high bytes at 16 bits
                const int bands = image.bands();
                const int spp = d.spp;
                if (d.format == SAMPLEFORMAT_IEEEFP) {
                    // Floating-point colour is 0..1 (ImageMagick, OpenEXR conventions); values
                    // outside are clamped and NaN is black.
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < bands; ++c) {
                            float v;
                            std::memcpy(&v, s + 4 * static_cast<size_t>(x * spp + c), 4);
                            p[x * bands + c] = unit_float_to_byte(v);
                        }
                } else if (bps == 8) {
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < bands; ++c)
                            p[x * bands + c] = s[x * spp + c];
                } else {
                    const uint16_t* s16 = reinterpret_cast<const uint16_t*>(s);
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < bands; ++c)
                            p[x * bands + c] = static_cast<uint8_t>(s16[x * spp + c] >> 8);
                }
                break;
            }
        }
    }
}

Image decode_pixels(TIFF* t, Directory& d, MemFile& f) {
    if (d.kind == Kind::Fallback) return decode_fallback(t, d, f);
    const bool white_is_zero = d.photometric == PHOTOMETRIC_MINISWHITE;
    Image image;
    if (stored_as_decoded(d)) {
        // libtiff decodes straight into the pixels, which every strip or tile then fills.
        image = Image::uninitialized(d.mode, static_cast<int>(d.width), static_cast<int>(d.height));
        read_plane(t, d, f, image.data(), image.stride(), 0, d.bps * d.spp);
        const int w = image.width();
        for (int y = 0; y < image.height() && white_is_zero; ++y) {
            uint8_t* p = image.row(y);
            if (d.mode == Mode::L)
                for (int x = 0; x < w; ++x)
                    p[x] = static_cast<uint8_t>(255 - p[x]);
            else if (d.mode == Mode::LA)
                for (int x = 0; x < w; ++x)
                    p[2 * x] = static_cast<uint8_t>(255 - p[2 * x]);
            else if (d.mode == Mode::I16)
                for (uint16_t *q = image.row_as<uint16_t>(y), *e = q + w; q != e; ++q)
                    *q = static_cast<uint16_t>(65535 - *q);
        }
    } else {
        image = Image(d.mode, static_cast<int>(d.width), static_cast<int>(d.height));
        convert_samples(t, d, f, image);
    }
    if (d.associated_alpha && (d.kind == Kind::Rgba || d.kind == Kind::GreyAlpha))
        unpremultiply(image);
    if (d.kind == Kind::Palette || d.kind == Kind::PaletteAlpha) {
        Palette pal = read_colormap(t, d.bps);
        image.set_palette(std::move(pal));
    }
    return image;
}

void read_page_info(TIFF* t, const Directory& d, InfoMap& info) {
    info["compression"] = compression_name(d.compression);
    // The rows are kept as stored; the tag says how they stand upright (orientation.h).
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation) && orientation > ORIENTATION_TOPLEFT &&
        orientation <= ORIENTATION_LEFTBOT)
        info["orientation"] = static_cast<int>(orientation);
    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres) &&
        TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres) && xres > 0 && yres > 0 &&
        (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
        const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        info["dpi"] = InfoList{InfoValue(xres * scale), InfoValue(yres * scale)};
    }
    uint32_t size = 0;
    void* data = nullptr;
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &size, &data) && size > 0 && data) {
        auto* p = static_cast<const uint8_t*>(data);
        info["icc_profile"] = Bytes(p, p + size);
    }
    if (TIFFGetField(t, TIFFTAG_XMLPACKET, &size, &data) && size > 0 && data) {
        auto* p = static_cast<const uint8_t*>(data);
        info["xmp"] = Bytes(p, p + size);
    }
}

// IFD0 tags that describe the picture rather than the pixel layout: the ones an EXIF block
// carries in its own IFD0.
bool is_descriptive_tag(uint16_t tag) {
    switch (tag) {
        case 0x010E:
        case 0x010F:
        case 0x0110:
        case 0x0112:
        case 0x011A:
        case 0x011B:
        case 0x0128:
        case 0x0131:
        case 0x0132:
        case 0x013B:
        case 0x013C:
        case 0x8298:
            return true;
        default:
            return tag >= 0x9C9B && tag <= 0x9C9F;  // Windows XP title, comment, ...
    }
}

// A camera's TIFF keeps its EXIF data in the first IFD and the Exif and GPS IFDs it points to.
// They are gathered into an EXIF block, the form every other reader hands over.
void read_exif(TIFF* t, const MemFile& f, InfoMap& info) {
    if (TIFFCurrentDirectory(t) != 0 || !f.data) return;
    uint64_t offset = 0;
    if (!TIFFGetField(t, TIFFTAG_EXIFIFD, &offset) && !TIFFGetField(t, TIFFTAG_GPSIFD, &offset))
        return;
    try {
        exif::ExifData data = exif::parse_exif(std::span(f.data, f.size));
        std::erase_if(data.ifd0, [](const exif::Entry& e) { return !is_descriptive_tag(e.tag); });
        data.ifd1.clear();
        data.thumbnail.clear();
        if (data.exif.empty() && data.gps.empty()) return;
        info["exif"] = exif::build_exif(data);
    } catch (const Error&) {
        // Damaged EXIF data leaves the picture readable, without it.
    }
}

// The strips or tiles (as far as the file holds them) must be able to fill the page before it
// is allocated: by the greatest expansion of the compression where one is known, by the least
// a row or block takes, or else by the library's rule for codings without a least size.
void check_page_data(TIFF* t, const Directory& d, const MemFile& f) {
    const bool tiled = TIFFIsTiled(t);
    uint64_t* counts = nullptr;
    if (!TIFFGetField(t, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        !counts)
        return;  // libtiff refuses the page itself
    const uint32_t n = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    uint64_t stored = 0;
    for (uint32_t i = 0; i < n; ++i)
        stored += std::min<uint64_t>(counts[i], f.size);

    uint64_t ratio = 0;
    switch (d.compression) {
        case COMPRESSION_NONE:
            ratio = 1;
            break;
        case COMPRESSION_PACKBITS:
            ratio = 64;  // two bytes give at most 128
            break;
        case COMPRESSION_DEFLATE:
        case COMPRESSION_ADOBE_DEFLATE:
            ratio = 1032;  // two bits give at most 258 bytes
            break;
        case COMPRESSION_LZW:
            // A code takes at least 9 bits and stands for one string of the table of 4096
            // entries, each at most one byte longer than an earlier one: at most 4096 bytes.
            ratio = 3641;  // 4096 bytes from 9 bits
            break;
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            // Every row is coded, in one bit at least: a row like the one above is a single
            // vertical-mode code "1" in two-dimensional coding; one-dimensional rows take a
            // run code of four bits or more.
            check_encoded_size(d.height / 8, stored, TRUNCATED);
            return;
        case COMPRESSION_JPEG:
            // As for JPEG files: at least one bit for each 8 x 8 block of the full-resolution
            // component (the Huffman coding TIFF writers use).
            check_encoded_size(least_jpeg_scan_bytes(d.width, d.height), stored, TRUNCATED);
            return;
        default:
            check_unbounded_coding(d.width, d.height, stored, uint64_t{1} << 16, "TIFF");
            return;
    }
    // Subsampled chroma stores as little as three eighths of the samples.
    if (d.photometric == PHOTOMETRIC_YCBCR) ratio *= 4;
    const uint64_t row_bits = uint64_t{d.width} * d.bps * d.spp;
    check_encoded_size((row_bits + 7) / 8 * d.height / ratio, stored, TRUNCATED);
}

Image decode_page(TIFF* t, MemFile& f) {
    Directory d = read_directory(t);
    check_pixel_budget(d.width, d.height);
    check_page_data(t, d, f);
    Image image = decode_pixels(t, d, f);
    read_page_info(t, d, image.info());
    read_exif(t, f, image.info());
    return image;
}

// Pages after the first: the handle stays open over the shared buffer; seeking re-reads the
// page's directory and decodes it in place.
class TiffPages : public FrameSource {
  public:
    TiffPages(std::shared_ptr<const Bytes> data, std::unique_ptr<MemFile> file, TiffPtr tiff,
              int count)
        : data_(std::move(data)), file_(std::move(file)), tiff_(std::move(tiff)), count_(count) {}

    int frame_count() const override { return count_; }

    void seek(Image& image, int index) override {
        if (!tiff_) throw Error("image file is closed");
        file_->error.clear();
        if (!TIFFSetDirectory(tiff_.get(), static_cast<tdir_t>(index))) fail(*file_, BROKEN);
        Image page = decode_page(tiff_.get(), *file_);
        image.swap_pixels(page);
        image.info() = std::move(page.info());
    }

    void close() override {
        tiff_.reset();
        file_.reset();
        data_.reset();
    }

  private:
    std::shared_ptr<const Bytes> data_;
    std::unique_ptr<MemFile> file_;
    TiffPtr tiff_;
    int count_;
};

Image open_tiff_image(std::shared_ptr<const Bytes> data) {
    auto file = std::make_unique<MemFile>();
    file->data = data->data();
    file->size = data->size();
    TiffPtr tiff = open_tiff(file.get(), "r");
    if (!tiff) fail(*file, BROKEN);
    Image image = decode_page(tiff.get(), *file);
    const tdir_t pages = TIFFNumberOfDirectories(tiff.get());
    if (pages > 1) {
        const int count = static_cast<int>(std::min<tdir_t>(pages, 0x7fffffff));
        image.set_frame_source(
            std::make_shared<TiffPages>(std::move(data), std::move(file), std::move(tiff), count),
            0);
    }
    return image;
}

// ---------------------------------------------------------------------------------------
// Encoding

uint16_t compression_option(const SaveOptions& options) {
    const std::string name = ascii_lower(options.get_text("compression", "raw"));
    if (name == "raw" || name == "none" || name.empty()) return COMPRESSION_NONE;
    if (name == "tiff_lzw" || name == "lzw") return COMPRESSION_LZW;
    if (name == "tiff_adobe_deflate" || name == "deflate") return COMPRESSION_ADOBE_DEFLATE;
    if (name == "tiff_deflate") return COMPRESSION_DEFLATE;
    if (name == "jpeg") return COMPRESSION_JPEG;
    if (name == "packbits") return COMPRESSION_PACKBITS;
    if (name == "group3") return COMPRESSION_CCITTFAX3;
    if (name == "group4") return COMPRESSION_CCITTFAX4;
    throw Error("TIFF: unknown compression " + name);
}

// An EXIF block given to the writer: its entries, or nothing when it is absent or damaged
// (the file is then written without EXIF data).
std::optional<exif::ExifData> exif_option(const SaveOptions& options) {
    const Bytes block = options.get_bytes("exif");
    if (block.empty()) return std::nullopt;
    try {
        return exif::parse_exif(block);
    } catch (const Error&) {
        return std::nullopt;
    }
}

template <typename T>
void append_value(Bytes& buf, T v) {
    const size_t at = buf.size();
    buf.resize(at + sizeof(T));
    std::memcpy(buf.data() + at, &v, sizeof(T));
}

// Sets one entry of the Exif IFD as the field libtiff knows for its tag, in the form libtiff
// stores that field. False when libtiff has no such field or the entry's values do not fit it.
bool set_exif_field(TIFF* t, const exif::Entry& e) {
    const TIFFField* field = TIFFFindField(t, e.tag, TIFF_ANY);
    if (!field || TIFFFieldIsAnonymous(field) || e.truncated) return false;
    const TIFFDataType type = TIFFFieldDataType(field);
    const int size = TIFFFieldSetGetSize(field);
    const int count_size = TIFFFieldSetGetCountSize(field);
    const int read_count = TIFFFieldReadCount(field);
    if (type == TIFF_ASCII) {
        if (e.type != exif::Type::Ascii || count_size != 0) return false;
        return TIFFSetField(t, e.tag, e.text.c_str()) == 1;
    }
    const bool real = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT ||
                      type == TIFF_DOUBLE;
    std::vector<double> reals(e.reals);
    std::vector<int64_t> ints(e.ints);
    if (real) {
        for (const exif::Rational& r : e.rationals)
            reals.push_back(r.value());
        if (reals.empty() || (size != 4 && size != 8)) return false;
    } else {
        for (uint8_t b : e.bytes)
            ints.push_back(b);
        if (ints.empty() || !(size == 1 || size == 2 || size == 4 || size == 8)) return false;
    }
    const size_t n = real ? reals.size() : ints.size();
    if (count_size == 0 && read_count == 1) {
        if (n != 1) return false;
        // Single values travel as the promoted C types libtiff reads them with.
        if (real) return TIFFSetField(t, e.tag, reals[0]) == 1;
        if (size == 8) return TIFFSetField(t, e.tag, static_cast<uint64_t>(ints[0])) == 1;
        return TIFFSetField(t, e.tag, static_cast<uint32_t>(ints[0])) == 1;
    }
    Bytes buf;
    for (size_t i = 0; i < n; ++i) {
        if (real && size == 4) append_value(buf, static_cast<float>(reals[i]));
        if (real && size == 8) append_value(buf, reals[i]);
        if (!real && size == 1) append_value(buf, static_cast<uint8_t>(ints[i]));
        if (!real && size == 2) append_value(buf, static_cast<uint16_t>(ints[i]));
        if (!real && size == 4) append_value(buf, static_cast<uint32_t>(ints[i]));
        if (!real && size == 8) append_value(buf, static_cast<uint64_t>(ints[i]));
    }
    if (count_size == 2) {
        if (n > 0xFFFF) return false;
        return TIFFSetField(t, e.tag, static_cast<int>(n), buf.data()) == 1;
    }
    if (count_size == 4) return TIFFSetField(t, e.tag, static_cast<uint32_t>(n), buf.data()) == 1;
    if (read_count < 1 || n != static_cast<size_t>(read_count)) return false;
    return TIFFSetField(t, e.tag, buf.data()) == 1;
}

// Writes the Exif IFD ahead of the first page, the entries libtiff knows as its fields (maker
// notes and the interoperability pointer stay out), then starts the page's own directory
// afresh. The IFD's offset, or 0 when none was written.
uint64_t write_exif_ifd(TIFF* t, const std::vector<exif::Entry>& entries) {
    auto* file = static_cast<MemFile*>(TIFFClientdata(t));
    uint64_t offset = 0;
    if (TIFFCreateEXIFDirectory(t) == 0) {
        int set = 0;
        for (const exif::Entry& e : entries) {
            if (e.tag == 0x927C || e.tag == exif::TAG_INTEROP_IFD) continue;  // MakerNote
            // A value libtiff refuses leaves that entry out, not the file.
            if (set_exif_field(t, e)) ++set;
            file->error.clear();
        }
        if (set == 0 || !TIFFWriteCustomDirectory(t, &offset)) offset = 0;
    }
    TIFFFreeDirectory(t);
    TIFFCreateDirectory(t);
    return offset;
}

// One page: tags, then the pixels in strips. Returns false when libtiff failed.
// The strips of a page, as rows of the file's layout: 1-bit pixels packed eight to a byte,
// the other modes' rows as they are stored.
struct StripLayout {
    uint32_t width = 0, height = 0, rows_per_strip = 0;
    uint16_t spp = 1, bps = 8, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    size_t row_bytes = 0;
    uint32_t strips() const { return (height - 1) / rows_per_strip + 1; }
    uint32_t rows_of(uint32_t strip) const {
        return std::min(rows_per_strip, height - strip * rows_per_strip);
    }
};

// Copies the rows of strip `index` into `out` in the file's layout.
void fill_strip(const Image& image, const StripLayout& l, uint32_t index, uint8_t* out) {
    const uint32_t y0 = index * l.rows_per_strip;
    for (uint32_t r = 0, rows = l.rows_of(index); r < rows; ++r) {
        const uint8_t* __restrict s = image.row(static_cast<int>(y0 + r));
        uint8_t* __restrict d = out + l.row_bytes * r;
        if (image.mode() == Mode::One) {
            std::memset(d, 0, l.row_bytes);
            for (int x = 0; x < image.width(); ++x)
                if (s[x]) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else {
            std::memcpy(d, s, l.row_bytes);
        }
    }
}

// Compressions whose strips libtiff encodes each on its own, with nothing shared in the
// directory (JPEG's tables are, and the fax codings have options of their own).
bool encodes_in_bands(const StripLayout& l) {
    switch (l.compression) {
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_PACKBITS:
            return l.strips() > 1 && thread_count() > 1;
        default:
            return false;
    }
}

// Encoded strips of a band: a scratch file and where each strip lies in it.
struct EncodedBand {
    Bytes scratch;
    std::vector<std::pair<uint64_t, uint64_t>> strips;  // offset and size, from the first on
};

// The encoded strips [first, last), as libtiff's codec makes them: written through a scratch
// file of the page's layout. A strip's encoding depends only on its rows, so these are the
// bytes the page's own handle would write.
bool encode_strips(const Image& image, const StripLayout& l, uint32_t first, uint32_t last,
                   EncodedBand& band) {
    Bytes& scratch = band.scratch;
    // Room for the band unencoded: a block of its own, which goes back to the system whole
    // when freed, and never copied on the way as a growing one would be.
    const uint64_t raw_rows = uint64_t{last - first} * l.rows_per_strip;
    scratch.reserve(checked_add(checked_mul(l.row_bytes, raw_rows) / 8 * 9, 4096));
    MemFile file;
    file.out = &scratch;
    TiffPtr t = open_tiff(&file, "w");
    if (!t) return false;
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, l.width);
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, l.height);
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, l.spp);
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, l.bps);
    TIFFSetField(t.get(), TIFFTAG_SAMPLEFORMAT, l.format);
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t.get(), TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, l.rows_per_strip);
    Bytes rows(checked_mul(l.row_bytes, l.rows_per_strip));
    for (uint32_t i = first; i < last; ++i) {
        fill_strip(image, l, i, rows.data());
        if (TIFFWriteEncodedStrip(t.get(), i, rows.data(),
                                  static_cast<tmsize_t>(l.row_bytes * l.rows_of(i))) < 0)
            return false;
        const uint64_t offset = TIFFGetStrileOffset(t.get(), i);
        const uint64_t count = TIFFGetStrileByteCount(t.get(), i);
        if (file.out_of_memory || offset > scratch.size() || count > scratch.size() - offset)
            return false;
        band.strips.emplace_back(offset, count);
    }
    return true;
}

constexpr int64_t MAX_ENCODING_BANDS = 8;

// Writes the page's strips: encoded in bands on the worker pool and appended in order as raw
// strips where the compression allows, else one by one through libtiff. The file is the same
// either way.
bool write_strips(TIFF* t, const Image& image, const StripLayout& l) {
    const uint32_t count = l.strips();
    if (encodes_in_bands(l)) {
        // A finished band waits, by its first strip, until the bands before it are in the file;
        // whichever thread finishes the next band writes what is ready, so only the bands
        // finished out of turn are held (and one codec state per thread).
        std::vector<std::unique_ptr<EncodedBand>> ready(count);
        std::mutex mutex;
        uint32_t next = 0;
        std::atomic<bool> ok{true};
        // Each band running holds a codec's state and its output, about a megabyte: at most
        // MAX_ENCODING_BANDS of them, enough to keep up with the decoding before them.
        const int64_t band_strips = std::max<int64_t>(
            rows_per_band(static_cast<int64_t>(l.row_bytes * l.rows_per_strip) * 8),
            (count + MAX_ENCODING_BANDS - 1) / MAX_ENCODING_BANDS);
        parallel_rows(count, band_strips, [&](int64_t first, int64_t last) {
            if (!ok.load(std::memory_order_relaxed)) return;
            auto band = std::make_unique<EncodedBand>();
            if (!encode_strips(image, l, static_cast<uint32_t>(first), static_cast<uint32_t>(last),
                               *band)) {
                ok = false;
                return;
            }
            std::lock_guard lock(mutex);
            ready[static_cast<size_t>(first)] = std::move(band);
            while (next < count && ready[next]) {
                const std::unique_ptr<EncodedBand> done = std::move(ready[next]);
                for (const auto& [offset, size] : done->strips)
                    if (TIFFWriteRawStrip(t, next++, done->scratch.data() + offset,
                                          static_cast<tmsize_t>(size)) < 0)
                        ok = false;
            }
        });
        return ok && next == count;
    }
    // Uncompressed strips go from the pixels to the file as they are: libtiff appends them
    // without touching them (no codec, native byte order, no bit reversal).
    const bool direct = l.compression == COMPRESSION_NONE && image.mode() != Mode::One;
    Bytes strip(direct ? 0 : checked_mul(l.row_bytes, l.rows_per_strip));
    for (uint32_t index = 0; index < count; ++index) {
        const size_t bytes = l.row_bytes * l.rows_of(index);
        uint8_t* pixels =
            direct ? const_cast<uint8_t*>(image.row(static_cast<int>(index * l.rows_per_strip)))
                   : strip.data();
        if (!direct) fill_strip(image, l, index, pixels);
        if (TIFFWriteEncodedStrip(t, index, pixels, static_cast<tmsize_t>(bytes)) < 0) return false;
    }
    return true;
}

bool write_page(TIFF* t, const Image& image, const SaveOptions& options, uint16_t compression,
                int page, int pages) {
    const int w = image.width(), h = image.height();
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, spp = 1, bps = 8, format = SAMPLEFORMAT_UINT;
    uint16_t extra = 0;
    switch (image.mode()) {
        case Mode::One:
            bps = 1;
            break;
        case Mode::L:
            break;
        case Mode::LA:
            spp = 2, extra = EXTRASAMPLE_UNASSALPHA;
            break;
        case Mode::P:
            photometric = PHOTOMETRIC_PALETTE;
            break;
        case Mode::PA:
            photometric = PHOTOMETRIC_PALETTE, spp = 2, extra = EXTRASAMPLE_UNASSALPHA;
            break;
        case Mode::RGB:
            photometric = PHOTOMETRIC_RGB, spp = 3;
            break;
        case Mode::RGBA:
            photometric = PHOTOMETRIC_RGB, spp = 4, extra = EXTRASAMPLE_UNASSALPHA;
            break;
        case Mode::CMYK:
            photometric = PHOTOMETRIC_SEPARATED, spp = 4;
            break;
        case Mode::I16:
            bps = 16;
            break;
        case Mode::I:
            bps = 32, format = SAMPLEFORMAT_INT;
            break;
        case Mode::F:
            bps = 32, format = SAMPLEFORMAT_IEEEFP;
            break;
        default:
            break;  // refused by the caller
    }
    const bool jpeg = compression == COMPRESSION_JPEG;
    if (jpeg && image.mode() == Mode::RGB) photometric = PHOTOMETRIC_YCBCR;

    const std::optional<exif::ExifData> exif = page == 0 ? exif_option(options) : std::nullopt;
    const uint64_t exif_offset = exif && !exif->exif.empty() ? write_exif_ifd(t, exif->exif) : 0;

    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (extra) TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    if (image.mode() == Mode::CMYK) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    if (pages > 1) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(t, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page),
                     static_cast<uint16_t>(pages));
    }
    if (jpeg) {
        const int64_t quality = options.get_int("quality", 75);
        if (quality < 0 || quality > 100) throw Error("TIFF: quality must be 0 to 100");
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, static_cast<int>(std::max<int64_t>(quality, 1)));
        if (photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (const std::optional<Dpi> dpi = options.get_dpi()) {
        // Rationals of 32-bit parts: a float beyond their range would not round-trip.
        constexpr double MAX = 1e9;
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(std::min(dpi->x, MAX)));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(std::min(dpi->y, MAX)));
    }
    Bytes icc = options.get_bytes("icc_profile");
    // The image's own profile unless the option says which (an empty one: none).
    if (!options.has("icc_profile"))
        if (const InfoValue* v = image.info_get("icc_profile"); v && v->is_bytes())
            icc = v->as_bytes();
    if (!icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    if (Bytes xmp = options.get_bytes("xmp"); !xmp.empty())
        TIFFSetField(t, TIFFTAG_XMLPACKET, static_cast<uint32_t>(xmp.size()), xmp.data());
    if (page == 0 && exif) {
        // The EXIF block's picture description goes into the page's own IFD; its orientation
        // does not, the rows being written upright.
        for (const uint16_t tag :
             {TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE, TIFFTAG_MODEL, TIFFTAG_SOFTWARE,
              TIFFTAG_DATETIME, TIFFTAG_ARTIST, TIFFTAG_COPYRIGHT})
            if (const exif::Entry* e = exif->find(exif::IfdKind::Ifd0, tag);
                e && e->type == exif::Type::Ascii && !e->text.empty())
                TIFFSetField(t, tag, e->text.c_str());
        if (exif_offset) TIFFSetField(t, TIFFTAG_EXIFIFD, exif_offset);
    }

    // The colour map has 2^bps 16-bit entries per channel; a short palette is padded with black.
    std::vector<uint16_t> map(3 * 256, 0);
    if (photometric == PHOTOMETRIC_PALETTE) {
        const Palette& pal = image.palette();
        for (int i = 0; i < pal.size(); ++i)
            for (int c = 0; c < 3; ++c)
                map[c * 256 + i] = static_cast<uint16_t>(pal.rgb[3 * i + c] * 257);
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }

    // JPEG wants strips of whole MCU rows (16 lines with 2x2 chroma subsampling).
    uint32_t rows_per_strip = TIFFDefaultStripSize(t, 0);
    if (jpeg) rows_per_strip = std::max<uint32_t>(16, rows_per_strip / 16 * 16);
    rows_per_strip = std::min<uint32_t>(rows_per_strip, static_cast<uint32_t>(h));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip);

    StripLayout layout;
    layout.width = static_cast<uint32_t>(w);
    layout.height = static_cast<uint32_t>(h);
    layout.rows_per_strip = rows_per_strip;
    layout.spp = spp, layout.bps = bps, layout.format = format, layout.photometric = photometric;
    layout.compression = compression;
    layout.row_bytes =
        image.mode() == Mode::One ? (static_cast<size_t>(w) + 7) / 8 : image.stride();
    return write_strips(t, image, layout) && TIFFWriteDirectory(t) != 0;
}

void write_tiff(const Image& image, Bytes& out, const SaveOptions& options) {
    std::vector<const Image*> pages{&image};
    if (options.get_bool("save_all", false))
        pages.insert(pages.end(), options.append_images.begin(), options.append_images.end());
    const uint16_t compression = compression_option(options);
    for (const Image* page : pages) {
        require_mode(*page,
                     {Mode::One, Mode::L, Mode::LA, Mode::P, Mode::PA, Mode::RGB, Mode::RGBA,
                      Mode::CMYK, Mode::I16, Mode::I, Mode::F},
                     "TIFF");
        require_pixels(*page, "TIFF");
        if (compression == COMPRESSION_JPEG && page->mode() != Mode::L && page->mode() != Mode::RGB)
            throw ModeError("TIFF: JPEG compression needs mode L or RGB");
        if ((compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4) &&
            page->mode() != Mode::One)
            throw ModeError("TIFF: group3 and group4 compression need mode 1");
    }

    MemFile file;
    file.out = &out;
    file.base = out.size();
    const size_t start = out.size();
    if (compression == COMPRESSION_NONE) {
        // The file is the pixels and a few tags: one allocation instead of a doubling series.
        size_t pixels = 0;
        for (const Image* page : pages)
            pixels = checked_add(pixels, page->byte_size());
        out.reserve(checked_add(start, checked_add(pixels, pixels / 64 + 4096)));
    }
    try {
        TiffPtr tiff = open_tiff(&file, "w");
        if (!tiff) fail(file, "TIFF encoding failed");
        const int count = static_cast<int>(pages.size());
        for (int i = 0; i < count; ++i)
            if (!write_page(tiff.get(), *pages[i], options, compression, i, count))
                fail(file, "TIFF encoding failed");
        TIFFFlush(tiff.get());
        if (!file.error.empty() || file.out_of_memory) fail(file, "TIFF encoding failed");
    } catch (...) {
        out.resize(start);
        throw;
    }
}

}  // namespace

void register_tiff() {
    register_reader({"TIFF", accept_tiff, open_tiff_image});
    register_writer("TIFF", write_tiff);
    register_extensions("TIFF", {".tif", ".tiff"});
}

}  // namespace imaging::codec
