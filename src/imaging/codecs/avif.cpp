// AVIF still images through libheif (AV1 decoded by dav1d, encoded by aom), with alpha, colour
// profile, EXIF and XMP.
//
// Reading is heif_reader's: 'RGB' or 'RGBA', deeper samples reduced to 8 bits, several
// top-level images as frames. Image sequences (a 'moov' of 'av01' samples) go to
// avif_sequence, which libheif 1.15, knowing only items, cannot read or write; so does saving
// with save_all and further frames. HEIC files belong to the HEIF codec.
#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/checked.h"
#include "imaging/codecs/avif_sequence.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/heif_reader.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/rgb_source.h"
#include "imaging/pool.h"

namespace imaging::codec {
namespace {

// AV1's adaptive arithmetic coder has no least size per pixel; libheif with aom writes one grey
// of 16000 x 16000 pixels in 2985 bytes, 86,000 pixels a byte.
constexpr HeifFlavour AVIF{"AVIF", uint64_t{1} << 18};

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

struct EncoderDeleter {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};

void check(heif_error err, std::string_view what) {
    if (err.code == heif_error_Ok) return;
    if (err.code == heif_error_Memory_allocation_error) throw Error("out of memory");
    throw Error(std::string(what) + ": " + (err.message ? err.message : "unknown error"));
}

Image open_avif(std::shared_ptr<const Bytes> data) {
    // A sequence opens as its frames even when a still item stands for its first one.
    if (is_avif_sequence(*data)) return open_avif_sequence(std::move(data));
    return open_heif_container(std::move(data), AVIF);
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
// 2.4 s for libheif's default of four threads on one tile). The tiles follow the picture's
// size alone, never the thread count, so the bytes are the same on every machine. `speed`
// (aom's 0 to 9) trades size for time; without it, AVIF_SPEED.
void set_encoder_threads(heif_encoder* encoder, int width, int height, const SaveOptions& options) {
    // aom makes other choices on one thread than on several (its row multithreading is off
    // then), and the bytes would follow the machine: it always gets two at least.
    const int threads = std::max(2, thread_count());
    check(heif_encoder_set_parameter_integer(encoder, "threads", threads), "AVIF encoding failed");
    const int64_t speed = options.get_int("speed", AVIF_SPEED);
    if (speed < 0 || speed > 9) throw Error("AVIF: speed must be 0 to 9");
    check(heif_encoder_set_parameter_integer(encoder, "speed", static_cast<int>(speed)),
          "AVIF encoding failed");
    const AvifTiles tiles = avif_tiles(width, height);
    const int columns = tiles.columns_log2, rows = tiles.rows_log2;
    check(heif_encoder_set_parameter_string(encoder, "aom:tile-columns",
                                            std::to_string(columns).c_str()),
          "AVIF encoding failed");
    check(heif_encoder_set_parameter_string(encoder, "aom:tile-rows", std::to_string(rows).c_str()),
          "AVIF encoding failed");
}

void write_avif(const Image& image, Bytes& out, const SaveOptions& options) {
    require_pixels(image, "AVIF");
    if (options.get_bool("save_all", false) && !options.append_images.empty()) {
        std::vector<const Image*> frames{&image};
        frames.insert(frames.end(), options.append_images.begin(), options.append_images.end());
        write_avif_sequence(frames, out, options);
        return;
    }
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
