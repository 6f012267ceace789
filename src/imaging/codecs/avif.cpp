// AVIF still images through libheif (AV1 decoded by dav1d, encoded by aom), with alpha, colour
// profile, EXIF and XMP.
//
// Modes read: 'RGB', or 'RGBA' when the image has an alpha plane (premultiplied alpha made
// straight); deeper samples are reduced to 8 bits by libheif. Image sequences ('avis' files
// without a still primary image) are refused: libheif 1.15 reads and writes only items. HEIC,
// which would need an HEVC decoder, is not claimed.
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/rgb_source.h"
#include "imaging/pool.h"

namespace imaging::codec {
namespace {

constexpr char SEQUENCES_UNSUPPORTED[] = "AVIF image sequences are not supported";

void init_libheif() {
    static std::once_flag once;
    // Reference counted by libheif; never matched by heif_deinit, the library lives as long as
    // the process.
    std::call_once(once, [] { heif_init(nullptr); });
}

// The brands of the leading 'ftyp' box (major, then compatible), or none.
std::vector<std::string_view> ftyp_brands(std::span<const uint8_t> head) {
    std::vector<std::string_view> brands;
    if (head.size() < 16 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return brands;
    const size_t size = std::min<size_t>(load_u32be(head.data()), head.size());
    auto brand = [&](size_t at) {
        return std::string_view(reinterpret_cast<const char*>(head.data() + at), 4);
    };
    brands.push_back(brand(8));
    for (size_t at = 16; at + 4 <= size; at += 4)
        brands.push_back(brand(at));
    return brands;
}

bool has_brand(const std::vector<std::string_view>& brands, std::string_view b) {
    return std::find(brands.begin(), brands.end(), b) != brands.end();
}

bool accept_avif(std::span<const uint8_t> head) {
    const auto brands = ftyp_brands(head);
    if (has_brand(brands, "avif") || has_brand(brands, "avis")) return true;
    if (!has_brand(brands, "mif1") && !has_brand(brands, "msf1")) return false;
    // A generic HEIF file: AVIF when its item information names an 'av01' item, which sits in
    // the 'meta' box right after 'ftyp'.
    const auto start = head.begin();
    const auto end = head.begin() + static_cast<ptrdiff_t>(std::min<size_t>(head.size(), 4096));
    static constexpr uint8_t AV01[] = {'a', 'v', '0', '1'};
    return std::search(start, end, AV01, AV01 + 4) != end;
}

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderDeleter {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;
using HeifImagePtr = std::unique_ptr<heif_image, ImageDeleter>;

void check(heif_error err, std::string_view what) {
    if (err.code == heif_error_Ok) return;
    if (err.code == heif_error_Memory_allocation_error) throw Error("out of memory");
    throw Error(std::string(what) + ": " + (err.message ? err.message : "unknown error"));
}

// Metadata blocks of one type ("Exif", "mime") as stored.
std::vector<Bytes> metadata_blocks(const heif_image_handle* handle, const char* type,
                                   const char* content_type = nullptr) {
    std::vector<Bytes> out;
    const int n = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (n <= 0) return out;
    std::vector<heif_item_id> ids(static_cast<size_t>(n));
    const int got = heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), n);
    for (int i = 0; i < got; ++i) {
        if (content_type && std::string_view(heif_image_handle_get_metadata_content_type(
                                handle, ids[i])) != content_type)
            continue;
        const size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
        if (size == 0) continue;
        Bytes block(size);
        if (heif_image_handle_get_metadata(handle, ids[i], block.data()).code == heif_error_Ok)
            out.push_back(std::move(block));
    }
    return out;
}

void read_metadata(const heif_image_handle* handle, Image& image) {
    const size_t icc_size = heif_image_handle_get_raw_color_profile_size(handle);
    if (icc_size > 0) {
        Bytes icc(icc_size);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            image.info_set("icc_profile", std::move(icc));
    }
    for (Bytes& block : metadata_blocks(handle, "Exif")) {
        // An EXIF item starts with the offset of the TIFF header after its first four bytes.
        if (block.size() < 4) continue;
        const uint64_t skip = uint64_t{4} + load_u32be(block.data());
        if (skip >= block.size()) continue;
        Bytes exif{'E', 'x', 'i', 'f', 0, 0};
        exif.insert(exif.end(), block.begin() + static_cast<ptrdiff_t>(skip), block.end());
        image.info_set("exif", std::move(exif));
        break;
    }
    for (Bytes& block : metadata_blocks(handle, "mime", "application/rdf+xml")) {
        image.info_set("xmp", std::move(block));
        break;
    }
}

void unpremultiply(Image& image) {
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const int a = p[3];
            if (a == 0 || a == 255) continue;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::min(255, (p[c] * 255 + a / 2) / a));
        }
    }
}

Image open_avif(std::shared_ptr<const Bytes> data) {
    init_libheif();
    ContextPtr ctx(heif_context_alloc());
    if (!ctx) throw Error("out of memory");
    const heif_error read =
        heif_context_read_from_memory_without_copy(ctx.get(), data->data(), data->size(), nullptr);
    if (read.code != heif_error_Ok) {
        if (has_brand(ftyp_brands(*data), "avis") &&
            read.code != heif_error_Memory_allocation_error)
            throw Error(SEQUENCES_UNSUPPORTED);
        check(read, "broken AVIF data");
    }
    heif_image_handle* raw_handle = nullptr;
    check(heif_context_get_primary_image_handle(ctx.get(), &raw_handle), "broken AVIF data");
    HandlePtr handle(raw_handle);
    const int w = heif_image_handle_get_width(handle.get());
    const int h = heif_image_handle_get_height(handle.get());
    check_pixel_budget(w, h);
    // AV1's adaptive arithmetic coder has no least size per pixel; libheif with aom writes one
    // grey of 16000 x 16000 pixels in 2985 bytes, 86,000 pixels a byte.
    check_unbounded_coding(w, h, data->size(), uint64_t{1} << 18, "AVIF");
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;

    std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options) throw Error("out of memory");
    options->convert_hdr_to_8bit = 1;
    heif_image* raw_image = nullptr;
    check(heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.get()),
          "broken AVIF data");
    HeifImagePtr decoded(raw_image);

    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int dw = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int dh = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!plane || dw <= 0 || dh <= 0 || stride <= 0 ||
        heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved) != 8)
        throw Error("broken AVIF data: unexpected decoded layout");
    // Transformations (rotation, crop) may change the size from the header's.
    check_pixel_budget(dw, dh);
    Image image(alpha ? Mode::RGBA : Mode::RGB, dw, dh);
    for (int y = 0; y < dh; ++y)
        std::memcpy(image.row(y), plane + static_cast<size_t>(stride) * y, image.stride());
    if (alpha && heif_image_handle_is_premultiplied_alpha(handle.get())) unpremultiply(image);
    read_metadata(handle.get(), image);
    return image;
}

// ---------------------------------------------------------------------------------------
// Encoding

heif_error write_to_bytes(heif_context*, const void* data, size_t size, void* user) {
    auto* out = static_cast<Bytes*>(user);
    try {
        const auto* p = static_cast<const uint8_t*>(data);
        out->insert(out->end(), p, p + size);
    } catch (const std::bad_alloc&) {
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// The AV1 input image: interleaved RGB(A), or for 4:0:0 a luma plane (and alpha) computed
// here, since a monochrome AV1 stream has no chroma for libheif's converter to drop.
HeifImagePtr make_input(const Image& rgb, bool monochrome) {
    const int w = rgb.width(), h = rgb.height();
    const bool alpha = rgb.mode() == Mode::RGBA;
    heif_image* raw = nullptr;
    if (!monochrome) {
        check(heif_image_create(w, h, heif_colorspace_RGB,
                                alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                &raw),
              "AVIF encoding failed");
        HeifImagePtr img(raw);
        check(heif_image_add_plane(img.get(), heif_channel_interleaved, w, h, 8),
              "AVIF encoding failed");
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(img.get(), heif_channel_interleaved, &stride);
        for (int y = 0; y < h; ++y)
            std::memcpy(plane + static_cast<size_t>(stride) * y, rgb.row(y), rgb.stride());
        return img;
    }
    check(heif_image_create(w, h, heif_colorspace_monochrome, heif_chroma_monochrome, &raw),
          "AVIF encoding failed");
    HeifImagePtr img(raw);
    check(heif_image_add_plane(img.get(), heif_channel_Y, w, h, 8), "AVIF encoding failed");
    if (alpha)
        check(heif_image_add_plane(img.get(), heif_channel_Alpha, w, h, 8), "AVIF encoding failed");
    int y_stride = 0, a_stride = 0;
    uint8_t* luma = heif_image_get_plane(img.get(), heif_channel_Y, &y_stride);
    uint8_t* alpha_plane =
        alpha ? heif_image_get_plane(img.get(), heif_channel_Alpha, &a_stride) : nullptr;
    const int bands = rgb.bands();
    for (int y = 0; y < h; ++y) {
        const uint8_t* __restrict s = rgb.row(y);
        uint8_t* __restrict l = luma + static_cast<size_t>(y_stride) * y;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = s + bands * x;
            // ITU-R 601-2 luma, the weights of the library's grey conversion.
            l[x] = static_cast<uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000);
        }
        if (alpha_plane) {
            uint8_t* __restrict a = alpha_plane + static_cast<size_t>(a_stride) * y;
            for (int x = 0; x < w; ++x)
                a[x] = s[4 * x + 3];
        }
    }
    return img;
}

// aom's threads: as many as the worker pool has, with libheif's row multithreading and, for a
// large picture, tiles of at least 512 x 512 pixels for them to work on side by side (a
// 3840 x 2400 photo in eight tiles is 2 % larger and written by 15 threads in 1.3 s, against
// 2.4 s for libheif's default of four threads on one tile). The tiles follow the thread count,
// and so do the bytes. `speed` (aom's 0 to 9, libheif's default 6) trades size for time.
void set_encoder_threads(heif_encoder* encoder, int width, int height, const SaveOptions& options) {
    const int threads = thread_count();
    check(heif_encoder_set_parameter_integer(encoder, "threads", threads), "AVIF encoding failed");
    if (options.has("speed")) {
        const int64_t speed = options.get_int("speed", 6);
        if (speed < 0 || speed > 9) throw Error("AVIF: speed must be 0 to 9");
        check(heif_encoder_set_parameter_integer(encoder, "speed", static_cast<int>(speed)),
              "AVIF encoding failed");
    }
    if (threads < 2) return;
    // log2 of the tile columns and rows: about one tile per thread, none below 512 pixels.
    int columns = 0, rows = 0;
    while ((2 << (columns + rows)) <= threads) {
        if ((width >> (columns + 1)) >= 512 && (width >> columns) >= (height >> rows))
            ++columns;
        else if ((height >> (rows + 1)) >= 512)
            ++rows;
        else
            break;
    }
    check(heif_encoder_set_parameter_string(encoder, "aom:tile-columns",
                                            std::to_string(columns).c_str()),
          "AVIF encoding failed");
    check(heif_encoder_set_parameter_string(encoder, "aom:tile-rows", std::to_string(rows).c_str()),
          "AVIF encoding failed");
}

void write_avif(const Image& image, Bytes& out, const SaveOptions& options) {
    require_pixels(image, "AVIF");
    if (options.get_bool("save_all", false) && !options.append_images.empty())
        throw Error(SEQUENCES_UNSUPPORTED);
    const int64_t quality = options.get_int("quality", 75);
    if (quality < 0 || quality > 100) throw Error("AVIF: quality must be 0 to 100");
    const std::string subsampling = options.get_text("subsampling", "4:2:0");
    const char* chroma = subsampling == "4:4:4"   ? "444"
                         : subsampling == "4:2:2" ? "422"
                         : subsampling == "4:2:0" ? "420"
                         : subsampling == "4:0:0" ? "400"
                                                  : nullptr;
    if (!chroma) throw Error("AVIF: subsampling must be 4:4:4, 4:2:2, 4:2:0 or 4:0:0");
    const bool monochrome = subsampling == "4:0:0";

    Image storage;
    const Image& rgb = rgb_source(image, storage, "AVIF");
    init_libheif();
    ContextPtr ctx(heif_context_alloc());
    if (!ctx) throw Error("out of memory");
    heif_encoder* raw_encoder = nullptr;
    const heif_error found =
        heif_context_get_encoder_for_format(ctx.get(), heif_compression_AV1, &raw_encoder);
    if (found.code != heif_error_Ok) throw Error("AVIF encoding is not available");
    std::unique_ptr<heif_encoder, EncoderDeleter> encoder(raw_encoder);
    check(heif_encoder_set_lossy_quality(encoder.get(), static_cast<int>(quality)),
          "AVIF encoding failed");
    if (!monochrome)
        check(heif_encoder_set_parameter_string(encoder.get(), "chroma", chroma),
              "AVIF encoding failed");
    set_encoder_threads(encoder.get(), rgb.width(), rgb.height(), options);

    HeifImagePtr input = make_input(rgb, monochrome);
    Bytes icc = options.get_bytes("icc_profile");
    // The image's own profile unless the option says which (an empty one: none).
    if (!options.has("icc_profile"))
        if (const InfoValue* v = image.info_get("icc_profile"); v && v->is_bytes())
            icc = v->as_bytes();
    if (!icc.empty())
        check(heif_image_set_raw_color_profile(input.get(), "prof", icc.data(), icc.size()),
              "AVIF encoding failed");

    heif_image_handle* raw_handle = nullptr;
    check(heif_context_encode_image(ctx.get(), input.get(), encoder.get(), nullptr, &raw_handle),
          "AVIF encoding failed");
    HandlePtr handle(raw_handle);
    // libheif finds the TIFF header inside the block itself, "Exif\0\0" or not.
    const Bytes exif = options.get_bytes("exif");
    if (!exif.empty())
        check(heif_context_add_exif_metadata(ctx.get(), handle.get(), exif.data(),
                                             static_cast<int>(exif.size())),
              "AVIF encoding failed");
    const Bytes xmp = options.get_bytes("xmp");
    if (!xmp.empty())
        check(heif_context_add_XMP_metadata(ctx.get(), handle.get(), xmp.data(),
                                            static_cast<int>(xmp.size())),
              "AVIF encoding failed");

    heif_writer writer{1, write_to_bytes};
    Bytes file;
    check(heif_context_write(ctx.get(), &writer, &file), "AVIF encoding failed");
    put_bytes(out, file);
}

}  // namespace

void register_avif() {
    register_reader({"AVIF", accept_avif, open_avif});
    register_writer("AVIF", write_avif);
    register_extensions("AVIF", {".avif", ".avifs"});
}

}  // namespace imaging::codec
