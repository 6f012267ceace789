// JPEG through libjpeg-turbo: grey, YCbCr/RGB and CMYK/YCCK images, baseline and progressive,
// with EXIF, XMP, ICC profile (split over several APP2 markers when large), JFIF density and
// Adobe markers. CMYK is stored inverted in files with an Adobe marker (as Photoshop writes
// it), so it is inverted when read and written that way.
//
// Truncated data is an error ("truncated JPEG data"): libjpeg's "premature end" warning would
// otherwise hand back grey filler rows. Data after the end-of-image marker is ignored.
//
// libjpeg reports errors by longjmp: the library calls live in small functions that hold only
// plain data (the Jpeg* structs), so no C++ destructor is ever skipped.
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/jpeg_coef_window.h"
#include "imaging/codecs/registry.h"
#include "imaging/file_io.h"
#include "imaging/metadata/orientation.h"

namespace imaging::codec {
namespace {

constexpr char TRUNCATED[] = "truncated JPEG data";
constexpr char XMP_NS[] = "http://ns.adobe.com/xap/1.0/";  // followed by a NUL in the marker
constexpr size_t ICC_CHUNK = 65519;  // 65533 - "ICC_PROFILE\0" - sequence - count

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

void on_error_exit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings: the end of data arriving before the image is complete is an error for us; the
// other corrupt-data warnings (stray bytes between markers) are tolerated as every viewer does.
void on_emit_message(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        err->truncated = true;
        std::snprintf(err->message, sizeof err->message, "%s", TRUNCATED);
        std::longjmp(err->jump, 1);
    }
}

void on_output_message(j_common_ptr) {}

void init_error(JpegError& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error_exit;
    err.pub.emit_message = on_emit_message;
    err.pub.output_message = on_output_message;
    err.message[0] = 0;
    err.truncated = false;
}

// ---------------------------------------------------------------------------------------
// Decoding

// A file read as libjpeg asks for it: the segments it skips (a photo's metadata can run to
// megabytes) are sought over, not read, and nothing is read past what the decode needs.
struct FileSource {
    jpeg_source_mgr pub{};
    std::filebuf file;
    std::array<JOCTET, 65536> buffer;
};

void file_source_init(j_decompress_ptr) {}

boolean file_source_fill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    const std::streamsize n =
        src->file.sgetn(reinterpret_cast<char*>(src->buffer.data()), src->buffer.size());
    if (n <= 0) {
        // The end of the file: an end-of-image marker lets libjpeg stop where it is, and the
        // warning makes that an error (on_emit_message).
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->pub.next_input_byte = src->buffer.data();
        src->pub.bytes_in_buffer = 2;
        WARNMS(cinfo, JWRN_JPEG_EOF);
        return TRUE;
    }
    src->pub.next_input_byte = src->buffer.data();
    src->pub.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

void file_source_skip(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0) return;
    const auto wanted = static_cast<unsigned long>(count);
    if (wanted <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += wanted;
        src->pub.bytes_in_buffer -= wanted;
        return;
    }
    const auto beyond = static_cast<std::streamoff>(wanted - src->pub.bytes_in_buffer);
    src->pub.bytes_in_buffer = 0;
    // A seek past the end reads nothing next: the fill reports the file as cut short.
    src->file.pubseekoff(beyond, std::ios::cur, std::ios::in);
}

void file_source_term(j_decompress_ptr) {}

// One decode of `data` or of a file, its libjpeg object released with it (never reading more
// data: libjpeg may still be mid-stream).
struct JpegDecode {
    explicit JpegDecode(std::span<const uint8_t> bytes) : data(bytes.data()), size(bytes.size()) {
        init_error(err);
        cinfo.err = &err.pub;
    }
    explicit JpegDecode(const std::filesystem::path& path)
        : source(std::make_unique<FileSource>()) {
        init_error(err);
        cinfo.err = &err.pub;
        if (!source->file.open(path, std::ios::in | std::ios::binary))
            throw Error("cannot open file: " + display_name(path));
        source->pub.init_source = file_source_init;
        source->pub.fill_input_buffer = file_source_fill;
        source->pub.skip_input_data = file_source_skip;
        source->pub.resync_to_restart = jpeg_resync_to_restart;
        source->pub.term_source = file_source_term;
        // Enough to tell a JPEG file from another.
        source->pub.bytes_in_buffer = static_cast<size_t>(source->file.sgetn(
            reinterpret_cast<char*>(source->buffer.data()), source->buffer.size()));
        source->pub.next_input_byte = source->buffer.data();
        data = source->buffer.data();
        size = source->pub.bytes_in_buffer;
    }
    ~JpegDecode() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    JpegDecode(const JpegDecode&) = delete;
    JpegDecode& operator=(const JpegDecode&) = delete;

    // Zeroed: libjpeg keeps the caller's client_data, which the coefficient window reads.
    jpeg_decompress_struct cinfo{};
    JpegError err;
    bool created = false;
    const uint8_t* data = nullptr;  // the whole data, or the start of the file
    size_t size = 0;
    std::unique_ptr<FileSource> source;  // when reading a file
};

// Which markers a decode keeps: all of them; what a preview needs (the colour profile, and the
// EXIF block for its orientation); the EXIF block alone; none.
enum class Markers { all, preview, exif_only, none };

bool read_header(JpegDecode* d, Markers markers = Markers::all) {
    if (setjmp(d->err.jump)) return false;
    jpeg_create_decompress(&d->cinfo);
    d->created = true;
    if (d->source)
        d->cinfo.src = &d->source->pub;
    else
        jpeg_mem_src(&d->cinfo, d->data, static_cast<unsigned long>(d->size));
    if (markers == Markers::all) {
        for (int m = 0; m < 16; ++m)
            jpeg_save_markers(&d->cinfo, JPEG_APP0 + m, 0xffff);
        jpeg_save_markers(&d->cinfo, JPEG_COM, 0xffff);
    } else if (markers == Markers::preview) {
        jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xffff);
        jpeg_save_markers(&d->cinfo, JPEG_APP0 + 2, 0xffff);
    } else if (markers == Markers::exif_only) {
        jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xffff);
    }
    jpeg_read_header(&d->cinfo, TRUE);
    return true;
}

bool read_pixels(JpegDecode* d, J_COLOR_SPACE out_space, JSAMPROW* rows, JDIMENSION height) {
    if (setjmp(d->err.jump)) return false;
    d->cinfo.out_color_space = out_space;
    jpeg_start_decompress(&d->cinfo);
    while (d->cinfo.output_scanline < height)
        jpeg_read_scanlines(&d->cinfo, rows + d->cinfo.output_scanline,
                            height - d->cinfo.output_scanline);
    jpeg_finish_decompress(&d->cinfo);
    return true;
}

[[noreturn]] void fail(const JpegError& err) {
    if (err.truncated) throw Error(TRUNCATED);
    throw Error(std::string("broken JPEG data: ") + err.message);
}

bool starts_with(const jpeg_saved_marker_ptr m, std::string_view prefix) {
    return m->data_length >= prefix.size() &&
           std::memcmp(m->data, prefix.data(), prefix.size()) == 0;
}

void store_markers(const jpeg_decompress_struct& cinfo, Image& image) {
    std::vector<std::pair<int, Bytes>> icc_parts;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        const uint8_t* p = m->data;
        const size_t n = m->data_length;
        if (m->marker == JPEG_APP0 + 1 && starts_with(m, std::string_view("Exif\0\0", 6))) {
            if (!image.info_get("exif")) {
                image.info_set("exif", Bytes(p, p + n));
                note_exif_orientation(image);
            }
        } else if (m->marker == JPEG_APP0 + 1 &&
                   starts_with(m, std::string_view(XMP_NS, sizeof XMP_NS))) {
            image.info_set("xmp", Bytes(p + sizeof XMP_NS, p + n));
        } else if (m->marker == JPEG_APP0 + 2 &&
                   starts_with(m, std::string_view("ICC_PROFILE\0", 12)) && n >= 14) {
            icc_parts.emplace_back(p[12], Bytes(p + 14, p + n));
        } else if (m->marker == JPEG_APP0 + 14 && starts_with(m, "Adobe") && n >= 12) {
            image.info_set("adobe", static_cast<int>(load_u16be(p + 5)));
            image.info_set("adobe_transform", static_cast<int>(p[11]));
        } else if (m->marker == JPEG_COM) {
            image.info_set("comment", Bytes(p, p + n));
        }
    }
    if (!icc_parts.empty()) {
        // Markers carry their sequence number; files in the wild list them in any order.
        std::stable_sort(icc_parts.begin(), icc_parts.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Bytes icc;
        for (const auto& [seq, part] : icc_parts)
            icc.insert(icc.end(), part.begin(), part.end());
        image.info_set("icc_profile", std::move(icc));
    }
    if (cinfo.saw_JFIF_marker) {
        image.info_set("jfif", 1);
        image.info_set("jfif_version",
                       InfoValue::ints({cinfo.JFIF_major_version, cinfo.JFIF_minor_version}));
        image.info_set("jfif_unit", static_cast<int>(cinfo.density_unit));
        image.info_set("jfif_density", InfoValue::ints({cinfo.X_density, cinfo.Y_density}));
        if (cinfo.X_density > 0 && cinfo.Y_density > 0 && cinfo.density_unit != 0) {
            double scale = cinfo.density_unit == 2 ? 2.54 : 1.0;
            image.info_set("dpi", InfoList{InfoValue(cinfo.X_density * scale),
                                           InfoValue(cinfo.Y_density * scale)});
        }
    }
    if (cinfo.progressive_mode) {
        image.info_set("progressive", 1);
        image.info_set("progression", 1);
    }
}

// The document mode of a JPEG and the colour space libjpeg delivers it in.
std::pair<Mode, J_COLOR_SPACE> output_of(const jpeg_decompress_struct& cinfo) {
    switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            return {Mode::L, JCS_GRAYSCALE};
        case JCS_CMYK:
        case JCS_YCCK:
            return {Mode::CMYK, JCS_CMYK};
        case JCS_YCbCr:
        case JCS_RGB:
            return {Mode::RGB, JCS_EXT_RGB};
        default:
            throw Error("unsupported JPEG colour space");
    }
}

void invert_adobe_cmyk(const jpeg_decompress_struct& cinfo, Image& image) {
    if (image.mode() != Mode::CMYK || !cinfo.saw_Adobe_marker) return;
    uint8_t* p = image.data();
    const size_t n = image.byte_size();
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(255 - p[i]);
}

Image open_jpeg(std::shared_ptr<const Bytes> data) {
    JpegDecode d(*data);
    if (!read_header(&d)) fail(d.err);

    check_pixel_budget(d.cinfo.image_width, d.cinfo.image_height);
    const auto [mode, out_space] = output_of(d.cinfo);
    const int w = static_cast<int>(d.cinfo.image_width), h = static_cast<int>(d.cinfo.image_height);
    // A Huffman-coded scan spends at least one bit on each 8 x 8 block of the full-resolution
    // component: a file too short for that is refused before the pixels are allocated. The
    // arithmetic coder has no such least cost: cjpeg -arithmetic puts one grey of 8192 x 8192
    // or of 16000 x 16000 pixels in 125 bytes, so no ratio tells such a file from a forged
    // one, and the library's rule refuses it beyond 4096 x 4096 pixels.
    if (!d.cinfo.arith_code)
        check_encoded_size(least_jpeg_scan_bytes(d.cinfo.image_width, d.cinfo.image_height), d.size,
                           TRUNCATED);
    else
        check_unbounded_coding(w, h, d.size, uint64_t{1} << 16, "JPEG");
    Image image(mode, w, h);
    std::vector<JSAMPROW> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[static_cast<size_t>(y)] = image.row(y);
    store_markers(d.cinfo, image);
    if (!read_pixels(&d, out_space, rows.data(), static_cast<JDIMENSION>(h))) fail(d.err);
    invert_adobe_cmyk(d.cinfo, image);
    return image;
}

bool accept_jpeg(std::span<const uint8_t> head) {
    return head.size() >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff;
}

// ---------------------------------------------------------------------------------------
// Reduced decoding

// Whether every component has begun to receive its block averages (DC coefficients), the
// least a progressive picture needs to be shown.
bool has_all_dc(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.coef_bits) return false;
    for (int c = 0; c < cinfo.num_components; ++c)
        if (cinfo.coef_bits[c][0] < 0) return false;
    return true;
}

bool start_reduced(JpegDecode* d, J_COLOR_SPACE out_space, int denominator, bool window) {
    if (setjmp(d->err.jump)) return false;
    jpeg_decompress_struct& c = d->cinfo;
    // Output follows the first scans as they arrive, so rows near the current one are all the
    // coefficients it needs kept.
    if (window && c.progressive_mode) use_coefficient_window(c);
    c.out_color_space = out_space;
    c.scale_num = 1;
    c.scale_denom = static_cast<unsigned>(denominator);
    // A stand-in for a moment: the fast transform and plain chroma replication will do.
    c.dct_method = JDCT_IFAST;
    c.do_fancy_upsampling = FALSE;
    // At 1/8 each block gives one pixel, its average: smoothing between blocks would only
    // cost time.
    if (denominator == 8) c.do_block_smoothing = FALSE;
    // A progressive file is shown from its first scans, not read to its end.
    c.buffered_image = c.progressive_mode;
    jpeg_start_decompress(&c);
    return true;
}

bool read_reduced(JpegDecode* d, JSAMPROW* rows, JDIMENSION height) {
    if (setjmp(d->err.jump)) return false;
    jpeg_decompress_struct& c = d->cinfo;
    if (c.buffered_image) {
        // The scan whose start completes the set of block averages is output as it arrives;
        // libjpeg reads exactly as far into the data as that output needs.
        while (!has_all_dc(c)) {
            const int status = jpeg_consume_input(&c);
            if (status == JPEG_REACHED_EOI || status == JPEG_SUSPENDED) break;
        }
        jpeg_start_output(&c, c.input_scan_number);
    }
    while (c.output_scanline < height)
        jpeg_read_scanlines(&c, rows + c.output_scanline, height - c.output_scanline);
    if (c.buffered_image) jpeg_finish_output(&c);
    return true;
}

template <class Input>
JpegSize jpeg_size_of(const Input& input) {
    JpegDecode d(input);
    if (!accept_jpeg({d.data, d.size})) throw Error("not a JPEG file");
    if (!read_header(&d, Markers::exif_only)) fail(d.err);
    int orientation = 1;
    for (jpeg_saved_marker_ptr m = d.cinfo.marker_list; m; m = m->next)
        if (starts_with(m, std::string_view("Exif\0\0", 6))) {
            orientation = exif_orientation(std::span<const uint8_t>(m->data, m->data_length));
            break;
        }
    return {static_cast<int>(d.cinfo.image_width), static_cast<int>(d.cinfo.image_height),
            d.cinfo.progressive_mode != FALSE, orientation};
}

template <class Input>
JpegPreview decode_reduced_with(const Input& input, int denominator, bool window,
                                bool& window_missed) {
    JpegDecode d(input);
    if (!accept_jpeg({d.data, d.size})) throw Error("not a JPEG file");
    // The colour profile, so that the preview's colours are shown as the picture's will be, and
    // the EXIF block, so that it stands as the picture will.
    if (!read_header(&d, Markers::preview)) fail(d.err);
    check_pixel_budget(d.cinfo.image_width, d.cinfo.image_height);
    const auto [mode, out_space] = output_of(d.cinfo);
    auto failed = [&] {
        window_missed = coefficient_window_missed(d.cinfo);
        fail(d.err);
    };
    if (!start_reduced(&d, out_space, denominator, window)) failed();
    const int w = static_cast<int>(d.cinfo.output_width);
    const int h = static_cast<int>(d.cinfo.output_height);
    Image image(mode, w, h);
    std::vector<JSAMPROW> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[static_cast<size_t>(y)] = image.row(y);
    store_markers(d.cinfo, image);
    if (!read_reduced(&d, rows.data(), static_cast<JDIMENSION>(h))) failed();
    invert_adobe_cmyk(d.cinfo, image);
    return {std::move(image), static_cast<int>(d.cinfo.image_width),
            static_cast<int>(d.cinfo.image_height)};
}

template <class Input>
JpegPreview decode_reduced(const Input& data, int denominator) {
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8)
        throw Error("JPEG: reduction must be 1, 2, 4 or 8");
    bool window_missed = false;
    try {
        return decode_reduced_with(data, denominator, true, window_missed);
    } catch (const Error&) {
        if (!window_missed) throw;
    }
    // Scans in an order the window cannot follow: the whole store after all.
    return decode_reduced_with(data, denominator, false, window_missed);
}

// ---------------------------------------------------------------------------------------
// Encoding

struct JpegEncode {
    jpeg_compress_struct cinfo;
    JpegError err;
    bool created = false;
    unsigned char* buffer = nullptr;  // malloc'ed by jpeg_mem_dest
    unsigned long size = 0;
    int width = 0, height = 0, components = 3;
    J_COLOR_SPACE in_space = JCS_RGB;
    int quality = 75;
    int subsampling = -1;  // -1 libjpeg's default (4:2:0), 0 4:4:4, 1 4:2:2, 2 4:2:0
    bool optimize = false, progressive = false;
    int density_unit = 0, density_x = 0, density_y = 0;
    const uint8_t* exif = nullptr;
    size_t exif_size = 0;
    const uint8_t* icc = nullptr;
    size_t icc_size = 0;
    const uint8_t* xmp = nullptr;  // the APP1 payload: namespace, NUL, packet
    size_t xmp_size = 0;
    JSAMPROW* rows = nullptr;
};

bool write_jpeg_stream(JpegEncode* e) {
    if (setjmp(e->err.jump)) return false;
    jpeg_create_compress(&e->cinfo);
    e->created = true;
    jpeg_mem_dest(&e->cinfo, &e->buffer, &e->size);
    e->cinfo.image_width = static_cast<JDIMENSION>(e->width);
    e->cinfo.image_height = static_cast<JDIMENSION>(e->height);
    e->cinfo.input_components = e->components;
    e->cinfo.in_color_space = e->in_space;
    jpeg_set_defaults(&e->cinfo);
    jpeg_set_quality(&e->cinfo, e->quality, TRUE);
    if (e->components == 3 && e->subsampling >= 0) {
        static const int h_factor[3] = {1, 2, 2}, v_factor[3] = {1, 1, 2};
        e->cinfo.comp_info[0].h_samp_factor = h_factor[e->subsampling];
        e->cinfo.comp_info[0].v_samp_factor = v_factor[e->subsampling];
        for (int c = 1; c < 3; ++c)
            e->cinfo.comp_info[c].h_samp_factor = e->cinfo.comp_info[c].v_samp_factor = 1;
    }
    e->cinfo.optimize_coding = e->optimize ? TRUE : FALSE;
    if (e->progressive) jpeg_simple_progression(&e->cinfo);
    if (e->density_unit) {
        e->cinfo.density_unit = static_cast<UINT8>(e->density_unit);
        e->cinfo.X_density = static_cast<UINT16>(e->density_x);
        e->cinfo.Y_density = static_cast<UINT16>(e->density_y);
    }
    jpeg_start_compress(&e->cinfo, TRUE);
    if (e->exif)
        jpeg_write_marker(&e->cinfo, JPEG_APP0 + 1, e->exif, static_cast<unsigned>(e->exif_size));
    if (e->xmp)
        jpeg_write_marker(&e->cinfo, JPEG_APP0 + 1, e->xmp, static_cast<unsigned>(e->xmp_size));
    if (e->icc) {
        const size_t count = (e->icc_size + ICC_CHUNK - 1) / ICC_CHUNK;
        for (size_t i = 0; i < count; ++i) {
            const size_t part = std::min(ICC_CHUNK, e->icc_size - i * ICC_CHUNK);
            jpeg_write_m_header(&e->cinfo, JPEG_APP0 + 2, static_cast<unsigned>(part + 14));
            for (const char* c = "ICC_PROFILE"; *c; ++c)
                jpeg_write_m_byte(&e->cinfo, *c);
            jpeg_write_m_byte(&e->cinfo, 0);
            jpeg_write_m_byte(&e->cinfo, static_cast<int>(i + 1));
            jpeg_write_m_byte(&e->cinfo, static_cast<int>(count));
            const uint8_t* p = e->icc + i * ICC_CHUNK;
            for (size_t k = 0; k < part; ++k)
                jpeg_write_m_byte(&e->cinfo, p[k]);
        }
    }
    while (e->cinfo.next_scanline < e->cinfo.image_height)
        jpeg_write_scanlines(&e->cinfo, e->rows + e->cinfo.next_scanline,
                             e->cinfo.image_height - e->cinfo.next_scanline);
    jpeg_finish_compress(&e->cinfo);
    return true;
}

struct EncodeGuard {
    JpegEncode* e;
    ~EncodeGuard() {
        if (e->created) jpeg_destroy_compress(&e->cinfo);
        std::free(e->buffer);
    }
};

int subsampling_option(const SaveOptions& options) {
    const InfoValue* v = options.get("subsampling");
    if (!v) return -1;
    if (v->is_text()) {
        const std::string& t = v->as_text();
        if (t == "4:4:4") return 0;
        if (t == "4:2:2") return 1;
        if (t == "4:2:0") return 2;
        if (t == "keep" || t.empty()) return -1;
    }
    int64_t n = options.get_int("subsampling", -1);
    if (n < -1 || n > 2) throw Error("JPEG: subsampling must be 4:4:4, 4:2:2 or 4:2:0");
    return static_cast<int>(n);
}

void write_jpeg(const Image& image, Bytes& out, const SaveOptions& options) {
    require_mode(image, {Mode::L, Mode::RGB, Mode::CMYK}, "JPEG");
    require_pixels(image, "JPEG");
    if (image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION)
        throw Error("image too large for JPEG");
    JpegEncode e;
    init_error(e.err);
    e.cinfo.err = &e.err.pub;
    e.width = image.width();
    e.height = image.height();
    e.components = image.mode() == Mode::L ? 1 : image.mode() == Mode::RGB ? 3 : 4;
    e.in_space = image.mode() == Mode::L     ? JCS_GRAYSCALE
                 : image.mode() == Mode::RGB ? JCS_EXT_RGB
                                             : JCS_CMYK;
    int64_t quality = options.get_int("quality", 75);
    if (quality < 0 || quality > 100) throw Error("JPEG: quality must be 0 to 100");
    e.quality = static_cast<int>(quality);
    e.subsampling = subsampling_option(options);
    e.optimize = options.get_bool("optimize", false);
    e.progressive =
        options.get_bool("progressive", false) || options.get_bool("progression", false);
    if (const std::optional<Dpi> dpi = options.get_dpi()) {
        e.density_unit = 1;  // dots per inch, whole numbers of 16 bits
        e.density_x = static_cast<int>(std::clamp(dpi->x + 0.5, 1.0, 65535.0));
        e.density_y = static_cast<int>(std::clamp(dpi->y + 0.5, 1.0, 65535.0));
    }
    Bytes exif = options.get_bytes("exif");
    if (!exif.empty()) {
        // The APP1 marker carries the "Exif\0\0" header; a bare TIFF block gets one.
        if (exif.size() < 6 || std::memcmp(exif.data(), "Exif\0\0", 6) != 0)
            exif.insert(exif.begin(), {'E', 'x', 'i', 'f', 0, 0});
        if (exif.size() > 65533) throw Error("JPEG: EXIF data larger than 64 KiB");
        e.exif = exif.data();
        e.exif_size = exif.size();
    }
    // XMP in one APP1 marker after its namespace (the extended form of larger packets is
    // not written).
    Bytes xmp;
    if (const Bytes packet = options.get_bytes("xmp"); !packet.empty()) {
        xmp.assign(XMP_NS, XMP_NS + sizeof XMP_NS);
        xmp.insert(xmp.end(), packet.begin(), packet.end());
        if (xmp.size() > 65533) throw Error("JPEG: XMP data larger than 64 KiB");
        e.xmp = xmp.data();
        e.xmp_size = xmp.size();
    }
    Bytes icc = options.get_bytes("icc_profile");
    if (!icc.empty()) {
        if (icc.size() > ICC_CHUNK * 255) throw Error("JPEG: colour profile too large");
        e.icc = icc.data();
        e.icc_size = icc.size();
    }
    // CMYK files carry Adobe's inverted convention, which libjpeg's Adobe marker announces.
    Image inverted;
    const Image* source = &image;
    if (image.mode() == Mode::CMYK) {
        inverted = image.copy();
        uint8_t* p = inverted.data();
        for (size_t i = 0; i < inverted.byte_size(); ++i)
            p[i] = static_cast<uint8_t>(255 - p[i]);
        source = &inverted;
    }
    std::vector<JSAMPROW> rows(static_cast<size_t>(e.height));
    for (int y = 0; y < e.height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<JSAMPROW>(source->row(y));
    e.rows = rows.data();

    EncodeGuard guard{&e};
    if (!write_jpeg_stream(&e)) throw Error(std::string("JPEG encoding failed: ") + e.err.message);
    out.insert(out.end(), e.buffer, e.buffer + e.size);
}

}  // namespace

void register_jpeg() {
    register_reader({"JPEG", accept_jpeg, open_jpeg});
    register_writer("JPEG", write_jpeg);
    register_extensions("JPEG", {".jfif", ".jpe", ".jpg", ".jpeg"});
}

}  // namespace imaging::codec

namespace imaging {

JpegSize jpeg_size(std::span<const uint8_t> data) {
    return codec::jpeg_size_of(data);
}

JpegPreview decode_jpeg_reduced(std::span<const uint8_t> data, int denominator) {
    return codec::decode_reduced(data, denominator);
}

JpegSize jpeg_size(const std::filesystem::path& file) {
    return codec::jpeg_size_of(file);
}

JpegHeader jpeg_header(const std::filesystem::path& file) {
    codec::JpegDecode d(file);
    if (!codec::accept_jpeg({d.data, d.size})) throw Error("not a JPEG file");
    if (!codec::read_header(&d, codec::Markers::exif_only)) codec::fail(d.err);
    JpegHeader header{{static_cast<int>(d.cinfo.image_width),
                       static_cast<int>(d.cinfo.image_height), d.cinfo.progressive_mode != FALSE},
                      {}};
    for (jpeg_saved_marker_ptr m = d.cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && codec::starts_with(m, std::string_view("Exif\0\0", 6))) {
            header.exif.assign(m->data, m->data + m->data_length);
            header.size.orientation = exif_orientation(header.exif);
            break;
        }
    return header;
}

JpegPreview decode_jpeg_reduced(const std::filesystem::path& file, int denominator) {
    return codec::decode_reduced(file, denominator);
}

}  // namespace imaging
