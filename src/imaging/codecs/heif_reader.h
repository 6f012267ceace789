// Reading HEIF containers through libheif, shared by the AVIF and HEIF codecs: the top-level
// images of a file as its frames (the primary image first), each with its alpha, colour
// profile, EXIF and XMP.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include <libheif/heif.h>

#include "imaging/image.h"

namespace imaging::codec {

// Owners of libheif's objects.
struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<heif_image_handle, HandleDeleter>;
using HeifImagePtr = std::unique_ptr<heif_image, ImageDeleter>;

// The brands of the leading 'ftyp' box (major, then compatible), or none.
std::vector<std::string_view> ftyp_brands(std::span<const uint8_t> head);
bool has_brand(const std::vector<std::string_view>& brands, std::string_view brand);

// Makes libheif ready; reference counted by libheif and never undone, so the library lives as
// long as the process.
void init_libheif();

// Which codec reads the file: its name in error texts, and how many pixels one byte of its
// coded data may stand for (see check_unbounded_coding).
struct HeifFlavour {
    std::string_view name;
    uint64_t pixels_per_byte;
};

// Decodes the primary image as 'RGB', or 'RGBA' when it has an alpha plane (premultiplied
// alpha made straight); deeper samples are reduced to 8 bits. The container's rotation,
// mirroring and crop are applied by libheif, so the picture is upright as decoded: the info
// entry "orientation" is 1 for it, while the "exif" block keeps the camera's own Orientation
// tag for showing (HEIF readers take the container's transformations instead of that tag). An
// nclx colour description becomes an equivalent "icc_profile". Further top-level images
// (a burst, a collection) follow the primary one as frames.
Image open_heif_container(std::shared_ptr<const Bytes> data, const HeifFlavour& flavour);

}  // namespace imaging::codec
