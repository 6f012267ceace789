// HEIC and HEIF still images and collections through libheif, HEVC decoded by libde265.
//
// Modes read: 'RGB', or 'RGBA' with an alpha plane; 10- and 12-bit pictures are reduced to
// 8 bits. The primary image comes first, further top-level images (a burst, a collection)
// follow as frames; see heif_reader.h. AVIF files, which are HEIF too, belong to the AVIF
// codec. No writer: the HEVC encoders libheif knows are not ours to ship.
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/heif_reader.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

// HEVC's arithmetic coder has no least size per pixel either: a skipped coding tree unit of
// 64 x 64 pixels costs a few bits. libheif with x265 writes one grey of 8192 x 8192 pixels in
// 40,248 bytes (4096 x 4096 in 10,461), some 1,700 pixels a byte; the rule allows forty times
// that, for encoders that skip more cheaply.
constexpr HeifFlavour HEIF{"HEIF", uint64_t{1} << 16};

bool accept_heif(std::span<const uint8_t> head) {
    const auto brands = ftyp_brands(head);
    // The HEVC brands of ISO/IEC 23008-12 (images, sequences, their extended-range and
    // multi-layer variants), and the generic HEIF ones, which the AVIF codec claims before us
    // when an AV1 item is named.
    for (std::string_view b :
         {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1", "mif2"})
        if (has_brand(brands, b)) return true;
    return false;
}

Image open_heif(std::shared_ptr<const Bytes> data) {
    return open_heif_container(std::move(data), HEIF);
}

}  // namespace

void register_heif() {
    register_reader({"HEIF", accept_heif, open_heif});
    register_extensions("HEIF", {".heic", ".heif", ".hif"});
}

}  // namespace imaging::codec
