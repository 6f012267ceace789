// QIM reading and writing. Layout (little-endian): "QM", 0, compression; width and height as
// 16-bit; the mode name in four bytes ("YCC" for 'YCbCr'); for 'P' and 'PA' the colour count,
// the transparency flag and index and the palette; the 32-bit size of the stored pixel data and
// the data; then four zero bytes or an EXIF block running to the end of the file.
//
// 'P' images of at most 16 colours store packed indices (1, 2 or 4 bits, rows on byte
// boundaries). 'PA' images always store (index, alpha) pairs: the reader tells such data from
// packed indices by its size, which for any width is larger than every packing.
#include "core/formats/qim.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <string>

#include "imaging/checked.h"
#include "imaging/codecs/io.h"

namespace core::qim {
namespace {

using imaging::Bytes;
using imaging::Error;
using imaging::Image;
using imaging::Mode;

constexpr char BAD_FILE[] = "Bad QIM file";
constexpr char NOT_ENOUGH_DATA[] = "not enough image data";
constexpr uint32_t MAX_SIDE = 65535;

// Bits per packed index for a palette of n colours, 0 when indices are stored as bytes.
int packed_bits(int colours) {
    if (colours <= 2) return 1;
    if (colours <= 4) return 2;
    if (colours <= 16) return 4;
    return 0;
}

bool is_palette_mode(std::string_view name) {
    return name == "P" || name == "PA";
}

std::string stored_mode_name(Mode mode) {
    return mode == Mode::YCbCr ? std::string("YCC") : std::string(imaging::mode_name(mode));
}

// Multi-byte samples are little-endian in the file; our buffers are native.
int swap_unit(Mode mode) {
    if constexpr (std::endian::native == std::endian::little) return 1;
    if (mode == Mode::I || mode == Mode::F) return 4;
    if (mode == Mode::I16) return 2;
    return 1;
}

void copy_samples(uint8_t* dst, const uint8_t* src, size_t n, int unit) {
    if (unit == 1) {
        std::memcpy(dst, src, n);
        return;
    }
    for (size_t i = 0; i + unit <= n; i += unit)
        for (int k = 0; k < unit; ++k)
            dst[i + k] = src[i + unit - 1 - k];
}

// --- Packing -------------------------------------------------------------------------------

size_t packed_row_bytes(int width, int bits) {
    return (imaging::checked_mul(static_cast<size_t>(width), bits) + 7) / 8;
}

// '1' rows (0/255 bytes) or palette indices into packed rows, first pixel in the high bits.
void pack_rows(const Image& image, int bits, Bytes& out) {
    const size_t row_bytes = packed_row_bytes(image.width(), bits);
    const size_t start = out.size();
    out.resize(imaging::checked_add(start, imaging::checked_mul(row_bytes, image.height())), 0);
    const bool bilevel = image.mode() == Mode::One;
    const unsigned mask = (1u << bits) - 1;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* __restrict src = image.row(y);
        uint8_t* __restrict dst = out.data() + start + row_bytes * y;
        for (int x = 0; x < image.width(); ++x) {
            const unsigned v = bilevel ? (src[x] ? 1u : 0u) : (src[x] & mask);
            const int bit = x * bits;
            dst[bit >> 3] |= static_cast<uint8_t>(v << (8 - bits - (bit & 7)));
        }
    }
}

void unpack_rows(const uint8_t* src, int bits, bool bilevel, Image& image) {
    const size_t row_bytes = packed_row_bytes(image.width(), bits);
    const unsigned mask = (1u << bits) - 1;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* __restrict s = src + row_bytes * y;
        uint8_t* __restrict d = image.row(y);
        for (int x = 0; x < image.width(); ++x) {
            const int bit = x * bits;
            const unsigned v = (s[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
            d[x] = bilevel ? static_cast<uint8_t>(v ? 255 : 0) : static_cast<uint8_t>(v);
        }
    }
}

// --- zlib ----------------------------------------------------------------------------------

// One zlib stream at the default level, fed in pieces so no size is cut to zlib's 32-bit types.
Bytes deflate_all(const Bytes& raw) {
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw Error("zlib initialisation failed");
    Bytes out;
    size_t in_pos = 0;
    constexpr size_t CHUNK = 1 << 20;
    int status = Z_OK;
    do {
        const size_t in_n = std::min(CHUNK, raw.size() - in_pos);
        z.next_in = const_cast<Bytef*>(raw.data() + in_pos);
        z.avail_in = static_cast<uInt>(in_n);
        in_pos += in_n;
        const int flush = in_pos == raw.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            const size_t at = out.size();
            out.resize(at + CHUNK);
            z.next_out = out.data() + at;
            z.avail_out = static_cast<uInt>(CHUNK);
            status = deflate(&z, flush);
            out.resize(at + CHUNK - z.avail_out);
        } while (z.avail_out == 0);
    } while (status != Z_STREAM_END && status >= 0);
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw Error("zlib compression failed");
    return out;
}

// Inflates into exactly `want` bytes; a stream that ends early or is damaged is an error.
Bytes inflate_exact(std::span<const uint8_t> in, size_t want) {
    Bytes out(want);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw Error("zlib initialisation failed");
    size_t in_pos = 0, out_pos = 0;
    constexpr size_t CHUNK = size_t{1} << 30;
    int status = Z_OK;
    while (out_pos < want) {
        if (z.avail_in == 0) {
            const size_t n = std::min(CHUNK, in.size() - in_pos);
            z.next_in = const_cast<Bytef*>(in.data() + in_pos);
            z.avail_in = static_cast<uInt>(n);
            in_pos += n;
        }
        const size_t out_n = std::min(CHUNK, want - out_pos);
        z.next_out = out.data() + out_pos;
        z.avail_out = static_cast<uInt>(out_n);
        status = inflate(&z, Z_NO_FLUSH);
        out_pos += out_n - z.avail_out;
        if (status == Z_STREAM_END) break;
        if (status != Z_OK) break;  // damaged data, or no progress with input used up
    }
    inflateEnd(&z);
    if (status != Z_OK && status != Z_STREAM_END) throw Error("damaged compressed image data");
    if (out_pos < want) throw Error(NOT_ENOUGH_DATA);
    return out;
}

// --- Pixel data ----------------------------------------------------------------------------

Bytes pixel_data(const Image& image) {
    Bytes raw;
    const Mode mode = image.mode();
    if (mode == Mode::One) {
        pack_rows(image, 1, raw);
        return raw;
    }
    if (mode == Mode::P) {
        const int bits = packed_bits(image.palette().size());
        if (bits) {
            pack_rows(image, bits, raw);
            return raw;
        }
    }
    const size_t row_bytes = imaging::checked_mul(image.width(), image.pixel_size());
    raw.resize(imaging::checked_mul(row_bytes, image.height()));
    const int unit = swap_unit(mode);
    for (int y = 0; y < image.height(); ++y)
        copy_samples(raw.data() + row_bytes * y, image.row(y), row_bytes, unit);
    return raw;
}

void read_samples(const uint8_t* src, Image& image) {
    const size_t row_bytes = imaging::checked_mul(image.width(), image.pixel_size());
    const int unit = swap_unit(image.mode());
    for (int y = 0; y < image.height(); ++y)
        copy_samples(image.row(y), src + row_bytes * y, row_bytes, unit);
}

}  // namespace

bool _accept(std::span<const uint8_t> head) {
    return head.size() >= 4 && head[0] == 'Q' && head[1] == 'M' && head[2] == 0 &&
           (head[3] == 0 || head[3] == 1);
}

Image _open(std::span<const uint8_t> data) {
    imaging::codec::ByteReader r(data, NOT_ENOUGH_DATA);
    if (data.size() < 4 || !_accept(data)) throw QIMFormatError("Bad QIM magic");
    r.skip(3);
    const int compression = r.u8();
    const int width = r.u16le();
    const int height = r.u16le();
    auto name_bytes = r.take(4);
    std::string name(name_bytes.begin(), name_bytes.end());
    while (!name.empty() && name.back() == '\0')
        name.pop_back();
    if (name == "YCC") name = "YCbCr";
    const auto stored_mode = imaging::mode_from_name(name);
    if (!stored_mode) throw QIMFormatError("unknown QIM mode " + name);

    Image image;
    imaging::Palette palette;
    std::optional<int> transparency;
    int bits = 0;
    if (is_palette_mode(name)) {
        const int colours = r.u16le();
        const int flag = r.u8();
        const int index = r.u8();
        if (colours < 1 || colours > 256) throw QIMFormatError(BAD_FILE);
        auto rgb = r.take(3 * static_cast<size_t>(colours));
        palette.rgb.assign(rgb.begin(), rgb.end());
        if (flag == 1) transparency = index;
        bits = packed_bits(colours);
    }
    const uint32_t stored = r.u32le();
    auto payload = r.take(stored);

    imaging::check_pixel_budget(width, height);
    Mode mode = *stored_mode;
    if (mode == Mode::One) bits = 1;
    size_t need = bits ? imaging::checked_mul(packed_row_bytes(width, bits), height)
                       : imaging::checked_mul(width, height, imaging::bytes_per_pixel(mode));
    // 'PA' with a small palette: (index, alpha) pairs when the data has their size, else the
    // packed indices of a plain 'P' image.
    const size_t pairs = imaging::checked_mul(width, height, 2);
    if (mode == Mode::PA && bits) {
        const bool has_pairs =
            compression == 0 ? payload.size() >= pairs : true;  // decided after inflating
        if (compression == 0 && !has_pairs) mode = Mode::P;
        if (compression == 0 && has_pairs) bits = 0, need = pairs;
    }

    // Deflate turns two bits into at most 258 bytes: a stream too short for the declared
    // picture is refused before anything is allocated.
    constexpr size_t MAX_RATIO = 1032;
    if (compression == 1)
        imaging::codec::check_encoded_size(need / MAX_RATIO, payload.size(), NOT_ENOUGH_DATA);
    Bytes inflated;
    std::span<const uint8_t> raw = payload;
    if (compression == 1) {
        if (mode == Mode::PA && bits) {
            // Inflate what is there (bounded by the pair size, and by what the stream can
            // give) and decide by its length.
            z_stream z{};
            Bytes probe(std::min(
                pairs,
                imaging::checked_add(imaging::checked_mul(payload.size(), MAX_RATIO), MAX_RATIO)));
            if (inflateInit(&z) != Z_OK) throw Error("zlib initialisation failed");
            z.next_in = const_cast<Bytef*>(payload.data());
            z.avail_in = static_cast<uInt>(std::min<size_t>(payload.size(), UINT32_MAX));
            z.next_out = probe.data();
            z.avail_out = static_cast<uInt>(std::min<size_t>(probe.size(), UINT32_MAX));
            const int status = inflate(&z, Z_FINISH);
            const size_t got = probe.size() - z.avail_out;
            inflateEnd(&z);
            if (status != Z_STREAM_END && status != Z_OK && status != Z_BUF_ERROR)
                throw Error("damaged compressed image data");
            probe.resize(got);
            if (got >= pairs) {
                bits = 0;
                need = pairs;
            } else {
                mode = Mode::P;
            }
            inflated = std::move(probe);
        } else {
            inflated = inflate_exact(payload, need);
        }
        raw = inflated;
    }
    if (raw.size() < need) throw Error(NOT_ENOUGH_DATA);

    image.reset(mode, width, height);
    if (bits)
        unpack_rows(raw.data(), bits, mode == Mode::One, image);
    else
        read_samples(raw.data(), image);
    if (mode == Mode::P || mode == Mode::PA) {
        image.set_palette(std::move(palette));
        if (transparency) image.info_set("transparency", *transparency);
    }

    // The tail: only a block that begins with "Exif" counts.
    if (r.remaining() >= 4) {
        auto rest = data.subspan(r.pos());
        if (std::memcmp(rest.data(), "Exif", 4) == 0)
            image.info_set("exif", Bytes(rest.begin(), rest.end()));
    }
    image.set_format("QIM");
    return image;
}

void _save(const Image& image, Bytes& out, const imaging::SaveOptions& options) {
    const int64_t compression =
        options.get_int("compression", static_cast<int>(Compression::DEFLATE));
    if (compression != 0 && compression != 1) throw Error("Unsupported QIM image compression");
    imaging::require_pixels(image, "QIM");
    if (static_cast<uint32_t>(image.width()) > MAX_SIDE ||
        static_cast<uint32_t>(image.height()) > MAX_SIDE)
        throw Error("QIM: image larger than 65535 pixels");

    using namespace imaging::codec;
    put_text(out, "QM");
    put_u8(out, 0);
    put_u8(out, static_cast<unsigned>(compression));
    put_u16le(out, static_cast<unsigned>(image.width()));
    put_u16le(out, static_cast<unsigned>(image.height()));
    std::string name = stored_mode_name(image.mode());
    name.resize(4, '\0');
    put_text(out, name);

    if (image.mode() == Mode::P || image.mode() == Mode::PA) {
        const imaging::Palette& palette = image.palette();
        put_u16le(out, static_cast<unsigned>(palette.size()));
        const imaging::InfoValue* transparency = image.info_get("transparency");
        if (transparency && transparency->is_int()) {
            put_u8(out, 1);
            put_u8(out, static_cast<unsigned>(transparency->as_int() & 0xff));
        } else {
            put_u8(out, 0);
            put_u8(out, 0);
        }
        put_bytes(out, palette.rgb);
    }

    Bytes raw = pixel_data(image);
    if (compression == 1) raw = deflate_all(raw);
    if (raw.size() > UINT32_MAX) throw Error("QIM: pixel data larger than 4 GiB");
    put_u32le(out, static_cast<uint32_t>(raw.size()));
    put_bytes(out, raw);

    const imaging::InfoValue* exif = image.info_get("exif");
    if (exif && exif->is_bytes()) {
        put_bytes(out, exif->as_bytes());
    } else if (exif && exif->is_text()) {
        put_text(out, exif->as_text());
    } else {
        put_u32le(out, 0);
    }
}

std::optional<Bytes> get_exif_data(const std::filesystem::path& filename) {
    std::ifstream file(filename, std::ios::binary);
    if (!file) throw QIMFormatError(BAD_FILE);
    auto read_exact = [&](uint8_t* p, size_t n) {
        if (!file.read(reinterpret_cast<char*>(p), static_cast<std::streamsize>(n)))
            throw QIMFormatError(BAD_FILE);
    };
    auto skip = [&](uint64_t n) {
        file.seekg(static_cast<std::streamoff>(n), std::ios::cur);
        if (!file) throw QIMFormatError(BAD_FILE);
    };
    uint8_t head[12];
    read_exact(head, 12);
    std::string name(reinterpret_cast<const char*>(head + 8), 4);
    while (!name.empty() && name.back() == '\0')
        name.pop_back();
    if (is_palette_mode(name)) {
        uint8_t n[2];
        read_exact(n, 2);
        skip(2 + 3 * static_cast<uint64_t>(n[0] | n[1] << 8));
    }
    uint8_t s[4];
    read_exact(s, 4);
    const uint64_t stored = static_cast<uint64_t>(s[0]) | static_cast<uint64_t>(s[1]) << 8 |
                            static_cast<uint64_t>(s[2]) << 16 | static_cast<uint64_t>(s[3]) << 24;
    const std::streamoff here = file.tellg();
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    if (here < 0 || end < 0 || static_cast<uint64_t>(end - here) < stored)
        throw QIMFormatError(BAD_FILE);
    file.seekg(here + static_cast<std::streamoff>(stored));
    Bytes rest(static_cast<size_t>(end - here - static_cast<std::streamoff>(stored)));
    if (!rest.empty()) read_exact(rest.data(), rest.size());
    if (rest.size() >= 4 && std::memcmp(rest.data(), "Exif", 4) == 0) return rest;
    return std::nullopt;
}

void register_qim() {
    imaging::register_reader(
        {"QIM", _accept, [](std::shared_ptr<const Bytes> data) { return _open(*data); }});
    imaging::register_writer("QIM", _save);
    imaging::register_extensions("QIM", {".qim"});
}

}  // namespace core::qim
