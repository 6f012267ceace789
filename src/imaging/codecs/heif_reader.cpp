// Reading HEIF containers (HEIC, AVIF) through libheif: top-level images as frames, alpha,
// 8-bit reduction, colour profiles from ICC or nclx boxes, EXIF and XMP.
#include "imaging/codecs/heif_reader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "imaging/checked.h"
#include "imaging/codecs/hevc_header.h"
#include "imaging/codecs/io.h"
#include "imaging/metadata/nclx_profile.h"

namespace imaging::codec {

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

void init_libheif() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

namespace {

struct NclxDeleter {
    void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); }
};

// libheif's error text after ours ("broken HEIF data: ..."); running out of memory is said as
// every reader says it. libheif reports its own limits (32768 pixels a side, item and
// property counts) as allocation errors too: those keep its text.
void check(heif_error err, const std::string& what) {
    if (err.code == heif_error_Ok) return;
    if (err.code == heif_error_Memory_allocation_error &&
        err.subcode != heif_suberror_Security_limit_exceeded)
        throw Error("out of memory");
    throw Error(what + ": " + (err.message && *err.message ? err.message : "unknown error"));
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
        if (content_type) {
            const char* actual = heif_image_handle_get_metadata_content_type(handle, ids[i]);
            if (!actual || std::string_view(actual) != content_type) continue;
        }
        const size_t size = heif_image_handle_get_metadata_size(handle, ids[i]);
        // A block's size is its extent in the file, which libheif has read already.
        if (size == 0) continue;
        Bytes block(size);
        if (heif_image_handle_get_metadata(handle, ids[i], block.data()).code == heif_error_Ok)
            out.push_back(std::move(block));
    }
    return out;
}

Bytes colour_profile(const heif_image_handle* handle) {
    const size_t icc_size = heif_image_handle_get_raw_color_profile_size(handle);
    if (icc_size > 0) {
        Bytes icc(icc_size);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            return icc;
    }
    heif_color_profile_nclx* raw = nullptr;
    const heif_error err = heif_image_handle_get_nclx_color_profile(handle, &raw);
    // libheif 1.15 hands out the description before it checks its values, and leaves it to us
    // when it then reports them as invalid.
    std::unique_ptr<heif_color_profile_nclx, NclxDeleter> nclx(raw);
    if (err.code != heif_error_Ok || !nclx) return {};
    return icc_for_h273(nclx->color_primaries, nclx->transfer_characteristics);
}

// The entries of one image's info: profile, EXIF, XMP and the orientation as decoded.
void read_metadata(const heif_image_handle* handle, Image& image) {
    for (const char* key : {"icc_profile", "exif", "xmp"})
        image.info_erase(key);
    if (Bytes icc = colour_profile(handle); !icc.empty())
        image.info_set("icc_profile", std::move(icc));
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
    // libheif has applied the container's rotation and mirroring: whatever the EXIF block says,
    // the decoded picture is the upright one.
    image.info_set("orientation", int64_t{1});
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

// One top-level image decoded into `image` (mode, size, pixels, info).
void decode_into(heif_context* ctx, heif_item_id id, size_t file_size, const HeifFlavour& flavour,
                 Image& image) {
    const std::string broken = "broken " + std::string(flavour.name) + " data";
    heif_image_handle* raw_handle = nullptr;
    check(heif_context_get_image_handle(ctx, id, &raw_handle), broken);
    HandlePtr handle(raw_handle);
    // The stored size, and the size after a rotation or crop: both are checked before libheif
    // allocates for either.
    for (const auto& [w, h] : {std::pair{heif_image_handle_get_ispe_width(handle.get()),
                                         heif_image_handle_get_ispe_height(handle.get())},
                               std::pair{heif_image_handle_get_width(handle.get()),
                                         heif_image_handle_get_height(handle.get())}}) {
        check_pixel_budget(w, h);
        check_unbounded_coding(w, h, file_size, flavour.pixels_per_byte, flavour.name);
    }
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;

    std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)> options(
        heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options) throw Error("out of memory");
    options->convert_hdr_to_8bit = 1;
    heif_image* raw_image = nullptr;
    check(heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.get()),
          broken);
    HeifImagePtr decoded(raw_image);

    int stride = 0;
    const uint8_t* plane =
        heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int dw = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int dh = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    const size_t row_bytes = checked_mul(static_cast<size_t>(std::max(dw, 0)), alpha ? 4 : 3);
    if (!plane || dw <= 0 || dh <= 0 || stride <= 0 || static_cast<size_t>(stride) < row_bytes ||
        heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved) != 8)
        throw Error(broken + ": unexpected decoded layout");
    check_pixel_budget(dw, dh);
    // Every byte is copied over: no zeroed buffer first.
    Image pixels = Image::uninitialized(alpha ? Mode::RGBA : Mode::RGB, dw, dh);
    for (int y = 0; y < dh; ++y)
        std::memcpy(pixels.row(y), plane + static_cast<size_t>(stride) * y, row_bytes);
    if (alpha && heif_image_handle_is_premultiplied_alpha(handle.get())) unpremultiply(pixels);
    image.swap_pixels(pixels);
    read_metadata(handle.get(), image);
}

// The file's top-level images after the primary one, decoded when they become current.
class HeifFrames : public FrameSource {
  public:
    HeifFrames(std::shared_ptr<const Bytes> data, ContextPtr ctx, std::vector<heif_item_id> ids,
               const HeifFlavour& flavour)
        : data_(std::move(data)), ctx_(std::move(ctx)), ids_(std::move(ids)), flavour_(flavour) {}

    int frame_count() const override { return static_cast<int>(ids_.size()); }

    void seek(Image& image, int index) override {
        if (!ctx_) throw Error("image file is closed");
        decode_into(ctx_.get(), ids_[static_cast<size_t>(index)], data_->size(), flavour_, image);
    }

    void close() override {
        ctx_.reset();
        data_.reset();
    }

  private:
    std::shared_ptr<const Bytes> data_;  // libheif reads from it without a copy
    ContextPtr ctx_;
    std::vector<heif_item_id> ids_;
    HeifFlavour flavour_;
};

}  // namespace

Image open_heif_container(std::shared_ptr<const Bytes> data, const HeifFlavour& flavour) {
    const std::string broken = "broken " + std::string(flavour.name) + " data";
    // What libde265 will allocate for, images and grid tiles alike (see hevc_header.h).
    for (const auto& [w, h] : hevc_picture_sizes(*data)) {
        check_pixel_budget(w, h);
        check_unbounded_coding(w, h, data->size(), flavour.pixels_per_byte, flavour.name);
    }
    init_libheif();
    ContextPtr ctx(heif_context_alloc());
    if (!ctx) throw Error("out of memory");
    check(
        heif_context_read_from_memory_without_copy(ctx.get(), data->data(), data->size(), nullptr),
        broken);
    heif_item_id primary = 0;
    check(heif_context_get_primary_image_ID(ctx.get(), &primary), broken);
    // The primary image first, then the others in the file's order.
    std::vector<heif_item_id> ids{primary};
    const int count = heif_context_get_number_of_top_level_images(ctx.get());
    if (count > 1) {
        std::vector<heif_item_id> all(static_cast<size_t>(count));
        const int got = heif_context_get_list_of_top_level_image_IDs(ctx.get(), all.data(), count);
        for (int i = 0; i < got; ++i)
            if (all[static_cast<size_t>(i)] != primary) ids.push_back(all[static_cast<size_t>(i)]);
    }
    Image image;
    decode_into(ctx.get(), primary, data->size(), flavour, image);
    if (ids.size() > 1)
        image.set_frame_source(
            std::make_shared<HeifFrames>(std::move(data), std::move(ctx), std::move(ids), flavour));
    return image;
}

}  // namespace imaging::codec
