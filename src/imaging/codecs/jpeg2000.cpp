// JPEG 2000 through OpenJPEG: JP2 files and raw codestreams, read and written through memory
// streams.
//
// Modes read: one component -> 'L', or 'I;16' above 8 bits (values as stored); two -> 'LA';
// three -> 'RGB' (sYCC converted); four -> 'RGBA', or 'CMYK' when the file says so. Colour
// components deeper or shallower than 8 bits are scaled to 8; subsampled components are
// repeated to full size; signed components are offset to unsigned.
//
// Writing is lossless by default (reversible 5/3 wavelet, one layer); `irreversible` selects
// the 9/7 wavelet, `quality_layers` the layers, read as compression ratios ("rates", the
// default `quality_mode`; 0 keeps everything) or as PSNR targets ("dB"). `no_jp2` writes a raw
// codestream instead of a JP2 file. Colour profiles are read but not written.
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/pool.h"

namespace imaging::codec {
namespace {

constexpr uint8_t JP2_SIGNATURE[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
constexpr uint8_t J2K_SIGNATURE[4] = {0xFF, 0x4F, 0xFF, 0x51};  // SOC, then SIZ
constexpr char BROKEN[] = "broken JPEG 2000 data";
constexpr char TRUNCATED[] = "truncated JPEG 2000 data";

bool is_jp2(std::span<const uint8_t> head) {
    return head.size() >= 12 && std::memcmp(head.data(), JP2_SIGNATURE, 12) == 0;
}

bool accept_jpeg2000(std::span<const uint8_t> head) {
    return is_jp2(head) || (head.size() >= 4 && std::memcmp(head.data(), J2K_SIGNATURE, 4) == 0);
}

// ---------------------------------------------------------------------------------------
// Library plumbing: memory streams, messages, owners

struct Memory {
    const uint8_t* data = nullptr;  // reading
    size_t size = 0;
    Bytes* out = nullptr;  // writing: the stream occupies out[base..]
    size_t base = 0;
    size_t pos = 0;
    bool out_of_memory = false;
    std::string error;
};

size_t stream_size(const Memory* m) {
    return m->out ? m->out->size() - m->base : m->size;
}

OPJ_SIZE_T on_read(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (m->pos >= m->size) return static_cast<OPJ_SIZE_T>(-1);
    const size_t count = std::min<size_t>(n, m->size - m->pos);
    std::memcpy(buffer, m->data + m->pos, count);
    m->pos += count;
    return count;
}

OPJ_SIZE_T on_write(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* m = static_cast<Memory*>(user);
    try {
        if (m->pos + n > stream_size(m)) m->out->resize(m->base + m->pos + n);
        std::memcpy(m->out->data() + m->base + m->pos, buffer, n);
    } catch (const std::bad_alloc&) {
        m->out_of_memory = true;
        return static_cast<OPJ_SIZE_T>(-1);
    }
    m->pos += n;
    return n;
}

OPJ_OFF_T on_skip(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<Memory*>(user);
    const int64_t target = static_cast<int64_t>(m->pos) + n;
    // Reading may not skip past the end; writing may (the gap is filled on the next write).
    if (target < 0 || (!m->out && static_cast<uint64_t>(target) > m->size)) return -1;
    m->pos = static_cast<size_t>(target);
    return n;
}

OPJ_BOOL on_seek(OPJ_OFF_T pos, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (pos < 0 || (!m->out && static_cast<uint64_t>(pos) > m->size)) return OPJ_FALSE;
    m->pos = static_cast<size_t>(pos);
    return OPJ_TRUE;
}

void on_error(const char* message, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (!m->error.empty()) return;
    m->error = message;
    while (!m->error.empty() && (m->error.back() == '\n' || m->error.back() == ' '))
        m->error.pop_back();
}

void on_quiet(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using OpjImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

StreamPtr make_stream(Memory& m, bool input) {
    StreamPtr s(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE));
    if (!s) throw Error("out of memory");
    opj_stream_set_user_data(s.get(), &m, nullptr);
    if (input) {
        opj_stream_set_user_data_length(s.get(), m.size);
        opj_stream_set_read_function(s.get(), on_read);
    } else {
        opj_stream_set_write_function(s.get(), on_write);
    }
    opj_stream_set_skip_function(s.get(), on_skip);
    opj_stream_set_seek_function(s.get(), on_seek);
    return s;
}

void set_handlers(opj_codec_t* codec, Memory& m) {
    opj_set_error_handler(codec, on_error, &m);
    opj_set_warning_handler(codec, on_quiet, &m);
    opj_set_info_handler(codec, on_quiet, &m);
}

[[noreturn]] void fail(const Memory& m, std::string_view what) {
    if (m.out_of_memory) throw Error("out of memory");
    throw Error(std::string(what) + (m.error.empty() ? std::string() : ": " + m.error));
}

// ---------------------------------------------------------------------------------------
// Decoding

// A component's sample at an image position, through its subsampling.
struct ComponentView {
    const OPJ_INT32* data;
    int width, height, dx, dy, x0, y0;
    int32_t offset;  // added to signed samples
    int prec;

    int32_t at(int64_t x, int64_t y) const {
        const int64_t cx = std::clamp<int64_t>(x / dx - x0, 0, width - 1);
        const int64_t cy = std::clamp<int64_t>(y / dy - y0, 0, height - 1);
        return data[cy * width + cx] + offset;
    }
};

uint8_t to8(int32_t v, int prec) {
    if (prec == 8) return static_cast<uint8_t>(std::clamp(v, 0, 255));
    const int64_t max = (int64_t{1} << prec) - 1;
    return static_cast<uint8_t>((std::clamp<int64_t>(v, 0, max) * 255 + max / 2) / max);
}

uint8_t clamp8(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The codestream's image and tile sizes, checked before OpenJPEG reads the main header, which
// builds coding state for every tile it declares: a few hundred bytes can declare 30,000 tiles
// and keep it busy for a second. Every tile has at least one tile-part, an SOT segment and an
// SOD marker (14 bytes), so a codestream shorter than that per tile is cut short. Headers this
// cannot read are left to OpenJPEG to judge.
void check_declared_tiles(std::span<const uint8_t> data) {
    size_t at = 0;
    if (is_jp2(data)) {
        static constexpr uint8_t JP2C[] = {'j', 'p', '2', 'c'};
        const auto box = std::search(data.begin(), data.end(), std::begin(JP2C), std::end(JP2C));
        if (box == data.end()) return;
        at = static_cast<size_t>(box - data.begin()) + 4;
    }
    if (data.size() < at + 40 || load_u32be(data.data() + at) != 0xFF4FFF51u) return;
    const uint8_t* siz = data.data() + at;
    const uint64_t x1 = load_u32be(siz + 8), y1 = load_u32be(siz + 12);
    const uint64_t x0 = load_u32be(siz + 16), y0 = load_u32be(siz + 20);
    const uint64_t tile_w = load_u32be(siz + 24), tile_h = load_u32be(siz + 28);
    const uint64_t tile_x0 = load_u32be(siz + 32), tile_y0 = load_u32be(siz + 36);
    if (x1 <= x0 || y1 <= y0 || tile_w == 0 || tile_h == 0 || tile_x0 > x0 || tile_y0 > y0) return;
    check_pixel_budget(static_cast<int64_t>(x1 - x0), static_cast<int64_t>(y1 - y0));
    const uint64_t tiles =
        ((x1 - tile_x0 + tile_w - 1) / tile_w) * ((y1 - tile_y0 + tile_h - 1) / tile_h);
    check_encoded_size(tiles, (data.size() - at) / 14, TRUNCATED);
}

Image open_jpeg2000(std::shared_ptr<const Bytes> data) {
    check_declared_tiles(*data);
    Memory m;
    m.data = data->data();
    m.size = data->size();
    CodecPtr codec(opj_create_decompress(is_jp2(*data) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec) throw Error("out of memory");
    set_handlers(codec.get(), m);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) fail(m, BROKEN);
    // OpenJPEG decodes code blocks on its own threads; a build without them says no, and
    // decodes on this one.
    opj_codec_set_threads(codec.get(), thread_count());
    StreamPtr stream = make_stream(m, true);

    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
        opj_image_destroy(raw);
        fail(m, BROKEN);
    }
    OpjImagePtr header(raw);
    if (header->x1 <= header->x0 || header->y1 <= header->y0 || header->numcomps == 0)
        throw Error(std::string(BROKEN) + ": empty image");
    const int64_t w = int64_t{header->x1} - header->x0, h = int64_t{header->y1} - header->y0;
    check_pixel_budget(w, h);
    // OpenJPEG holds four bytes for every sample of the whole picture while decoding. The
    // codestream has no least size per pixel: an empty packet of one byte stands for a whole
    // precinct of up to 32768 x 32768 samples, so 82 bytes make a valid grey picture of any
    // size. Pillow (OpenJPEG) writes one grey of 16000 x 16000 pixels in 226 bytes, 1.1
    // million pixels a byte; the library's rule takes twice that.
    check_unbounded_coding(w, h, data->size(), uint64_t{1} << 21, "JPEG 2000");
    for (OPJ_UINT32 i = 0; i < std::min<OPJ_UINT32>(header->numcomps, 4); ++i) {
        const opj_image_comp_t& c = header->comps[i];
        if (c.prec < 1 || c.prec > 16 || c.dx == 0 || c.dy == 0)
            throw Error("unsupported JPEG 2000 image: " + std::to_string(c.prec) + "-bit samples");
    }
    // Extra components beyond four would only cost memory: they are not decoded.
    const OPJ_UINT32 used = std::min<OPJ_UINT32>(header->numcomps, 4);
    if (header->numcomps > 4) {
        const OPJ_UINT32 first[4] = {0, 1, 2, 3};
        if (!opj_set_decoded_components(codec.get(), used, first, OPJ_FALSE)) fail(m, BROKEN);
    }
    if (!opj_decode(codec.get(), stream.get(), header.get()) ||
        !opj_end_decompress(codec.get(), stream.get()))
        fail(m, BROKEN);
    opj_image_t* img = header.get();
    if (img->numcomps < used) throw Error(BROKEN);

    std::vector<ComponentView> comps;
    for (OPJ_UINT32 i = 0; i < used; ++i) {
        const opj_image_comp_t& c = img->comps[i];
        if (!c.data || c.w == 0 || c.h == 0) throw Error(BROKEN);
        comps.push_back({c.data, static_cast<int>(c.w), static_cast<int>(c.h),
                         static_cast<int>(c.dx), static_cast<int>(c.dy), static_cast<int>(c.x0),
                         static_cast<int>(c.y0), c.sgnd ? int32_t{1} << (c.prec - 1) : 0,
                         static_cast<int>(c.prec)});
    }
    Mode mode = Mode::RGB;
    if (used == 1) mode = comps[0].prec > 8 ? Mode::I16 : Mode::L;
    if (used == 2) mode = Mode::LA;
    if (used == 4) mode = img->color_space == OPJ_CLRSPC_CMYK ? Mode::CMYK : Mode::RGBA;
    const bool sycc = used >= 3 && img->color_space == OPJ_CLRSPC_SYCC;

    Image image(mode, static_cast<int>(w), static_cast<int>(h));
    const int64_t ox = img->x0, oy = img->y0;
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* __restrict p = image.row(y);
        if (mode == Mode::I16) {
            uint16_t* q = image.row_as<uint16_t>(y);
            for (int x = 0; x < image.width(); ++x)
                q[x] = static_cast<uint16_t>(std::clamp(comps[0].at(ox + x, oy + y), 0, 65535));
            continue;
        }
        const int bands = image.bands();
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < bands; ++c)
                p[bands * x + c] = to8(comps[c].at(ox + x, oy + y), comps[c].prec);
            if (sycc) {
                // Full-range YCbCr (ITU-R BT.601), the form sYCC specifies.
                const double yy = p[bands * x], cb = p[bands * x + 1] - 128.0,
                             cr = p[bands * x + 2] - 128.0;
                p[bands * x] = clamp8(yy + 1.402 * cr);
                p[bands * x + 1] = clamp8(yy - 0.344136 * cb - 0.714136 * cr);
                p[bands * x + 2] = clamp8(yy + 1.772 * cb);
            }
        }
    }
    if (img->icc_profile_buf && img->icc_profile_len > 0)
        image.info_set("icc_profile",
                       Bytes(img->icc_profile_buf, img->icc_profile_buf + img->icc_profile_len));
    return image;
}

// ---------------------------------------------------------------------------------------
// Encoding

OPJ_PROG_ORDER progression_option(const SaveOptions& options) {
    const std::string name = ascii_upper(options.get_text("progression", "LRCP"));
    if (name == "LRCP") return OPJ_LRCP;
    if (name == "RLCP") return OPJ_RLCP;
    if (name == "RPCL") return OPJ_RPCL;
    if (name == "PCRL") return OPJ_PCRL;
    if (name == "CPRL") return OPJ_CPRL;
    throw Error("JPEG 2000: unknown progression " + name);
}

void set_layers(opj_cparameters_t& p, const SaveOptions& options) {
    const std::string mode = options.get_text("quality_mode", "rates");
    if (mode != "rates" && mode != "dB") throw Error("JPEG 2000: quality_mode must be rates or dB");
    std::vector<double> layers;
    if (const InfoValue* v = options.get("quality_layers")) {
        if (v->is_list()) {
            for (const InfoValue& item : v->as_list()) {
                if (!item.is_number()) throw Error("option quality_layers: numbers expected");
                layers.push_back(item.as_double());
            }
        } else if (v->is_number()) {
            layers.push_back(v->as_double());
        } else {
            throw Error("option quality_layers: numbers expected");
        }
    }
    if (layers.size() > 100) throw Error("JPEG 2000: at most 100 quality layers");
    for (double l : layers)
        if (!(l >= 0 && l < 1e6)) throw Error("JPEG 2000: quality layers must be 0 or more");
    if (layers.empty()) layers.push_back(0);  // one layer with everything: lossless
    p.tcp_numlayers = static_cast<int>(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        if (mode == "rates")
            p.tcp_rates[i] = static_cast<float>(layers[i]);
        else
            p.tcp_distoratio[i] = static_cast<float>(layers[i]);
    }
    if (mode == "rates")
        p.cp_disto_alloc = 1;
    else
        p.cp_fixed_quality = 1;
}

// OpenJPEG writes no colour space for CMYK; the 'colr' box of the header gets enumerated
// colour space 12 (CMYK) here, so the file reads back as CMYK.
void mark_cmyk(Bytes& out, size_t start) {
    static constexpr uint8_t COLR[] = {'c', 'o', 'l', 'r'};
    const auto begin = out.begin() + static_cast<ptrdiff_t>(start);
    const auto end = out.begin() + static_cast<ptrdiff_t>(std::min(out.size(), start + 256));
    const auto box = std::search(begin, end, COLR, COLR + 4);
    // colr: METH (1 = enumerated), PREC, APPROX, then the 4-byte EnumCS.
    if (box == end || end - box < 11 || box[4] != 1) return;
    const uint8_t cmyk[4] = {0, 0, 0, 12};
    std::copy(cmyk, cmyk + 4, box + 7);
}

void write_jpeg2000(const Image& image, Bytes& out, const SaveOptions& options) {
    require_mode(image, {Mode::L, Mode::LA, Mode::RGB, Mode::RGBA, Mode::CMYK, Mode::I16},
                 "JPEG2000");
    require_pixels(image, "JPEG2000");
    const int w = image.width(), h = image.height();
    const int n = image.bands();
    const int prec = image.mode() == Mode::I16 ? 16 : 8;

    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    set_layers(p, options);
    p.irreversible = options.get_bool("irreversible", false) ? 1 : 0;
    p.prog_order = progression_option(options);
    p.tcp_mct = image.mode() == Mode::RGB || image.mode() == Mode::RGBA ? 1 : 0;
    // Every resolution level halves the image; the smallest must keep at least one pixel.
    int resolutions = static_cast<int>(options.get_int("num_resolutions", 6));
    if (resolutions < 1 || resolutions > 32)
        throw Error("JPEG 2000: num_resolutions must be 1 to 32");
    while (resolutions > 1 && (int64_t{1} << (resolutions - 1)) > std::min(w, h))
        --resolutions;
    p.numresolution = resolutions;
    if (const InfoValue* tile = options.get("tile_size")) {
        auto size = tile->is_list() ? tile->as_ints() : std::vector<int64_t>{};
        if (size.size() != 2 || size[0] < 1 || size[1] < 1 || size[0] > 1 << 30 ||
            size[1] > 1 << 30)
            throw Error("option tile_size: (width, height) expected");
        p.tile_size_on = OPJ_TRUE;
        p.cp_tdx = static_cast<int>(size[0]);
        p.cp_tdy = static_cast<int>(size[1]);
    }

    std::vector<opj_image_cmptparm_t> parts(static_cast<size_t>(n));
    for (opj_image_cmptparm_t& c : parts) {
        std::memset(&c, 0, sizeof c);
        c.dx = c.dy = 1;
        c.w = static_cast<OPJ_UINT32>(w);
        c.h = static_cast<OPJ_UINT32>(h);
        c.prec = static_cast<OPJ_UINT32>(prec);
        c.sgnd = 0;
    }
    const OPJ_COLOR_SPACE space = image.mode() == Mode::CMYK ? OPJ_CLRSPC_CMYK
                                  : image.mode() == Mode::RGB || image.mode() == Mode::RGBA
                                      ? OPJ_CLRSPC_SRGB
                                      : OPJ_CLRSPC_GRAY;
    OpjImagePtr img(opj_image_create(static_cast<OPJ_UINT32>(n), parts.data(), space));
    if (!img) throw Error("out of memory");
    img->x0 = img->y0 = 0;
    img->x1 = static_cast<OPJ_UINT32>(w);
    img->y1 = static_cast<OPJ_UINT32>(h);
    if (image.mode() == Mode::LA || image.mode() == Mode::RGBA) img->comps[n - 1].alpha = 1;
    for (int y = 0; y < h; ++y) {
        if (image.mode() == Mode::I16) {
            const uint16_t* s = image.row_as<uint16_t>(y);
            OPJ_INT32* d = img->comps[0].data + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x)
                d[x] = s[x];
            continue;
        }
        const uint8_t* __restrict s = image.row(y);
        for (int c = 0; c < n; ++c) {
            OPJ_INT32* __restrict d = img->comps[c].data + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x)
                d[x] = s[n * x + c];
        }
    }
    // No colour profile is written: OpenJPEG 2.5.0 announces one in the 'colr' box but never
    // copies it there, which makes a broken file.
    const bool jp2 = !options.get_bool("no_jp2", false);

    Memory m;
    m.out = &out;
    m.base = out.size();
    const size_t start = out.size();
    try {
        CodecPtr codec(opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
        if (!codec) throw Error("out of memory");
        set_handlers(codec.get(), m);
        if (!opj_setup_encoder(codec.get(), &p, img.get())) fail(m, "JPEG 2000 encoding failed");
        opj_codec_set_threads(codec.get(), thread_count());  // the same bytes, sooner
        StreamPtr stream = make_stream(m, false);
        if (!opj_start_compress(codec.get(), img.get(), stream.get()) ||
            !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
            fail(m, "JPEG 2000 encoding failed");
        if (jp2 && image.mode() == Mode::CMYK) mark_cmyk(out, start);
    } catch (...) {
        out.resize(start);
        throw;
    }
}

}  // namespace

void register_jpeg2000() {
    register_reader({"JPEG2000", accept_jpeg2000, open_jpeg2000});
    register_writer("JPEG2000", write_jpeg2000);
    register_extensions("JPEG2000", {".jp2", ".j2k", ".jpc", ".jpf", ".jpx", ".j2c"});
    // Files named as a bare codestream get no JP2 boxes: tools that open them expect none.
    for (const char* ext : {".j2k", ".jpc", ".j2c"})
        register_extension_options(ext, SaveOptions{{"no_jp2", 1}});
}

}  // namespace imaging::codec
